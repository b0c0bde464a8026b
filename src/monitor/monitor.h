// The monitor view's text model: what the debugger shows in place of the emulated screen,
// computed from the machine, row by row, for a grid of text the front end draws in a
// fixed-pitch font. Nothing here draws, waits or touches a file.
//
// Two panes, as on the original: the registers and a disassembly listing,
//
//   AF:0044,BC:0000,DE:0000,HL:0000,IP:4000,R:07|SZ-H-PNC
//   IX:0000,IY:0000,SP:7FF0,I:00,BP:4004(ON ),FL:01000100
//   ----------------------------------------------------- (a one-pixel rule)
//   >4000 3E 41       ld a,41h
//    4002 CD 33 00    call 0033h
//   *4005 18 F9       jr 4000h
//
// (">" marks the PC, "*" a breakpoint that is on, "o" one that is off), and a hexadecimal
// memory dump; and a third for what a typed command answers (lists, the trace, help). The
// bottom row shows the command prompt while it is open (":" opens it), else the latest
// message (why the machine stopped, what a command did or why it was refused).
//
// Memory is read through mem_peek, so looking at the device registers changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/text_view.h"

struct Machine;

enum MonitorPane : int {
  kPaneListing = 0,  // registers and disassembly
  kPaneMemory = 1,   // memory dump
  kPaneOutput = 2,   // the answer of the last command that gave one
};

struct MonitorState {
  int monitor_pane = kPaneListing;
  // The first listed instruction; while listing_at_pc is set the listing starts at the PC
  // instead (the monitor's first opening, and after each step).
  uint16_t listing_start = 0;
  bool listing_at_pc = true;
  // The first byte of the memory dump, shown modulo 10000h.
  int32_t dump_start = 0;
  // The grid the last view was made for.
  int text_rows = kDefaultTextGrid.rows;
  int text_cols = kDefaultTextGrid.cols;

  bool prompt_open = false;
  std::string prompt_text;
  std::string message;              // shown on the bottom row while the prompt is closed
  std::vector<std::string> output;  // the output pane's lines
  int output_start = 0;             // its first line shown
};

// Tabs (the disassembler aligns its comments with them) as blanks to the next multiple of 8.
std::string expand_tabs(const std::string& text);

// The two register rows.
std::string monitor_register_row0(const Machine& machine);
std::string monitor_register_row1(const Machine& machine);

// One listing row for the instruction at address, with its marker; returns the next address.
uint16_t monitor_listing_row(const Machine& machine, uint16_t address, std::string& row);

// Bytes per memory row for a grid this many columns wide (12 for 65, 20 for 97).
int monitor_bytes_per_row(int text_cols);
// One memory row: the address, bytes and characters of bytes_per_row bytes from address.
std::string monitor_memory_row(const Machine& machine, uint16_t address, int bytes_per_row);

// The view of the selected pane for a grid (which the state keeps).
TextView monitor_view(const Machine& machine, MonitorState& state, TextGrid grid);

// The address the listing starts at now.
uint16_t monitor_listing_first(const Machine& machine, const MonitorState& state);

// Moves the selected pane one line: +1 down, -1 up.
void monitor_scroll(const Machine& machine, MonitorState& state, int direction);
// Moves it one screen (text_rows lines).
void monitor_page(const Machine& machine, MonitorState& state, int direction);
// The mouse wheel: two lines per notch of 120, down for a negative delta.
void monitor_wheel(const Machine& machine, MonitorState& state, int delta);

// The address of the instruction that ends exactly at address, searching back up to five
// bytes (the longest instruction is four); address - 1 when none does.
uint16_t monitor_previous_instruction(const Machine& machine, uint16_t address);

// Lists from the PC again (after a step or a stop).
void monitor_follow_pc(MonitorState& state);
// Shows text lines in the output pane, from the top.
void monitor_show_output(MonitorState& state, std::vector<std::string> lines);
