// Sound chip with the AY-3-8910 register layout: port 1Fh selects a register, port 1Eh
// writes it.
#pragma once

#include <cstdint>

struct PsgState {
  uint8_t registers[16] = {};
  // Per output sample (44,100 Hz), from the chip's clock: the envelope and tone steps.
  uint32_t envelope_step = 0;
  uint32_t tone_step = 0;
};

// The chip's clock (the processor clock through the configuration's divider); resets the
// chip.
void psg_set_clock(PsgState& psg, uint64_t chip_clock);
void psg_reset(PsgState& psg);

void psg_write(PsgState& psg, uint8_t reg, uint8_t value);
