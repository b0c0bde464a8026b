// The monitor on a session: stepping, the breakpoint key, watchpoints, step over and run to
// the cursor, the memory dump and the trace, the prompt typed key by key; and that running
// with the debugger armed is the same run as without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "common/text.h"
#include "machine/configure.h"
#include "machine/frame.h"
#include "monitor/monitor.h"
#include "monitor/prompt.h"
#include "session/debugger.h"
#include "session/monitor_view.h"
#include "session/scheduler.h"
#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::read_text;

constexpr uint16_t kCode = 0x4000;

struct DebuggerTest : test_support::MachineTest {
  DebuggerTest() {
    config_init(m);
    m.ram_mask = 0xFFFF;
    timing_init(session);
    restart_at(kCode);
  }
  void restart_at(uint16_t pc) {
    m.cpu.pc = pc;
    m.cpu.sp = 0x7FF0;
    m.cpu.af.word = 0;
    m.cpu.iff1 = m.cpu.iff2 = 0;  // no interrupt comes between the steps
  }
  void place(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) m.memory[address++] = b;
  }
  bool key(int code, const char* text = "") {
    bool handled = false;
    monitor_key(session, code, text, handled);
    return handled;
  }
  void type(const std::string& line) {
    key(0, ":");
    for (const char c : line) key(0, std::string(1, c).c_str());
    key(host_key::kReturn);
  }
  const TextView& page() const { return host.window.page; }
  bool in_monitor() const { return session.scheduler.monitor_active != 0; }
  std::string message() const { return session.monitor.message; }
};

// The breakpoint at the PC stops a resumed machine at once; Enter runs that instruction with
// the breakpoint passed over, after which the machine runs on past it.
TEST_F(DebuggerTest, BreakpointAtThePcStopsAtOnceAndEnterStepsPastIt) {
  place(kCode, {0x00,           // 4000 nop
                0x00,           // 4001 nop
                0x18, 0xFC});   // 4002 jr 4000h
  breakpoint_toggle(m.run, kCode);
  EXPECT_EQ(emulate_frame(session), 1);
  EXPECT_EQ(m.cpu.cycle_count, 0u);
  EXPECT_TRUE(in_monitor());
  EXPECT_EQ(host.window.title, "Vantrel - (Breakpoint)");
  ASSERT_TRUE(host.window.page_shown);
  EXPECT_EQ(page().rows[1].substr(29, 12), "BP:4000(ON )");
  EXPECT_EQ(page().rows[2], ">4000 00          nop");
  EXPECT_EQ(page().rows.back(), "Breakpoint at 4000h");

  EXPECT_EQ(emulate_frame(session), 1);  // resumed without a step: stopped again at once
  EXPECT_EQ(m.cpu.cycle_count, 0u);

  EXPECT_TRUE(key(host_key::kReturn));
  EXPECT_EQ(m.cpu.pc, 0x4001);
  EXPECT_EQ(m.cpu.cycle_count, 4u);
  EXPECT_EQ(page().rows[2], ">4001 00          nop");
  EXPECT_EQ(message(), "");

  scheduler_close_monitor(session);
  EXPECT_FALSE(host.window.page_shown);
  EXPECT_EQ(emulate_frame(session), 1);  // round the loop once, then the breakpoint again
  EXPECT_EQ(m.cpu.pc, kCode);
  EXPECT_EQ(m.cpu.cycle_count, 4u + 4 + 12);
}

