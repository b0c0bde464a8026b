#include "devices/sound.h"

#include <algorithm>
#include <cmath>

#include "devices/psg.h"

namespace {

constexpr double kLowpass = 0.4304778303917348;
constexpr double kDcTracker = 0.0037792894935752075;
constexpr int kLevelAmplitude = 8192;
// How far the ratio moves per frame: from 1 to the limit in 20 frames (0.4 s), too slowly
// for a pitch change to be heard.
constexpr int64_t kRatioStep = 25;
// The queue depth, in blocks, that counts as neither long nor short (80-120 ms).
constexpr int kDepthLow = 4;
constexpr int kDepthHigh = 6;
constexpr int kDepthNeutral = 5;
// Where the ratio settles the queue: a little above the middle of the band, since a queue
// that runs dry is heard and 5 ms more delay is not.
constexpr double kDepthSettled = 5.2;
// Blocks kept for a front end that takes none (a test running bare frames): about a second.
constexpr size_t kMaxFinishedSamples = 64 * kBlockSamples;

// Samples at the current level, through the low-pass and the DC tracker. Once both have
// settled on the level every further sample is 0, and the tracker's last approach is
// taken in one step: a quiet machine costs next to nothing.
void render_level(SoundState& sound, int16_t* out, int count) {
  const double x = sound.sound_level * kLevelAmplitude;
  int i = 0;
  for (; i < count; ++i) {
    if (std::abs(x - sound.lowpass) < 1e-6 && std::abs(x - sound.dc) < 1.0) break;
    sound.lowpass += (x - sound.lowpass) * kLowpass;
    const double level = sound.lowpass - sound.dc;
    out[i] = static_cast<int16_t>(std::clamp(level, -32768.0, 32767.0));  // toward zero
    sound.dc += level * kDcTracker;
  }
  if (i == count) return;
  std::fill(out + i, out + count, int16_t{0});
  sound.lowpass = x;
  const double left = (x - sound.dc) * std::pow(1.0 - kDcTracker, count - i);
  sound.dc = std::abs(left) < 1e-9 ? x : x - left;  // no crawl through subnormal numbers
}

void finish_block(SoundState& sound) {
  if (sound.chip) psg_finish_block(*sound.chip, sound.clock, sound.samples_done - kBlockSamples, sound.mix_buffer);
  if (sound.finished.size() + kBlockSamples > kMaxFinishedSamples)
    sound.finished.erase(sound.finished.begin(), sound.finished.begin() + sound.finished.size() / 2);
  sound.finished.insert(sound.finished.end(), sound.mix_buffer.begin(), sound.mix_buffer.end());
  sound.mix_pos = 0;
}

// The samples up to cycle at the current level; exactly as many as the clock says, the
// fraction carried to the next span.
void produce(SoundState& sound, uint64_t cycle) {
  if (cycle <= sound.last_sound_cycle) return;
  int64_t owed = sample_clock_whole(sound.clock, cycle) - sound.samples_done;
  sound.last_sound_cycle = cycle;
  while (owed > 0) {
    const int take = static_cast<int>(std::min<int64_t>(owed, kBlockSamples - sound.mix_pos));
    render_level(sound, sound.mix_buffer.data() + sound.mix_pos, take);
    sound.mix_pos += take;
    sound.samples_done += take;
    owed -= take;
    if (sound.mix_pos == kBlockSamples) finish_block(sound);
  }
}

}  // namespace

void sound_set_clock(SoundState& sound, uint32_t cpu_clock, uint64_t cycle) {
  const bool first = sound.cpu_clock == 0;
  if (!first) produce(sound, cycle);
  sound.cpu_clock = cpu_clock;
  sound.half_sample_cycles = cpu_clock / (2 * kSampleRate);
  sample_clock_set(sound.clock, cycle, cpu_clock, sound.ratio);
  if (first) {
    // Half a sample in, so that sample counts round to nearest.
    sound.clock.anchor_sample = sound.samples_done;
    sound.clock.anchor_rest = sound.clock.denominator / 2;
  }
  sound.last_sound_cycle = std::max(sound.last_sound_cycle, cycle);
}

void sound_reset(SoundState& sound) { sound.sound_level = 0; }

void sound_level_change(SoundState& sound, int level, uint64_t cycle) {
  produce(sound, cycle);
  sound.sound_level = level;
}

void sound_input_change(SoundState& sound, int old_level, uint64_t cycle) {
  produce(sound, cycle);
  sound.sound_level = old_level;
}

void sound_catch_up(SoundState& sound, uint64_t cycle) { produce(sound, cycle); }

void sound_feed(SoundState& sound, uint64_t cycle) {
  produce(sound, cycle);
  // Anchored at the frame's end, the spans the clock multiplies stay short.
  if (sound.cpu_clock != 0) sample_clock_set(sound.clock, sound.last_sound_cycle, sound.cpu_clock, sound.ratio);
}

void sound_complete_block(SoundState& sound) {
  if (sound.mix_pos == 0) return;
  const int rest = kBlockSamples - sound.mix_pos;
  render_level(sound, sound.mix_buffer.data() + sound.mix_pos, rest);
  sound.samples_done += rest;
  sound.mix_pos = kBlockSamples;
  finish_block(sound);
}

int sound_rate_decision(SoundState& sound, int64_t queued_bytes, bool recording) {
  if (queued_bytes < 0 || recording) {
    sound.history.fill(kDepthNeutral * kBlockBytes);
    if (sound.ratio != kRatioOne) {
      sound.ratio = kRatioOne;
      if (sound.cpu_clock != 0) sample_clock_set(sound.clock, sound.last_sound_cycle, sound.cpu_clock, kRatioOne);
    }
    return 1;
  }
  sound.history[static_cast<size_t>(sound.history_index)] = queued_bytes;
  sound.history_index = (sound.history_index + 1) % static_cast<int>(sound.history.size());
  int64_t sum = 0;
  for (const int64_t depth : sound.history) sum += depth;
  const double average = static_cast<double>(sum) / static_cast<double>(sound.history.size()) / kBlockBytes;
  const int decision = average > kDepthHigh ? 0 : average < kDepthLow ? 2 : 1;
  // Proportional to how far the queue is from the middle of the band, so that it settles
  // where the host's audio clock wants it instead of swinging from edge to edge.
  const double error = std::clamp(kDepthSettled - average, -1.0, 1.0);
  const int64_t target = kRatioOne + std::llround(error * kRatioMaxDeviation);
  const int64_t step = std::clamp<int64_t>(target - sound.ratio, -kRatioStep, kRatioStep);
  if (step != 0) {
    sound.ratio = static_cast<uint32_t>(sound.ratio + step);
    if (sound.cpu_clock != 0) sample_clock_set(sound.clock, sound.last_sound_cycle, sound.cpu_clock, sound.ratio);
  }
  return decision;
}
