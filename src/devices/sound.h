// Sound output: the cassette output bits (port FFh bits 0-1) and the heard cassette input,
// stamped with the cycle count, become a 44,100 Hz mono 16-bit sample stream, one block of
// 882 samples (1/50 s) at a time, with the sound chip mixed in. Finished blocks wait in
// `finished` until the front end takes them after the frame (to the speakers, a WAV file,
// a video); the emulation itself never touches the host.
//
// Time: a SampleClock (sample_clock.h) maps the cycle count to the stream's position at
// 44,100 samples per emulated second times the rate-control ratio, which the front end
// nudges by at most 0.5 % to keep the host's audio queue at a steady depth. The ratio is
// exactly 1 without a sound device and while a video is recorded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/sample_clock.h"

struct PsgState;

struct SoundState {
  uint32_t cpu_clock = 0;
  int sound_level = 0;              // 0-3; a level is a sample amplitude of level x 8192
  uint64_t last_sound_cycle = 0;    // samples have been produced up to here
  uint32_t half_sample_cycles = 0;  // cpu clock / 88200: the stream starts half a sample in,
                                    // so that sample counts round to nearest
  SampleClock clock;
  int64_t samples_done = 0;         // samples produced since the stream began

  // The one-pole low-pass (about 3.95 kHz) and the DC tracker (about 27 Hz).
  double lowpass = 0;
  double dc = 0;

  std::array<int16_t, kBlockSamples> mix_buffer{};
  int mix_pos = 0;
  // Whole blocks produced and not yet taken by the front end.
  std::vector<int16_t> finished;

  // Rate control: the queue depth (bytes) of the last 14 frames, and the ratio now.
  std::array<int64_t, 14> history = {kBlockBytes * 5, kBlockBytes * 5, kBlockBytes * 5, kBlockBytes * 5,
                                     kBlockBytes * 5, kBlockBytes * 5, kBlockBytes * 5, kBlockBytes * 5,
                                     kBlockBytes * 5, kBlockBytes * 5, kBlockBytes * 5, kBlockBytes * 5,
                                     kBlockBytes * 5, kBlockBytes * 5};
  int history_index = 0;
  uint32_t ratio = kRatioOne;

  PsgState* chip = nullptr;  // wired by the machine; null: no chip to mix in
};

// A new processor clock: the stream goes on from where it is at cycle.
void sound_set_clock(SoundState& sound, uint32_t cpu_clock, uint64_t cycle);
// The reset and restart: the output level back to 0 (the stream goes on).
void sound_reset(SoundState& sound);

// Port FFh bits 0-1 changed at cycle: the samples up to it at the old level, then the new.
void sound_level_change(SoundState& sound, int level, uint64_t cycle);
// The cassette input is heard: the sound up to cycle at the level it had, then the new one.
void sound_input_change(SoundState& sound, int old_level, uint64_t cycle);
// The samples up to cycle at the current level (before the sound chip changes, so that it
// and the stream stand at the same place).
void sound_catch_up(SoundState& sound, uint64_t cycle);
// End of an emulated frame: the samples owed up to cycle; the ratio's next step applies
// from here.
void sound_feed(SoundState& sound, uint64_t cycle);

// The end of the sound: the block begun is filled up at the current level and finished, so
// that everything produced reaches `finished` (a run's last block is at most 20 ms longer).
void sound_complete_block(SoundState& sound);

// The rate decision, once per frame before it runs: queued_bytes is what the host's audio
// queue holds (-1 without a device), recording tells whether a video is being recorded.
// Over the last 14 frames the queue averages more than 6 blocks (120 ms): 0, fewer samples
// per emulated second; less than 4 (80 ms): 2, more; else 1. The ratio follows the average
// depth smoothly: exactly 1 at 5 blocks, the whole 0.5 % at the band's edges and beyond,
// moving by at most 0.025 % a frame.
int sound_rate_decision(SoundState& sound, int64_t queued_bytes, bool recording);

// The finished blocks, oldest first; the front end clears `finished` when it has them.
inline std::span<const int16_t> sound_finished(const SoundState& sound) { return sound.finished; }
