// Snapshot files (.vts): the processor's main registers and 48 KB of memory in one
// fixed-size record, "VS01" first. No device state: disks, tape, interrupts, timing and the
// configuration stay as they are when a snapshot is loaded.
//
//   offset  size   content (16-bit values little-endian)
//        0     4   "VS01"
//        4    16   BC DE HL AF BC' DE' HL' AF'
//       20     4   PC SP
//       24     2   0000h
//       26     4   IX IY
//       30     1   the latch of port C0h
//       31     3   00h
//       34     2   two joystick bytes, as read at save time
//       36     2   FFh FFh
//       38 49152   memory 2FFFh-EFFEh
//    49190   512   00h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "z80/z80.h"

inline constexpr size_t kSnapshotSize = 49702;
inline constexpr uint16_t kSnapshotMemoryStart = 0x2FFF;
inline constexpr size_t kSnapshotMemorySize = 49152;

// The record of the registers the format stores, the latch of port C0h, two joystick
// bytes and the memory from 2FFFh.
std::vector<uint8_t> snapshot_encode(const Z80State& cpu, uint8_t port_c0, std::array<uint8_t, 2> joystick,
                                     std::span<const uint8_t, kSnapshotMemorySize> memory);

// A snapshot file: exactly kSnapshotSize bytes, "VS01" first. Anything else is refused
// before it changes the machine.
bool snapshot_is_valid(std::span<const uint8_t> file);

// Reads the registers into cpu (only those stored; the others keep their values) and copies
// the memory into memory; false, with nothing changed, when the record is shorter than
// kSnapshotSize. The magic is not checked here (snapshot_is_valid does).
bool snapshot_decode(std::span<const uint8_t> record, Z80State& cpu,
                     std::span<uint8_t, kSnapshotMemorySize> memory);
