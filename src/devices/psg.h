// Sound chip with the AY-3-8910 register layout: port 1Fh selects a register, port 1Eh
// writes it. Three square-wave tone channels, a noise generator, a mixer, per-channel
// volume and an envelope, rendered into the sound stream's 882-sample blocks.
//
// The tone and noise generators run at the chip's own tick rate (one tick per 8 chip
// clocks), far above the output rate. Every change of the mixed output level is placed at
// its exact fractional position in the stream as a band-limited step (a windowed-sinc
// kernel summed into a buffer of level differences), and the output samples are the running
// sum of that buffer: high notes come out clean instead of aliased. The envelope keeps its
// per-output-sample arithmetic. While every channel's amplitude is 0 the generators stand
// still and the chip costs nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devices/sample_clock.h"

// Taps of the band-limited step kernel: a step's effect spans this many output samples,
// centred about 15 samples after its position.
inline constexpr int kPsgKernelTaps = 32;
// Level differences waiting to be summed into samples: a block and a kernel's tail, with
// room to spare.
inline constexpr int kPsgPendingSamples = 1024;

struct PsgChannel {
  uint32_t period = 1;   // in ticks between toggles of the square wave; never 0
  uint32_t counter = 0;  // ticks since the last toggle
  uint8_t out = 0;
  uint8_t volume = 0;    // 0-15
  bool env_mode = false;
};

struct PsgState {
  uint8_t registers[16] = {};
  // Per output sample (44,100 Hz), from the chip's clock: the envelope's step, and what a
  // tone counter stepped once per output sample would add (the generators here count
  // ticks instead; it stays as a figure of the clock).
  uint32_t envelope_step = 0;
  uint32_t tone_step = 0;
  uint32_t tick_cycles = 8;  // processor cycles per generator tick

  PsgChannel channels[3];
  uint32_t noise_period = 1;  // in ticks, never 0
  uint32_t noise_counter = 0;
  uint8_t noise_out = 0;
  uint32_t lfsr = 1;          // 17 bits; starts at 1 and is never reset
  uint8_t enable = 0x3F;      // bit n: tone (n = 0-2) or noise (n = 3-5) of a channel heard

  // Envelope, in 1/256 of a register count per output sample.
  uint32_t env_period = 256;
  uint8_t env_shape = 0;
  int64_t env_counter = 0;
  int env_base = 0;   // 0-31
  int env_dir = 0;    // +1, -1 or 0
  int env_level = 0;  // as of the last step; the amplitude table takes its low 5 bits

  // Time: the generators have run up to `cycle`; the next tick falls on `next_tick`; the
  // envelope next steps at the start of output sample `env_next`. `map` is the stream clock
  // positions were taken with (a copy: the stream re-anchors its own between our calls).
  uint64_t cycle = 0;
  uint64_t next_tick = 0;
  int64_t env_next = 0;
  SampleClock map;
  bool map_known = false;

  // Output: the mixed level now (0-24,573) and the band-limited differences still to be
  // summed, from output sample `pending_start` on (`synced` false: not placed yet).
  // `accumulated` is the running sum before pending_start, in kernel units; `pending_end`
  // is past the last difference written.
  int32_t level = 0;
  int64_t accumulated = 0;
  int64_t pending_start = 0;
  int64_t pending_end = 0;
  bool synced = false;
  std::array<int32_t, kPsgPendingSamples> pending{};
};

// The chip's clock: the processor clock through the configuration's divider. Resets the
// chip; the stream positions count from cycle.
void psg_set_clock(PsgState& psg, uint32_t cpu_clock, uint32_t divider, uint64_t cycle);
// Reset: channels, noise and envelope generators back to their start and the output
// silent; the stored register values, the noise shift register and the envelope shape stay.
void psg_reset(PsgState& psg);

// A register write at cycle (reg = the value latched at port 1Fh). The sound stream has
// been caught up to cycle first, so the write falls into its current block.
void psg_write(PsgState& psg, const SampleClock& clock, uint8_t reg, uint8_t value, uint64_t cycle);
// The stream's block [block_start, block_start + 882) is full: the chip's part of it, up to
// the cycle where the block ends, added to block with saturation.
void psg_finish_block(PsgState& psg, const SampleClock& clock, int64_t block_start,
                      std::span<int16_t, kBlockSamples> block);
