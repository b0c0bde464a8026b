// The frame scheduler against a fake host clock: pacing, the speed line, render slots,
// the breakpoint stop and the run-state transitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/framebuffer.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/scheduler.h"
#include "test_support.h"

namespace {

constexpr uint32_t kStandardClock = 1774080;
constexpr int64_t kTicksPerSecond = 1'000'000;  // the fake clock counts microseconds
constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;

// The manual headless clock, plus host time spent emulating: each T-state the processor
// executes costs the host frame_work / cycles_per_frame ticks, so a test sets how fast
// the host is. Sleeping advances it as the headless clock does.
class WorkingClock : public HeadlessClock {
 public:
  explicit WorkingClock(const Z80State& cpu) : cpu_(cpu) {
    manual = true;
    manual_frequency = kTicksPerSecond;
  }

  int now_reads = 0;

  void set_frame_work(int64_t ticks, uint64_t cycles_per_frame) {
    catch_up();
    frame_work_ = ticks;
    cycles_per_frame_ = cycles_per_frame;
  }
  int64_t now() override {
    ++now_reads;
    catch_up();
    return HeadlessClock::now();
  }
  void sleep_ms(int milliseconds) override {
    catch_up();
    HeadlessClock::sleep_ms(milliseconds);
  }

 private:
  void catch_up() {
    const uint64_t cycles = cpu_.cycle_count - counted_cycles_;
    counted_cycles_ = cpu_.cycle_count;
    work_carry_ += static_cast<int64_t>(cycles) * frame_work_;
    manual_now += work_carry_ / static_cast<int64_t>(cycles_per_frame_);
    work_carry_ %= static_cast<int64_t>(cycles_per_frame_);
  }

  const Z80State& cpu_;
  uint64_t counted_cycles_ = 0;
  int64_t frame_work_ = 0;
  uint64_t cycles_per_frame_ = 1;
  int64_t work_carry_ = 0;
};

class RecordingWindow : public HeadlessWindow {
 public:
  std::vector<std::string> titles;
  void set_title(std::string_view text) override {
    HeadlessWindow::set_title(text);
    titles.emplace_back(text);
  }
};

struct SchedulerTest : test_support::MachineTest {
  WorkingClock clock{m.cpu};
  RecordingWindow window;
  HeadlessStatusBar& status = host.status;

  SchedulerTest() {
    session.host.clock = &clock;
    session.host.window = &window;
    set_cpu_clock(m, kStandardClock);
    load(0x4000, {0x76});  // HALT with interrupts off: the processor idles there
    m.cpu.pc = 0x4000;
  }

  void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.memory[address++] = b;
  }

  // The host needs this long to emulate one frame of the active configuration.
  void host_frame_time(int64_t ticks) {
    const int vblank = m.vblank_freq > 0 ? m.vblank_freq : 50;
    clock.set_frame_work(ticks, m.cpu_clock / static_cast<uint32_t>(vblank));
  }

  void start(int vblank = 50, int display_hz = 60) {
    m.vblank_freq = vblank;
    window.display_hz = display_hz;
    timing_init(session);
  }

  int run_until(int64_t tick) {
    int passes = 0;
    while (clock.manual_now < tick) {
      scheduler_running_pass(session);
      ++passes;
    }
    return passes;
  }

  std::vector<std::string> speed_lines_since(size_t first_title) const {
    std::vector<std::string> lines;
    for (size_t i = first_title; i < window.titles.size(); ++i)
      if (window.titles[i].find(" Mhz CPU at ") != std::string::npos) lines.push_back(window.titles[i]);
    return lines;
  }

  static int percent_of(const std::string& line) {
    double mhz = 0;
    int percent = -1;
    std::sscanf(line.c_str(), "Vantrel - %lf Mhz CPU at %d%%", &mhz, &percent);
    return percent;
  }

  void give_frame_buffer() {
    session.frame = std::make_unique<FrameBuffer>();
    session.frame->width = 512;
    session.frame->height = 384;
    session.frame->pixels.assign(512 * 384, 0);
  }
};