TEST_F(DebuggerTest, F4TogglesTheBreakpointOnTheFirstListedLineAndMovesIt) {
  place(kCode, {0x00, 0x00, 0x00});
  scheduler_open_monitor(session);
  struct Step {
    int key;
    const char* bp;
  };
  const Step steps[] = {
      {host_key::kF4, "BP:4000(ON )"}, {host_key::kF4, "BP:4000(OFF)"}, {host_key::kF4, "BP:4000(ON )"},
      {host_key::kDown, "BP:4000(ON )"}, {host_key::kF4, "BP:4001(ON )"}, {host_key::kF4, "BP:4001(OFF)"},
      {host_key::kUp, "BP:4001(OFF)"}, {host_key::kF4, "BP:4000(ON )"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(key(s.key));
    EXPECT_EQ(page().rows[1].substr(29, 12), s.bp);
  }
  EXPECT_EQ(m.run.debug->breakpoints.size(), 1u) << "F4 works the first breakpoint only";
}

TEST_F(DebuggerTest, F7StepsUntilThePcComesBack) {
  const struct {
    const char* what;
    std::vector<uint8_t> code;
    int steps;
    uint16_t pc;
    const char* message;
  } cases[] = {
      {"a jump to itself", {0x18, 0xFE}, 1, 0x4000, "Back at 4000h after 1 instruction"},
      {"a loop of three", {0x00, 0x00, 0x18, 0xFC}, 3, 0x4000, "Back at 4000h after 3 instructions"},
      {"straight-line code", std::vector<uint8_t>(12000, 0x00), 10001, 0x4000 + 10001,
       "10001 instructions run: the PC did not come back to 4000h"},
  };
  breakpoint_add(m.run, 0x4001);  // passed over: each step suspends the breakpoints
  for (const auto& c : cases) {
    std::fill(m.memory.begin() + kCode, m.memory.begin() + kCode + 12000, uint8_t{0x76});
    std::copy(c.code.begin(), c.code.end(), m.memory.begin() + kCode);
    restart_at(kCode);
    scheduler_open_monitor(session);
    const uint64_t before = m.run.instruction_count;
    EXPECT_TRUE(key(host_key::kF7));
    EXPECT_EQ(m.run.instruction_count - before, static_cast<uint64_t>(c.steps)) << c.what;
    EXPECT_EQ(m.cpu.pc, c.pc) << c.what;
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_EQ(page().rows[2][0], '>') << c.what << ": the listing shows where the steps ended";
  }
}

TEST_F(DebuggerTest, MemoryDumpHoldsAllOfMemoryAndSaysWhere) {
  for (size_t k = 0; k < m.memory.size(); ++k) m.memory[k] = static_cast<uint8_t>(k * 7 + (k >> 8));
  const std::filesystem::path old_folder = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  scheduler_open_monitor(session);
  EXPECT_TRUE(key(host_key::kF8));
  std::filesystem::current_path(old_folder);
  const std::vector<uint8_t> dumped = read_file(dir.file("memdump.bin"));
  ASSERT_EQ(dumped.size(), 65536u);
  EXPECT_TRUE(std::equal(dumped.begin(), dumped.end(), m.memory.begin()));
  const std::string where = std::filesystem::canonical(dir.file("memdump.bin")).string();
  EXPECT_EQ(messages().back(), "Memory dumped to " + where + " (65536 bytes)");

  const std::string missing = (dir.path() / "no such folder" / "dump.bin").string();
  EXPECT_FALSE(monitor_dump_memory(session, missing));
  EXPECT_EQ(messages().back().rfind("Memory not dumped to " + missing + ": ", 0), 0u) << messages().back();
  EXPECT_GT(messages().back().size(), ("Memory not dumped to " + missing + ": ").size()) << "a reason";
  EXPECT_EQ(message(), messages().back());
}

// A watchpoint stops the run after the instruction that touched the address or port, with the
// instruction done; a neighbour address, a fetch of the watched bytes or the other direction
// of access sets off nothing.
TEST_F(DebuggerTest, WatchpointsStopAfterTheInstructionThatTouches) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* watch;
    bool stops;
    uint16_t pc;  // where it stops
    const char* message;
  };
  const std::vector<uint8_t> store = {0x32, 0x01, 0x80};       // ld (8001h),a
  const std::vector<uint8_t> store_word = {0x22, 0x00, 0x80};  // ld (8000h),hl
  const std::vector<uint8_t> load = {0x3A, 0x00, 0x80};        // ld a,(8000h)
  const std::vector<uint8_t> push = {0xC5};                    // push bc
  const std::vector<uint8_t> ldir = {0x21, 0x00, 0x80, 0x11, 0x00, 0x90, 0x01, 0x04, 0x00, 0xED, 0xB0};
  const std::vector<uint8_t> output = {0xD3, 0xFF};            // out (ffh),a
  const std::vector<uint8_t> input = {0xDB, 0xFE};             // in a,(feh)
  const Case cases[] = {
      {"a store", store, "w 8001", true, 0x4003, "Watchpoint: the instruction at 4000h wrote 8001h"},
      {"a store beside the range", store, "w 8002 80ff", false, 0, ""},
      {"a store below the range", store, "w 7f00 8000", false, 0, ""},
      {"a store, watched for reads", store, "r 8001", false, 0, ""},
      {"a word's high byte", store_word, "w 8001", true, 0x4003, "Watchpoint: the instruction at 4000h wrote 8001h"},
      {"a load", load, "r 8000", true, 0x4003, "Watchpoint: the instruction at 4000h read 8000h"},
      {"a load, read or write", load, "rw 7000-8fff", true, 0x4003, "Watchpoint: the instruction at 4000h read 8000h"},
      {"a load beside", load, "r 8001", false, 0, ""},
      {"the instruction's own bytes", load, "r 4000 4002", false, 0, ""},
      {"the stack", push, "w 7fee", true, 0x4001, "Watchpoint: the instruction at 4000h wrote 7FEEh"},
      // One iteration a pass: the stop comes after the one that wrote 9002h, at the LDIR.
      {"a block move", ldir, "w 9002", true, 0x4009, "Watchpoint: the instruction at 4009h wrote 9002h"},
      {"an output", output, "out ff", true, 0x4002, "Watchpoint: the instruction at 4000h wrote port FFh"},
      {"an output, other port", output, "io fe", false, 0, ""},
      {"an input", input, "in fe", true, 0x4002, "Watchpoint: the instruction at 4000h read port FEh"},
      {"an input, watched for output", input, "out fe", false, 0, ""},
  };
  place(0x8000, {0x11, 0x22, 0x33, 0x44});
  for (const Case& c : cases) {
    std::fill(m.memory.begin() + 0x9000, m.memory.begin() + 0x9004, uint8_t{0});
    std::fill(m.memory.begin() + 0x4000, m.memory.begin() + 0x4100, uint8_t{0});
    std::copy(c.code.begin(), c.code.end(), m.memory.begin() + kCode);
    place(static_cast<uint16_t>(kCode + c.code.size()), {0x18, 0xFE});  // then wait
    restart_at(kCode);
    m.cpu.bc.word = 0x1234;
    watchpoints_clear(m.run);
    Watchpoint watch;
    std::string error;
    ASSERT_TRUE(parse_watchpoint(c.watch, watch, error)) << error;
    watchpoint_add(m.run, watch);
    scheduler_close_monitor(session);
    EXPECT_EQ(emulate_frame(session), c.stops ? 1 : 0) << c.what;
    if (!c.stops) continue;
    EXPECT_EQ(m.cpu.pc, c.pc) << c.what;
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_EQ(host.window.title, "Vantrel - (Watchpoint)") << c.what;
    if (c.code == ldir) {
      EXPECT_EQ(m.memory[0x9002], 0x33);
      EXPECT_EQ(m.memory[0x9003], 0x00) << "the next iteration has not run";
      EXPECT_EQ(m.cpu.bc.word, 1);
    }
  }
}

