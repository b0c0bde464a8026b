// The sound chip: register effects, the envelope's shapes, the noise register, the mixer's
// gates, tones at the right pitch and without aliasing, silence that costs nothing, reset;
// and the TRS-80 machine, which has no chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "devices/psg.h"
#include "devices/sample_clock.h"
#include "devices/sound.h"
#include "machine/bus.h"
#include "machine/config.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "test_support.h"

namespace {

constexpr uint32_t kClock = 1'774'080;  // the chip clock too: the divider is 1
constexpr double kPi = 3.14159265358979323846;

constexpr uint16_t kAmplitude[32] = {0,     0,     190,   286,   375,   470,   560,   664,
                                     866,   1130,  1515,  1803,  2253,  2848,  3351,  3862,
                                     4844,  6058,  7290,  8559,  10474, 12878, 15297, 17787,
                                     21500, 26172, 30866, 35676, 42664, 50986, 58842, 65535};

// The chip on its own, driven by a stream clock that starts at cycle 0 with the ratio 1;
// blocks are taken one after the other from sample 0.
struct Chip {
  SampleClock clock;
  PsgState psg;
  int64_t next_block = 0;

  Chip() {
    sample_clock_set(clock, 0, kClock, kRatioOne);
    psg_set_clock(psg, kClock, 1, 0);
  }
  void write(uint8_t reg, uint8_t value, uint64_t cycle = 0) { psg_write(psg, clock, reg, value, cycle); }
  // The first cycle of output sample s.
  uint64_t cycle_of(int64_t s) const { return sample_clock_cycle_of(clock, s); }
  // A tone on one channel only, tones heard and noise not.
  void tone(int channel, uint16_t period) {
    write(7, 0x38);
    write(static_cast<uint8_t>(2 * channel), static_cast<uint8_t>(period & 0xFF));
    write(static_cast<uint8_t>(2 * channel + 1), static_cast<uint8_t>(period >> 8));
    write(static_cast<uint8_t>(8 + channel), 15);
  }
  // The chip's next count blocks, each added to a block of `base`.
  std::vector<int16_t> blocks(int count, int16_t base = 0) {
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i) {
      std::array<int16_t, kBlockSamples> block;
      block.fill(base);
      psg_finish_block(psg, clock, next_block, block);
      next_block += kBlockSamples;
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
};

// The pitch of a tone: rising zero crossings (about its mean), interpolated between
// samples, over the whole recording.
double measured_frequency(const std::vector<int16_t>& samples) {
  const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1] - mean, b = samples[i] - mean;
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * kSampleRate / (last - first);
}

TEST(PsgTest, ClosedGatesGiveTheAmplitudeConstantly) {
  struct Case {
    const char* name;
    uint8_t mixer;  // register 7
    uint8_t volumes[3];
    int expected;
  };
  const Case cases[] = {
      {"one channel at 15", 0x3F, {15, 0, 0}, 58842 >> 3},
      {"three channels at 15", 0x3F, {15, 15, 15}, 3 * (58842 >> 3)},
      {"channel B at 8", 0x3F, {0, 8, 0}, 4844 >> 3},
      {"each channel shifted on its own", 0x3F, {1, 1, 1}, 3 * (190 >> 3)},
      {"tone and noise of A closed, the others silent", 0x09, {15, 0, 0}, 58842 >> 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    chip.write(7, c.mixer);
    for (int n = 0; n < 3; ++n) chip.write(static_cast<uint8_t>(8 + n), c.volumes[n]);
    const std::vector<int16_t> out = chip.blocks(3);
    // After the step from silence has passed through the kernel: the level, exactly.
    for (size_t i = 40; i < out.size(); ++i) ASSERT_EQ(out[i], c.expected) << "sample " << i;
  }
}

TEST(PsgTest, TonePitchOnEachChannel) {
  struct Case {
    int channel;
    uint16_t period;  // coarse and fine together
  };
  const Case cases[] = {{0, 100}, {1, 0x1F4}, {2, 0xFFF}, {0, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", period " << c.period);
    Chip chip;
    chip.tone(c.channel, c.period);
    const double expected = kClock / (16.0 * c.period);
    EXPECT_NEAR(measured_frequency(chip.blocks(50)), expected, expected * 0.005);
  }
}

// Period 1: a square wave of 110,880 Hz, far above what 44,100 samples a second can hold.
// Band-limited it leaves its mean, half the amplitude; it must not fold down into a tone.
TEST(PsgTest, ToneAboveNyquistIsASteadyLevel) {
  Chip chip;
  chip.tone(0, 1);
  const std::vector<int16_t> out = chip.blocks(4);
  const double half = (58842 >> 3) / 2.0;
  for (size_t i = 40; i < out.size(); ++i) ASSERT_NEAR(out[i], half, half * 0.01) << "sample " << i;
}

// Power of one frequency in a Blackman-Harris-windowed stretch (Goertzel).
double power_at(const std::vector<double>& windowed, double hz) {
  const double coefficient = 2 * std::cos(2 * kPi * hz / kSampleRate);
  double s1 = 0, s2 = 0;
  for (const double x : windowed) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// A tone near 10 kHz: its odd harmonics lie above the Nyquist frequency, where a chip that
// steps once per sample folds them back into the audible band (the third to 13.86 kHz).
// Nothing but the fundamental may stand within 40 dB of it.
TEST(PsgTest, HighToneHasNoAliases) {
  Chip chip;
  chip.tone(1, 11);
  const double fundamental = kClock / (16.0 * 11);  // 10,080 Hz
  const std::vector<int16_t> out = chip.blocks(11);
  constexpr size_t kLength = 8192;
  std::vector<double> windowed(kLength);
  const double mean = std::accumulate(out.end() - kLength, out.end(), 0.0) / kLength;
  for (size_t i = 0; i < kLength; ++i) {
    const double t = 2 * kPi * static_cast<double>(i) / (kLength - 1);
    const double window = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    windowed[i] = (out[out.size() - kLength + i] - mean) * window;
  }
  const double peak = power_at(windowed, fundamental);
  const double bin = static_cast<double>(kSampleRate) / kLength;
  double worst = 0, worst_hz = 0;
  for (double hz = bin; hz < kSampleRate / 2.0; hz += bin) {
    const double harmonic = std::round(hz / fundamental);
    if (harmonic >= 1 && std::abs(hz - harmonic * fundamental) <= 0.01 * harmonic * fundamental) continue;
    const double p = power_at(windowed, hz);
    if (p > worst) worst = p, worst_hz = hz;
  }
  EXPECT_LT(10 * std::log10(worst / peak), -40.0) << "strongest other component at " << worst_hz << " Hz";
}

// Each shape's first two segments, 6,400 samples each (envelope period 1000: 256,000 units
// at 40 a sample), read on the plateaus at the start, middle and end of a segment: the step
// k after the write sets the level base + dir x k x 40 x 31 / 256,000, heard about 15
// samples later through the kernel.
TEST(PsgTest, EnvelopeShapes) {
  struct Case {
    uint8_t shape;
    int levels[6];  // segment 1 start, middle, end; segment 2 start, middle, end
  };
  const Case cases[] = {
      {0, {31, 16, 1, 0, 0, 0}},   {1, {31, 16, 1, 0, 0, 0}},     {2, {31, 16, 1, 0, 0, 0}},
      {3, {31, 16, 1, 0, 0, 0}},   {4, {0, 15, 30, 0, 0, 0}},     {5, {0, 15, 30, 0, 0, 0}},
      {6, {0, 15, 30, 0, 0, 0}},   {7, {0, 15, 30, 0, 0, 0}},     {8, {31, 16, 1, 31, 16, 1}},
      {9, {31, 16, 1, 0, 0, 0}},   {10, {31, 16, 1, 0, 15, 30}},  {11, {31, 16, 1, 31, 31, 31}},
      {12, {0, 15, 30, 0, 15, 30}}, {13, {0, 15, 30, 31, 31, 31}}, {14, {0, 15, 30, 31, 16, 1}},
      {15, {0, 15, 30, 0, 0, 0}},
  };
  const int steps[6] = {100, 3200, 6300, 6500, 9600, 12700};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << int(c.shape));
    Chip chip;
    chip.write(11, 1000 & 0xFF);
    chip.write(12, 1000 >> 8);
    chip.write(7, 0x3F);
    chip.write(8, 0x10);
    chip.write(13, c.shape);
    const std::vector<int16_t> out = chip.blocks(15);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(out[static_cast<size_t>(steps[i] + 14)], kAmplitude[c.levels[i]] >> 3) << "step " << steps[i];
  }
}

// The level on the exact sample, at its steps and at a ramp's turn, whether or not a channel
// plays the envelope (the chip takes the steps that change nothing in one go).
TEST(PsgTest, EnvelopeStepsOnTheExactSample) {
  struct Point {
    int64_t step;  // counted from the write; the first falls at the start of sample 0
    int level;
  };
  struct Case {
    const char* name;
    uint16_t period;
    uint8_t shape;
    std::vector<Point> points;
  };
  const Case cases[] = {
      // 6,400 steps a ramp, a level every 6,400 / 31 steps.
      {"triangle", 1000, 0x0E, {{1, 0}, {206, 0}, {207, 1}, {6399, 30}, {6400, 31}, {6606, 31}, {6607, 30},
                                {12799, 1}, {12800, 0}}},
      {"falling saw", 1000, 0x08, {{6399, 1}, {6400, 31}, {6401, 31}}},
      // 39,680 units: exactly 32 steps a level, 992 a ramp.
      {"rising saw", 155, 0x0C, {{31, 0}, {32, 1}, {63, 1}, {64, 2}, {991, 30}, {992, 0}, {1024, 1}}},
  };
  for (const Case& c : cases) {
    for (const bool played : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (played ? ", played" : ", not played"));
      Chip chip;
      chip.write(11, static_cast<uint8_t>(c.period & 0xFF));
      chip.write(12, static_cast<uint8_t>(c.period >> 8));
      chip.write(7, 0x3F);
      chip.write(8, played ? 0x10 : 15);
      chip.write(13, c.shape);
      for (const Point& p : c.points) {
        chip.write(14, 0, chip.cycle_of(p.step - 1) + 1);  // runs the chip past that sample's start
        EXPECT_EQ(chip.psg.env_level, p.level) << "step " << p.step;
        EXPECT_EQ(chip.psg.level, played ? kAmplitude[p.level] >> 3 : 58842 >> 3) << "step " << p.step;
      }
    }
  }
}

