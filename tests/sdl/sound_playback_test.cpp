// The machine's sound through a real SDL device for 20 s of real time, paced as the
// headless runner paces it: from the first second on, the rate control must hold the
// device's queue between 60 and 140 ms, neither running it dry nor letting it grow.
//
// No sound hardware is needed. SDL's disk driver writes what the device plays into a pipe,
// and a thread of the test takes it out at 88,200 bytes a second by the steady clock, as a
// sound card's own clock would. (SDL's dummy driver times its buffers with sleeps: measured
// here, it played 0.3-0.7 % fast on an idle machine, beyond the half percent the rate
// control may correct, and several percent slow on a busy one.) The driver gives up SDL's
// queue 4 KB (46 ms) at a time, so the queue's depth swings over about 65 ms around its mean.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../test_support.h"
#include "host/headless.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/setup.h"
#include "session/sound_output.h"
#include "ui/sdl_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 1000;  // 20 s at 50 Hz
constexpr int kSettleFrames = 50;
constexpr double kBytesPerSecond = 88200;
constexpr int64_t kLeastBytes = 5292;  // 60 ms
constexpr int64_t kMostBytes = 12348;  // 140 ms
// The sound card's period: it frees this much of its buffer at a time.
constexpr int64_t kPeriodBytes = 2048;

double ms(int64_t bytes) { return static_cast<double>(bytes) * 1000 / kBytesPerSecond; }

