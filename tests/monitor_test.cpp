// The monitor's text model without a window: the register rows, the listing with its
// markers, the memory rows, scrolling and its back-search, and the command prompt.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/text.h"
#include "machine/bus.h"
#include "machine/configure.h"
#include "monitor/monitor.h"
#include "monitor/prompt.h"
#include "test_support.h"

namespace {

struct MonitorTest : test_support::MachineTest {
  MonitorState state;

  MonitorTest() {
    config_init(m);
    m.ram_mask = 0xFFFF;  // 48 KB: every address is memory
  }
  void place(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) m.memory[address++] = b;
  }
  TextView view(int rows = kDefaultTextGrid.rows, int cols = kDefaultTextGrid.cols) {
    return monitor_view(m, state, {rows, cols});
  }
};

TEST_F(MonitorTest, RegisterRows) {
  m.cpu.af.word = 0x3E41;
  m.cpu.bc.word = 0x1234;
  m.cpu.de.word = 0x5678;
  m.cpu.hl.word = 0x9ABC;
  m.cpu.pc = 0x4000;
  m.cpu.r = 0x07;
  m.cpu.ix.word = 0xDD01;
  m.cpu.iy.word = 0xFD02;
  m.cpu.i = 0x3F;
  struct Case {
    uint16_t sp;
    std::function<void()> breakpoint;
    const char* row1;
  };
  const Case cases[] = {
      // SP in four digits like every 16-bit register; F = 41h as its bits.
      {0x0012, [] {}, "IX:DD01,IY:FD02,SP:0012,I:3F,BP:0000(OFF),FL:01000001"},
      {0xFFFE, [&] { breakpoint_toggle(m.run, 0x4004); }, "IX:DD01,IY:FD02,SP:FFFE,I:3F,BP:4004(ON ),FL:01000001"},
      {0x7FF0, [&] { breakpoint_toggle(m.run, 0x4004); }, "IX:DD01,IY:FD02,SP:7FF0,I:3F,BP:4004(OFF),FL:01000001"},
      {0x7FF0, [&] { breakpoint_toggle(m.run, 0x0066); }, "IX:DD01,IY:FD02,SP:7FF0,I:3F,BP:0066(ON ),FL:01000001"},
  };
  for (const Case& c : cases) {
    m.cpu.sp = c.sp;
    c.breakpoint();
    EXPECT_EQ(monitor_register_row0(m), "AF:3E41,BC:1234,DE:5678,HL:9ABC,IP:4000,R:07|SZ-H-PNC");
    EXPECT_EQ(monitor_register_row1(m), c.row1);
  }
  m.cpu.f() = 0xD7;
  EXPECT_EQ(monitor_register_row1(m).substr(42), "FL:11010111");
}

TEST_F(MonitorTest, ListingPaneRowsMarkersAndMessage) {
  place(0x4000, {0x3E, 0x41,          // ld a,41h
                 0xCD, 0x33, 0x00,    // call 0033h
                 0x18, 0xF9,          // jr 4000h
                 0xED, 0x45});        // retn, listed with its tab-aligned comment
  m.cpu.pc = 0x4000;
  breakpoint_add(m.run, 0x4005);
  breakpoint_add(m.run, 0x4002);
  breakpoint_set_enabled(m.run, 0x4002, false);
  const TextView v = view();
  ASSERT_EQ(v.rows.size(), 32u);
  EXPECT_EQ(v.rule_below_row, 1);
  EXPECT_EQ(v.rows[2], ">4000 3E 41       ld a,41h");
  EXPECT_EQ(v.rows[3], "o4002 CD 33 00    call 0033h");
  EXPECT_EQ(v.rows[4], "*4005 18 F9       jr 4000h");
  EXPECT_EQ(v.rows[5].substr(0, 24), " 4007 ED 45       retn");
  EXPECT_EQ(v.rows[5].find('\t'), std::string::npos);
  EXPECT_EQ(state.listing_start, 0x4000);

  // The listing stays where it was put when the PC moves on, until a step places it again.
  m.cpu.pc = 0x4005;
  EXPECT_EQ(view().rows[2], " 4000 3E 41       ld a,41h");
  monitor_follow_pc(state);
  EXPECT_EQ(view().rows[2], ">4005 18 F9       jr 4000h");

  // The bottom row: the message, or the prompt with its cursor; the listing gives it up.
  state.message = "Breakpoint at 4005h";
  TextView with_message = view();
  ASSERT_EQ(with_message.rows.size(), 32u);
  EXPECT_EQ(with_message.rows[31], "Breakpoint at 4005h");
  EXPECT_EQ(with_message.rows[30], view().rows[30]);
  state.prompt_open = true;
  state.prompt_text = "b 4000";
  EXPECT_EQ(view().rows[31], ":b 4000_");

  // A narrow grid clips rows; a short one keeps the register rows first.
  state.prompt_open = false;
  state.message.clear();
  const TextView small = view(3, 20);
  ASSERT_EQ(small.rows.size(), 3u);
  EXPECT_EQ(small.rows[0], "AF:FFFF,BC:0000,DE:0");
  EXPECT_EQ(small.rows[2], ">4005 18 F9       jr");
}

