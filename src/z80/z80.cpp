#include "z80/z80.h"

void z80_reset(Z80State& cpu) {
  cpu.pc = 0x0000;
  cpu.i = 0;
  cpu.r = 0;
  cpu.iff1 = cpu.iff2 = 0;
  cpu.interrupt_mode = 0;
  cpu.int_request = cpu.nmi_request = cpu.nmi_taken = 0;
  cpu.sp = 0xFFFF;
  cpu.af.word = 0xFFFF;
}

void z80_soft_reset(Z80State& cpu) {
  cpu.nmi_request = 1;
  cpu.nmi_taken = 0;
  cpu.int_request = 0;
}

void breakpoint_toggle(Z80Run& run, uint16_t address) {
  if (run.breakpoint_address == address) {
    run.breakpoint_enabled = 1 - run.breakpoint_enabled;
  } else {
    run.breakpoint_address = address;
    run.breakpoint_enabled = 1;
  }
}