// A rising saw of exactly 32 steps a level: level L is set at the start of sample 32L - 1
// and heard through the kernel centred 14.5 samples later, between samples 32L + 13 and
// 32L + 14; by 32L + 29 it has settled and the next has not begun. Every level must stand
// there exactly, and cross its midpoint on time to the sample.
TEST(PsgTest, EnvelopeLevelsReachTheOutputOnTheirSample) {
  Chip chip;
  chip.write(11, 155);  // 39,680 units at 40 a step
  chip.write(7, 0x3F);
  chip.write(8, 0x10);
  chip.write(13, 0x0C);
  const std::vector<int16_t> out = chip.blocks(2);
  for (int level = 2; level < 31; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const size_t start = static_cast<size_t>(32 * level);
    const int midpoint = ((kAmplitude[level - 1] >> 3) + (kAmplitude[level] >> 3)) / 2;
    EXPECT_LT(out[start + 13], midpoint);
    EXPECT_GT(out[start + 14], midpoint);
    EXPECT_EQ(out[start + 29], kAmplitude[level] >> 3);
  }
}

TEST(PsgTest, EnvelopeShapeFFhLeavesARunningEnvelopeAlone) {
  struct Case {
    const char* name;
    uint8_t written;
    bool restarts;
  };
  const Case cases[] = {{"FFh", 0xFF, false}, {"0Eh", 0x0E, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chips[2];
    std::vector<int16_t> out[2];
    for (int i = 0; i < 2; ++i) {
      chips[i].write(11, 40);  // a triangle of 256-sample ramps
      chips[i].write(7, 0x3F);
      chips[i].write(8, 0x10);
      chips[i].write(13, 0x0E);
      out[i] = chips[i].blocks(2);
    }
    chips[1].write(13, c.written, chips[1].cycle_of(2 * kBlockSamples + 300));
    for (int i = 0; i < 2; ++i) {
      const std::vector<int16_t> more = chips[i].blocks(2);
      out[i].insert(out[i].end(), more.begin(), more.end());
    }
    EXPECT_EQ(out[0] != out[1], c.restarts);
    EXPECT_EQ(chips[1].psg.registers[13], c.written);  // stored all the same
  }
}

TEST(PsgTest, NoiseShiftRegisterSequence) {
  const uint32_t expected[] = {0x10000, 0x08000, 0x04000, 0x02000, 0x01000, 0x00800, 0x00400,
                               0x00200, 0x00100, 0x00080, 0x00040, 0x00020, 0x00010, 0x00008,
                               0x00004, 0x10002, 0x08001, 0x14000, 0x0A000, 0x05000};
  Chip chip;
  chip.write(6, 0);     // period 0 counts as 1: a step every tick (8 cycles)
  chip.write(7, 0x37);  // noise on channel A only
  chip.write(8, 15);
  ASSERT_EQ(chip.psg.lfsr, 1u);
  for (size_t i = 0; i < std::size(expected); ++i) {
    chip.write(14, 0, 8 * (i + 1));  // an I/O port: runs the chip up to the cycle, nothing else
    SCOPED_TRACE(i);
    EXPECT_EQ(chip.psg.lfsr, expected[i]);
    EXPECT_EQ(chip.psg.noise_out, expected[i] & 1);
    EXPECT_EQ(chip.psg.level, (expected[i] & 1) ? 58842 >> 3 : 0);
  }
}

// The stream moves its clock's anchor at every frame end, past where the chip last ran, and
// anywhere in between; the rate stays. The chip must come out sample for sample the same as
// under a clock that never moves.
TEST(PsgTest, ClockReanchoringChangesNothing) {
  Chip steady, moved;
  for (Chip* chip : {&steady, &moved}) {
    chip->tone(0, 37);
    chip->write(9, 0x10);  // and the envelope on B
    chip->write(11, 3);
    chip->write(13, 0x0A);
    chip->write(6, 5);
    chip->write(7, 0x30);  // noise on A too
  }
  for (int block = 0; block < 20; ++block) {
    const int64_t start = block * kBlockSamples;
    const uint8_t volume = static_cast<uint8_t>(block % 16);
    steady.write(10, volume, steady.cycle_of(start + 200) + block);
    moved.write(10, volume, steady.cycle_of(start + 200) + block);
    // Past where the chip stands now, as at a frame's end.
    sample_clock_set(moved.clock, steady.cycle_of(start + 500) + 3, kClock, kRatioOne);
    steady.write(10, 15 - volume, steady.cycle_of(start + 650));
    moved.write(10, 15 - volume, steady.cycle_of(start + 650));
    ASSERT_EQ(steady.blocks(1), moved.blocks(1)) << "block " << block;
  }
}

// Generators nobody hears (volume 0, or their gate bit off) run on in one go instead of
// event by event; they must stand where they would had they been heard all along.
TEST(PsgTest, UnheardGeneratorsKeepTime) {
  Chip heard, unheard;
  for (Chip* chip : {&heard, &unheard}) {
    chip->tone(0, 7);
    chip->write(2, 13);
    chip->write(4, 200);
    chip->write(6, 5);
    chip->write(7, 0x18);  // tones on all three, noise on C
  }
  heard.write(9, 15);
  heard.write(10, 1);
  for (const uint64_t cycle : {1000u, 1001u, 1800u, 5555u, 40'000u, 123'457u}) {
    heard.write(14, 0, cycle);
    unheard.write(14, 0, cycle);
    SCOPED_TRACE(cycle);
    for (int n = 1; n < 3; ++n) {
      EXPECT_EQ(unheard.psg.channels[n].counter, heard.psg.channels[n].counter);
      EXPECT_EQ(unheard.psg.channels[n].out, heard.psg.channels[n].out);
    }
    EXPECT_EQ(unheard.psg.noise_counter, heard.psg.noise_counter);
    EXPECT_EQ(unheard.psg.lfsr, heard.psg.lfsr);
  }
}

TEST(PsgTest, SilentChipStandsStillAndLeavesTheBlockAlone) {
  Chip chip;
  chip.tone(0, 1);
  chip.write(6, 1);
  chip.write(7, 0x00);  // everything on, but every volume 0
  chip.write(8, 0);
  EXPECT_EQ(chip.blocks(2, 123), std::vector<int16_t>(2 * kBlockSamples, 123));
  chip.write(14, 0, chip.cycle_of(2 * kBlockSamples + 100));  // runs the chip up to here
  EXPECT_EQ(chip.psg.lfsr, 1u);
  EXPECT_EQ(chip.psg.channels[0].counter, 0u);
}

TEST(PsgTest, MixingSaturates) {
  Chip chip;
  chip.write(7, 0x3F);
  for (uint8_t reg = 8; reg <= 10; ++reg) chip.write(reg, 15);
  const std::vector<int16_t> high = chip.blocks(2, 30000);
  EXPECT_EQ(high.back(), INT16_MAX);
  Chip low;
  low.write(7, 0x3F);
  low.write(8, 15);
  EXPECT_EQ(low.blocks(2, -32000).back(), -32000 + (58842 >> 3));
}

TEST(PsgTest, RegisterAboveFifteenOnlyStoresItsValue) {
  Chip chip;
  chip.tone(0, 100);
  chip.write(0x20, 0x07);
  EXPECT_EQ(chip.psg.registers[0], 0x07);
  EXPECT_EQ(chip.psg.channels[0].period, 100u);
  const double expected = kClock / (16.0 * 100);
  EXPECT_NEAR(measured_frequency(chip.blocks(20)), expected, expected * 0.005);
}

TEST(PsgTest, ResetKeepsRegistersAndShiftRegister) {
  Chip chip;
  chip.write(6, 3);
  chip.write(7, 0x07);
  chip.write(8, 12);
  chip.write(13, 0x0B);
  chip.blocks(1);
  const uint32_t lfsr = chip.psg.lfsr;
  ASSERT_NE(lfsr, 1u);
  uint8_t registers[16];
  std::copy(std::begin(chip.psg.registers), std::end(chip.psg.registers), registers);

  psg_reset(chip.psg);
  EXPECT_TRUE(std::equal(std::begin(registers), std::end(registers), chip.psg.registers));
  EXPECT_EQ(chip.psg.lfsr, lfsr);
  EXPECT_EQ(chip.psg.env_shape, 0x0B);
  EXPECT_EQ(chip.psg.noise_period, 1u);
  EXPECT_EQ(chip.psg.channels[0].volume, 0);
  EXPECT_EQ(chip.blocks(1, 5), std::vector<int16_t>(kBlockSamples, 5));  // silent from here
}

// Port 1Eh writes through the machine: the Video Genie's chip plays, the TRS-80 has none.
struct PsgMachineTest : test_support::MachineTest {};

TEST_F(PsgMachineTest, Trs80StaysSilent) {
  struct Case {
    const char* name;
    int config;
    bool heard;
  };
  // The TRS-80 first: the registers it must not reach are still 0.
  const Case cases[] = {{"TRS-80", kTrs80Config, false}, {"Video Genie", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_init(m);
    m.active_config = c.config;
    config_apply(m, active_config(m), ConfigApply::cold_start);
    m.sound.finished.clear();
    const uint8_t writes[][2] = {{7, 0x3F}, {8, 15}};
    for (const auto& w : writes) {
      port_out(m, 0x1F, w[0]);
      port_out(m, 0x1E, w[1]);
    }
    for (int frame = 0; frame < 5; ++frame) {
      m.cpu.cycle_count += m.cpu_clock / 50;
      sound_feed(m.sound, m.cpu.cycle_count);
    }
    const std::vector<int16_t> out(m.sound.finished.begin(), m.sound.finished.end());
    ASSERT_GE(out.size(), 3u * kBlockSamples);
    const int16_t loudest = *std::max_element(out.begin(), out.end());
    if (c.heard) {
      EXPECT_EQ(out.back(), 58842 >> 3);
    } else {
      EXPECT_EQ(loudest, 0);
      EXPECT_EQ(m.psg.registers[8], 0);
    }
  }
}

}  // namespace