TEST_F(MonitorTest, ListingScrollsByInstructionsAndSearchesBack) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;
    uint16_t from;
    uint16_t back;
  };
  const Case cases[] = {
      {"a run of one-byte instructions", {{0x4000, std::vector<uint8_t>(16, 0x00)}}, 0x4008, 0x4007},
      {"a three-byte instruction before", {{0x4000, {0x00, 0x00, 0xC3, 0x00, 0x40}}}, 0x4005, 0x4002},
      // From 0003h the search starts at FFFEh; the four bytes from FFFFh end at 0003h.
      {"the wrap at 0003h", {{0xFFFE, {0x00, 0xDD}}, {0x0000, {0x21, 0x34, 0x12}}}, 0x0003, 0xFFFF},
      {"nothing ends there", {{0x4000, {0x00, 0x00, 0x00, 0x01, 0x3E}}}, 0x4005, 0x4004},
  };
  for (const Case& c : cases) {
    for (const auto& [address, bytes] : c.code)
      for (size_t k = 0; k < bytes.size(); ++k) m.memory[static_cast<uint16_t>(address + k)] = bytes[k];
    EXPECT_EQ(monitor_previous_instruction(m, c.from), c.back) << c.what;
    state.listing_start = c.from;
    state.listing_at_pc = false;
    monitor_scroll(m, state, -1);
    EXPECT_EQ(state.listing_start, c.back) << c.what;
  }

  place(0x4000, {0xDD, 0x21, 0x34, 0x12, 0x00});
  state.listing_start = 0x4000;
  monitor_scroll(m, state, 1);
  EXPECT_EQ(state.listing_start, 0x4004);
  // Scrolling starts from the PC while the listing still follows it.
  m.cpu.pc = 0x4004;
  monitor_follow_pc(state);
  monitor_scroll(m, state, 1);
  EXPECT_EQ(state.listing_start, 0x4005);
}

TEST_F(MonitorTest, BytesPerMemoryRow) {
  const struct {
    int cols, bytes;
  } cases[] = {{65, 12}, {97, 20}, {73, 12}, {130, 28}, {195, 44}, {16, 1}, {5, 1}};
  for (const auto& c : cases) EXPECT_EQ(monitor_bytes_per_row(c.cols), c.bytes) << c.cols;
}

TEST_F(MonitorTest, MemoryRowsWrapAndSpaceEveryEighthByte) {
  for (int k = 0; k < 8; ++k) m.memory[0xFFF8 + k] = static_cast<uint8_t>('A' + k);
  std::fill(m.memory.begin(), m.memory.begin() + 32, uint8_t{0});
  place(0x0000, {0x00, 0x7D, 0x7E, 0x20});
  EXPECT_EQ(monitor_memory_row(m, 0xFFF8, 12), " FFF8: 41 42 43 44 45 46 47 48  00 7D 7E 20 :ABCDEFGH.}. ");
  // The gap comes after the eighth byte of every sixteen.
  EXPECT_EQ(monitor_memory_row(m, 0x0000, 20),
            " 0000: 00 7D 7E 20 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 :.}. ................");

  state.monitor_pane = kPaneMemory;
  state.dump_start = 0xFFF4;
  const TextView v = view();
  ASSERT_EQ(v.rows.size(), 32u);
  EXPECT_EQ(v.rule_below_row, -1);
  EXPECT_EQ(v.rows[0].substr(0, 7), " FFF4: ");
  EXPECT_EQ(v.rows[1], monitor_memory_row(m, 0x0000, 12));

  // A 16 KB machine reads FFh above 7FFFh, and so does the pane.
  m.ram_mask = 0x3FFF;
  EXPECT_EQ(monitor_memory_row(m, 0xFFF8, 12).substr(7, 6), "FF FF ");
}

