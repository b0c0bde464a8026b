// Sound chip with the AY-3-8910 register layout: port 1Fh selects a register, port 1Eh
// writes it. Three square-wave tone channels, a noise generator, a mixer, per-channel
// volume and an envelope, rendered into the sound stream's 882-sample blocks.
#pragma once

#include <cstdint>
#include <span>

#include "devices/sample_clock.h"

struct PsgState {
  uint8_t registers[16] = {};
  // Per output sample (44,100 Hz), from the chip's clock: the envelope and tone steps.
  uint32_t envelope_step = 0;
  uint32_t tone_step = 0;
};

// The chip's clock: the processor clock through the configuration's divider. Resets the
// chip; the stream positions count from cycle.
void psg_set_clock(PsgState& psg, uint32_t cpu_clock, uint32_t divider, uint64_t cycle);
// Reset: channels, noise and envelope generators back to their start; the stored register
// values, the noise shift register and the envelope shape stay.
void psg_reset(PsgState& psg);

// A register write at cycle (reg = the value latched at port 1Fh). The sound stream has
// been caught up to cycle first, so the write falls into its current block.
void psg_write(PsgState& psg, const SampleClock& clock, uint8_t reg, uint8_t value, uint64_t cycle);
// The stream's block [block_start, block_start + 882) is full: the chip's part of it, up to
// the cycle where the block ends, added to block with saturation.
void psg_finish_block(PsgState& psg, const SampleClock& clock, int64_t block_start,
                      std::span<int16_t, kBlockSamples> block);
