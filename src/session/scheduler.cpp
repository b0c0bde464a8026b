#include "session/scheduler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "machine/frame.h"
#include "session/files.h"
#include "session/monitor_view.h"
#include "session/session.h"
#include "session/sound_output.h"
#include "session/tapes.h"
#include "session/video_recording.h"

namespace {

constexpr char kProgramName[] = "Vantrel";
constexpr size_t kTitleSuffixChars = 500;
constexpr int kDefaultVblankHz = 50;
constexpr int kDefaultRefreshHz = 100;  // when the host cannot tell its display's rate

// A configuration without a vertical-blank frequency runs at 50 Hz everywhere the
// frequency divides, not only in the frame period.
int active_vblank(const Machine& machine) {
  return machine.vblank_freq > 0 ? machine.vblank_freq : kDefaultVblankHz;
}

int64_t frame_period_for(const SchedulerState& scheduler, int vblank) {
  return scheduler.status_interval / (2 * static_cast<int64_t>(vblank));
}

// A clock that does not move while we sleep would keep the pacing loop waiting forever.
// With a working clock the wait after a frame is at most about one frame period, so two
// periods' worth of sleeps never cut a real wait short.
int64_t pacing_sleep_limit(const SchedulerState& scheduler) {
  return scheduler.frame_period * 4000 / scheduler.status_interval + 2;
}

void pace_to_real_time(Session& session) {
  SchedulerState& s = session.scheduler;
  if (!s.limit_speed || s.frame_period <= 0) return;
  const int64_t sleep_limit = pacing_sleep_limit(s);
  for (int64_t sleeps = 0; s.frame_deadline - s.clock_now >= s.frame_period && sleeps < sleep_limit;
       ++sleeps) {
    session.host.clock->sleep_ms(1);
    s.clock_now = session.host.clock->now();
  }
}

void take_render_slot(Session& session) {
  SchedulerState& s = session.scheduler;
  render_screen(session, session.machine.video_dirty);
  ++s.renders_total;
  // Slots missed while the host was slow are dropped rather than made up: catching up
  // frames back to back must not render each of them.
  s.render_deadline = std::max(s.render_deadline + static_cast<int64_t>(s.render_period), s.clock_now);
  if (s.avi_recording && session.frame && s.on_frame_recorded) s.on_frame_recorded(*session.frame);
}

// The monitor opens on any stop of the debugger; the title tells a breakpoint from a
// watchpoint, and a place run to (a step over, run to the cursor) from both.
void stop_at_breakpoint(Session& session) {
  const Z80Debug* debug = session.machine.run.debug.get();
  const Z80Stop why = debug ? debug->stop : Z80Stop::breakpoint;
  set_title_suffix(session, why == Z80Stop::breakpoint ? "(Breakpoint)"
                            : why == Z80Stop::target   ? "(Monitor)"
                                                       : "(Watchpoint)");
  session.scheduler.monitor_active = 1;
  session.scheduler.machine_running = 0;
  session.machine.video_dirty = 0;
  monitor_stopped(session);
  monitor_redraw(session);
}

}  // namespace

void timing_init(Session& session) {
  SchedulerState& s = session.scheduler;
  HostClock& clock = *session.host.clock;
  const int refresh = session.host.window->refresh_hz();
  s.host_refresh_hz = refresh > 0 ? refresh : kDefaultRefreshHz;
  // A host without a usable clock gets no pacing and no speed line, but still runs.
  const int64_t frequency = std::max<int64_t>(clock.frequency(), 0);
  s.clock_now = clock.now();
  s.renders_at_status = s.renders_total = 0;
  s.render_period = static_cast<uint32_t>(static_cast<uint64_t>(frequency) /
                                          static_cast<uint64_t>(s.host_refresh_hz));
  s.render_deadline = s.clock_now;
  s.status_interval = 2 * frequency;
  s.status_deadline = s.clock_now + s.status_interval;
  s.frame_period = frame_period_for(s, active_vblank(session.machine));
  timing_rebase(session);
}

void timing_rebase(Session& session) {
  SchedulerState& s = session.scheduler;
  s.clock_now = session.host.clock->now();
  s.status_deadline = s.clock_now + s.status_interval;
  s.render_deadline = s.clock_now;
  s.frame_deadline = s.clock_now;
  s.frames_in_window = s.renders_at_status = s.renders_total = 0;
}

void timing_set_vblank(Session& session, int vblank_freq) {
  // The frame budget and the speed line divide by the same frequency as the period.
  session.machine.vblank_freq = vblank_freq;
  session.scheduler.frame_period = frame_period_for(session.scheduler, active_vblank(session.machine));
  avi_check_format(session);
  timing_rebase(session);
}

int emulate_frame(Session& session) {
  tapes_before_frame(session);
  sound_before_frame(session);
  const FrameResult result = machine_run_frame(session.machine);
  if (result.breakpoint) stop_at_breakpoint(session);
  session.host.status->draw_drive_led(result.drive_light);
  tapes_after_frame(session);
  sound_after_frame(session);
  printer_after_frame(session);
  return result.breakpoint ? 1 : 0;
}

