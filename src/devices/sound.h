// Sound output: the cassette output bits (port FFh bits 0-1) and the heard cassette input,
// stamped with the cycle count, become a 44,100 Hz sample stream.
#pragma once

#include <cstdint>

struct SoundState {
  uint32_t cpu_clock = 0;           // the clock the cycle stamps count
  int sound_level = 0;              // 0-3
  uint64_t last_sound_cycle = 0;    // samples have been produced up to here
  uint32_t half_sample_cycles = 0;  // cpu clock / 88200, for rounding sample counts
};

// A new processor clock and what derives from it.
void sound_set_clock(SoundState& sound, uint32_t cpu_clock);
// The reset and restart: the output level back to 0.
void sound_reset(SoundState& sound);

// Samples owed for the span from last_sound_cycle to cycle, rounded to nearest.
int64_t sound_sample_count(const SoundState& sound, uint64_t cycle);

void sound_level_change(SoundState& sound, int level, uint64_t cycle);
// The cassette input is heard: the sound up to cycle at the level it had, then the new one.
void sound_input_change(SoundState& sound, int old_level, uint64_t cycle);
// End of an emulated frame: produce the samples owed up to cycle.
void sound_feed(SoundState& sound, uint64_t cycle);

void sound_advance(SoundState& sound, int64_t samples, uint64_t cycle);
