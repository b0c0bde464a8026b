#include "monitor/monitor.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/text.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "monitor/disasm.h"

namespace {

DisasmReader peek_reader(const Machine& machine) {
  return [&machine](uint16_t address) { return mem_peek(machine, address); };
}

// Rows of the selected pane's body (the bottom row goes to the prompt or the message).
int body_rows(const MonitorState& state) {
  const bool bottom_used = state.prompt_open || !state.message.empty();
  return std::max(0, state.text_rows - (bottom_used ? 1 : 0));
}

int output_rows_shown(const MonitorState& state) { return body_rows(state); }

void scroll_output(MonitorState& state, int direction) {
  const int last_start = std::max(0, static_cast<int>(state.output.size()) - output_rows_shown(state));
  state.output_start = std::clamp(state.output_start + direction, 0, last_start);
}

}  // namespace

std::string expand_tabs(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\t') out.append(8 - out.size() % 8, ' ');
    else out += c;
  }
  return out;
}

std::string monitor_register_row0(const Machine& machine) {
  const Z80State& cpu = machine.cpu;
  return format_text("AF:%04X,BC:%04X,DE:%04X,HL:%04X,IP:%04X,R:%02X|SZ-H-PNC", cpu.af.word, cpu.bc.word,
                     cpu.de.word, cpu.hl.word, cpu.pc, cpu.r);
}

std::string monitor_register_row1(const Machine& machine) {
  const Z80State& cpu = machine.cpu;
  // F's bits from bit 7 down, under the legend at the end of the row above.
  std::string flags;
  for (int bit = 7; bit >= 0; --bit) flags += ((cpu.f() >> bit) & 1) ? '1' : '0';
  return format_text("IX:%04X,IY:%04X,SP:%04X,I:%02X,BP:%04X(%s),FL:%s", cpu.ix.word, cpu.iy.word, cpu.sp, cpu.i,
                     breakpoint_address(machine.run), breakpoint_enabled(machine.run) ? "ON " : "OFF",
                     flags.c_str());
}

uint16_t monitor_listing_row(const Machine& machine, uint16_t address, std::string& row) {
  std::string line;
  const uint16_t next = disasm_line(peek_reader(machine), address, line);
  row = expand_tabs(line);
  // The line's leading blank carries the marker.
  if (address == machine.cpu.pc) {
    row[0] = '>';
  } else if (const Z80Debug* debug = machine.run.debug.get()) {
    for (const Breakpoint& breakpoint : debug->breakpoints)
      if (breakpoint.address == address) row[0] = breakpoint.enabled ? '*' : 'o';
  }
  return next;
}

int monitor_bytes_per_row(int text_cols) {
  // Half of what is left after the address and the separators, in whole groups of eight,
  // halved: each byte takes three columns as hex and one as a character.
  const int half = (text_cols - 16) / 2;
  const int bytes = (half - ((half % 8) + 8) % 8) / 2;
  return std::max(bytes, 1);
}

std::string monitor_memory_row(const Machine& machine, uint16_t address, int bytes_per_row) {
  std::string row = format_text(" %04X: ", address);
  std::string characters;
  for (int i = 0; i < bytes_per_row; ++i) {
    const uint8_t byte = mem_peek(machine, static_cast<uint16_t>(address + i));
    if (i % 16 == 8) row += ' ';
    row += format_text("%02X ", byte);
    characters += (byte >= 32 && byte <= 125) ? static_cast<char>(byte) : '.';
  }
  return row + ":" + characters;
}

uint16_t monitor_listing_first(const Machine& machine, const MonitorState& state) {
  return state.listing_at_pc ? machine.cpu.pc : state.listing_start;
}

TextView monitor_view(const Machine& machine, MonitorState& state, TextGrid grid) {
  state.text_rows = std::max(grid.rows, 1);
  state.text_cols = std::max(grid.cols, 1);
  TextView view;
  const int rows = body_rows(state);
  switch (state.monitor_pane) {
    case kPaneListing: {
      // The listing stays where it was put; the PC only places it when asked to.
      if (state.listing_at_pc) {
        state.listing_start = machine.cpu.pc;
        state.listing_at_pc = false;
      }
      view.rows.push_back(monitor_register_row0(machine));
      view.rows.push_back(monitor_register_row1(machine));
      view.rule_below_row = 1;
      uint16_t address = state.listing_start;
      std::string row;
      for (int r = 2; r < rows; ++r) {
        address = monitor_listing_row(machine, address, row);
        view.rows.push_back(row);
      }
      break;
    }
    case kPaneMemory: {
      const int bytes = monitor_bytes_per_row(state.text_cols);
      for (int r = 0; r < rows; ++r)
        view.rows.push_back(monitor_memory_row(machine, static_cast<uint16_t>(state.dump_start + r * bytes), bytes));
      break;
    }
    default: {
      scroll_output(state, 0);
      for (int r = 0; r < rows && state.output_start + r < static_cast<int>(state.output.size()); ++r)
        view.rows.push_back(state.output[static_cast<size_t>(state.output_start + r)]);
      break;
    }
  }
  if (state.prompt_open || !state.message.empty()) {
    view.rows.resize(static_cast<size_t>(rows));
    view.rows.push_back(state.prompt_open ? ":" + state.prompt_text + "_" : state.message);
  }
  if (view.rows.size() > static_cast<size_t>(state.text_rows)) view.rows.resize(static_cast<size_t>(state.text_rows));
  if (view.rule_below_row >= static_cast<int>(view.rows.size())) view.rule_below_row = -1;
  for (std::string& row : view.rows)
    if (row.size() > static_cast<size_t>(state.text_cols)) row.resize(static_cast<size_t>(state.text_cols));
  return view;
}

uint16_t monitor_previous_instruction(const Machine& machine, uint16_t address) {
  std::string line;
  const DisasmReader read = peek_reader(machine);
  for (int back = 5; back >= 1; --back) {
    const uint16_t start = static_cast<uint16_t>(address - back);
    if (disasm_line(read, start, line) == address) return start;
  }
  return static_cast<uint16_t>(address - 1);
}

void monitor_scroll(const Machine& machine, MonitorState& state, int direction) {
  switch (state.monitor_pane) {
    case kPaneListing: {
      const uint16_t first = monitor_listing_first(machine, state);
      std::string line;
      state.listing_start = direction > 0 ? disasm_line(peek_reader(machine), first, line)
                                          : monitor_previous_instruction(machine, first);
      state.listing_at_pc = false;
      break;
    }
    case kPaneMemory: {
      // A row's worth, so that the rows keep their addresses (not the columns' quarter,
      // which differs from the row at some widths).
      const int32_t step = direction * monitor_bytes_per_row(state.text_cols);
      state.dump_start = (state.dump_start + step) & 0xFFFF;
      break;
    }
    default: scroll_output(state, direction); break;
  }
}

void monitor_page(const Machine& machine, MonitorState& state, int direction) {
  for (int line = 0; line < state.text_rows; ++line) monitor_scroll(machine, state, direction);
}

void monitor_wheel(const Machine& machine, MonitorState& state, int delta) {
  const int notches = static_cast<int16_t>(delta) / 120;
  const int lines = std::abs((notches * 256) / 120);
  const int direction = static_cast<int16_t>(delta) < 0 ? 1 : -1;
  for (int line = 0; line < lines; ++line) monitor_scroll(machine, state, direction);
}

void monitor_follow_pc(MonitorState& state) { state.listing_at_pc = true; }

void monitor_show_output(MonitorState& state, std::vector<std::string> lines) {
  state.output = std::move(lines);
  state.output_start = 0;
  state.monitor_pane = kPaneOutput;
}