TEST_F(SchedulerTest, TimingInitDerivesThePeriods) {
  struct Case {
    int vblank, display_hz;
    int64_t frame_period;
    uint32_t render_period;
    int host_refresh_hz;
  };
  const Case cases[] = {
      {50, 60, 20000, 16666, 60},
      {60, 60, 16666, 16666, 60},
      {0, 60, 20000, 16666, 60},  // no vertical-blank frequency: 50 Hz
      {50, 0, 20000, 10000, 100},  // the display cannot tell its rate: 100 Hz
      {50, -1, 20000, 10000, 100},
  };
  for (const Case& c : cases) {
    clock.manual_now = 123456;
    start(c.vblank, c.display_hz);
    const SchedulerState& s = session.scheduler;
    SCOPED_TRACE(testing::Message() << "vblank " << c.vblank << " display " << c.display_hz);
    EXPECT_EQ(s.status_interval, 2 * kTicksPerSecond);
    EXPECT_EQ(s.frame_period, c.frame_period);
    EXPECT_EQ(s.render_period, c.render_period);
    EXPECT_EQ(s.host_refresh_hz, c.host_refresh_hz);
    EXPECT_EQ(s.clock_now, 123456);
    EXPECT_EQ(s.frame_deadline, 123456);
    EXPECT_EQ(s.render_deadline, 123456);
    EXPECT_EQ(s.status_deadline, 123456 + 2 * kTicksPerSecond);
  }

  timing_set_vblank(session, 60);
  EXPECT_EQ(session.scheduler.frame_period, 16666);
  EXPECT_EQ(m.vblank_freq, 60);
}

TEST_F(SchedulerTest, ZeroVblankRunsFiftyHertzFramesAndSpeedLine) {
  start(0);
  host_frame_time(5 * kTicksPerMs);
  emulate_frame(session);
  // 1774080 / 50 = 35481 T-states, overshot by at most one HALT.
  EXPECT_GE(m.cpu.cycle_count, 35481u);
  EXPECT_LE(m.cpu.cycle_count, 35484u);

  const size_t first = window.titles.size();
  run_until(4 * kTicksPerSecond + 1);
  const auto lines = speed_lines_since(first);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Vantrel - 1.774 Mhz CPU at 100% (50 Hz video)");
}

// A host that keeps up: every pass ends no earlier than t0 + (k - 1) frame periods and
// sleeps no longer than needed; the speed line settles at 100 % and the video figure is
// the render slots per second, whether or not the screen changed.
TEST_F(SchedulerTest, HostThatKeepsUpRunsAtFullSpeed) {
  struct Case {
    int vblank, display_hz;
    const char* steady_line;
  };
  const Case cases[] = {
      {60, 60, "Vantrel - 1.774 Mhz CPU at 100% (60 Hz video)"},
      // One render slot at most per emulated frame: a display faster than the frames
      // shows each frame once.
      {50, 60, "Vantrel - 1.774 Mhz CPU at 100% (50 Hz video)"},
      {50, 25, "Vantrel - 1.774 Mhz CPU at 100% (25 Hz video)"},
      {50, 0, "Vantrel - 1.774 Mhz CPU at 100% (50 Hz video)"},
  };
  give_frame_buffer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steady_line);
    start(c.vblank, c.display_hz);
    host_frame_time(5 * kTicksPerMs);
    const int64_t t0 = session.scheduler.clock_now;
    const int64_t period = session.scheduler.frame_period;
    const size_t first_title = window.titles.size();
    const int sleeps_before = clock.sleeps;
    const int reads_before = clock.now_reads;
    int passes = 0;
    for (int64_t k = 0; clock.manual_now < t0 + 10 * kTicksPerSecond; ++k, ++passes) {
      scheduler_running_pass(session);
      const int64_t earliest_end = t0 + (k - 1) * period;
      ASSERT_GE(clock.manual_now, earliest_end) << "frame " << k;
      // Only an ahead emulation sleeps, and then no longer than one sleep past the mark.
      ASSERT_LE(clock.manual_now, std::max(earliest_end + kTicksPerMs, t0 + (k + 1) * 5 * kTicksPerMs))
          << "frame " << k;
    }
    // Idle time is spent in 1 ms sleeps, and the clock is read once per pass and once per
    // sleep: nothing spins on it.
    const int sleeps = clock.sleeps - sleeps_before;
    EXPECT_GT(sleeps, 6500);
    EXPECT_EQ(clock.now_reads - reads_before, passes + sleeps);

    const auto lines = speed_lines_since(first_title);
    ASSERT_EQ(lines.size(), 5u);
    // The first window includes the start-up lead of up to two frames.
    EXPECT_GE(percent_of(lines[0]), 100);
    EXPECT_LE(percent_of(lines[0]), 102);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.steady_line) << "line " << i;
    EXPECT_EQ(window.frames_presented, 0) << "the HALT loop never changes the screen";
  }
}

