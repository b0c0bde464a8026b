#include "machine/frame.h"

#include <algorithm>
#include <cstdint>

#include "machine/bus.h"
#include "machine/machine.h"
#include "machine/traps.h"
#include "z80/z80_interpreter.h"

namespace {

// The processor's view of the machine: the bus decoding and the emulator traps.
struct MachineBus {
  Machine& machine;

  uint8_t read(uint16_t address) { return mem_read(machine, address); }
  void write(uint16_t address, uint8_t value) { mem_write(machine, address, value); }
  uint8_t in(uint16_t port) { return port_in(machine, static_cast<uint8_t>(port)); }
  void out(uint16_t port, uint8_t value) { port_out(machine, static_cast<uint8_t>(port), value); }
  void trap(Z80State& cpu, uint8_t code) { machine_trap(machine, cpu, code); }
  uint8_t peek(uint16_t address) const { return mem_peek(machine, address); }
};

}  // namespace

int32_t machine_frame_budget(const Machine& machine) {
  const uint32_t vblank = machine.vblank_freq > 0 ? static_cast<uint32_t>(machine.vblank_freq) : 50;
  return static_cast<int32_t>(std::min<uint32_t>(machine.cpu_clock / vblank, INT32_MAX));
}

int z80_run(Machine& machine, int32_t budget) {
  MachineBus bus{machine};
  machine.traps_this_run = 0;
  return z80_run_on(machine.cpu, machine.run, bus, budget);
}

FrameResult machine_run_frame(Machine& machine) {
  FrameResult result;
  result.breakpoint = z80_run(machine, machine_frame_budget(machine)) != 0;
  // The processor passes over the breakpoint while latched; unlatched now, resuming without
  // stepping past it stops there again at once.
  if (result.breakpoint) machine.run.breakpoint_latched = 0;
  result.drive_light = fdc_active_drive(machine.fdc, machine.cpu.cycle_count);
  sound_feed(machine.sound, machine.cpu.cycle_count);
  return result;
}
