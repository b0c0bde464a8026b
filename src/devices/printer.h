// Printer port: 37E8h on the TRS-80, port FDh on the others. While an output is connected
// (the front end's printer file), bytes become text with a line break after 64 characters
// and for carriage return and form feed; the front end writes that text out between
// frames. The printer is always ready.
#pragma once

#include <cstdint>
#include <string>

struct PrinterState {
  bool printer_enabled = false;  // the Printer option
  bool output_open = false;      // the front end holds an output file
  bool printer_pending = false;  // a byte was handed over and not yet printed
  uint8_t printer_byte = 0;      // the byte handed over last
  int printer_column = 0;        // characters on the current output line
  std::string output;            // printed text the front end has not yet written
};

void printer_write(PrinterState& printer, uint8_t value);
// Prints a pending byte; without an output it stays pending.
void printer_flush(PrinterState& printer);
// The status port: 30h (selected, ready) while an output is connected, else 00h. A byte
// still pending is printed first.
uint8_t printer_status(PrinterState& printer);
// The front end connected an output (its file is open) or took it away. Connecting starts
// a fresh line and forgets a byte handed over while there was none; disconnecting prints a
// pending byte first.
void printer_connect(PrinterState& printer, bool open);
// The printed text so far, taken out for writing.
std::string printer_take_output(PrinterState& printer);
