// The sound stream: levels from the cassette port into 44,100 Hz samples, exact sample
// counts, the filter, the blocks and the rate control; and the session's part: the device,
// the sound rule, the WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "devices/sound.h"
#include "formats/wav.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/sound_output.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using namespace test_support;

constexpr uint32_t kClock = 1774080;

// A stream on its own (no chip), its clock set at cycle 0.
struct Stream {
  SoundState sound;
  uint64_t cycle = 0;
  std::vector<int16_t> samples;  // every finished block, in order

  Stream() { sound_set_clock(sound, kClock, 0); }
  void take() {
    samples.insert(samples.end(), sound.finished.begin(), sound.finished.end());
    sound.finished.clear();
  }
  // Holds level for the given cycles, then feeds the frame's end.
  void hold(int level, uint64_t cycles) {
    sound_level_change(sound, level, cycle);
    cycle += cycles;
    sound_feed(sound, cycle);
    take();
  }
};

int zero_crossings(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  return crossings;
}

TEST(SoundStream, ConstantLevelSettlesNearZero) {
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    Stream stream;
    stream.hold(3 - level, kClock / 10);  // start from another level
    stream.hold(level, kClock);           // one second
    ASSERT_GE(stream.samples.size(), static_cast<size_t>(kBlockSamples));
    for (size_t i = stream.samples.size() - kBlockSamples; i < stream.samples.size(); ++i)
      ASSERT_LE(std::abs(stream.samples[i]), 1) << i;
  }
}

// Bits 0-1 from 0 to 3 and back every 100 cycles: a square wave of clock / 200 = 8870.4 Hz,
// at the pitch it has on the machine (no fraction of a sample lost between the spans).
TEST(SoundStream, PortToggledEvery100CyclesPlays8870Hz) {
  Stream stream;
  int level = 0;
  const uint64_t spans = kClock / 100;  // one emulated second
  for (uint64_t i = 0; i < spans; ++i) {
    level ^= 3;
    sound_level_change(stream.sound, level, stream.cycle);
    stream.cycle += 100;
    if (i % 354 == 353) {  // a frame's end now and then, as the machine feeds it
      sound_feed(stream.sound, stream.cycle);
      stream.take();
    }
  }
  sound_feed(stream.sound, stream.cycle);
  stream.take();
  // Every sample the cycles are worth, to within one: 44,100 of them.
  const double expected = static_cast<double>(stream.cycle) * kSampleRate / kClock;
  EXPECT_NEAR(static_cast<double>(stream.sound.samples_done), expected, 1.0);
  // The pitch, from the zero crossings of the last 0.9 s.
  const size_t from = kSampleRate / 10;
  const size_t to = stream.samples.size();
  const double seconds = static_cast<double>(to - from) / kSampleRate;
  const double frequency = zero_crossings(stream.samples, from, to) / 2.0 / seconds;
  EXPECT_NEAR(frequency, kClock / 200.0, kClock / 200.0 * 0.005);
  // The low-pass keeps the square wave's edges from jumping.
  int steepest = 0;
  for (size_t i = from + 1; i < to; ++i) steepest = std::max(steepest, std::abs(stream.samples[i] - stream.samples[i - 1]));
  EXPECT_LT(steepest, 24576);
}

TEST(SoundStream, SampleCountsFollowTheCyclesExactly) {
  // Spans of many lengths, some shorter than a sample: the total always matches.
  const uint64_t spans[] = {1, 13, 39, 40, 41, 99, 100, 441, 35481, 35482, 177408};
  Stream stream;
  int level = 0;
  for (int round = 0; round < 200; ++round) {
    for (const uint64_t span : spans) {
      level = (level + 1) & 3;
      sound_level_change(stream.sound, level, stream.cycle);
      stream.cycle += span;
    }
    sound_feed(stream.sound, stream.cycle);
    stream.take();
    const double expected = static_cast<double>(stream.cycle) * kSampleRate / kClock + 0.5;
    ASSERT_NEAR(static_cast<double>(stream.sound.samples_done), expected, 1.0) << round;
  }
  // Only whole blocks leave the stream; the block begun can be completed at the end.
  EXPECT_EQ(stream.samples.size() % kBlockSamples, 0u);
  sound_complete_block(stream.sound);
  stream.take();
  EXPECT_EQ(stream.samples.size(), static_cast<size_t>(stream.sound.samples_done));
}