void step_frames(Session& session, int frames) {
  const SchedulerState& s = session.scheduler;
  for (int i = 0; i < frames; ++i) {
    emulate_frame(session);
    if (!session.frame) continue;
    render_screen(session, 1);
    // These frames have their sound like any other: a recording takes both.
    if (s.avi_recording && s.on_frame_recorded) s.on_frame_recorded(*session.frame);
  }
}

void set_title_suffix(Session& session, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string suffix = vformat_text(format, args);
  va_end(args);
  if (suffix.size() > kTitleSuffixChars) suffix.resize(kTitleSuffixChars);
  session.host.window->set_title(std::string(kProgramName) + " - " + suffix);
}

void status_refresh(Session& session) {
  const SchedulerState& s = session.scheduler;
  set_title_suffix(session, "%1.3f Mhz CPU at %d%% (%d Hz video)", session.machine.cpu_clock / 1000000.0,
                   s.frames_in_window * 50 / active_vblank(session.machine),
                   (s.renders_total - s.renders_at_status) >> 1);
}

namespace {

// The rest of a running pass after its frame and pacing: the speed line every two seconds,
// the render slot, the next frame's deadline.
void finish_pass(Session& session) {
  SchedulerState& s = session.scheduler;
  ++s.frames_in_window;
  if (s.status_interval > 0 && s.clock_now >= s.status_deadline) {
    s.status_deadline += s.status_interval;
    status_refresh(session);
    s.frames_in_window = 0;
    s.renders_at_status = s.renders_total;
  }
  if (s.clock_now >= s.render_deadline || s.avi_recording) take_render_slot(session);
  s.frame_deadline += s.frame_period;
}

}  // namespace

int scheduler_running_pass(Session& session) {
  SchedulerState& s = session.scheduler;
  const int stopped = emulate_frame(session);
  s.clock_now = session.host.clock->now();
  pace_to_real_time(session);
  finish_pass(session);
  return stopped;
}

int64_t scheduler_timer_pass(Session& session, int& stopped) {
  SchedulerState& s = session.scheduler;
  stopped = emulate_frame(session);
  s.clock_now = session.host.clock->now();
  finish_pass(session);
  if (!s.limit_speed || s.frame_period <= 0) return 0;
  // The next frame may start once the one after this is less than a period ahead, as the
  // sleeping pass would have waited for before going on.
  const int64_t start_at = s.frame_deadline - 2 * s.frame_period + 1;
  return std::max<int64_t>(0, start_at - session.host.clock->now());
}

void scheduler_paused_pass(Session& session) { timing_rebase(session); }

void scheduler_toggle_pause(Session& session) {
  SchedulerState& s = session.scheduler;
  const bool was_running = s.machine_running;
  s.user_paused = !s.user_paused;
  if (!was_running && !s.monitor_active && !s.user_paused) {
    s.machine_running = 1;
    set_title_suffix(session, "(Restarting)");
  } else {
    s.machine_running = 0;
    if (!s.monitor_active) set_title_suffix(session, "(Suspended)");
  }
  timing_rebase(session);
}

void scheduler_open_monitor(Session& session) {
  SchedulerState& s = session.scheduler;
  // Opening the monitor by hand ends a step over or a run to the cursor still going.
  run_target_clear(session.machine.run);
  s.monitor_active = 1;
  s.machine_running = 0;
  set_title_suffix(session, "(Monitor)");
  monitor_redraw(session);
  session.machine.video_dirty = 0;
  timing_rebase(session);
}

void scheduler_close_monitor(Session& session) {
  SchedulerState& s = session.scheduler;
  if (s.monitor_active) {
    s.monitor_active = 0;
    s.machine_running = !s.user_paused;
    set_title_suffix(session, s.machine_running ? "(Restarting)" : "(Suspended)");
    session.machine.video_dirty = 1;
    session.monitor.prompt_open = false;
    session.monitor.message.clear();
    session.host.window->hide_text();
  }
  timing_rebase(session);
}

void scheduler_activate(Session& session, bool active) {
  SchedulerState& s = session.scheduler;
  s.machine_running = active && !s.user_paused && !s.monitor_active;
  timing_rebase(session);
}

void render_screen(Session& session, int dirty) {
  Machine& machine = session.machine;
  if (session.scheduler.monitor_active) {
    monitor_redraw(session);
    return;
  }
  if (!dirty) return;
  if (FrameBuffer* frame = session.frame.get()) {
    machine_render(machine, *frame);
    session.host.window->present(*frame);
  }
  machine.video_dirty = 0;
}

bool video_options_changed(Session& session) {
  const VideoState& video = session.machine.video;
  const bool replace = !session.frame || !video_frame_fits(video, *session.frame);
  if (replace) {
    session.frame = std::make_unique<FrameBuffer>(framebuffer_create(video_frame_depth(video), video_frame_size(video)));
  } else if (!video.double_scan) {
    std::fill(session.frame->pixels.begin(), session.frame->pixels.end(), uint8_t{0});
  }
  if (!session.scheduler.monitor_active) session.machine.video_dirty = 1;
  if (replace) avi_check_format(session);
  return replace;
}