TEST_F(SchedulerTest, SlowHostFallsBehindThenCatchesUpUnlessRebased) {
  for (bool rebase_between : {false, true}) {
    SCOPED_TRACE(rebase_between ? "re-based after the slow stretch" : "no re-base");
    m.cpu.cycle_count = 0;
    start(50, 60);
    host_frame_time(40 * kTicksPerMs);  // half speed
    const size_t slow_title = window.titles.size();
    const int sleeps_before = clock.sleeps;
    run_until(clock.manual_now + 4 * kTicksPerSecond + 1);
    EXPECT_EQ(clock.sleeps, sleeps_before) << "a host behind schedule never sleeps";
    // Half the frames of each two-second window, give or take the one that straddles it.
    for (const std::string& line : speed_lines_since(slow_title)) {
      EXPECT_GE(percent_of(line), 49) << line;
      EXPECT_LE(percent_of(line), 51) << line;
    }

    if (rebase_between) timing_rebase(session);
    host_frame_time(5 * kTicksPerMs);
    const size_t fast_title = window.titles.size();
    const int64_t fast_start = clock.manual_now;
    // Every pass sets the screen dirty: what reaches the window shows the render slots.
    const int presented_before = window.frames_presented;
    give_frame_buffer();
    int passes = 0;
    while (clock.sleeps == sleeps_before) {
      m.video_dirty = 1;
      scheduler_running_pass(session);
      ++passes;
    }
    const int64_t catch_up_time = clock.manual_now - fast_start;
    if (rebase_between) {
      EXPECT_EQ(passes, 3) << "paced again from the third frame";
    } else {
      // About two seconds lost, made up 15 ms per frame, plus the lead of up to two
      // frames that pacing allows before the first sleep.
      EXPECT_NEAR(passes, 2000 / 15 + 2, 4);
      // Back to back, yet rendered only at the 60 Hz slots, not once per frame.
      EXPECT_LE(window.frames_presented - presented_before,
                catch_up_time / session.scheduler.render_period + 2);
    }
    run_until(clock.manual_now + 6 * kTicksPerSecond);
    const auto lines = speed_lines_since(fast_title);
    ASSERT_GE(lines.size(), 3u);
    if (rebase_between) EXPECT_LE(percent_of(lines[0]), 102);
    else EXPECT_GT(percent_of(lines[0]), 150);
    EXPECT_EQ(percent_of(lines.back()), 100);
    session.frame.reset();
  }
}

TEST_F(SchedulerTest, FirstFrameAfterResumingDoesNotSleep) {
  start();
  host_frame_time(5 * kTicksPerMs);
  run_until(kTicksPerSecond);
  scheduler_toggle_pause(session);
  ASSERT_EQ(session.scheduler.machine_running, 0);
  for (int event = 0; event < 3; ++event) {
    clock.manual_now += kTicksPerSecond;
    scheduler_paused_pass(session);
  }
  scheduler_toggle_pause(session);
  ASSERT_EQ(session.scheduler.machine_running, 1);
  EXPECT_EQ(window.title, "Vantrel - (Restarting)");

  const int sleeps = clock.sleeps;
  scheduler_running_pass(session);
  EXPECT_EQ(clock.sleeps, sleeps);
  scheduler_running_pass(session);
  EXPECT_EQ(clock.sleeps, sleeps);
  scheduler_running_pass(session);
  EXPECT_GT(clock.sleeps, sleeps) << "the paused time is not caught up";
}

