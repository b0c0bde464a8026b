// The bus: address and port decoding of the EG 3003 / TRS-80 Model I family.
//
//   0000h-2FFFh  BASIC ROM (12 KB)               writes ignored
//   3000h-36FFh  expansion ROM                   writes ignored
//   3700h-37FFh  device registers:
//                37E0h  read: interrupt status   write: drive select (and stored)
//                37E1h  read: 00h                write: drive select (and stored)
//                37E4h  TRS-80: cassette input;  others: as 37E0h
//                37E8h  read: traced             write: TRS-80 printer (and stored)
//                37ECh-37EFh  FD1771 registers
//                others: traced, then memory
//   3800h-3BFFh  keyboard matrix (256-byte window, repeated four times)
//   3C00h-3FFFh  video RAM, 16 x 64            bit-6 rule without lower case; marks dirty
//   4000h-7FFFh  RAM
//   8000h-FFFFh  RAM, or FFh on a 16 KB machine (writes still stored)
//
//   Ports (only the low byte of the port address is decoded):
//   00h-7Fh  read: joystick                  1Eh write: sound chip data (not TRS-80)
//                                            1Fh write: sound chip register select
//   ECh-EFh  Lowe LE18 hi-res board
//   F7h      read: joystick
//   FDh      read: printer status            write: printer (not TRS-80)
//   FFh      read: cassette input (TRS-80: FFh)   write: cassette out, sound, 32 columns
//   others   read FFh; every write is latched in port_latch
//
// Which decoding is in force is the active configuration's (BusDecoding in config.h).
#pragma once

#include <cstdint>

#include "machine/machine.h"

// Out-of-line halves of the decoding: devices and the rarely used areas.
uint8_t mem_read_device(Machine& machine, uint16_t address);
void mem_write_device(Machine& machine, uint16_t address, uint8_t value);

inline uint8_t mem_read(Machine& machine, uint16_t address) {
  if (address >= 0x8000) return machine.ram_mask == 0x3FFF ? 0xFF : machine.memory[address];
  if (address >= 0x3C00 || address < 0x3700) return machine.memory[address];
  return mem_read_device(machine, address);
}

inline void mem_write(Machine& machine, uint16_t address, uint8_t value) {
  if (address >= 0x4000) {
    machine.memory[address] = value;
  } else if (address >= 0x3C00) {
    // Without lower case the video RAM holds 7 bits: codes 00h-1Fh show as 40h-5Fh.
    if (!machine.lowercase_video && !(value & 0xA0)) value |= 0x40;
    machine.memory[address] = value;
    machine.video_dirty = 1;
  } else if (address >= 0x3700 && address < 0x3800) {
    mem_write_device(machine, address, value);
  }
}

uint8_t port_in(Machine& machine, uint8_t port);
void port_out(Machine& machine, uint8_t port, uint8_t value);

// 80h while the cassette input is high, 00h while low; the level is also heard.
uint8_t cassette_port_read(Machine& machine);

// Reads memory as the processor would, but without touching devices: for the monitor and
// the disassembler, which must not clear an interrupt or print a trace by looking.
uint8_t mem_peek(const Machine& machine, uint16_t address);

