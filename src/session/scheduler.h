// Frame scheduler: runs the session's machine frame by frame against the host clock, paces
// it to real time, renders at the host display's refresh rate and shows the speed line.
//
// The machine runs its frames (machine/frame.h) and reports what happened; everything
// that waits, reads the clock, writes files or shows something happens here. There is no
// message loop here either. The front end owns it and, on every pass, asks
// session.scheduler.machine_running which pass to make:
//
//   timing_init(session);                    // once, after the machine is built
//   for (;;) {
//     if (session.scheduler.machine_running) {
//       handle_at_most_one_waiting_event();    // never blocks
//       scheduler_running_pass(session);
//     } else {
//       wait_for_and_handle_one_event();
//       scheduler_paused_pass(session);
//     }
//   }
//
// Every command, dialog or dropped file the front end handles ends with timing_rebase, so
// time spent outside emulation is never caught up.
#pragma once

#include <cstdint>

struct Session;

// Reads the host clock and display, sets up the periods and re-bases. Call once, after
// the active configuration is built.
void timing_init(Session& session);
// Anchors every deadline to the present, so that time spent away from emulation is not
// caught up.
void timing_rebase(Session& session);
// A new frame rate (the configuration changed): the machine's frame rate, the frame
// period, and a re-base.
void timing_set_vblank(Session& session, int vblank_freq);

// One frame as the main loop runs it: the machine's frame between the media files' work
// (the recording read ahead before, what the machine wrote saved after), the drive light,
// and the stop at a breakpoint (the monitor opens and the machine stops). Returns 1 when
// the breakpoint stopped the processor. No pacing and no rendering.
int emulate_frame(Session& session);
// n frames back to back without pacing, each rendered when there is a frame buffer: frame
// stepping, and letting a machine boot before typing into it.
void step_frames(Session& session, int frames);

// Sets the window title to "Vantrel - " and the printf-formatted suffix (at most 500
// characters of it).
void set_title_suffix(Session& session, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Shows the speed line: clock rate, percentage of real speed and render slots per second
// over the last two seconds.
void status_refresh(Session& session);

// One pass of the main loop while the machine runs (after the front end has handled at
// most one waiting event): a frame, pacing with 1 ms sleeps while limit_speed is on, the
// speed line every two seconds, rendering at the render slots (every frame while
// recording). Returns emulate_frame's result.
int scheduler_running_pass(Session& session);
// The same pass for a front end that waits on a timer instead of sleeping (the desktop
// program): a frame, the speed line and the render slot, then the host-clock ticks to wait
// before the next pass (0: go on at once), so that emulation keeps less than two frames
// ahead of real time. Without Limit speed it never waits. stopped is emulate_frame's result.
int64_t scheduler_timer_pass(Session& session, int& stopped);
// One pass while the machine does not run, after the front end has handled a host event.
void scheduler_paused_pass(Session& session);

// Run-state transitions. The menu check marks are the front end's: Pause's follows
// user_paused, Monitor's follows monitor_active.
void scheduler_toggle_pause(Session& session);
void scheduler_open_monitor(Session& session);
// The front end clears the window to black before the emulated screen comes back.
void scheduler_close_monitor(Session& session);
// The host application gained or lost the input focus.
void scheduler_activate(Session& session, bool active);

// Renders the screen into the frame buffer and presents it when dirty is set, clearing
// video_dirty (without a frame buffer it only clears video_dirty); while the monitor is
// shown, the monitor view is drawn instead.
void render_screen(Session& session, int dirty);

// To be called after any display option changed. Makes a new frame buffer when its size or
// depth no longer fits the options and returns true (the window must be fitted to it);
// otherwise, with double scan off, clears the frame so no stale scan lines remain. Marks
// the picture dirty unless the monitor is shown.
bool video_options_changed(Session& session);