// Showing the device registers must not touch the devices: 37E0h acknowledges the disk
// interrupt when the processor reads it, 37E8h is traced.
TEST_F(MonitorTest, MemoryPaneLooksWithoutSideEffects) {
  state.monitor_pane = kPaneMemory;
  state.dump_start = 0x37E0;
  m.fdc.drive_select = 1;
  m.fdc.fdc_irq = 1;
  m.cpu.int_request = 1;
  traces.clear();
  view();
  EXPECT_EQ(m.cpu.int_request, 1);
  EXPECT_EQ(m.fdc.fdc_irq, 1);
  EXPECT_TRUE(traces.empty());
  mem_read(m, 0x37E0);  // what the original's pane did
  EXPECT_EQ(m.cpu.int_request, 0) << "the case above would not have caught the fault";
}

TEST_F(MonitorTest, MemoryScrollMovesByWholeRows) {
  state.monitor_pane = kPaneMemory;
  for (const int cols : {65, 73, 97}) {
    state.dump_start = 0x4000;
    const TextView before = view(32, cols);
    monitor_scroll(m, state, 1);
    EXPECT_EQ(view(32, cols).rows[0], before.rows[1]) << cols;
    monitor_scroll(m, state, -1);
    EXPECT_EQ(view(32, cols).rows[0], before.rows[0]) << cols;
  }
  state.dump_start = 0x0000;
  view(32, 65);
  monitor_scroll(m, state, -1);
  EXPECT_EQ(state.dump_start, 0xFFF4);
  monitor_page(m, state, 1);
  EXPECT_EQ(state.dump_start, (0xFFF4 + 32 * 12) & 0xFFFF);
}

TEST_F(MonitorTest, WheelMovesTwoLinesANotch) {
  state.monitor_pane = kPaneMemory;
  view();  // 65 columns: 12 bytes a row
  const struct {
    int delta;
    int32_t moved;
  } cases[] = {{120, -24}, {-120, 24}, {240, -48}, {-360, 72}, {60, 0}, {-119, 0}};
  for (const auto& c : cases) {
    state.dump_start = 0x4000;
    monitor_wheel(m, state, c.delta);
    EXPECT_EQ(state.dump_start, 0x4000 + c.moved) << c.delta;
  }
}

// ---------------------------------------------------------------------------------------
// The command prompt.

struct PromptTest : MonitorTest {
  MonitorCommand run(const std::string& line) { return monitor_execute(m, state, line); }
  std::vector<Breakpoint> breakpoints() const {
    return m.run.debug ? m.run.debug->breakpoints : std::vector<Breakpoint>{};
  }
  std::vector<Watchpoint> watchpoints() const {
    return m.run.debug ? m.run.debug->watchpoints : std::vector<Watchpoint>{};
  }
};

TEST_F(PromptTest, BreakpointCommands) {
  struct Step {
    const char* line;
    const char* message;
    std::vector<std::pair<uint16_t, bool>> after;
  };
  const Step steps[] = {
      {"b 4000", "Breakpoint at 4000h", {{0x4000, true}}},
      {"break 0066h", "Breakpoint at 0066h", {{0x4000, true}, {0x0066, true}}},
      {"disable 4000", "Breakpoint at 4000h off", {{0x4000, false}, {0x0066, true}}},
      {"B 4000", "Breakpoint at 4000h", {{0x4000, true}, {0x0066, true}}},  // on again, not twice
      {"dis 66", "Breakpoint at 0066h off", {{0x4000, true}, {0x0066, false}}},
      {"en 0066", "Breakpoint at 0066h on", {{0x4000, true}, {0x0066, true}}},
      {"del 4000", "Breakpoint at 4000h deleted", {{0x0066, true}}},
      {"delete all", "Every breakpoint deleted", {}},
  };
  for (const Step& s : steps) {
    run(s.line);
    EXPECT_EQ(state.message, s.message) << s.line;
    std::vector<std::pair<uint16_t, bool>> listed;
    for (const Breakpoint& b : breakpoints()) listed.emplace_back(b.address, b.enabled);
    EXPECT_EQ(listed, s.after) << s.line;
  }
  EXPECT_EQ(m.run.debug_armed, 0) << "nothing left for the run loop to look at";

  for (int k = 0; k < 16; ++k) run(format_text("b %04X", 0x4000 + k));
  run("b 5000");
  EXPECT_EQ(state.message, "16 breakpoints are set: delete one first");
  EXPECT_EQ(breakpoints().size(), 16u);

  run("break");
  EXPECT_EQ(state.monitor_pane, kPaneOutput);
  ASSERT_GE(state.output.size(), 3u);
  EXPECT_EQ(state.output[0], "Breakpoints (16 of 16):");
  EXPECT_EQ(state.output[1], "  1  4000h  on");
  EXPECT_EQ(state.output.back(), "Watchpoints (0 of 16):");
}

