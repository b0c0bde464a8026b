#include "machine/bus.h"

#include <cinttypes>

namespace {

void trace_read(Machine& machine, uint16_t address) {
  machine_trace(machine, "Address %04Xh read in cycle %" PRIu64 " at address %04Xh.\n", address,
                machine.cpu.cycle_count, machine.cpu.pc);
}

uint64_t now(const Machine& machine) { return machine.cpu.cycle_count; }

}  // namespace

// 3700h-37FFh: the expansion interface's registers.
uint8_t mem_read_device(Machine& machine, uint16_t address) {
  if (address >= 0x3800) return kbd_matrix_read(machine.keyboard, static_cast<uint8_t>(address));
  switch (address) {
    case 0x37E0:
      return fdc_interrupt_status(machine.fdc);
    case 0x37E1:
      return 0x00;
    case 0x37E4:
      return trs80_decoding(machine) ? cassette_port_read(machine) : fdc_interrupt_status(machine.fdc);
    case 0x37EC: case 0x37ED: case 0x37EE: case 0x37EF:
      return fdc_read(machine.fdc, now(machine), address);
    default:  // 37E8h and every undecoded address
      trace_read(machine, address);
      return machine.memory[address];
  }
}

void mem_write_device(Machine& machine, uint16_t address, uint8_t value) {
  switch (address) {
    case 0x37E0: case 0x37E1:
      fdc_select_write(machine.fdc, now(machine), value);
      break;
    case 0x37E4:
      break;
    case 0x37E8:
      if (trs80_decoding(machine)) printer_write(machine.printer, value);
      break;
    case 0x37EC: case 0x37ED: case 0x37EE: case 0x37EF:
      fdc_write(machine.fdc, now(machine), address, value);
      break;
    default:
      machine_trace(machine, "Address %02Xh, %02Xh in cycle %" PRIu64 " at address %04Xh.\n", address,
                    value, machine.cpu.cycle_count, machine.cpu.pc);
      break;
  }
  machine.memory[address] = value;
}

uint8_t cassette_port_read(Machine& machine) {
  const uint64_t cycle = now(machine);
  const uint8_t level = static_cast<uint8_t>(2 * (tape_input_latch(machine.cassette, cycle) & 1));
  if ((level ^ machine.tape_in_level) & 2) {
    sound_input_change(machine.sound, machine.tape_in_level, cycle);
    machine.tape_in_level = level;
  }
  return static_cast<uint8_t>(level << 6);
}

uint8_t port_in(Machine& machine, uint8_t port) {
  if (port < 0x80) return joystick_read(machine.joystick);
  switch (port) {
    case 0xEC: case 0xED: case 0xEE: case 0xEF:
      return hires_read(machine.hires, port);
    case 0xF7:
      return joystick_read(machine.joystick);
    case 0xFD:
      return printer_status(machine.printer);
    case 0xFF:
      // The TRS-80's ROM reads the cassette latch here too; its other bits read 1.
      return trs80_decoding(machine) ? (0x7F | cassette_port_read(machine)) : cassette_port_read(machine);
    default:
      return 0xFF;
  }
}

void port_out(Machine& machine, uint8_t port, uint8_t value) {
  switch (port) {
    case 0x1E:
      if (!trs80_decoding(machine)) {
        // The stream first, so that the chip's change falls where the stream stands.
        const uint64_t cycle = now(machine);
        sound_catch_up(machine.sound, cycle);
        psg_write(machine.psg, machine.sound.clock, machine.port_latch[0x1F], value, cycle);
      }
      break;
    case 0xEC: case 0xED: case 0xEE: case 0xEF:
      machine.video_dirty = 1;
      hires_write(machine.hires, port, value);
      break;
    case 0xFD:
      if (!trs80_decoding(machine)) printer_write(machine.printer, value);
      break;
    case 0xFF: {
      // Bits 0-1: cassette output and sound; bit 2: cassette motor; bit 3: 32 columns.
      const uint8_t old = machine.port_latch[0xFF];
      const uint64_t cycle = now(machine);
      const bool level_changed = ((value ^ old) & 3) != 0;
      if (level_changed) sound_level_change(machine.sound, value & 3, cycle);
      if ((value & 4) && level_changed) tape_output_level(machine.cassette, value & 3, old & 3, cycle);
      // Any write clears the input latch; the motor bit starts and stops the tape.
      tape_port_write(machine.cassette, (value & 4) != 0, cycle);
      if ((value ^ old) & 8) {
        if (trs80_decoding(machine)) machine.wide_mode = (value >> 3) & 1;
        machine.video_dirty = 1;
      }
      break;
    }
    default:
      break;
  }
  machine.port_latch[port] = value;
}

uint8_t mem_peek(const Machine& machine, uint16_t address) {
  if (address >= 0x8000 && machine.ram_mask == 0x3FFF) return 0xFF;
  return machine.memory[address];
}
