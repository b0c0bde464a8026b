#include "devices/psg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr uint16_t kAmplitude[32] = {0,     0,     190,   286,   375,   470,   560,   664,
                                     866,   1130,  1515,  1803,  2253,  2848,  3351,  3862,
                                     4844,  6058,  7290,  8559,  10474, 12878, 15297, 17787,
                                     21500, 26172, 30866, 35676, 42664, 50986, 58842, 65535};

// The band-limited step. A level difference placed at sample s, fraction f, is spread over
// samples s .. s + 31 by the kernel's phase for f; the samples are the running sum. The
// running sum then follows the step filtered by a Kaiser-windowed sinc (beta 8, 31 samples
// wide, half amplitude at 18.5 kHz: flat within 0.2 dB to 16 kHz, 65 dB down and more from
// 22.05 kHz up) and sampled, 14.5 samples late. Each tap is the filtered step's rise over
// one sample, not the filter sampled, which would lift the treble (by 0.75 dB at 10 kHz).
// 512 phases keep the timing error within 1/1024 sample. The taps are integers summing
// exactly to 1 << kKernelShift: the sum settles on the level difference exactly, so no
// drift builds up however long the chip plays.
constexpr int kPhases = 512;
constexpr int kKernelShift = 14;
constexpr double kCutoffHz = 18500.0;
constexpr double kKaiserBeta = 8.0;

struct StepKernel {
  int16_t taps[kPhases][kPsgKernelTaps];
};

double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 25; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

StepKernel design_kernel() {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double band = 2 * kCutoffHz / kSampleRate;  // the cutoff over half the rate
  constexpr int span = kPsgKernelTaps - 1;               // the filter's width in samples
  const double window_scale = 1 / bessel_i0(kKaiserBeta);
  const auto filter = [&](double x) {  // x: samples from the centre
    const double r = std::clamp(2 * x / span, -1.0, 1.0);
    const double window = bessel_i0(kKaiserBeta * std::sqrt(1 - r * r)) * window_scale;
    return band * (x == 0 ? 1 : std::sin(kPi * band * x) / (kPi * band * x)) * window;
  };
  // The filtered step on the phase grid: rise[m] at m / kPhases samples from the start
  // (trapezoids; the error is far below the taps' last bit).
  std::vector<double> rise(span * kPhases + 1);
  double previous = filter(-span / 2.0);
  for (int m = 1; m <= span * kPhases; ++m) {
    const double value = filter(-span / 2.0 + static_cast<double>(m) / kPhases);
    rise[static_cast<size_t>(m)] = rise[static_cast<size_t>(m - 1)] + (previous + value) / (2.0 * kPhases);
    previous = value;
  }
  const auto rise_at = [&](int m) { return rise[static_cast<size_t>(std::clamp(m, 0, span * kPhases))]; };

  StepKernel kernel{};
  for (int phase = 0; phase < kPhases; ++phase) {
    double real[kPsgKernelTaps];
    double total_real = 0;
    for (int k = 0; k < kPsgKernelTaps; ++k) {
      const int end = (k + 1) * kPhases - phase;  // sample k's end, on the phase grid
      real[k] = rise_at(end) - rise_at(end - kPhases);
      total_real += real[k];
    }
    int total = 0;
    int largest = 0;
    for (int k = 0; k < kPsgKernelTaps; ++k) {
      const int tap = static_cast<int>(std::lround(real[k] / total_real * (1 << kKernelShift)));
      kernel.taps[phase][k] = static_cast<int16_t>(tap);
      total += tap;
      if (std::abs(tap) > std::abs(kernel.taps[phase][largest])) largest = k;
    }
    // What rounding left over goes to the largest tap, where it matters least.
    kernel.taps[phase][largest] = static_cast<int16_t>(kernel.taps[phase][largest] + (1 << kKernelShift) - total);
  }
  return kernel;
}