TEST(SoundStream, RateDecisionMovesTheRatioSlowlyWithinHalfAPercent) {
  struct Case {
    const char* name;
    double queued_blocks;  // every frame
    bool recording;
    int decision;
    uint32_t ratio_after_100_frames;
  };
  const Case cases[] = {
      {"where it settles, a little above the middle", 5.2, false, 1, kRatioOne},
      {"too long", 9, false, 0, kRatioOne - kRatioMaxDeviation},
      {"too short", 1, false, 2, kRatioOne + kRatioMaxDeviation},
      {"too short while recording a video", 1, true, 1, kRatioOne},
      {"no device", -1, false, 1, kRatioOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream stream;
    uint32_t previous = stream.sound.ratio;
    int decision = -1;
    for (int frame = 0; frame < 100; ++frame) {
      const int64_t bytes = c.queued_blocks < 0 ? -1 : std::llround(c.queued_blocks * kBlockBytes);
      decision = sound_rate_decision(stream.sound, bytes, c.recording);
      // A small step per frame, never a jump.
      ASSERT_LE(std::abs(static_cast<int>(stream.sound.ratio) - static_cast<int>(previous)), 25);
      previous = stream.sound.ratio;
    }
    EXPECT_EQ(decision, c.decision);
    EXPECT_EQ(stream.sound.ratio, c.ratio_after_100_frames);
  }
  // Between the band's edges the ratio is proportional: half a block short of where it
  // settles, a quarter of a percent more.
  Stream between;
  for (int frame = 0; frame < 100; ++frame) sound_rate_decision(between.sound, 4 * kBlockBytes + kBlockBytes * 7 / 10, false);
  EXPECT_EQ(between.sound.ratio, kRatioOne + kRatioMaxDeviation / 2);
  // The ratio is what the stream makes: 0.5 % more samples per emulated second.
  Stream fast;
  for (int frame = 0; frame < 30; ++frame) sound_rate_decision(fast.sound, kBlockBytes, false);
  const int64_t before = fast.sound.samples_done;
  fast.hold(0, kClock);
  EXPECT_NEAR(static_cast<double>(fast.sound.samples_done - before), kSampleRate * 1.005, 1.0);
  // A recording starts at once at exactly 1.
  sound_rate_decision(fast.sound, kBlockBytes, true);
  EXPECT_EQ(fast.sound.ratio, kRatioOne);
}

// The session: the sound rule opens the device and primes its queue; the machine's blocks
// follow each frame; a lost device is closed with a message; the WAV file.
struct SoundOutputTest : MachineTest {
  void SetUp() override {
    config_init(m);
    config_apply(m, active_config(m), ConfigApply::cold_start);
    session.options.sound = 1;
    session.scheduler.limit_speed = 1;
  }
};

TEST_F(SoundOutputTest, DeviceGetsTheBlocksAfterAPrimedStart) {
  apply_sound_rule(session);
  ASSERT_TRUE(host.audio.opened);
  EXPECT_EQ(host.audio.queued.size(), 5u * kBlockSamples);  // 100 ms of silence first
  // A second of frames, the device playing a block per frame: every block arrives, and the
  // queue stays where it started.
  size_t received = 0;
  for (int frame = 0; frame < 50; ++frame) {
    const size_t before = host.audio.queued.size();
    step_frames(session, 1);
    received += host.audio.queued.size() - before;
    host.audio.queued.erase(host.audio.queued.begin(), host.audio.queued.begin() + kBlockSamples);
  }
  EXPECT_NEAR(static_cast<double>(received) / kBlockSamples, 50, 1.0);
  EXPECT_NEAR(static_cast<double>(host.audio.queued.size()) / kBlockSamples, 5, 1.0);
  EXPECT_TRUE(m.sound.finished.empty());
  // A device that stopped playing: beyond 240 ms of queue, blocks are dropped, not heard late.
  step_frames(session, 30);
  EXPECT_LE(host.audio.queued.size(), 13u * kBlockSamples);
  // Limit speed off: the device closes; the frames go on without it.
  session.scheduler.limit_speed = 0;
  apply_sound_rule(session);
  EXPECT_FALSE(host.audio.opened);
  step_frames(session, 5);
  EXPECT_TRUE(m.sound.finished.empty());
}

TEST_F(SoundOutputTest, NoDeviceOrALostOneLeavesTheMachineSilentWithAMessage) {
  host.audio.available = false;
  apply_sound_rule(session);
  EXPECT_FALSE(host.audio.opened);
  EXPECT_EQ(messages().back(), "No sound: no sound device");
  step_frames(session, 3);

  host.audio.available = true;
  apply_sound_rule(session);  // the next try
  ASSERT_TRUE(host.audio.opened);
  host.audio.lost = true;
  step_frames(session, 3);
  EXPECT_FALSE(host.audio.opened);
  EXPECT_NE(messages().back().find("Sound output lost"), std::string::npos);
  const uint64_t cycles = m.cpu.cycle_count;
  step_frames(session, 3);  // and the machine runs on
  EXPECT_GT(m.cpu.cycle_count, cycles);
}

TEST_F(SoundOutputTest, AudioFileIsAWholeWavOfEverySample) {
  const std::string path = dir.file("sound.wav").string();
  write_file("sound.wav", {'o', 'l', 'd'});
  ASSERT_EQ(audio_file_begin(session, path), "");
  m.port_latch[0xFF] = 0;
  step_frames(session, 5);
  // A reset in between: the level goes back to 0 and the stream runs on without a gap.
  m.sound.sound_level = 1;
  machine_reset(m);
  EXPECT_EQ(m.sound.sound_level, 0);
  step_frames(session, 5);
  EXPECT_EQ(read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));  // the old file stays until the end
  ASSERT_TRUE(audio_file_end(session));
  const std::vector<uint8_t> file = read_file(path);
  const WavParseResult wav = wav_parse(file);
  ASSERT_TRUE(wav.ok) << wav.error;
  EXPECT_EQ(wav.format.sample_rate, 44100u);
  EXPECT_EQ(wav.format.bits_per_sample, 16);
  EXPECT_EQ(wav.format.channels, 1);
  // Ten frames of the 50 Hz machine, rounded up to a whole block.
  EXPECT_EQ(wav.format.data_size, 10u * kBlockBytes);
  EXPECT_EQ(file.size(), kWavHeaderBytes + wav.format.data_size);
}

