#include "machine/traps.h"

#include <algorithm>
#include <array>
#include <span>

#include "machine/machine.h"

namespace {

enum class TrapAction { none, tape_read_byte, tape_begin_save, tape_write_byte, keyboard };
enum class PatchGroup { none, tape, keyboard };

constexpr int kContinue = -1;  // the ROM goes on after the trap's bytes

constexpr uint8_t kReadBytePatch[] = {0xED, 0x01};
constexpr uint8_t kSyncSearchPatch[] = {0xED, 0x02};
constexpr uint8_t kLeaderPatch[] = {0xED, 0x03};
constexpr uint8_t kWriteBytePatch[17] = {0xED, 0x04};  // and fifteen 00h: the whole routine
constexpr uint8_t kKeyboardPatch[] = {0xED, 0x06, 0x00, 0x00, 0xC9};

struct Trap {
  TrapAction action;
  int resume;  // the PC after the trap, or kContinue
  PatchGroup group;
  uint16_t address;                // where the patch goes
  std::span<const uint8_t> patch;  // the bytes it puts there
};

// By trap code, ED 00 to ED 06.
constexpr std::array<Trap, 7> kTraps = {{
    {TrapAction::tape_read_byte, 0x0279, PatchGroup::none, 0, {}},
    {TrapAction::tape_read_byte, 0x023E, PatchGroup::tape, 0x0237, kReadBytePatch},
    {TrapAction::tape_read_byte, 0x029B, PatchGroup::tape, 0x0298, kSyncSearchPatch},
    {TrapAction::tape_begin_save, 0x0289, PatchGroup::tape, 0x0287, kLeaderPatch},
    {TrapAction::tape_write_byte, 0x026A, PatchGroup::tape, 0x0268, kWriteBytePatch},
    {TrapAction::none, kContinue, PatchGroup::none, 0, {}},
    {TrapAction::keyboard, kContinue, PatchGroup::keyboard, 0x002B, kKeyboardPatch},
}};

constexpr uint16_t kSaveNameAddress = 0x41E8;  // its byte names the file the save dialog proposes

void install(Machine& machine, PatchGroup group) {
  for (const Trap& trap : kTraps)
    if (trap.group == group) std::copy(trap.patch.begin(), trap.patch.end(), machine.memory.begin() + trap.address);
}

void remove(Machine& machine, PatchGroup group) {
  for (const Trap& trap : kTraps)
    if (trap.group == group)
      std::copy_n(machine.basic_image.begin() + trap.address, trap.patch.size(), machine.memory.begin() + trap.address);
}

// Once the typing queue runs dry the routine's own first bytes come back and it continues
// from 002Dh.
uint8_t next_typed_character(Machine& machine) {
  const KeyboardQueueChar next = kbd_queue_next(machine.keyboard);
  if (next.exhausted) {
    kbd_hook_remove(machine);
    kbd_queue_discard(machine.keyboard);
  }
  return next.character;
}

}  // namespace

void machine_trap(Machine& machine, Z80State& cpu, uint8_t code) {
  if (++machine.traps_this_run > kFreeTrapsPerRun) cpu.cycle_count += 4;
  const Trap& trap = kTraps.at(code);
  switch (trap.action) {
    case TrapAction::tape_read_byte:
      cpu.a() = tape_read_byte(machine.cassette);
      break;
    case TrapAction::tape_begin_save:
      tape_begin_save(machine.cassette, static_cast<char>(machine.memory[kSaveNameAddress]));
      cpu.b() = 0xFF;
      break;
    case TrapAction::tape_write_byte:
      tape_write_byte(machine.cassette, cpu.a());
      break;
    case TrapAction::keyboard:
      cpu.a() = next_typed_character(machine);
      break;
    case TrapAction::none:
      break;
  }
  if (trap.resume != kContinue) cpu.pc = static_cast<uint16_t>(trap.resume);
}

void tape_install_traps(Machine& machine) {
  install(machine, PatchGroup::tape);
  machine.tape_traps_installed = true;
}

void tape_remove_traps(Machine& machine) {
  remove(machine, PatchGroup::tape);
  machine.tape_traps_installed = false;
}

void kbd_hook_install(Machine& machine) { install(machine, PatchGroup::keyboard); }

void kbd_hook_remove(Machine& machine) { remove(machine, PatchGroup::keyboard); }
