// The sound stream's time: the processor's cycle count mapped exactly to a position in the
// 44,100 Hz output (whole samples and a remainder, never rounded away), times the
// rate-control ratio. The stream and the sound chip both place their samples by it.
#pragma once

#include <cstdint>

inline constexpr int kSampleRate = 44100;
inline constexpr int kBlockSamples = 882;  // one 50 Hz block
inline constexpr int kBlockBytes = kBlockSamples * 2;
// The ratio's unit: 1/100,000, so 100,000 is exactly 1.
inline constexpr uint32_t kRatioOne = 100000;
inline constexpr uint32_t kRatioMaxDeviation = 500;  // 0.5 %

// A position in the stream: whole samples since the stream began, and the fraction of the
// next one in 1/65536.
struct SamplePosition {
  int64_t sample = 0;
  uint32_t fraction = 0;
};

// Cycle count to stream position: position(c) = anchor + (c - anchor_cycle) x numerator /
// denominator samples, kept as whole samples plus a remainder below the denominator.
struct SampleClock {
  uint64_t anchor_cycle = 0;
  int64_t anchor_sample = 0;
  uint64_t anchor_rest = 0;    // in 1/denominator of a sample
  uint64_t numerator = 0;      // 44,100 x ratio (kRatioOne units) per cycle
  uint64_t denominator = 1;    // cpu clock x kRatioOne
};

SamplePosition sample_clock_position(const SampleClock& clock, uint64_t cycle);
// The whole samples only: what the stream needs at every level change, without the fraction.
int64_t sample_clock_whole(const SampleClock& clock, uint64_t cycle);
// The first cycle (at or after the anchor) whose position has reached the whole sample.
uint64_t sample_clock_cycle_of(const SampleClock& clock, int64_t sample);
// Moves the anchor forward to cycle (positions stay as they were), then sets the clock rate
// and the ratio for what follows.
void sample_clock_set(SampleClock& clock, uint64_t cycle, uint32_t cpu_clock, uint32_t ratio);