const StepKernel& step_kernel() {
  static const StepKernel kernel = design_kernel();
  return kernel;
}

// A place in the stream, exact: whole samples and the rest in 1/denominator of a sample.
struct Position {
  int64_t sample = 0;
  uint64_t rest = 0;
};

// Cycles advanced in one step, so that cycles x numerator stays within 64 bits.
constexpr uint64_t kMaxStep = uint64_t{1} << 27;

void advance(const SampleClock& map, uint64_t cycles, Position& at) {
  while (cycles > 0) {
    const uint64_t step = std::min(cycles, kMaxStep);
    const uint64_t units = at.rest + step * map.numerator;
    at.sample += static_cast<int64_t>(units / map.denominator);
    at.rest = units % map.denominator;
    cycles -= step;
  }
}

// The stream position of cycle by map; cycles before its anchor count as the anchor.
Position position_of(const SampleClock& map, uint64_t cycle) {
  Position at{map.anchor_sample, map.anchor_rest};
  if (cycle > map.anchor_cycle) advance(map, cycle - map.anchor_cycle, at);
  return at;
}

// The first output sample whose start lies at or after cycle (a start that falls between
// two cycles belongs to the later one).
int64_t first_sample_from(const SampleClock& map, uint64_t cycle) {
  if (cycle > map.anchor_cycle) return position_of(map, cycle - 1).sample + 1;
  const Position at = position_of(map, cycle);
  return at.sample + (at.rest != 0 ? 1 : 0);
}

bool same_clock(const SampleClock& a, const SampleClock& b) {
  return a.anchor_cycle == b.anchor_cycle && a.anchor_sample == b.anchor_sample && a.anchor_rest == b.anchor_rest &&
         a.numerator == b.numerator && a.denominator == b.denominator;
}

bool audible(const PsgState& psg) {
  for (const PsgChannel& ch : psg.channels)
    if (ch.volume != 0 || ch.env_mode) return true;
  return false;
}

int32_t mixed_level(const PsgState& psg) {
  int32_t sum = 0;
  for (int n = 0; n < 3; ++n) {
    const PsgChannel& ch = psg.channels[n];
    const bool tone_open = !((psg.enable >> n) & 1) || ch.out;
    const bool noise_open = !((psg.enable >> (n + 3)) & 1) || psg.noise_out;
    if (!tone_open || !noise_open) continue;
    const uint32_t amplitude = ch.env_mode ? kAmplitude[psg.env_level & 31] : kAmplitude[2 * ch.volume];
    sum += static_cast<int32_t>(amplitude >> 3);
  }
  return sum;
}

// Ticks until the counter next fires: every period ticks, or at the next tick when a
// shorter period was written after the counter had passed it.
uint64_t ticks_to_fire(uint32_t counter, uint32_t period) { return counter < period ? period - counter : 1; }

// Runs a counter on by ticks; returns how many times it fired.
uint64_t run_counter(uint32_t& counter, uint32_t period, uint64_t ticks) {
  const uint64_t first = ticks_to_fire(counter, period);
  if (ticks < first) {
    counter += static_cast<uint32_t>(ticks);
    return 0;
  }
  ticks -= first;
  if (ticks < period) {  // the usual case: it fires once, at an event
    counter = static_cast<uint32_t>(ticks);
    return 1;
  }
  counter = static_cast<uint32_t>(ticks % period);
  return 1 + ticks / period;
}

void step_lfsr(PsgState& psg) {
  const uint32_t feedback = (psg.lfsr ^ (psg.lfsr >> 2)) & 1;
  psg.lfsr = (psg.lfsr >> 1) | (feedback << 16);
  psg.noise_out = static_cast<uint8_t>(psg.lfsr & 1);
}

void run_tone(PsgChannel& ch, uint64_t ticks) {
  ch.out ^= static_cast<uint8_t>(run_counter(ch.counter, ch.period, ticks) & 1);
}