TEST_F(SchedulerTest, UnthrottledRendersOnlyAtSlots) {
  start(50, 60);
  session.scheduler.limit_speed = 0;
  give_frame_buffer();
  host_frame_time(1 * kTicksPerMs);  // twenty times real speed
  const size_t first_title = window.titles.size();
  int passes = 0;
  while (clock.manual_now < 4 * kTicksPerSecond + 1) {
    m.video_dirty = 1;
    scheduler_running_pass(session);
    ++passes;
  }
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_GE(passes, 4000);
  EXPECT_LE(window.frames_presented, 4 * 60 + 1);
  EXPECT_GE(window.frames_presented, 4 * 60 - 1);
  const auto lines = speed_lines_since(first_title);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Vantrel - 1.774 Mhz CPU at 2000% (60 Hz video)");
}

TEST_F(SchedulerTest, RecordingRendersAndHandsOverEveryFrame) {
  int recorded = 0;
  session.scheduler.on_frame_recorded = [&](const FrameBuffer& frame) {
    EXPECT_EQ(&frame, session.frame.get());
    ++recorded;
  };
  session.scheduler.avi_recording = 1;
  session.scheduler.limit_speed = 0;
  start(50, 60);
  host_frame_time(1 * kTicksPerMs);

  for (int pass = 0; pass < 50; ++pass) scheduler_running_pass(session);
  EXPECT_EQ(session.scheduler.renders_total, 50);
  EXPECT_EQ(recorded, 0) << "nothing to record before the display exists";

  give_frame_buffer();
  for (int pass = 0; pass < 50; ++pass) {
    m.video_dirty = 1;
    scheduler_running_pass(session);
  }
  EXPECT_EQ(recorded, 50);
  EXPECT_EQ(window.frames_presented, 50);
}

TEST_F(SchedulerTest, BreakpointStopsTheMachineButFinishesTheFrame) {
  load(0x4000, {0x06, 0x40,   // LD B,40h
                0x10, 0xFE,   // DJNZ $
                0x76});       // HALT
  breakpoint_toggle(m.run, 0x4004);
  start();
  m.video_dirty = 1;
  status.drive_led = 3;

  EXPECT_EQ(scheduler_running_pass(session), 1);
  EXPECT_EQ(m.cpu.pc, 0x4004);
  EXPECT_EQ(m.cpu.cycle_count, 7u + 63 * 13 + 8);
  EXPECT_EQ(window.title, "Vantrel - (Breakpoint)");
  EXPECT_EQ(session.scheduler.monitor_active, 1);
  EXPECT_EQ(session.scheduler.machine_running, 0);
  EXPECT_EQ(m.video_dirty, 0);
  EXPECT_EQ(m.run.breakpoint_latched, 0);
  EXPECT_EQ(status.drive_led, -1) << "the drive light step ran after the stop";
  EXPECT_EQ(session.scheduler.frames_in_window, 1) << "the pass went on after the frame";

  // Still at the breakpoint: running again stops at once, executing nothing.
  EXPECT_EQ(emulate_frame(session), 1);
  EXPECT_EQ(m.cpu.cycle_count, 7u + 63 * 13 + 8);
}

