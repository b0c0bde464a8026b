#include "devices/sound.h"

void sound_set_clock(SoundState& sound, uint32_t cpu_clock) {
  sound.cpu_clock = cpu_clock;
  sound.half_sample_cycles = cpu_clock / 88200;
}

void sound_reset(SoundState& sound) { sound.sound_level = 0; }

int64_t sound_sample_count(const SoundState& sound, uint64_t cycle) {
  if (sound.cpu_clock == 0) return 0;
  // Low 32 bits of the counts, as the span between two level changes is always short.
  const uint32_t span = static_cast<uint32_t>(cycle) + sound.half_sample_cycles -
                        static_cast<uint32_t>(sound.last_sound_cycle);
  return static_cast<int64_t>(span) * 44100 / sound.cpu_clock;
}

void sound_level_change(SoundState& sound, int level, uint64_t) { sound.sound_level = level; }

void sound_input_change(SoundState& sound, int old_level, uint64_t cycle) {
  const int64_t samples = sound_sample_count(sound, cycle);
  if (samples > 0) {
    sound_advance(sound, samples, cycle);
    sound.last_sound_cycle = cycle;
  }
  sound.sound_level = old_level;
}

void sound_advance(SoundState&, int64_t, uint64_t) {}

void sound_feed(SoundState&, uint64_t) {}