TEST_F(DebuggerTest, StepOverRunsCallsAndBlocksToTheirEnd) {
  place(kCode, {0xCD, 0x10, 0x40,   // 4000 call 4010h
                0xCF, 0x55,         // 4003 rst 8, with a data byte the routine steps over
                0xED, 0xB0,         // 4005 ldir
                0x00,               // 4007 nop
                0x18, 0xFE});       // 4008 jr $
  place(0x4010, {0x00, 0x00, 0xC9});                // nop, nop, ret
  place(0x0008, {0xE3, 0x23, 0xE3, 0xC9});          // ex (sp),hl; inc hl; ex (sp),hl; ret
  m.cpu.hl.word = 0x8000;
  m.cpu.de.word = 0x9000;
  m.cpu.bc.word = 0x0100;
  scheduler_open_monitor(session);
  const struct {
    uint16_t pc;
    uint64_t cycles;
  } steps[] = {{0x4003, 17 + 4 + 4 + 10}, {0x4005, 11 + 19 + 6 + 19 + 10}, {0x4007, 255 * 21 + 16}, {0x4008, 4}};
  for (const auto& s : steps) {
    const uint64_t before = m.cpu.cycle_count;
    EXPECT_TRUE(key(host_key::kF10));
    EXPECT_EQ(m.cpu.pc, s.pc);
    EXPECT_EQ(m.cpu.cycle_count - before, s.cycles) << s.pc;
    EXPECT_TRUE(in_monitor()) << "a short step over stays in the monitor";
    EXPECT_EQ(page().rows[2].substr(0, 5), format_text(">%04X", s.pc));
  }
  EXPECT_EQ(m.cpu.bc.word, 0);
  EXPECT_EQ(m.run.debug_armed, 0) << "nothing left armed";
}

