// A session: one machine as a front end runs it. What every front end shares lives here,
// above the machine: the host services, the files behind the media, the frame buffer and
// the pacing of frames against the host clock (scheduler.h). The machine itself never
// touches a file or a clock; the session's operations do that between frames.
//
//   HeadlessHost host;                       // or the desktop program's services
//   auto machine = std::make_unique<Machine>();
//   Session session(*machine, host.services());
//   config_init(*machine);
//   timing_init(session);
//   for (;;) scheduler_running_pass(session);
//
// The modules that work on a session: scheduler.h (frames, pacing, rendering, run states),
// setup.h (configurations), disks.h, tapes.h, files.h (printer, snapshots, screenshots,
// typed listings) and loaders.h (autostart).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/framebuffer.h"
#include "devices/fdc.h"
#include "host/file_io.h"
#include "host/host.h"
#include "host/rom_folder.h"
#include "host/video.h"
#include "machine/machine.h"
#include "monitor/monitor.h"

// The frame scheduler's state: the run-state flags and the timing, in host-clock ticks
// unless noted (the frame rate itself is the machine's).
struct SchedulerState {
  int machine_running = 1;  // the loop emulates frames (1) or waits for host events (0)
  int user_paused = 0;
  int monitor_active = 0;   // the monitor view replaces the emulated screen
  int limit_speed = 1;      // pace emulation to real time
  int avi_recording = 0;    // every frame is rendered and handed to on_frame_recorded

  int64_t clock_now = 0;        // last value read from the host clock
  int64_t status_interval = 0;  // two seconds
  int64_t frame_period = 0;     // one emulated frame
  int64_t frame_deadline = 0;   // pacing reference, one frame_period further per frame
  uint32_t render_period = 0;   // one host display refresh
  int64_t render_deadline = 0;  // next render slot
  int64_t status_deadline = 0;  // next speed line
  int host_refresh_hz = 100;
  int frames_in_window = 0;     // frames emulated since the last speed line
  int renders_total = 0;        // render slots taken since the last re-base
  int renders_at_status = 0;    // renders_total when the last speed line was shown

  // Called with each frame rendered while avi_recording is set.
  std::function<void(const FrameBuffer&)> on_frame_recorded;
};

// The files behind the machine's media while they are open.
struct MediaFiles {
  // The files the drives' images were read from: a save writes only to the same file.
  std::array<FileIdentity, kDriveCount> disk_files;
  // The WAV recording played, or the one written (a new file beside its target until it
  // is closed).
  FilePointer wav_playing;
  PendingFile wav_recording;
  std::string wav_path;
  bool wav_write_failed = false;
  // The file the tape the machine writes was last saved to, and one message per tape, not
  // one per frame.
  FileIdentity written_tape_file;
  bool written_tape_error_shown = false;
  // The printer's output file, open while the printer is enabled; one message for its
  // first failed write.
  std::string printer_path;
  FilePointer printer_file;
  bool printer_write_failed = false;
  // Something the machine wrote could not be saved: the latest such message (the status bar
  // showed it), so that the headless runner's run fails with it.
  bool output_failed = false;
  std::string output_failure;
  // The machine's sound written to a WAV file (a new file beside its target until it is
  // finished): the bytes of samples so far, a buffer for them, and whether a write failed.
  PendingFile audio_file;
  uint64_t audio_file_bytes = 0;
  std::vector<uint8_t> audio_file_buffer;
  bool audio_file_failed = false;
  // While clear, an autostarted CMD program is loaded but not started and a cassette image
  // is attached without typing anything (the command line's -a).
  int autostart_run = 1;
};

// The front end's own options (the others live where they act: the display options in
// machine.video, the key mapping in machine.keyboard, the printer in machine.printer,
// Limit speed in scheduler).
struct FrontEndOptions {
  int sound = 1;        // the Sound option; sound plays while it and Limit speed are on
  int bit_depth = 8;    // the persisted display depth: 1 asks for the 1-bit display
  int full_screen = 0;
  int zoom = 1;         // 1-3: the normal picture enlarged by whole pixels in the window
  std::string video_codec;  // the codec last chosen for a video recording ("": none yet)
};

// A video being recorded (session/video_recording.h); scheduler.avi_recording tells
// whether one runs.
struct VideoRecording {
  std::unique_ptr<HostVideoFile> file;
  PendingFile output;      // the new file beside the target, renamed over it at the end
  VideoFormat format;      // what avi_prepare found and the file was made with
  uint32_t frames_written = 0;   // kept after the end, until the next recording
  uint64_t samples_written = 0;
  // The sound stream's sample count (SoundState::samples_done) the recording has taken up
  // to: it takes exactly the samples the machine makes while it runs.
  int64_t next_sample = 0;
};

struct Session {
  // Wires the machine to the host: its keyboard and joystick input, its status texts, and
  // the ROM folder. The session must not outlive the machine, nor the host's services.
  Session(Machine& machine, HostServices host);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Machine& machine;
  HostServices host;
  SchedulerState scheduler;
  MonitorState monitor;                // the debugger's view (session/monitor_view.h)
  FrontEndOptions options;
  MediaFiles media;
  RomFolder roms;                      // where the machine's ROM replacements come from
  VideoRecording recording;
  int sound_frames_open = 0;           // frames since the sound device opened
  std::unique_ptr<FrameBuffer> frame;  // the picture; absent until the display exists
  // Encodes PNG screenshots. The programs set it from the vantrel_png library, which the
  // core does not link; without it a PNG screenshot is refused.
  std::vector<uint8_t> (*png_encoder)(const FrameBuffer& frame) = nullptr;
};

// A printf-style message in the status bar.
void status_message(Session& session, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A status message saying that something the machine wrote could not be saved; it is kept
// in media.output_failure.
void output_failure(Session& session, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
