// The monitor's keys and commands on a session: stepping, the breakpoint key, scrolling,
// step over and run to the cursor, the memory dump and the trace file, and the command
// prompt. The view itself is monitor/monitor.h; monitor_view.h shows it.
//
// Keys while the monitor is shown (the front end hands them over before its own shortcuts):
//   Enter  one instruction          F7   step until the PC comes back (at most 10,001)
//   F10    step over                F9   run to the first listed line
//   F4     breakpoint there on/off  F1 / F2  listing / memory     F5  redraw
//   F8     memory to memdump.bin    Up, Down, Page Up, Page Down, the wheel: scroll
//   :      the command prompt (Enter runs the line, Esc closes it)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_io.h"
#include "session/commands.h"

struct Session;

inline constexpr int kStepUntilReturnLimit = 10001;

// Whether the monitor takes a key that the window would otherwise give to a shortcut: the
// monitor's own keys, and every key while the prompt is open.
bool monitor_takes_key(const Session& session, int key);

// A key pressed while the monitor is shown (a host_key code, and the text it types, for the
// prompt). handled tells whether the monitor took it; Esc with the prompt closed is left to
// the Monitor command.
CommandOutcome monitor_key(Session& session, int key, std::string_view text, bool& handled);

// The mouse wheel over the monitor (delta in eighths of a degree, 120 a notch).
void monitor_wheel_turned(Session& session, int delta);

// Enter: one instruction, past a breakpoint at the PC; the listing goes to the new PC.
void monitor_single_step(Session& session);

// F7: single steps until the PC is back at its value before the first (a loop closed), at
// most kStepUntilReturnLimit; a watchpoint ends them early. Returns the steps run.
int monitor_step_until_return(Session& session);

// F10: a CALL or RST runs until it has returned (SP back where it was), a repeating block
// instruction until it is done; anything else is a single step. A breakpoint or watchpoint
// met on the way stops it there.
CommandOutcome monitor_step_over(Session& session);

// F9: the machine runs until the PC reaches address, a breakpoint or a watchpoint.
CommandOutcome monitor_run_to(Session& session, uint16_t address);

// F8 and the dump command: all 65,536 bytes of memory, as held, to the file; the status bar
// says where they went, or why not.
bool monitor_dump_memory(Session& session, const std::string& path);

// The trace kept (the last 1,000 instructions) as text lines to the file.
bool monitor_save_trace(Session& session, const std::string& path);

// Runs one line of the command prompt.
CommandOutcome monitor_command_line(Session& session, std::string_view line);

// Every instruction run, as a trace line, into a file (the headless runner's --trace): a new
// file beside the target while the machine runs, put in place by trace_file_end.
struct TraceFile {
  PendingFile file;
  int write_error = 0;  // errno of the first write that failed
};
// Starts writing; empty on success, else why the file could not be made.
std::string trace_file_begin(Session& session, TraceFile& trace, const std::string& path);
// Stops writing and puts the file in place; empty on success, else why not.
std::string trace_file_end(Session& session, TraceFile& trace);
// Stops writing and removes the new file.
void trace_file_discard(Session& session, TraceFile& trace);
