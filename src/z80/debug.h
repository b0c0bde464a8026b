// The debugger's hold on the processor: execution breakpoints, memory and port watchpoints,
// a place to run to (step over, run to the cursor) and the execution trace.
//
// None of it costs the run loop anything while nothing is set: z80_run_on takes its plain
// loop unless Z80Run::debug_armed is set, and only the operations of z80.h set it. With
// something armed, a second copy of the loop tests the program counter against a map
// before each instruction and runs the instruction on a bus that looks at every data access;
// a watched access stops the run after the instruction that made it, with the registers as
// that instruction left them.
//
//   breakpoint_add(run, 0x4000);                          // z80.h
//   watchpoint_add(run, {kWatchWrite, 0x8000, 0x80FF});
//   if (z80_run_on(cpu, run, bus, budget)) why = run.debug->stop;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

inline constexpr size_t kMaxBreakpoints = 16;
inline constexpr size_t kMaxWatchpoints = 16;
inline constexpr size_t kTraceLength = 1000;

struct Breakpoint {
  uint16_t address = 0;
  bool enabled = true;
};

// What a watchpoint looks at. Memory watchpoints see data reads and writes: the bytes of the
// instruction itself (opcode, displacement, immediate) are fetches, not data, so executing
// watched bytes sets off nothing. Port watchpoints see IN and OUT (and the block forms) on
// the port's low byte, which is all the machine decodes.
enum WatchAccess : uint8_t {
  kWatchRead = 1,
  kWatchWrite = 2,
  kWatchIn = 4,
  kWatchOut = 8,
};

struct Watchpoint {
  uint8_t access = kWatchWrite;  // kWatchRead/kWatchWrite on memory, or kWatchIn/kWatchOut on a port
  uint16_t first = 0;            // the address range first..last, or the port in both
  uint16_t last = 0;
  bool operator==(const Watchpoint&) const = default;
};

enum class Z80Stop : uint8_t {
  none,
  breakpoint,  // before the instruction at a breakpoint
  read,        // after an instruction that read a watched address
  write,       // after one that wrote a watched address
  in,          // after one that read a watched port
  out,         // after one that wrote a watched port
  target,      // the place to run to was reached
};

// One executed instruction: the registers before it and its bytes as they were in memory.
struct Z80TraceEntry {
  uint64_t cycle = 0;  // cycle_count before the instruction
  uint16_t pc = 0, af = 0, bc = 0, de = 0, hl = 0, ix = 0, iy = 0, sp = 0;
  std::array<uint8_t, 4> bytes{};  // the longest instruction is four bytes
};

struct Z80Debug {
  std::vector<Breakpoint> breakpoints;  // in the order set; the first is the one F4 toggles
  std::vector<Watchpoint> watchpoints;

  // What is watched at each address (AddressStop bits) and on each port (kWatchIn, kWatchOut),
  // made from the lists by debug_rebuild. A byte an address, not a bit: the test before
  // each instruction is then a load and a compare.
  std::array<uint8_t, 65536> address_map{};
  std::array<uint8_t, 256> port_map{};

  // Where to run to: the PC to stop at, or the stack level at which a CALL or RST has
  // returned (SP back at or above it); -1 when unset. Either is cleared by any stop.
  int32_t target_pc = -1;
  int32_t return_sp = -1;

  // The trace: the last kTraceLength instructions in a ring while tracing, and each entry
  // also handed to trace_sink when one is set.
  bool tracing = false;
  std::array<Z80TraceEntry, kTraceLength> trace{};
  size_t trace_next = 0;   // where the next entry goes
  uint64_t traced = 0;     // entries made since the trace was last cleared
  std::function<void(const Z80TraceEntry&)> trace_sink;

  // Why the last run stopped, and for a watchpoint the address or port it saw and the PC of
  // the instruction that made the access (for a breakpoint both are the PC).
  Z80Stop stop = Z80Stop::none;
  uint16_t stop_address = 0;
  uint16_t stop_pc = 0;

  // A watchpoint stops the run before the end of its instruction is tested for interrupts;
  // the next run makes that test first, with the opcode it depends on (EI, HALT).
  bool interrupt_test_owed = false;
  uint8_t owed_opcode = 0;
};

// The bits of Z80Debug::address_map.
enum AddressStop : uint8_t {
  kStopRead = kWatchRead,
  kStopWrite = kWatchWrite,
  kStopExecute = 4,
};

// Remakes the maps from the lists.
void debug_rebuild(Z80Debug& debug);

// Whether the run loop must take its debugging copy.
bool debug_needed(const Z80Debug& debug);

// The trace entries held, oldest first.
std::vector<Z80TraceEntry> trace_entries(const Z80Debug& debug);