TEST_F(SchedulerTest, RunFramesRendersEachFrameWithoutPacing) {
  start();
  host_frame_time(1 * kTicksPerMs);
  step_frames(session, 3);
  EXPECT_GE(m.cpu.cycle_count, 3u * 35481);
  EXPECT_LE(m.cpu.cycle_count, 3u * 35481 + 3);
  EXPECT_EQ(window.frames_presented, 0);

  give_frame_buffer();
  step_frames(session, 1);
  EXPECT_EQ(window.frames_presented, 1) << "rendered although the screen did not change";
  step_frames(session, 100);
  EXPECT_EQ(window.frames_presented, 101);
  step_frames(session, 0);
  EXPECT_EQ(window.frames_presented, 101);
  EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(SchedulerTest, RunStateTransitions) {
  enum Event { kPause, kOpenMonitor, kCloseMonitor, kDeactivate, kActivate };
  struct Step {
    Event event;
    int running, paused, monitor;
    const char* title;  // nullptr: unchanged
    int video_dirty;    // -1: unchanged
  };
  const Step steps[] = {
      {kPause, 0, 1, 0, "(Suspended)", -1},
      {kPause, 1, 0, 0, "(Restarting)", -1},
      {kOpenMonitor, 0, 0, 1, "(Monitor)", 0},
      {kCloseMonitor, 1, 0, 0, "(Restarting)", 1},
      // Esc while paused opens the monitor; closing it leaves the machine paused.
      {kPause, 0, 1, 0, "(Suspended)", -1},
      {kOpenMonitor, 0, 1, 1, "(Monitor)", 0},
      {kCloseMonitor, 0, 1, 0, "(Suspended)", 1},
      // Pause in the monitor flips user_paused only.
      {kPause, 1, 0, 0, "(Restarting)", -1},
      {kOpenMonitor, 0, 0, 1, "(Monitor)", 0},
      {kPause, 0, 1, 1, nullptr, -1},
      {kPause, 0, 0, 1, nullptr, -1},
      {kPause, 0, 1, 1, nullptr, -1},
      {kCloseMonitor, 0, 1, 0, "(Suspended)", 1},
      {kCloseMonitor, 0, 1, 0, nullptr, -1},  // not open: nothing to close
      // Activation resumes only a machine that is neither paused nor in the monitor.
      {kDeactivate, 0, 1, 0, nullptr, -1},
      {kActivate, 0, 1, 0, nullptr, -1},
      {kPause, 1, 0, 0, "(Restarting)", -1},
      {kDeactivate, 0, 0, 0, nullptr, -1},
      {kActivate, 1, 0, 0, nullptr, -1},
      {kOpenMonitor, 0, 0, 1, "(Monitor)", 0},
      {kDeactivate, 0, 0, 1, nullptr, -1},
      {kActivate, 0, 0, 1, nullptr, -1},
      {kCloseMonitor, 1, 0, 0, "(Restarting)", 1},
      // Pause arriving while inactive pauses.
      {kDeactivate, 0, 0, 0, nullptr, -1},
      {kPause, 0, 1, 0, "(Suspended)", -1},
      {kActivate, 0, 1, 0, nullptr, -1},
  };
  start();
  host_frame_time(5 * kTicksPerMs);
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++);
    step_frames(session, 1);  // leave the timing state away from a re-base
    session.scheduler.frames_in_window = 7;
    const std::string title_before = window.title;
    const int dirty_before = m.video_dirty;
    switch (step.event) {
      case kPause: scheduler_toggle_pause(session); break;
      case kOpenMonitor: scheduler_open_monitor(session); break;
      case kCloseMonitor: scheduler_close_monitor(session); break;
      case kDeactivate: scheduler_activate(session, false); break;
      case kActivate: scheduler_activate(session, true); break;
    }
    EXPECT_EQ(session.scheduler.machine_running, step.running);
    EXPECT_EQ(session.scheduler.user_paused, step.paused);
    EXPECT_EQ(session.scheduler.monitor_active, step.monitor);
    EXPECT_EQ(window.title, step.title ? std::string("Vantrel - ") + step.title : title_before);
    EXPECT_EQ(m.video_dirty, step.video_dirty >= 0 ? step.video_dirty : dirty_before);
    EXPECT_EQ(session.scheduler.frame_deadline, clock.manual_now) << "every transition re-bases";
    EXPECT_EQ(session.scheduler.frames_in_window, 0);
  }
}

TEST_F(SchedulerTest, TitleSuffixIsFormattedAndCapped) {
  set_title_suffix(session, "%s %d", "(Drive", 3);
  EXPECT_EQ(window.title, "Vantrel - (Drive 3");
  const std::string long_suffix(600, 'x');
  set_title_suffix(session, "%s", long_suffix.c_str());
  EXPECT_EQ(window.title, "Vantrel - " + std::string(500, 'x'));
}

// A host clock that is unusable (no frequency) or stands still while sleeping must not
// hang the loop or divide by zero.
TEST_F(SchedulerTest, BrokenHostClockNeverHangs) {
  for (int64_t frequency : {int64_t{0}, int64_t{500}}) {
    SCOPED_TRACE(frequency);
    clock.manual_frequency = frequency;  // at 500 ticks per second a 1 ms sleep moves nothing
    start();
    const int sleeps = clock.sleeps;
    for (int pass = 0; pass < 20; ++pass) scheduler_running_pass(session);
    EXPECT_LE(clock.sleeps - sleeps, 20 * 42);
    EXPECT_EQ(speed_lines_since(0).size(), 0u);
  }
}

}  // namespace