TEST_F(PromptTest, WatchpointCommands) {
  const struct {
    const char* line;
    const char* message;
  } adds[] = {
      {"watch 8000", "Watchpoint: write 8000h"},
      {"w r 3c00 3fff", "Watchpoint: read 3C00h-3FFFh"},
      {"w rw 4000-40ff", "Watchpoint: read/write 4000h-40FFh"},
      {"watch in ff", "Watchpoint: in port FFh"},
      {"w io 1F", "Watchpoint: in/out port 1Fh"},
      {"w out e8h", "Watchpoint: out port E8h"},
      {"watch 8000", "Watchpoint: write 8000h"},  // the same one again counts once
  };
  for (const auto& a : adds) {
    run(a.line);
    EXPECT_EQ(state.message, a.message) << a.line;
  }
  ASSERT_EQ(watchpoints().size(), 6u);
  EXPECT_EQ(watchpoints()[1], (Watchpoint{kWatchRead, 0x3C00, 0x3FFF}));
  EXPECT_EQ(watchpoints()[4], (Watchpoint{kWatchIn | kWatchOut, 0x1F, 0x1F}));
  run("watch");
  EXPECT_EQ(state.output.back(), "  6  out port E8h");
  run("uw 2");
  EXPECT_EQ(state.message, "Watchpoint 2 removed");
  EXPECT_EQ(watchpoints()[1], (Watchpoint{kWatchRead | kWatchWrite, 0x4000, 0x40FF}));
  run("unwatch all");
  EXPECT_TRUE(watchpoints().empty());
  EXPECT_EQ(m.run.debug_armed, 0);
}

TEST_F(PromptTest, ViewAndRegisterCommands) {
  run("l 1234");
  EXPECT_EQ(state.monitor_pane, kPaneListing);
  EXPECT_EQ(monitor_listing_first(m, state), 0x1234);
  run("list 0");  // address 0 is an address like any other
  EXPECT_EQ(monitor_listing_first(m, state), 0x0000);
  run("mem 3c00");
  EXPECT_EQ(state.monitor_pane, kPaneMemory);
  EXPECT_EQ(state.dump_start, 0x3C00);

  // Bytes are stored as memory holds them: into RAM, into ROM (a patch), into video RAM.
  m.video_dirty = 0;
  run("m 3ffe 41 42h 43");
  EXPECT_EQ(state.message, "3 bytes stored at 3FFEh");
  EXPECT_EQ(m.memory[0x3FFE], 0x41);
  EXPECT_EQ(m.memory[0x4000], 0x43);
  EXPECT_EQ(m.video_dirty, 1);
  run("m 0 c9");
  EXPECT_EQ(m.memory[0x0000], 0xC9);
  EXPECT_EQ(state.message, "1 byte stored at 0000h");

  const struct {
    const char* line;
    const char* message;
    std::function<unsigned()> value;
    unsigned expected;
  } sets[] = {
      {"r hl 1234", "hl = 1234h", [&] { return m.cpu.hl.word; }, 0x1234},
      {"reg a 3e", "a = 3Eh", [&] { return m.cpu.a(); }, 0x3E},
      {"r F ff", "f = FFh", [&] { return m.cpu.f(); }, 0xFF},
      {"r sp 12", "sp = 0012h", [&] { return m.cpu.sp; }, 0x12},
      {"r pc 4000h", "pc = 4000h", [&] { return m.cpu.pc; }, 0x4000},
      {"r ixl 7", "ixl = 07h", [&] { return m.cpu.ix.half.low; }, 0x07},
      {"r hl' beef", "hl' = BEEFh", [&] { return m.cpu.hl_alt; }, 0xBEEF},
      {"r im 2", "im = 02h", [&] { return m.cpu.interrupt_mode; }, 2},
      {"r iff 1", "iff = 01h", [&] { return m.cpu.iff2; }, 1},
  };
  for (const auto& s : sets) {
    run(s.line);
    EXPECT_EQ(state.message, s.message) << s.line;
    EXPECT_EQ(s.value(), s.expected) << s.line;
  }
  run("r");
  EXPECT_EQ(state.monitor_pane, kPaneOutput);
  EXPECT_EQ(state.output[1], "AF':0000  BC':0000  DE':0000  HL':BEEF");
}

