// Host services: everything the emulator needs from the computer it runs on.
//
// Nothing below the front ends talks to a window system, an audio device or the file
// dialogs directly; the front ends' shared code (src/session) calls these small
// interfaces. The desktop program implements them with Qt and SDL2; the headless runner
// and the tests use the in-memory versions of host/headless.h. The two the machine itself
// reads, the host keyboard and the joysticks, are declared with the devices that read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/text_view.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "host/video.h"

struct FrameBuffer;

// The monotonic high-resolution clock and sleeping, for the frame scheduler.
class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual int64_t now() = 0;        // ticks
  virtual int64_t frequency() = 0;  // ticks per second
  virtual void sleep_ms(int milliseconds) = 0;
};

// The main window as far as the core is concerned.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual void set_title(std::string_view title) = 0;
  // Refresh rate of the display showing the window; 0 when unknown.
  virtual int refresh_hz() = 0;
  // Shows a rendered frame.
  virtual void present(const FrameBuffer& frame) = 0;
  // The monitor: the grid of fixed-pitch text the picture area holds, a page of text shown
  // in place of the picture (white on black), and the picture back.
  virtual TextGrid text_grid() { return kDefaultTextGrid; }
  virtual void show_text(const TextView& view) { (void)view; }
  virtual void hide_text() {}
};

class HostStatusBar {
 public:
  virtual ~HostStatusBar() = default;
  virtual void show_message(std::string_view text) = 0;
  virtual void show_config_name(std::string_view name) = 0;
  // Drive light: drive 0-3, or -1 for off.
  virtual void draw_drive_led(int drive) = 0;
  // The menu text of a drive's Attach item, "Drive :&0 - <no disk>" or with the path.
  virtual void set_drive_label(int drive, std::string_view text) = 0;
};

// The file dialog types: one per kind of file the user chooses (titles and filters are
// the front end's).
enum class FileDialogType {
  load_cmd = 0,
  load_bas = 1,
  attach_wav = 2,
  save_wav = 3,
  attach_cas = 4,
  save_memory_as_cas = 5,
  save_screen = 6,
  save_written_tape = 7,
  load_snapshot = 8,
  save_snapshot = 9,
  save_video = 10,
  autostart = 11,
  attach_disk = 12,
  select_rom = 13,
};

// Modal questions and choices; the headless versions answer from presets.
class HostDialogs {
 public:
  virtual ~HostDialogs() = default;
  virtual bool ask_yes_no(std::string_view title, std::string_view text) = 0;
  virtual void show_message(std::string_view title, std::string_view text) = 0;
  // The chosen path, or "" when the user cancelled; it is used as it stands (a default
  // extension for a name typed without one is the dialog's to add). proposed_name
  // prefills the name.
  virtual std::string choose_file(FileDialogType type, std::string_view proposed_name) = 0;
  // The Save memory as CAS dialog: the file and the three addresses (hexadecimal texts,
  // offered as 4000, 7FFF and 0066). False when cancelled. By default the file dialog
  // alone, with the offered addresses.
  virtual bool choose_memory_as_cas(std::string& path, std::string& from, std::string& end, std::string& start) {
    path = choose_file(FileDialogType::save_memory_as_cas, "");
    from = "4000";
    end = "7FFF";
    start = "0066";
    return !path.empty();
  }
  // The compression choice of a video recording: the index of the codec chosen from codecs,
  // or -1 when cancelled. By default the preselected one.
  virtual int choose_video_codec(const std::vector<VideoCodec>& codecs, int preselected) {
    (void)codecs;
    return preselected;
  }
};

// The sound output device: 44,100 Hz mono 16-bit signed samples, queued as the machine
// makes them. Sound plays only while it is open; the session opens it when Sound and Limit
// speed are both on and closes it otherwise.
class HostAudio {
 public:
  virtual ~HostAudio() = default;
  // Opens the output; empty when it is open, else why it could not be.
  virtual std::string open() = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // Appends samples to what plays; false when the output was lost (a headset unplugged).
  virtual bool queue(std::span<const int16_t> samples) = 0;
  // Bytes queued and not yet played; -1 when closed.
  virtual int64_t queued_bytes() const = 0;
  // Holds playback (while a menu is open), and lets it go on.
  virtual void set_paused(bool paused) = 0;
};

// The host clipboard's plain text, in UTF-8.
class HostClipboard {
 public:
  virtual ~HostClipboard() = default;
  // Empty when the clipboard holds no text or cannot be read.
  virtual std::string text() = 0;
  virtual void set_text(std::string_view text) = 0;
};

// The set of services a session uses; each pointer always refers to a live object (the
// video encoder may be absent).
struct HostServices {
  HostKeyboard* keyboard = nullptr;
  HostJoystick* joystick = nullptr;
  HostClock* clock = nullptr;
  HostWindow* window = nullptr;
  HostStatusBar* status = nullptr;
  HostDialogs* dialogs = nullptr;
  HostAudio* audio = nullptr;
  HostClipboard* clipboard = nullptr;
  HostVideo* video = nullptr;  // may be null: this program records no video
};