void run_noise(PsgState& psg, uint64_t ticks) {
  for (uint64_t fired = run_counter(psg.noise_counter, psg.noise_period, ticks); fired > 0; --fired) step_lfsr(psg);
}

// The envelope's level by its counter (signed division, toward zero).
int envelope_level(const PsgState& psg) {
  return static_cast<int>(psg.env_base + psg.env_dir * psg.env_counter * 31 / psg.env_period);
}

// How many of the next per-sample steps can be taken in one go: none of them ends a segment
// and, while a channel plays the envelope, none changes the level.
int64_t quiet_envelope_steps(const PsgState& psg, bool heard) {
  const int64_t counter = psg.env_counter, period = psg.env_period, step = psg.envelope_step;
  if (step == 0) return std::numeric_limits<int64_t>::max();
  if (counter >= period) return 0;
  int64_t steps = (period - counter - 1) / step;
  if (heard) {
    if (psg.env_level != envelope_level(psg)) return 0;  // the next step settles it
    if (psg.env_dir != 0) {
      // The level moves when counter x 31 reaches the next multiple of the period.
      const int64_t next = (counter * 31 / period + 1) * period;
      steps = std::min(steps, (next - counter * 31 - 1) / (31 * step));
    }
  }
  return steps;
}

// The first sample whose step must be taken on its own: the steps before it are quiet.
int64_t envelope_due(const PsgState& psg, bool heard) {
  const int64_t quiet = quiet_envelope_steps(psg, heard);
  return quiet > std::numeric_limits<int64_t>::max() - psg.env_next ? std::numeric_limits<int64_t>::max()
                                                                     : psg.env_next + quiet;
}

// The quiet steps up to (not including) sample `to`, in one go.
void skip_envelope(PsgState& psg, int64_t to) {
  if (to <= psg.env_next) return;
  psg.env_counter += (to - psg.env_next) * psg.envelope_step;
  psg.env_level = envelope_level(psg);
  psg.env_next = to;
}

// One output sample's envelope step, at the sample's start.
void step_envelope(PsgState& psg) {
  psg.env_counter += psg.envelope_step;
  if (psg.env_counter >= psg.env_period) {
    psg.env_counter -= psg.env_period;
    switch (psg.env_shape) {
      case 3:
        psg.env_counter = 0;
        psg.env_base = 0;
        psg.env_dir = 0;
        break;
      case 8:
        psg.env_base = 31;
        psg.env_dir = -1;
        break;
      case 10: case 14:
        psg.env_base = 31 - psg.env_base;
        psg.env_dir = -psg.env_dir;
        break;
      case 11: case 13:
        psg.env_base = 31;
        psg.env_dir = 0;
        break;
      case 12:
        psg.env_dir = 1;
        break;
      default:  // 0-2, 4-7, 9, 15: silent from here on
        psg.env_base = 0;
        psg.env_dir = 0;
        break;
    }
  }
  psg.env_level = envelope_level(psg);
}

// The differences waiting in `pending`, count samples of them, summed into the output: added
// to out (with saturation) when given, dropped otherwise. The rest moves to the front.
void take(PsgState& psg, int64_t count, int16_t* out) {
  const int64_t used = std::clamp<int64_t>(psg.pending_end - psg.pending_start, 0, kPsgPendingSamples);
  const int64_t taken = std::min(count, used);
  int64_t sum = psg.accumulated;
  if (out) {
    constexpr int64_t kHalf = int64_t{1} << (kKernelShift - 1);
    for (int64_t i = 0; i < count; ++i) {
      if (i < taken) sum += psg.pending[static_cast<size_t>(i)];
      const int32_t mixed = out[i] + static_cast<int32_t>((sum + kHalf) >> kKernelShift);
      out[i] = static_cast<int16_t>(std::clamp<int32_t>(mixed, INT16_MIN, INT16_MAX));
    }
  } else {
    for (int64_t i = 0; i < taken; ++i) sum += psg.pending[static_cast<size_t>(i)];
  }
  psg.accumulated = sum;
  std::copy(psg.pending.begin() + taken, psg.pending.begin() + used, psg.pending.begin());
  std::fill(psg.pending.begin() + (used - taken), psg.pending.begin() + used, 0);
  psg.pending_start += count;
  psg.pending_end = std::max(psg.pending_end, psg.pending_start);
}

