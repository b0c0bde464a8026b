#include "session/debugger.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "host/file_io.h"
#include "machine/bus.h"
#include "machine/frame.h"
#include "monitor/disasm.h"
#include "monitor/monitor.h"
#include "monitor/prompt.h"
#include "session/monitor_view.h"
#include "session/scheduler.h"
#include "session/session.h"

namespace {

// The path as the user can find it again.
std::string full_path(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The session's message row and status bar say the same.
void report(Session& session, const std::string& text) {
  session.monitor.message = text;
  status_message(session, "%s", text.c_str());
}

// One instruction as the monitor steps it: a breakpoint at the PC is passed over (the
// instruction stopped at can be stepped), one further on is not looked at until the next.
bool step_one(Machine& machine) {
  machine.run.breakpoint_latched = 1;
  const bool stopped = z80_run(machine, 0) != 0;
  machine.run.breakpoint_latched = 0;
  return stopped;
}

void show_listing_at_pc(Session& session) {
  session.monitor.monitor_pane = kPaneListing;
  monitor_follow_pc(session.monitor);
}

// The place to run to is set; the first frame runs here, with the monitor still shown, as
// most calls and loops end well inside one. When it has not been reached by then, the
// machine runs on with the monitor closed, and the stop opens it again.
CommandOutcome run_to_target(Session& session, const std::string& going) {
  CommandOutcome outcome;
  session.machine.run.breakpoint_latched = 1;
  if (emulate_frame(session)) return outcome;
  scheduler_close_monitor(session);
  outcome.clear_window = true;
  status_message(session, "%s (Esc stops it)", going.c_str());
  return outcome;
}

}  // namespace

bool monitor_takes_key(const Session& session, int key) {
  if (!session.scheduler.monitor_active) return false;
  if (session.monitor.prompt_open) return true;
  switch (key) {
    case host_key::kReturn:
    case host_key::kF1:
    case host_key::kF2:
    case host_key::kF4:
    case host_key::kF5:
    case host_key::kF7:
    case host_key::kF8:
    case host_key::kF9:
    case host_key::kF10:
    case host_key::kUp:
    case host_key::kDown:
    case host_key::kPageUp:
    case host_key::kPageDown: return true;
    default: return false;
  }
}

CommandOutcome monitor_key(Session& session, int key, std::string_view text, bool& handled) {
  handled = false;
  if (!session.scheduler.monitor_active) return {};
  Machine& machine = session.machine;
  MonitorState& monitor = session.monitor;
  CommandOutcome outcome;
  handled = true;
  if (monitor.prompt_open) {
    if (key == host_key::kEscape) {
      monitor.prompt_open = false;
      monitor.prompt_text.clear();
    } else if (key == host_key::kReturn) {
      const std::string line = monitor.prompt_text;
      monitor.prompt_open = false;
      monitor.prompt_text.clear();
      outcome = monitor_command_line(session, line);
    } else if (key == host_key::kBackspace) {
      if (!monitor.prompt_text.empty()) monitor.prompt_text.pop_back();
    } else if (text.size() == 1 && text[0] >= 0x20 && text[0] <= 0x7E) {
      // The line stays on its row: the colon and the cursor take two columns.
      if (static_cast<int>(monitor.prompt_text.size()) < monitor.text_cols - 2) monitor.prompt_text += text[0];
    }
    if (session.scheduler.monitor_active) monitor_redraw(session);
    return outcome;
  }
  switch (key) {
    case host_key::kReturn: monitor_single_step(session); break;
    case host_key::kF1: monitor.monitor_pane = kPaneListing; break;
    case host_key::kF2: monitor.monitor_pane = kPaneMemory; break;
    case host_key::kF4: breakpoint_toggle(machine.run, monitor_listing_first(machine, monitor)); break;
    case host_key::kF5: break;
    case host_key::kF7: monitor_step_until_return(session); break;
    case host_key::kF8: monitor_dump_memory(session, "memdump.bin"); break;
    case host_key::kF9: outcome = monitor_run_to(session, monitor_listing_first(machine, monitor)); break;
    case host_key::kF10: outcome = monitor_step_over(session); break;
    case host_key::kUp: monitor_scroll(machine, monitor, -1); break;
    case host_key::kDown: monitor_scroll(machine, monitor, 1); break;
    case host_key::kPageUp: monitor_page(machine, monitor, -1); break;
    case host_key::kPageDown: monitor_page(machine, monitor, 1); break;
    default:
      if (text == ":") {
        monitor.prompt_open = true;
        monitor.prompt_text.clear();
        monitor.message.clear();
      } else {
        handled = false;
      }
      break;
  }
  if (handled && session.scheduler.monitor_active) monitor_redraw(session);
  return outcome;
}

void monitor_wheel_turned(Session& session, int delta) {
  if (!session.scheduler.monitor_active) return;
  monitor_wheel(session.machine, session.monitor, delta);
  monitor_redraw(session);
}

void monitor_single_step(Session& session) {
  Machine& machine = session.machine;
  const bool stopped = step_one(machine);
  session.monitor.message = stopped ? monitor_stop_message(machine) : std::string();
  show_listing_at_pc(session);
  if (session.scheduler.monitor_active) monitor_redraw(session);
}

int monitor_step_until_return(Session& session) {
  Machine& machine = session.machine;
  const uint16_t start = machine.cpu.pc;
  int steps = 0;
  bool stopped = false;
  do {
    stopped = step_one(machine);
    ++steps;
  } while (!stopped && machine.cpu.pc != start && steps < kStepUntilReturnLimit);
  if (stopped) session.monitor.message = monitor_stop_message(machine);
  else if (machine.cpu.pc == start)
    session.monitor.message = format_text("Back at %04Xh after %d instruction%s", start, steps, steps == 1 ? "" : "s");
  else session.monitor.message = format_text("%d instructions run: the PC did not come back to %04Xh", steps, start);
  // The listing shows where the steps ended rather than a line per step further down.
  show_listing_at_pc(session);
  return steps;
}

CommandOutcome monitor_step_over(Session& session) {
  Machine& machine = session.machine;
  const uint16_t pc = machine.cpu.pc;
  const uint8_t op = mem_peek(machine, pc);
  const bool call = op == 0xCD || (op & 0xC7) == 0xC4;  // CALL nn, CALL cc,nn
  const bool restart = (op & 0xC7) == 0xC7;             // RST n
  // LDIR, CPIR, INIR, OTIR and their decrementing forms repeat at their own address.
  const bool block = op == 0xED && (mem_peek(machine, static_cast<uint16_t>(pc + 1)) & 0xF4) == 0xB0;
  if (!call && !restart && !block) {
    monitor_single_step(session);
    return {};
  }
  show_listing_at_pc(session);
  if (block) {
    std::string line;
    const uint16_t next = disasm_line([&machine](uint16_t a) { return mem_peek(machine, a); }, pc, line);
    run_target_set(machine.run, next, -1);
    return run_to_target(session, format_text("Stepping over %04Xh", pc));
  }
  // The return address is not always the next instruction (a ROM routine may take the
  // bytes after its RST as data and return past them): the call is over when it has taken
  // its return address off the stack.
  run_target_set(machine.run, -1, machine.cpu.sp);
  return run_to_target(session, format_text("Stepping over the call at %04Xh", pc));
}

CommandOutcome monitor_run_to(Session& session, uint16_t address) {
  show_listing_at_pc(session);
  run_target_set(session.machine.run, address, -1);
  return run_to_target(session, format_text("Running to %04Xh", address));
}

bool monitor_dump_memory(Session& session, const std::string& path) {
  const std::string where = full_path(path);
  const std::string reason = save_file_atomically(path, session.machine.memory);
  if (!reason.empty()) {
    report(session, format_text("Memory not dumped to %s: %s", where.c_str(), reason.c_str()));
    return false;
  }
  report(session, format_text("Memory dumped to %s (65536 bytes)", where.c_str()));
  return true;
}

bool monitor_save_trace(Session& session, const std::string& path) {
  const Z80Debug* debug = session.machine.run.debug.get();
  std::string text;
  if (debug)
    for (const Z80TraceEntry& entry : trace_entries(*debug)) text += trace_line(entry) + "\n";
  const std::string where = full_path(path);
  const std::string reason =
      save_file_atomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!reason.empty()) {
    report(session, format_text("Trace not saved to %s: %s", where.c_str(), reason.c_str()));
    return false;
  }
  const size_t lines = debug ? trace_entries(*debug).size() : 0;
  report(session, format_text("Trace saved to %s (%zu instructions)", where.c_str(), lines));
  return true;
}

