#include "machine/machine.h"

#include <cstdarg>

Machine::Machine() {
  fdc.irq_line = &cpu.int_request;  // the only maskable interrupt source
  fdc.trace = &trace;
  joystick.trace = &trace;
  cassette.status = &status;
  sound.chip = &psg;  // the chip's blocks are mixed into the stream's
}

void machine_trace(Machine& machine, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sink_vprintf(&machine.trace, format, args);
  va_end(args);
}

void machine_warning(Machine& machine, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sink_vprintf(&machine.warning, format, args);
  va_end(args);
}

VideoScreen machine_screen(const Machine& machine) {
  return VideoScreen{video_ram(machine), machine.char_generator, machine.hires, machine.wide_mode != 0};
}

void machine_render(Machine& machine, FrameBuffer& frame) {
  video_render(machine.video, machine_screen(machine), frame);
  machine.video_dirty = 0;
}