// A change of the output level by diff at the stream position (sample, fraction in 1/512).
void add_step(PsgState& psg, int64_t sample, int phase, int32_t diff) {
  if (!psg.synced) {
    psg.synced = true;
    psg.pending_start = psg.pending_end = sample;
  }
  if (sample < psg.pending_start) {
    // Behind what was already handed out (a clock that moved by a hair): as early as can be.
    sample = psg.pending_start;
    phase = 0;
  }
  // Without a stream taking the blocks, the oldest differences make room.
  const int64_t overflow = sample + kPsgKernelTaps - (psg.pending_start + kPsgPendingSamples);
  if (overflow > 0) take(psg, overflow, nullptr);
  const int16_t* taps = step_kernel().taps[phase];
  int32_t* into = psg.pending.data() + (sample - psg.pending_start);
  for (int k = 0; k < kPsgKernelTaps; ++k) into[k] += diff * taps[k];
  psg.pending_end = std::max(psg.pending_end, sample + kPsgKernelTaps);
}

void add_step_at(PsgState& psg, const Position& at, int32_t diff) {
  const uint64_t denominator = psg.map.denominator;
  // The nearest of the kernel's phases.
  const uint64_t phase = (at.rest * (2 * kPhases) + denominator) / (2 * denominator);
  if (phase >= kPhases) {
    add_step(psg, at.sample + 1, 0, diff);
  } else {
    add_step(psg, at.sample, static_cast<int>(phase), diff);
  }
}

void update_level(PsgState& psg, const Position& at) {
  const int32_t level = mixed_level(psg);
  if (level == psg.level) return;
  add_step_at(psg, at, level - psg.level);
  psg.level = level;
}

// Silence: the generators stand still; only the tick grid moves on.
void skip_to(PsgState& psg, uint64_t until) {
  if (until > psg.next_tick) {
    const uint64_t ticks = (until - psg.next_tick + psg.tick_cycles - 1) / psg.tick_cycles;
    psg.next_tick += ticks * psg.tick_cycles;
  }
  psg.cycle = until;
}

