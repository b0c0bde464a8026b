// The emulator traps: ED 00-06, undefined on the Z80, patched into the BASIC ROM's copy in
// memory so that the ROM's own routines hand their work to the emulator. One table holds
// every trap: the ROM bytes it replaces, what it does and where the ROM goes on.
//
//   0237h  ED 01                read one byte from the CAS tape        resume 023Eh
//   0298h  ED 02                the sync-byte search loop              resume 029Bh
//   0287h  ED 03                write leader and sync (B = FFh after)  resume 0289h
//   0268h  ED 04 + fifteen 00h  write one byte                         resume 026Ah
//   002Bh  ED 06 00 00 C9       the keyboard routine: the next typed character in A
//
// ED 00 reads a byte too and resumes at 0279h; ED 05 does nothing. The tape traps stay in
// while CAS tapes are used and come out while a WAV recording drives the cassette port;
// the keyboard trap is in while text is typed.
#pragma once

#include <cstdint>

struct Machine;
struct Z80State;

// A ROM that loops through traps alone would never use up a run's budget: past this many
// traps in one run, each further trap costs a NOP's time.
inline constexpr uint32_t kFreeTrapsPerRun = 65536;

// Runs trap `code` (the byte after EDh) for the processor.
void machine_trap(Machine& machine, Z80State& cpu, uint8_t code);

// Writes the tape traps into memory; sets tape_traps_installed.
void tape_install_traps(Machine& machine);
// Restores the patched ranges from the BASIC working image; clears tape_traps_installed.
void tape_remove_traps(Machine& machine);

// Patches the keyboard trap over the ROM keyboard routine at 002Bh-002Fh.
void kbd_hook_install(Machine& machine);
// Puts the routine's own bytes back from the BASIC working image.
void kbd_hook_remove(Machine& machine);
