// Building the machine from a configuration (config.h): ROM sets, RAM size, clock, the
// processor reset; and the machine's reset button and the Restart command.
#pragma once

#include <cstdint>

#include "machine/config.h"

struct Machine;

// Start-up: the five records, configuration 0 applied as a cold start, the disk controller
// and the keyboard tables set up.
void config_init(Machine& machine);

enum class ConfigApply {
  character_set,  // only the character set and the frame rate (what a running machine can change)
  cold_start,     // everything: clock, RAM size, RAM cleared, ROMs loaded, processor reset
};

// Applies a configuration record; outside the TRS-80 decoding the 32-column mode goes.
void config_apply(Machine& machine, const MachineConfig& config, ConfigApply how);

// Stores the clock and recomputes what derives from it in the devices.
void set_cpu_clock(Machine& machine, uint32_t hz);

void load_basic_rom(Machine& machine, int index);
void load_expansion_rom(Machine& machine, int index);
void load_char_rom(Machine& machine, int index);

// The machine's reset button: an NMI for the ROM's reset handler; the typing hook goes.
void machine_reset(Machine& machine);

// The Restart command: the processor restarts at 0000h with memory kept.
void machine_restart(Machine& machine);