// The generators from psg.cycle up to (not including) cycle until, positions by psg.map.
// Ticks before until and envelope steps at the starts of samples that begin before until
// belong to this run. Only the generators that can be heard now make events; the others
// are run on in one go at the end.
void render(PsgState& psg, uint64_t until) {
  if (until <= psg.cycle) return;
  if (!audible(psg)) {
    skip_to(psg, until);
    return;
  }
  bool tone_heard[3];
  bool noise_heard = false;
  bool envelope_heard = false;
  for (int n = 0; n < 3; ++n) {
    const PsgChannel& ch = psg.channels[n];
    const bool heard = ch.volume != 0 || ch.env_mode;
    tone_heard[n] = heard && ((psg.enable >> n) & 1);
    noise_heard = noise_heard || (heard && ((psg.enable >> (n + 3)) & 1));
    envelope_heard = envelope_heard || ch.env_mode;
  }

  const SampleClock& map = psg.map;
  const uint64_t tick_cycles = psg.tick_cycles;
  const int64_t last_sample = position_of(map, until - 1).sample;
  uint64_t at_cycle = std::max(psg.cycle, map.anchor_cycle);
  Position at = position_of(map, at_cycle);
  uint64_t ticks_run = 0;
  int64_t envelope_step_due = envelope_due(psg, envelope_heard);
  for (;;) {
    uint64_t ticks = std::numeric_limits<uint64_t>::max();
    for (int n = 0; n < 3; ++n)
      if (tone_heard[n]) ticks = std::min(ticks, ticks_to_fire(psg.channels[n].counter, psg.channels[n].period));
    if (noise_heard) ticks = std::min(ticks, ticks_to_fire(psg.noise_counter, psg.noise_period));
    const uint64_t event_cycle =
        ticks == std::numeric_limits<uint64_t>::max() ? until : psg.next_tick + (ticks - 1) * tick_cycles;
    const bool event_due = event_cycle < until;
    if (event_due && event_cycle > at_cycle) {
      advance(map, event_cycle - at_cycle, at);
      at_cycle = event_cycle;
    }
    // Envelope steps up to the event's sample come first: a sample's start precedes
    // everything inside it. The quiet ones wait to be taken in one go.
    const int64_t steps_until = event_due ? at.sample : last_sample;
    while (envelope_step_due <= steps_until) {
      skip_envelope(psg, envelope_step_due);
      step_envelope(psg);
      if (envelope_heard) update_level(psg, Position{psg.env_next, 0});
      ++psg.env_next;
      envelope_step_due = envelope_due(psg, envelope_heard);
    }
    if (!event_due) break;
    for (int n = 0; n < 3; ++n)
      if (tone_heard[n]) run_tone(psg.channels[n], ticks);
    if (noise_heard) run_noise(psg, ticks);
    ticks_run += ticks;
    psg.next_tick = event_cycle + tick_cycles;
    update_level(psg, at);
  }
  skip_envelope(psg, last_sample + 1);
  // The ticks after the last event.
  uint64_t rest = 0;
  if (until > psg.next_tick) rest = (until - psg.next_tick + tick_cycles - 1) / tick_cycles;
  psg.next_tick += rest * tick_cycles;
  ticks_run += rest;
  for (int n = 0; n < 3; ++n) run_tone(psg.channels[n], tone_heard[n] ? rest : ticks_run);
  run_noise(psg, noise_heard ? rest : ticks_run);
  psg.cycle = until;
}

// The stream's clock as given now. The stream moves its anchor (and may change its rate
// there) between our calls; the time before the new anchor ran by the clock we had.
void follow_clock(PsgState& psg, const SampleClock& clock) {
  if (psg.map_known && same_clock(psg.map, clock)) return;
  if (psg.map_known && clock.anchor_cycle > psg.cycle) render(psg, clock.anchor_cycle);
  psg.map = clock;
  psg.map_known = true;
}

uint32_t tone_period(const PsgState& psg, int channel) {
  const uint32_t period = (psg.registers[2 * channel + 1] & 0x0Fu) << 8 | psg.registers[2 * channel];
  return period == 0 ? 1 : period;
}

uint32_t envelope_period(const PsgState& psg) {
  const uint32_t period = uint32_t{psg.registers[12]} << 16 | uint32_t{psg.registers[11]} << 8;
  return period == 0 ? 128 : period;
}

void apply_register(PsgState& psg, uint8_t reg, uint8_t value) {
  // The periods combine the new value with the other half as stored: store first.
  psg.registers[reg] = value;
  switch (reg) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      psg.channels[reg / 2].period = tone_period(psg, reg / 2);
      break;
    case 6:
      psg.noise_period = (value & 0x1Fu) == 0 ? 1 : value & 0x1Fu;
      break;
    case 7:
      psg.enable = static_cast<uint8_t>(~value & 0x3F);
      break;
    case 8: case 9: case 10:
      psg.channels[reg - 8].volume = value & 0x0F;
      psg.channels[reg - 8].env_mode = (value & 0x10) != 0;
      break;
    case 11: case 12:
      psg.env_period = envelope_period(psg);
      break;
    case 13:
      if (value == 0xFF) break;  // leaves a running envelope alone
      psg.env_shape = value & 0x0F;
      psg.env_counter &= 0xFF;
      if (value & 0x04) {
        psg.env_base = 0;
        psg.env_dir = 1;
      } else {
        psg.env_base = 31;
        psg.env_dir = -1;
      }
      break;
    default:  // 14, 15: the I/O ports, connected to nothing
      break;
  }
}

}  // namespace

