#include "devices/sample_clock.h"

#include <algorithm>
#include <cmath>

namespace {

// Cycles advanced in one step, so that cycles x numerator stays within 64 bits.
constexpr uint64_t kMaxStep = uint64_t{1} << 27;

void advance(const SampleClock& clock, uint64_t cycles, int64_t& whole, uint64_t& rest) {
  while (cycles > 0) {
    const uint64_t step = std::min(cycles, kMaxStep);
    const uint64_t units = rest + step * clock.numerator;
    whole += static_cast<int64_t>(units / clock.denominator);
    rest = units % clock.denominator;
    cycles -= step;
  }
}

}  // namespace

SamplePosition sample_clock_position(const SampleClock& clock, uint64_t cycle) {
  int64_t whole = clock.anchor_sample;
  uint64_t rest = clock.anchor_rest;
  if (cycle > clock.anchor_cycle) advance(clock, cycle - clock.anchor_cycle, whole, rest);
  const double fraction = static_cast<double>(rest) / static_cast<double>(clock.denominator) * 65536.0;
  return {whole, std::min<uint32_t>(static_cast<uint32_t>(fraction), 65535)};
}

int64_t sample_clock_whole(const SampleClock& clock, uint64_t cycle) {
  int64_t whole = clock.anchor_sample;
  uint64_t rest = clock.anchor_rest;
  if (cycle > clock.anchor_cycle) advance(clock, cycle - clock.anchor_cycle, whole, rest);
  return whole;
}

uint64_t sample_clock_cycle_of(const SampleClock& clock, int64_t sample) {
  if (sample <= clock.anchor_sample || clock.numerator == 0) return clock.anchor_cycle;
  const long double needed =
      (static_cast<long double>(sample - clock.anchor_sample) * static_cast<long double>(clock.denominator) -
       static_cast<long double>(clock.anchor_rest)) /
      static_cast<long double>(clock.numerator);
  uint64_t cycle = clock.anchor_cycle + static_cast<uint64_t>(std::max<long double>(0, std::ceil(needed)));
  // The estimate is within a cycle or two; the exact position settles it.
  while (cycle > clock.anchor_cycle && sample_clock_position(clock, cycle - 1).sample >= sample) --cycle;
  while (sample_clock_position(clock, cycle).sample < sample) ++cycle;
  return cycle;
}

void sample_clock_set(SampleClock& clock, uint64_t cycle, uint32_t cpu_clock, uint32_t ratio) {
  if (cycle > clock.anchor_cycle) {
    advance(clock, cycle - clock.anchor_cycle, clock.anchor_sample, clock.anchor_rest);
    clock.anchor_cycle = cycle;
  }
  const uint64_t denominator = std::max<uint64_t>(1, uint64_t{cpu_clock} * kRatioOne);
  if (denominator != clock.denominator) {
    // The same fraction of a sample in the new unit.
    clock.anchor_rest = static_cast<uint64_t>(static_cast<long double>(clock.anchor_rest) / clock.denominator *
                                              static_cast<long double>(denominator));
    clock.anchor_rest = std::min(clock.anchor_rest, denominator - 1);
    clock.denominator = denominator;
  }
  clock.numerator = cpu_clock == 0 ? 0 : uint64_t{kSampleRate} * ratio;
}
