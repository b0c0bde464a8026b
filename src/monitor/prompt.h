// The monitor's command prompt: one line typed after ":", carried out on the machine and the
// monitor's state. What needs more than those (running the machine, writing a file) comes
// back as a request for the session. Numbers are hexadecimal, with or without a trailing
// "h"; a line that does not parse, or names something out of range, changes nothing and
// says why in the message row.
//
//   break ADDR | delete ADDR|all | enable ADDR | disable ADDR | break (list)
//   watch [r|w|rw] FIRST [LAST] | watch in|out|io PORT | unwatch N|all | watch (list)
//   list ADDR | mem ADDR [BYTE ...] | reg [NAME VALUE]
//   over | to [ADDR] | trace [on|off|save FILE] | dump [FILE] | help
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/monitor.h"
#include "z80/debug.h"

struct Machine;

enum class MonitorRequest {
  none,
  step_over,    // run the instruction at the PC, a CALL, RST or block instruction to its end
  run_to,       // run until the PC reaches address
  dump_memory,  // write the memory to path
  save_trace,   // write the trace to path
};

struct MonitorCommand {
  MonitorRequest request = MonitorRequest::none;
  uint16_t address = 0;
  std::string path;
};

// Carries out one command line (without the ":").
MonitorCommand monitor_execute(Machine& machine, MonitorState& state, std::string_view line);

// "4000", "4000h": false unless 0 to FFFF.
bool parse_monitor_address(std::string_view text, uint16_t& address);
// A watchpoint as the watch command takes it ("w 8000 80ff", "rw 3c00-3fff", "in ff"), or
// false with the reason in error.
bool parse_watchpoint(std::string_view text, Watchpoint& watch, std::string& error);

// "write 8000h-80FFh", "in/out port FFh".
std::string watchpoint_text(const Watchpoint& watch);
// Why the last run stopped, as the message row says it ("Breakpoint at 4004h"); empty
// when it did not.
std::string monitor_stop_message(const Machine& machine);
// One trace line: the instruction as listed, then the registers before it and the T-state
// count.
std::string trace_line(const Z80TraceEntry& entry);