// The sound card: reads the pipe SDL's disk driver writes into, a period at a time, at the
// steady clock's rate from the first bytes on. The pipe is kept small, so that the driver,
// blocked on it, takes from SDL's queue only as the card plays. When the pipe is empty at a
// period's time the card plays nothing for it (an underrun) and goes on, unless SDL's queue
// holds samples: then the host held up the driver's thread, and the card waits for it and
// catches up, as the host is not what is being tested. The driver writes
// through a 4 KB stdio buffer, so SDL's queue gives up two periods at a time.
class SoundCard {
 public:
  explicit SoundCard(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);  // a writer's open then does not wait
    if (fd_ >= 0 && fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(2 * kPeriodBytes)) < 0) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) thread_ = std::thread([this] { play(); });
  }
  ~SoundCard() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  bool ready() const { return fd_ >= 0; }
  int64_t missed_bytes() const { return missed_; }
  // How deep SDL's queue is; cleared before the device goes.
  void set_queue_probe(std::function<int64_t()> probe) {
    std::lock_guard<std::mutex> lock(mutex_);
    probe_ = std::move(probe);
  }

 private:
  void play() {
    std::vector<char> buffer(64 * 1024);
    auto take = [&](int64_t bytes) {
      const ssize_t got = read(fd_, buffer.data(), static_cast<size_t>(std::min<int64_t>(bytes, buffer.size())));
      return got > 0 ? static_cast<int64_t>(got) : 0;
    };
    int64_t played = 0;
    while (!stop_ && (played = take(kPeriodBytes)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Clock::time_point start = Clock::now();
    Clock::time_point last_turn = start;
    while (!stop_) {
      const Clock::time_point now = Clock::now();
      if (now - last_turn > kHeldUp) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_up_.push_back({last_turn, now});
      }
      last_turn = now;
      const double seconds = std::chrono::duration<double>(now - start).count();
      const int64_t due = (static_cast<int64_t>(seconds * kBytesPerSecond) / kPeriodBytes + 1) * kPeriodBytes;
      // What is due is read; what the pipe does not have within a few milliseconds (the
      // driver refills it a page at a time) was not there to play.
      Clock::time_point patience = now + std::chrono::milliseconds(5);
      while (played < due) {
        int64_t got = take(due - played);
        played += got;
        if (got > 0) {
          patience = Clock::now() + std::chrono::milliseconds(5);
        } else if (Clock::now() > patience) {
          if (!queue_holds_samples()) {
            missed_ += due - played;
            played = due;
            continue;
          }
          // The driver has samples and was not run: wait for it, then catch up.
          const Clock::time_point waiting = Clock::now();
          while (!stop_ && (got = take(due - played)) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          played += got;
          patience = Clock::now() + std::chrono::milliseconds(5);
          std::lock_guard<std::mutex> lock(mutex_);
          held_up_.push_back({waiting, Clock::now()});
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 public:
  // When the host did not run the card's or the driver's thread for a while: the queue grows
  // then through no fault of the machine, as it would if a real card stopped.
  struct Interval {
    Clock::time_point from, to;
  };
  std::vector<Interval> held_up() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_up_;
  }

 private:
  bool queue_holds_samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return probe_ && probe_() > 0;
  }

  static constexpr std::chrono::milliseconds kHeldUp{10};
  std::function<int64_t()> probe_;
  std::mutex mutex_;
  std::vector<Interval> held_up_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> missed_{0};
  std::thread thread_;
};

// The device, with a count of what went into it: what it has played is what went in less
// what it still holds.
class CountingAudio : public HostAudio {
 public:
  std::string open() override { return device.open(); }
  void close() override { device.close(); }
  bool is_open() const override { return device.is_open(); }
  bool queue(std::span<const int16_t> samples) override {
    const bool working = device.queue(samples);
    if (working) bytes_in += static_cast<int64_t>(samples.size_bytes());
    return working;
  }
  int64_t queued_bytes() const override { return device.queued_bytes(); }
  void set_paused(bool paused) override { device.set_paused(paused); }

  SdlAudio device;
  int64_t bytes_in = 0;
};

TEST(SoundPlayback, TheQueueStaysNearItsDepthForTwentySecondsOfRealTime) {
  test_support::ScratchDir dir;
  const std::filesystem::path pipe = dir.file("sound.pipe");
  // Declared before the device: closing the device waits for the driver's last write.
  SoundCard card(pipe);
  ASSERT_TRUE(card.ready()) << "no pipe at " << pipe;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);  // the pipe holds the driver back, not a sleep

  HeadlessHost host;
  CountingAudio audio;
  HostServices services = host.services();
  services.audio = &audio;
  auto machine = std::make_unique<Machine>();
  Session session(*machine, services);
  config_init(*machine);
  session.roms.dir.clear();  // the built-in ROM
  session_select_config(session, 0);
  timing_init(session);
  ASSERT_TRUE(session.options.sound && session.scheduler.limit_speed);
  apply_sound_rule(session);
  ASSERT_TRUE(audio.is_open()) << (host.status.messages.empty() ? "" : host.status.messages.back());
  card.set_queue_probe([&audio] { return audio.queued_bytes(); });

  std::vector<int64_t> depth;
  std::vector<uint32_t> ratio;
  std::vector<Clock::time_point> when;
  depth.reserve(kFrames);
  ratio.reserve(kFrames);
  when.reserve(kFrames);
  for (int frame = 0; frame < kFrames; ++frame) {
    when.push_back(Clock::now());
    depth.push_back(audio.queued_bytes());
    scheduler_running_pass(session);
    ratio.push_back(session.machine.sound.ratio);
  }
  const bool still_open = audio.is_open();  // a failing device is closed with a message
  card.set_queue_probe(nullptr);
  audio.close();

  // The frames to judge: after the first second, and not within 100 ms after the host held
  // up either the card or this loop (a frame that starts 10 ms late; a frame's own work
  // takes a fraction of a millisecond). Then the queue grows or shrinks through no fault of
  // the machine, as it would if a real card or program were stopped.
  std::vector<SoundCard::Interval> held_up = card.held_up();
  const size_t card_held_up = held_up.size();
  for (size_t frame = 1; frame < when.size(); ++frame) {
    if (when[frame] - when[frame - 1] > std::chrono::milliseconds(30)) held_up.push_back({when[frame - 1], when[frame]});
  }
  std::vector<int64_t> judged;
  for (int frame = kSettleFrames; frame < kFrames; ++frame) {
    const auto t = when[static_cast<size_t>(frame)];
    const bool host_late = std::any_of(held_up.begin(), held_up.end(), [&](const SoundCard::Interval& late) {
      return t >= late.from && t <= late.to + std::chrono::milliseconds(100);
    });
    if (!host_late) judged.push_back(depth[static_cast<size_t>(frame)]);
  }
  const size_t left_out = static_cast<size_t>(kFrames - kSettleFrames) - judged.size();
  if (left_out > static_cast<size_t>(kFrames / 10)) {
    GTEST_SKIP() << "the host held the test up " << held_up.size() << " times (" << left_out
                 << " frames): too busy to play in real time";
  }
  const auto [least, most] = std::minmax_element(judged.begin(), judged.end());
  std::printf("queue %.1f-%.1f ms after the first second (%zu frames left out: the host held up the card %zu times, "
              "the frames %zu times); the card missed %.1f ms\n",
              ms(*least), ms(*most), left_out, card_held_up, held_up.size() - card_held_up, ms(card.missed_bytes()));
  EXPECT_TRUE(still_open) << host.status.messages.back();
  EXPECT_EQ(card.missed_bytes(), 0);
  EXPECT_EQ(std::count(depth.begin() + kSettleFrames, depth.end(), 0), 0);
  EXPECT_GE(*least, kLeastBytes);
  EXPECT_LE(*most, kMostBytes);
  if (::testing::Test::HasFailure()) {
    // How the queue and the ratio went, second by second.
    for (int second = 0; second < kFrames / 50; ++second) {
      const auto from = depth.begin() + second * 50;
      const auto [low, high] = std::minmax_element(from, from + 50);
      int64_t sum = 0;
      for (auto it = from; it != from + 50; ++it) sum += *it;
      std::printf("%2d s: %6.1f %6.1f %6.1f ms, ratio %.5f\n", second, ms(*low), ms(sum / 50), ms(*high),
                  ratio[static_cast<size_t>(second * 50 + 49)] / 100000.0);
    }
  }
}

}  // namespace
