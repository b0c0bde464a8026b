// The host services on Qt 6 (and SDL2 for joysticks; the sound device is ui/sdl_audio.h):
// what the session asks of the desktop.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "session/file_dialogs.h"

class QKeyEvent;
class QWidget;
class StatusBarWidget;
class DisplayWidget;

// The monotonic clock; the desktop never sleeps on it (its main loop waits on a timer).
class QtClock : public HostClock {
 public:
  int64_t now() override;
  int64_t frequency() override { return 1'000'000'000; }
  void sleep_ms(int milliseconds) override;
};

// The host key-state table, kept from the window's key presses and releases. A key is
// known by its place on a US keyboard (the Windows virtual-key numbering of host_key): by
// the physical key where the platform tells it, so the positional mapping follows the
// keyboard, not the layout. Which key types a character (the symbolic mapping) starts as a
// US layout and learns the user's layout from the keys pressed: a key that types ':' with
// Shift on this layout is, from then on, the key for ':'.
class QtKeyboard : public HostKeyboard {
 public:
  QtKeyboard();
  bool key_down(int key) const override;
  uint32_t key_for_char(char character) const override;
  void clear_state() override;

  // The host_key code of a key event (0 when the machine has no use for the key).
  static int key_code(const QKeyEvent& event);
  // Notes a press or a release. Returns true when a press taught the layout something new
  // (the symbolic tables must then be rebuilt, and the key pressed again).
  bool press(const QKeyEvent& event);
  void release(const QKeyEvent& event);
  void set_down(int key, bool down);

 private:
  std::array<bool, host_key::kCount> down_{};
  std::map<char, uint32_t> layout_;
};

// The main window's title, display rate and picture (presented calls it back).
class QtWindowHost : public HostWindow {
 public:
  QtWindowHost(QWidget& window, std::function<void()> presented) : window_(window), presented_(std::move(presented)) {}
  void set_title(std::string_view title) override;
  int refresh_hz() override;
  void present(const FrameBuffer& frame) override;
  TextGrid text_grid() override;
  void show_text(const TextView& view) override;
  void hide_text() override;

  // Where the monitor's page is drawn; the window sets it once it has its picture.
  DisplayWidget* display = nullptr;

 private:
  QWidget& window_;
  std::function<void()> presented_;
};

class QtStatusBarHost : public HostStatusBar {
 public:
  explicit QtStatusBarHost(StatusBarWidget& bar) : bar_(bar) {}
  void show_message(std::string_view text) override;
  void show_config_name(std::string_view name) override;
  void draw_drive_led(int drive) override;
  void set_drive_label(int drive, std::string_view text) override;

  std::array<QString, 4> drive_labels;  // the menu texts of the Attach items

 private:
  StatusBarWidget& bar_;
};

// Message boxes and the file dialogs of the table, each remembering the filter last chosen.
class QtDialogs : public HostDialogs {
 public:
  explicit QtDialogs(QWidget& owner) : owner_(owner) {}
  bool ask_yes_no(std::string_view title, std::string_view text) override;
  void show_message(std::string_view title, std::string_view text) override;
  std::string choose_file(FileDialogType type, std::string_view proposed_name) override;
  bool choose_memory_as_cas(std::string& path, std::string& from, std::string& end, std::string& start) override;
  int choose_video_codec(const std::vector<VideoCodec>& codecs, int preselected) override;

 private:
  QWidget& owner_;
  RememberedFilters filters_;
  std::map<int, QString> folders_;  // the folder last used, per dialog type
};

class QtClipboard : public HostClipboard {
 public:
  std::string text() override;
  void set_text(std::string_view text) override;
};

// Joysticks through SDL2: up to two, their axes and first button.
class SdlJoystick : public HostJoystick {
 public:
  SdlJoystick();
  ~SdlJoystick() override;
  SdlJoystick(const SdlJoystick&) = delete;
  SdlJoystick& operator=(const SdlJoystick&) = delete;
  int device_count() override;
  bool poll(int id, JoystickPosition& position) override;
  bool capabilities(int id, JoystickCaps& caps) override;
  bool capture(int id) override;

 private:
  bool started_ = false;
  std::vector<void*> sticks_;  // SDL_Joystick handles, opened on capture
};