CommandOutcome monitor_command_line(Session& session, std::string_view line) {
  session.monitor.message.clear();
  const MonitorCommand command = monitor_execute(session.machine, session.monitor, line);
  switch (command.request) {
    case MonitorRequest::none: break;
    case MonitorRequest::step_over: return monitor_step_over(session);
    case MonitorRequest::run_to: return monitor_run_to(session, command.address);
    case MonitorRequest::dump_memory: monitor_dump_memory(session, command.path); break;
    case MonitorRequest::save_trace: monitor_save_trace(session, command.path); break;
  }
  if (session.scheduler.monitor_active) monitor_redraw(session);
  return {};
}

std::string trace_file_begin(Session& session, TraceFile& trace, const std::string& path) {
  const std::string reason = begin_file(path, trace.file);
  if (!reason.empty()) return reason;
  trace.write_error = 0;
  z80_debug(session.machine.run).trace_sink = [&trace](const Z80TraceEntry& entry) {
    if (trace.write_error) return;
    const std::string line = trace_line(entry) + "\n";
    if (std::fputs(line.c_str(), trace.file.file.get()) == EOF) trace.write_error = errno ? errno : EIO;
  };
  trace_set(session.machine.run, true);
  return {};
}

std::string trace_file_end(Session& session, TraceFile& trace) {
  z80_debug(session.machine.run).trace_sink = nullptr;
  trace_set(session.machine.run, false);
  if (!trace.write_error && trace.file.file && std::fflush(trace.file.file.get()) != 0)
    trace.write_error = errno ? errno : EIO;
  if (trace.write_error) {
    discard_file(trace.file);
    return error_text(trace.write_error);
  }
  return commit_file(trace.file);
}

void trace_file_discard(Session& session, TraceFile& trace) {
  if (session.machine.run.debug) {
    session.machine.run.debug->trace_sink = nullptr;
    trace_set(session.machine.run, false);
  }
  discard_file(trace.file);
}
