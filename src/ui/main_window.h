// The main window: menus and shortcuts, the picture, the status bar, the keys and the main
// loop on Qt's event loop. It holds no emulation logic of its own: commands go to
// session/commands.h, the run states to session/scheduler.h, and the window does only what
// needs a window (its size, full screen, the dialogs it opens).
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <set>

#include "capture/ffmpeg_video.h"
#include "session/command_line.h"
#include "session/settings.h"
#include "ui/qt_host.h"
#include "ui/sdl_audio.h"

struct Machine;
struct Session;
class DisplayWidget;
class QMenu;
class StatusBarWidget;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr char kProgramTitle[] = "Vantrel - EACA EG 3003 Video Genie and clones emulator";

  explicit MainWindow(Machine& machine);
  ~MainWindow() override;

  // Start-up: the settings and the command line, the picture, the main loop.
  void start(SettingsStore& store, const CommandLine& command_line);
  // Shut-down: settings saved, printer and recording closed, every disk detached with its
  // save question. Called once, when the window closes.
  void shut_down();

  // A frame was rendered into the frame buffer (the host window's present).
  void picture_changed();

  Session& session() { return *session_; }
  QAction* action(int id) const;
  StatusBarWidget& status_bar() const { return *status_bar_; }
  DisplayWidget& display() const { return *display_; }
  QtKeyboard& keyboard() { return keyboard_; }
  // Runs a command as its menu item does.
  void run(int id);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The monitor takes its keys before the shortcuts do, and the wheel.
  bool event(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void build_menus();
  QAction* add_action(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut = {},
                      bool checkable = false);
  void follow(const struct CommandOutcome& outcome);
  void refresh_menus();
  void fit_window();
  void toggle_full_screen();
  void open_configuration();
  void open_about();
  void release_keys();
  // A menu of the menu bar opened or closed. While any is open the machine waits and its
  // sound holds; when the last closes, both go on.
  void menu_shown(QMenu* menu);
  void menu_hidden(QMenu* menu);
  void menus_closed();
  // Whether the machine waits for a menu; a menu Qt closed without saying so no longer counts.
  bool held_by_menu();
  // The main loop: the next pass as soon as it is due while the machine runs.
  void schedule(int delay_ms = 0);
  void main_loop_pass();

  QtClock clock_;
  QtKeyboard keyboard_;
  SdlJoystick joystick_;
  QtWindowHost window_host_;
  StatusBarWidget* status_bar_;
  DisplayWidget* display_;
  std::unique_ptr<QtStatusBarHost> status_host_;
  QtDialogs dialogs_;
  SdlAudio audio_;
  QtClipboard clipboard_;
  FfmpegVideo video_;
  std::unique_ptr<Session> session_;
  SettingsStore* store_ = nullptr;
  std::map<int, QAction*> actions_;
  QTimer timer_;
  std::set<QMenu*> open_menus_;
  bool shut_down_ = false;
};