TEST_F(DebuggerTest, StepOverStopsAtABreakpointInsideTheCall) {
  place(kCode, {0xCD, 0x10, 0x40, 0x00, 0x18, 0xFE});
  place(0x4010, {0x00, 0x00, 0xC9});
  breakpoint_add(m.run, 0x4011);
  scheduler_open_monitor(session);
  type("over");
  EXPECT_EQ(m.cpu.pc, 0x4011);
  EXPECT_EQ(message(), "Breakpoint at 4011h");
  EXPECT_EQ(host.window.title, "Vantrel - (Breakpoint)");
  // Stopped inside: the step over is forgotten, the next run goes to the breakpoint again.
  EXPECT_EQ(m.run.debug->return_sp, -1);
  EXPECT_EQ(m.cpu.sp, 0x7FEE);
}

TEST_F(DebuggerTest, ALongStepOverLetsTheMachineRunUntilTheCallReturns) {
  place(kCode, {0xCD, 0x10, 0x40, 0x00, 0x18, 0xFE});
  place(0x4010, {0x01, 0x00, 0x00,   // ld bc,0: 65,536 rounds of 26 T-states, some 48 frames
                 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0xC9});
  scheduler_open_monitor(session);
  bool handled = false;
  const CommandOutcome outcome = monitor_key(session, host_key::kF10, "", handled);
  EXPECT_TRUE(outcome.clear_window);
  EXPECT_FALSE(in_monitor());
  EXPECT_EQ(session.scheduler.machine_running, 1);
  EXPECT_EQ(messages().back(), "Stepping over the call at 4000h (Esc stops it)");
  int frames = 0;
  while (!in_monitor() && frames < 100) {
    emulate_frame(session);
    ++frames;
  }
  EXPECT_GT(frames, 40);
  EXPECT_EQ(m.cpu.pc, 0x4003);
  EXPECT_EQ(host.window.title, "Vantrel - (Monitor)");
  EXPECT_EQ(message(), "Stopped at 4003h");

  // Esc while one still runs gives it up.
  restart_at(kCode);
  monitor_key(session, host_key::kF10, "", handled);
  scheduler_open_monitor(session);
  EXPECT_EQ(m.run.debug_armed, 0);
}

TEST_F(DebuggerTest, RunToTheCursor) {
  place(kCode, {0x00, 0x00, 0x00, 0x3C, 0x18, 0xFA});  // 4003 inc a; 4004 jr 4000h
  scheduler_open_monitor(session);
  key(host_key::kDown);
  key(host_key::kDown);
  key(host_key::kDown);
  key(host_key::kF9);
  EXPECT_EQ(m.cpu.pc, 0x4003);
  EXPECT_EQ(m.cpu.a(), 0);
  type("to 4003");  // passes over the place it stands on, once round the loop
  EXPECT_EQ(m.cpu.pc, 0x4003);
  EXPECT_EQ(m.cpu.a(), 1);
  EXPECT_EQ(message(), "Stopped at 4003h");
}

TEST_F(DebuggerTest, ThePromptTakesKeysAndEscClosesOnlyIt) {
  scheduler_open_monitor(session);
  EXPECT_TRUE(key(0, ":"));
  EXPECT_TRUE(monitor_takes_key(session, host_key::kEscape));
  for (const char* text : {"b", " ", "4", "0", "0", "9", "x"}) key(0, text);
  key(host_key::kBackspace);
  EXPECT_EQ(page().rows.back(), ":b 4009_");
  key(host_key::kBackspace);
  key(0, "1");
  key(host_key::kReturn);
  EXPECT_EQ(message(), "Breakpoint at 4001h");
  EXPECT_EQ(page().rows.back(), "Breakpoint at 4001h");

  key(0, ":");
  key(0, "q");
  EXPECT_TRUE(key(host_key::kEscape));
  EXPECT_TRUE(in_monitor());
  EXPECT_FALSE(session.monitor.prompt_open);
  EXPECT_FALSE(key(host_key::kEscape)) << "with the prompt closed, Esc is the Monitor command's";
  EXPECT_FALSE(monitor_takes_key(session, host_key::kEscape));
  EXPECT_TRUE(monitor_takes_key(session, host_key::kF4));
}