TEST_F(SoundOutputTest, AudioFileThatCannotBeWrittenLeavesNothing) {
  // A folder that goes away before the end: the new file cannot be put in place.
  const std::string folder = dir.file("gone").string();
  std::filesystem::create_directory(folder);
  ASSERT_EQ(audio_file_begin(session, folder + "/sound.wav"), "");
  step_frames(session, 2);
  session.media.audio_file_failed = true;  // as a full disk leaves it
  EXPECT_FALSE(audio_file_end(session));
  EXPECT_TRUE(session.media.output_failed);
  EXPECT_NE(session.media.output_failure.find("Error writing sound file"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_NE(audio_file_begin(session, dir.file("missing/sound.wav").string()), "");
}

// The pitch of a steady stretch of samples: half a period between the zero crossings
// (about the stretch's mean, found to a fraction of a sample), over the whole stretch.
double pitch(const std::vector<int16_t>& samples, double from_seconds, double to_seconds) {
  const size_t from = static_cast<size_t>(from_seconds * kSampleRate);
  const size_t to = std::min(samples.size(), static_cast<size_t>(to_seconds * kSampleRate));
  if (to <= from + 2) return 0;
  double mean = 0;
  for (size_t i = from; i < to; ++i) mean += samples[i];
  mean /= static_cast<double>(to - from);
  std::vector<double> crossings;
  for (size_t i = from + 1; i < to; ++i) {
    const double a = samples[i - 1] - mean, b = samples[i] - mean;
    if ((a < 0) != (b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  if (crossings.size() < 3) return 0;
  return (static_cast<double>(crossings.size()) - 1) / 2.0 / ((crossings.back() - crossings.front()) / kSampleRate);
}

// The whole machine as a user runs it: a program of ours beeps through the cassette port and
// plays a scale on the sound chip, run by vantrel-headless with --audio. The WAV it writes
// has the pitches and the lengths the program's cycle counts give.
TEST(SoundOfAProgram, BeepAndScaleHaveTheirPitchesAndLengths) {
  ScratchDir dir;
  const std::string program = dir.file("sound_demo.cmd").string();
  const std::string wav_path = dir.file("sound.wav").string();
  std::filesystem::copy_file(std::string(VANTREL_TEST_PROGRAM_DIR) + "/sound_demo.bin", program);
  const RunResult run = run_program(dir, {"--seconds", "4", "--audio", wav_path, program});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> file = read_file(wav_path);
  const WavParseResult wav = wav_parse(file);
  ASSERT_TRUE(wav.ok) << wav.error;
  std::vector<int16_t> samples(wav.format.data_size / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(load_le16(&file[wav.format.data_offset + 2 * i]));

  // The program starts after the boot; its first edge is the first loud sample.
  size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) < 2000) ++first;
  ASSERT_LT(first, samples.size()) << "no sound";
  const double start = static_cast<double>(first) / kSampleRate;
  EXPECT_NEAR(start, 2.0, 0.05);  // 100 boot frames

  struct Segment {
    double hz, seconds;
  };
  std::vector<Segment> segments = {{kClock / (2.0 * 884), 1000 * 884.0 / kClock}};  // the beep
  for (const int period : {212, 189, 168, 159, 141, 126, 112, 106})  // the scale on the chip
    segments.push_back({kClock / (16.0 * period), 443583.0 / kClock});
  double at = start;
  for (size_t k = 0; k < segments.size(); ++k) {
    SCOPED_TRACE("segment " + std::to_string(k));
    const Segment& segment = segments[k];
    const double end = at + segment.seconds;
    // The pitch over the middle of the segment...
    EXPECT_NEAR(pitch(samples, at + 0.02, end - 0.02), segment.hz, segment.hz * 0.005);
    // ...and right up to where the next one is due: the length is right too.
    EXPECT_NEAR(pitch(samples, end - 0.03, end - 0.004), segment.hz, segment.hz * 0.02);
    at = end;
  }
  // Then silence.
  int loudest = 0;
  for (size_t i = static_cast<size_t>((at + 0.05) * kSampleRate); i < static_cast<size_t>((at + 0.5) * kSampleRate); ++i)
    loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
  EXPECT_LT(loudest, 300);
}

}  // namespace
