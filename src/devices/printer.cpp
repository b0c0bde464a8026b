#include "devices/printer.h"

#include <utility>

void printer_write(PrinterState& printer, uint8_t value) {
  printer.printer_pending = true;
  printer.printer_byte = value;
  printer_flush(printer);
}

void printer_flush(PrinterState& printer) {
  if (!printer.output_open) return;
  if (++printer.printer_column > 64) {
    printer.output.push_back('\n');
    printer.printer_column = 0;
  }
  if (printer.printer_byte == 0x0C || printer.printer_byte == 0x0D) {
    printer.output.push_back('\n');
    printer.printer_column = 0;
  } else {
    printer.output.push_back(static_cast<char>(printer.printer_byte));
  }
  printer.printer_pending = false;
}

uint8_t printer_status(PrinterState& printer) {
  if (printer.printer_pending) printer_flush(printer);
  return printer.output_open ? 0x30 : 0x00;
}

void printer_connect(PrinterState& printer, bool open) {
  if (open) {
    printer.output_open = true;
    printer.printer_pending = false;
    printer.printer_column = 0;
  } else {
    if (printer.printer_pending) printer_flush(printer);
    printer.output_open = false;
  }
}

std::string printer_take_output(PrinterState& printer) { return std::exchange(printer.output, std::string()); }