TEST_F(DebuggerTest, TraceKeepsTheLastThousandInstructions) {
  place(kCode, {0x3E, 0x41,   // 4000 ld a,41h
                0x3C,         // 4002 inc a
                0x18, 0xFD}); // 4003 jr 4002h
  scheduler_open_monitor(session);
  type("trace on");
  EXPECT_EQ(message(), "The trace keeps the last 1,000 instructions");
  for (int k = 0; k < 3; ++k) key(host_key::kReturn);
  type("trace");
  ASSERT_EQ(session.monitor.output.size(), 3u);
  EXPECT_EQ(session.monitor.output[0],
            " 4000 3E 41       ld a,41h       AF=0000 BC=0000 DE=0000 HL=0000 SP=7FF0 IX=0000 IY=0000 T=0");
  EXPECT_EQ(session.monitor.output[2].substr(0, 38), " 4003 18 FD       jr 4002h       AF=42");

  scheduler_close_monitor(session);
  emulate_frame(session);
  const Z80Debug& debug = *m.run.debug;
  const std::vector<Z80TraceEntry> entries = trace_entries(debug);
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(debug.traced, m.run.instruction_count);
  for (size_t k = 1; k < entries.size(); ++k) ASSERT_GT(entries[k].cycle, entries[k - 1].cycle);
  EXPECT_LE(entries.back().cycle, m.cpu.cycle_count);

  const std::string path = dir.file("trace.txt").string();
  EXPECT_TRUE(monitor_save_trace(session, path));
  const std::string text = read_text(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000);
  EXPECT_EQ(text.substr(0, text.find('\n')), trace_line(entries.front()));
}

// The debugging copies of the run loop and the watching bus change nothing about the run:
// the built-in ROM boots to the same state with a breakpoint never reached (the lean copy),
// with a watchpoint never touched as well (the lean copy on the watching bus), and with the
// trace on (the full copy), as without them.
TEST_F(DebuggerTest, ADebuggedRunIsThePlainRun) {
  const auto plain_machine = std::make_unique<Machine>();
  Machine& plain = *plain_machine;
  plain.trace = [](std::string_view) {};
  config_init(plain);
  for (int frame = 0; frame < 150; ++frame) machine_run_frame(plain);

  const struct {
    const char* what;
    bool watch, trace;
  } cases[] = {{"a breakpoint", false, false}, {"and watchpoints", true, false}, {"and the trace", true, true}};
  for (const auto& c : cases) {
    const auto debugged_machine = std::make_unique<Machine>();
    Machine& debugged = *debugged_machine;
    debugged.trace = [](std::string_view) {};
    config_init(debugged);
    breakpoint_add(debugged.run, 0xF000);
    if (c.watch) {
      watchpoint_add(debugged.run, {kWatchWrite, 0x3000, 0x30FF});
      watchpoint_add(debugged.run, {kWatchIn, 0x10, 0x10});
    }
    trace_set(debugged.run, c.trace);
    for (int frame = 0; frame < 150; ++frame) ASSERT_FALSE(machine_run_frame(debugged).breakpoint) << c.what;
    EXPECT_EQ(debugged.cpu.cycle_count, plain.cpu.cycle_count) << c.what;
    EXPECT_EQ(debugged.run.instruction_count, plain.run.instruction_count) << c.what;
    EXPECT_EQ(debugged.cpu.pc, plain.cpu.pc) << c.what;
    EXPECT_EQ(debugged.cpu.af.word, plain.cpu.af.word) << c.what;
    EXPECT_EQ(debugged.cpu.hl.word, plain.cpu.hl.word) << c.what;
    EXPECT_EQ(debugged.cpu.sp, plain.cpu.sp) << c.what;
    EXPECT_EQ(debugged.run.owed, plain.run.owed) << c.what;
    EXPECT_TRUE(debugged.memory == plain.memory) << c.what;
    if (c.trace) {
      EXPECT_EQ(debugged.run.debug->traced, debugged.run.instruction_count);
    }
  }
}

}  // namespace