TEST_F(PromptTest, RequestsForTheSession) {
  const struct {
    const char* line;
    MonitorRequest request;
    uint16_t address;
    const char* path;
  } cases[] = {
      {"over", MonitorRequest::step_over, 0, ""},
      {"to 4010", MonitorRequest::run_to, 0x4010, ""},
      {"dump", MonitorRequest::dump_memory, 0, "memdump.bin"},
      {"dump /tmp/x.bin", MonitorRequest::dump_memory, 0, "/tmp/x.bin"},
      {"trace save t.txt", MonitorRequest::save_trace, 0, "t.txt"},
  };
  for (const auto& c : cases) {
    const MonitorCommand command = run(c.line);
    EXPECT_EQ(command.request, c.request) << c.line;
    EXPECT_EQ(command.address, c.address) << c.line;
    EXPECT_EQ(command.path, c.path) << c.line;
  }
  // "to" alone runs to the first listed line.
  state.listing_start = 0x1234;
  state.listing_at_pc = false;
  EXPECT_EQ(run("t").address, 0x1234);
}

// Anything that does not parse, or is out of range, says so on the message row and changes
// nothing at all.
TEST_F(PromptTest, BadInputChangesNothing) {
  run("b 4000");
  run("w 8000");
  place(0x4000, {0x11, 0x22});
  m.cpu.hl.word = 0x5555;
  state.listing_start = 0x4000;
  state.listing_at_pc = false;
  state.dump_start = 0x100;
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"b 10000", "Not an address: '10000' (hexadecimal, 0 to FFFF)"},
      {"b xyz", "Not an address: 'xyz' (hexadecimal, 0 to FFFF)"},
      {"b 4000 4001", "Usage: break ADDR"},
      {"del 4001", "No breakpoint at 4001h"},
      {"enable", "Usage: enable ADDR"},
      {"w 9000 8000", "The range runs backwards: 9000h-8000h"},
      {"w in 100", "Not a port: '100' (hexadecimal, 0 to FF)"},
      {"w x 8000", "Not an address: 'x' (hexadecimal, 0 to FFFF)"},
      {"w 1 2 3", "Usage: watch [r|w|rw] FIRST [LAST]"},
      {"uw 2", "No watchpoint '2': give 1 to 1 (watch lists them)"},
      {"uw x", "No watchpoint 'x': give 1 to 1 (watch lists them)"},
      {"l", "Usage: list ADDR"},
      {"m 4000 11 256", "Not a byte: '256' (hexadecimal, 0 to FF)"},
      {"m 4000 11 g", "Not a byte: 'g' (hexadecimal, 0 to FF)"},
      {"r hl 10000", "Not a value for hl: '10000' (hexadecimal, 0 to FFFF)"},
      {"r a 100", "Not a value for a: '100' (hexadecimal, 0 to FF)"},
      {"r im 3", "Not a value for im: '3' (hexadecimal, 0 to 2)"},
      {"r q 1", "No register 'q': reg lists them"},
      {"r hl", "Usage: reg NAME VALUE"},
      {"over 1", "'over' takes nothing after it"},
      {"to 4000 1", "Usage: to [ADDR]"},
      {"to zz", "Not an address: 'zz' (hexadecimal, 0 to FFFF)"},
      {"trace maybe", "Usage: trace [on|off|save FILE]"},
      {"trace", "The trace is off: trace on starts it"},
      {"dump a b", "Usage: dump [FILE]"},
      {"frobnicate", "Unknown command 'frobnicate': help lists the commands"},
  };
  for (const auto& c : cases) {
    const MonitorCommand command = run(c.line);
    EXPECT_EQ(state.message, c.message) << c.line;
    EXPECT_EQ(command.request, MonitorRequest::none) << c.line;
    EXPECT_EQ(breakpoints().size(), 1u) << c.line;
    EXPECT_TRUE(breakpoints()[0].enabled) << c.line;
    EXPECT_EQ(watchpoints().size(), 1u) << c.line;
    EXPECT_EQ(m.memory[0x4000], 0x11) << c.line;
    EXPECT_EQ(m.memory[0x4001], 0x22) << c.line;
    EXPECT_EQ(m.cpu.hl.word, 0x5555) << c.line;
    EXPECT_EQ(m.cpu.interrupt_mode, 0) << c.line;
    EXPECT_EQ(state.monitor_pane, kPaneListing) << c.line;
    EXPECT_EQ(state.listing_start, 0x4000) << c.line;
    EXPECT_EQ(state.dump_start, 0x100) << c.line;
  }
  // An empty line does nothing and says nothing.
  state.message.clear();
  run("   ");
  EXPECT_EQ(state.message, "");
}

}  // namespace