void psg_set_clock(PsgState& psg, uint32_t cpu_clock, uint32_t divider, uint64_t cycle) {
  divider = std::max<uint32_t>(divider, 1);
  const uint64_t chip_clock = cpu_clock / divider;
  psg.envelope_step = static_cast<uint32_t>((chip_clock % (1u << 24)) / kSampleRate);
  psg.tone_step = static_cast<uint32_t>(((chip_clock % (1u << 23)) * 32 + kSampleRate / 2) / kSampleRate);
  psg.tick_cycles = 8 * divider;
  psg.cycle = cycle;
  psg.next_tick = cycle;
  psg.map_known = false;
  psg_reset(psg);
}

void psg_reset(PsgState& psg) {
  for (PsgChannel& ch : psg.channels) ch = PsgChannel{};
  psg.noise_period = 1;
  psg.noise_counter = 0;
  psg.noise_out = 0;
  psg.enable = 0x3F;
  psg.env_period = 256;
  psg.env_counter = 0;
  psg.env_base = 0;
  psg.env_dir = 0;
  psg.env_level = 0;
  psg.level = 0;
  psg.accumulated = 0;
  psg.pending.fill(0);
  psg.pending_end = psg.pending_start;
  psg.synced = false;
}

void psg_write(PsgState& psg, const SampleClock& clock, uint8_t reg, uint8_t value, uint64_t cycle) {
  follow_clock(psg, clock);
  render(psg, cycle);
  if (reg > 15) {
    psg.registers[reg & 0x0F] = value;
    return;
  }
  const bool was_audible = audible(psg);
  apply_register(psg, reg, value);
  if (!audible(psg)) {
    // Everything is at 0 now (a change to silence was placed by the level below).
    if (was_audible) update_level(psg, position_of(psg.map, cycle));
    return;
  }
  if (!was_audible) {
    // Woken from silence: the generators go on from where they stood, the envelope steps
    // from the next sample on.
    psg.env_next = first_sample_from(psg.map, cycle);
  }
  update_level(psg, position_of(psg.map, cycle));
}

void psg_finish_block(PsgState& psg, const SampleClock& clock, int64_t block_start,
                      std::span<int16_t, kBlockSamples> block) {
  follow_clock(psg, clock);
  const int64_t block_end = block_start + kBlockSamples;
  if (!audible(psg) && psg.accumulated == 0 && psg.pending_end <= psg.pending_start) {
    // Silent and settled: nothing to add. The chip catches up on its next write.
    psg.pending_start = psg.pending_end = block_end;
    return;
  }
  render(psg, sample_clock_cycle_of(clock, block_end));
  if (!psg.synced) {
    psg.synced = true;
    psg.pending_start = psg.pending_end = block_start;
  }
  if (psg.pending_start < block_start) take(psg, block_start - psg.pending_start, nullptr);  // never asked for
  // Samples before anything was placed hold the sum as it stands.
  const int64_t head = std::clamp<int64_t>(psg.pending_start - block_start, 0, kBlockSamples);
  if (head > 0) {
    const int32_t value = static_cast<int32_t>((psg.accumulated + (int64_t{1} << (kKernelShift - 1))) >> kKernelShift);
    for (int64_t i = 0; i < head; ++i)
      block[static_cast<size_t>(i)] =
          static_cast<int16_t>(std::clamp<int32_t>(block[static_cast<size_t>(i)] + value, INT16_MIN, INT16_MAX));
  }
  take(psg, kBlockSamples - head, block.data() + head);
}
