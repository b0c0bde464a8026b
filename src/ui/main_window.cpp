#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "machine/machine.h"
#include "png/png_file.h"
#include "session/commands.h"
#include "session/debugger.h"
#include "session/loaders.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "ui/config_dialog_widget.h"
#include "ui/display.h"
#include "ui/status_bar.h"

namespace {

// Unthrottled, the loop runs frames for this long (ms) before it lets the window breathe.
constexpr qint64 kUnthrottledSliceMs = 8;
// While a menu holds the machine, how often (ms) the loop checks that one is still open.
constexpr int kMenuCheckMs = 50;

}  // namespace

// The icon and the About picture are compiled into the ui library; a static library's
// resources are registered only when asked for by name.
static void register_resources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(vantrel);
    return true;
  }();
  (void)registered;
}

MainWindow::MainWindow(Machine& machine)
    : window_host_(*this, [this] { picture_changed(); }),
      status_bar_(new StatusBarWidget(this)),
      display_(new DisplayWidget(this)),
      status_host_(std::make_unique<QtStatusBarHost>(*status_bar_)),
      dialogs_(*this) {
  register_resources();
  setWindowTitle(kProgramTitle);
  setWindowIcon(QIcon(":/vantrel.png"));
  setCentralWidget(display_);
  setStatusBar(status_bar_);
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  display_->setFocusPolicy(Qt::NoFocus);
  HostServices host;
  host.keyboard = &keyboard_;
  host.joystick = &joystick_;
  host.clock = &clock_;
  host.window = &window_host_;
  host.status = status_host_.get();
  host.dialogs = &dialogs_;
  host.audio = &audio_;
  host.clipboard = &clipboard_;
  host.video = &video_;
  window_host_.display = display_;
  session_ = std::make_unique<Session>(machine, host);
  session_->png_encoder = png_encode;
  build_menus();
  connect(display_, &DisplayWidget::double_clicked, this, [this] { run(kCmdGiant); });
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &MainWindow::main_loop_pass);
}

MainWindow::~MainWindow() = default;

QAction* MainWindow::add_action(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut,
                                bool checkable) {
  auto* action = new QAction(text, this);
  action->setShortcut(shortcut);
  action->setCheckable(checkable);
  // A shortcut works in full screen too, where the menu bar is hidden: Qt ignores the
  // shortcuts of hidden menus, so every action belongs to the window as well.
  action->setShortcutContext(Qt::ApplicationShortcut);
  connect(action, &QAction::triggered, this, [this, id] { run(id); });
  if (menu) menu->addAction(action);
  addAction(action);
  actions_[id] = action;
  return action;
}

QAction* MainWindow::action(int id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::build_menus() {
  QMenu* file = menuBar()->addMenu("&File");
  add_action(file, kCmdAutostart, "&Autostart file...");
  add_action(file, kCmdLoadCmd, "Load &CMD...");
  add_action(file, kCmdLoadBasic, "Load or type &BAS/TXT...");
  add_action(file, kCmdSaveMemoryAsCas, "Save &memory as CAS...");
  file->addSeparator();
  QMenu* attach = file->addMenu("Attach &disk image...");
  QMenu* detach = file->addMenu("D&etach disk image");
  for (int drive = 0; drive < 4; ++drive) {
    add_action(attach, kCmdAttachDisk0 + drive, QString("Drive :&%1 - <no disk>").arg(drive),
               QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + drive)));
    add_action(detach, kCmdDetachDisk0 + drive, QString("Drive :&%1").arg(drive));
  }
  add_action(detach, kCmdDetachAll, "&All");
  file->addSeparator();
  add_action(file, kCmdLoadSnapshot, "&Load snapshot ...");
  add_action(file, kCmdSaveSnapshot, "Sa&ve snapshot as ...");
  file->addSeparator();
  add_action(file, kCmdScreenshot, "&Save screenshot", QKeySequence(Qt::Key_F6));
  add_action(file, kCmdScreenshotAs, "S&ave screenshot as...");
  add_action(file, kCmdSaveVideo, "Sa&ve to video...", QKeySequence(Qt::ALT | Qt::Key_I), true);
  file->addSeparator();
  add_action(file, kCmdExit, "E&xit");

  QMenu* machine = menuBar()->addMenu("&Machine");
  add_action(machine, kCmdPause, "&Pause", QKeySequence(Qt::Key_Pause), true);
  add_action(machine, kCmdReset, "&Reset", QKeySequence(Qt::Key_F11));
  add_action(machine, kCmdRestart, "R&estart", QKeySequence(Qt::ALT | Qt::Key_F1))
      ->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F1), QKeySequence(Qt::SHIFT | Qt::Key_F11),
                      QKeySequence(Qt::SHIFT | Qt::Key_F8)});
  machine->addSeparator();
  add_action(machine, kCmdCopy, "C&opy to clipboard", QKeySequence(Qt::ALT | Qt::Key_C));
  add_action(machine, kCmdPaste, "P&aste from clipboard", QKeySequence(Qt::ALT | Qt::Key_V));
  machine->addSeparator();
  add_action(machine, kCmdMonitor, "&Monitor", QKeySequence(Qt::Key_Escape), true);
  add_action(machine, kCmdConfiguration, "&Configuration...", QKeySequence(Qt::ALT | Qt::Key_Q));
  QMenu* hires = machine->addMenu("&Hi-res board");
  add_action(hires, kCmdNoHires, "&No hi-res", {}, true);
  add_action(hires, kCmdLoweHires, "&Lowe LE18 - 384x192", {}, true);

  QMenu* tape = menuBar()->addMenu("&Tape");
  add_action(tape, kCmdAttachCas, "&Attach CAS...", QKeySequence(Qt::ALT | Qt::Key_T));
  add_action(tape, kCmdDetachCas, "Detach &CAS");
  tape->addSeparator();
  add_action(tape, kCmdCreateWav, "&Create WAV...");
  add_action(tape, kCmdCloseWav, "C&lose WAV");
  add_action(tape, kCmdPlayRecord, "&Play/Record", {}, true);
  add_action(tape, kCmdRewindTape, "&Rewind tape");
  add_action(nullptr, kCmdAttachWav, "Attach tape sample file", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));

  QMenu* view = menuBar()->addMenu("&View");
  add_action(view, kCmdVideoCut, "&Video cut", QKeySequence(Qt::Key_F3), true);
  add_action(view, kCmdVideoPage, "Page", QKeySequence(Qt::Key_F4), true);
  add_action(view, kCmdDoubleScan, "&Double scan", {}, true);
  add_action(view, kCmdCompositeBlur, "&Composite blur", {}, true);
  add_action(view, kCmdOneBit, "&Use 1-bit display", {}, true);
  add_action(view, kCmdGiant, "&Giant screen", QKeySequence(Qt::ALT | Qt::Key_F2), true);
  add_action(view, kCmdFullScreen, "Toggle fullscreen", QKeySequence(Qt::ALT | Qt::Key_Return), true)
      ->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
  QMenu* zoom = view->addMenu("&Zoom");
  for (int factor = 1; factor <= 3; ++factor)
    add_action(zoom, kCmdZoom1 + factor - 1, QString("&%1x").arg(factor), {}, true);

  QMenu* options = menuBar()->addMenu("&Options");
  add_action(options, kCmdLimitSpeed, "&Limit speed", QKeySequence(Qt::ALT | Qt::Key_F3), true);
  add_action(options, kCmdSound, "&Sound", {}, true);
  add_action(options, kCmdSymbolicKeys, "&Symbolic keymapping", {}, true);
  add_action(options, kCmdPrinter, "&Enable printer", {}, true);

  QMenu* help = menuBar()->addMenu("&Help");
  add_action(help, kCmdAbout, "&About...");

  // Each menu counts, submenus too: they open and close inside their parents.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menu_shown(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { menu_hidden(menu); });
  }
}

void MainWindow::menu_shown(QMenu* menu) {
  const bool first = open_menus_.empty();
  open_menus_.insert(menu);
  // The machine waits in main_loop_pass; the sound would otherwise play its queue dry.
  if (first && audio_.is_open()) audio_.set_paused(true);
}

void MainWindow::menu_hidden(QMenu* menu) {
  if (open_menus_.erase(menu) != 0 && open_menus_.empty()) menus_closed();
}

void MainWindow::menus_closed() {
  open_menus_.clear();
  if (!session_) return;
  // The keys the menu took are released and the time it stood is not caught up.
  release_keys();
  timing_rebase(*session_);
  if (audio_.is_open()) audio_.set_paused(false);
  schedule();
}

bool MainWindow::held_by_menu() {
  if (open_menus_.empty()) return false;
  std::erase_if(open_menus_, [](const QMenu* menu) { return !menu->isVisible(); });
  if (!qobject_cast<QMenu*>(QApplication::activePopupWidget())) open_menus_.clear();
  if (!open_menus_.empty()) return true;
  menus_closed();
  return false;
}

void MainWindow::start(SettingsStore& store, const CommandLine& command_line) {
  store_ = &store;
  settings_load(*session_, store, command_line);
  video_options_changed(*session_);
  fit_window();
  refresh_menus();
  schedule();
}

void MainWindow::shut_down() {
  if (shut_down_ || !store_) return;
  shut_down_ = true;
  timer_.stop();
  settings_save(*session_, *store_);
}

void MainWindow::picture_changed() { display_->show_frame(session_->frame.get()); }

void MainWindow::run(int id) {
  follow(run_command(*session_, id));
}

void MainWindow::follow(const CommandOutcome& outcome) {
  Session& session = *session_;
  if (outcome.quit) {
    close();
    return;
  }
  if (outcome.open_configuration) open_configuration();
  if (outcome.open_about) open_about();
  if (outcome.toggle_full_screen) toggle_full_screen();
  if (outcome.clear_window) display_->clear();
  if (outcome.fit_window) fit_window();
  if (session.machine.video_dirty || !session.scheduler.machine_running) {
    render_screen(session, 1);
    picture_changed();
  }
  refresh_menus();
  timing_rebase(session);
  schedule();
}

void MainWindow::refresh_menus() {
  for (const auto& [id, action] : actions_)
    if (action->isCheckable()) action->setChecked(command_checked(*session_, id));
  for (int drive = 0; drive < 4; ++drive) {
    const QString& label = status_host_->drive_labels[static_cast<size_t>(drive)];
    if (!label.isEmpty()) action(kCmdAttachDisk0 + drive)->setText(label);
  }
}

void MainWindow::fit_window() {
  display_->set_zoom(session_->options.zoom);
  picture_changed();
  if (isFullScreen()) return;
  const QSize picture = display_->picture_size();
  display_->setFixedSize(picture);
  // The window's size is fixed by its picture: the user does not resize it.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  setFixedSize(sizeHint());
}

void MainWindow::toggle_full_screen() {
  const bool entering = !isFullScreen();
  if (entering) {
    menuBar()->hide();
    status_bar_->hide();
    display_->setMinimumSize(0, 0);
    display_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    showFullScreen();
  } else {
    showNormal();
    menuBar()->show();
    status_bar_->show();
    status_bar_->show_message(QString());
  }
  display_->set_full_screen(entering);
  full_screen_changed(*session_, entering);
  if (!entering) fit_window();
}

void MainWindow::open_configuration() {
  ConfigDialogWidget dialog(*session_, dialogs_, store_, this);
  dialog.exec();
  config_dialog_closed(*session_);
}

void MainWindow::open_about() {
  QDialog about(this);
  about.setWindowTitle("About Vantrel");
  auto* picture = new QLabel(&about);
  picture->setPixmap(QPixmap(":/about.png"));
  auto* text = new QLabel(&about);
  text->setText(
      "<h2>Vantrel</h2>"
      "<p>An emulator of the EACA EG 3003 Video Genie, its clones<br>"
      "(VG-I/VT1, VT2, VT3/64) and the TRS-80 Model I Level 2.</p>"
      "<p>Version " + QApplication::applicationVersion() + "</p>");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &about);
  connect(buttons, &QDialogButtonBox::rejected, &about, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(picture);
  row->addWidget(text);
  auto* layout = new QVBoxLayout(&about);
  layout->addLayout(row);
  layout->addWidget(buttons);
  about.exec();
}

void MainWindow::release_keys() { kbd_clear_host_state(session_->machine.keyboard); }

void MainWindow::keyPressEvent(QKeyEvent* event) {
  Session& session = *session_;
  if (!event->isAutoRepeat() && keyboard_.press(*event)) {
    // The layout taught which key types a character: the symbolic tables follow it, and
    // the keys held now are held again (rebuilding forgets them).
    kbd_build_tables(session.machine.keyboard);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    keyboard_.set_down(host_key::kShift, modifiers & Qt::ShiftModifier);
    keyboard_.set_down(host_key::kControl, modifiers & Qt::ControlModifier);
    keyboard_.set_down(host_key::kAlt, modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier));
    keyboard_.set_down(QtKeyboard::key_code(*event), true);
  }
  bool handled = false;
  const int key = QtKeyboard::key_code(*event);
  CommandOutcome outcome = monitor_key(session, key, event->text().toStdString(), handled);
  if (!handled) outcome = handle_command_key(session, key, handled);
  if (handled) follow(outcome);
  event->accept();
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && session_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With the prompt open Shift types; Ctrl and Alt keep the menus' shortcuts.
    const Qt::KeyboardModifiers blocking =
        session_->monitor.prompt_open ? (Qt::ControlModifier | Qt::AltModifier)
                                      : (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (!(key->modifiers() & blocking) && monitor_takes_key(*session_, QtKeyboard::key_code(*key))) {
      event->accept();
      return true;
    }
  }
  return QMainWindow::event(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  if (session_ && session_->scheduler.monitor_active) {
    monitor_wheel_turned(*session_, event->angleDelta().y());
    event->accept();
    return;
  }
  QMainWindow::wheelEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) keyboard_.release(*event);
  event->accept();
}

void MainWindow::focusOutEvent(QFocusEvent* event) {
  release_keys();
  QMainWindow::focusOutEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && session_) {
    // An inactive window stops the machine; the keys it held are released.
    if (!isActiveWindow()) release_keys();
    scheduler_activate(*session_, isActiveWindow());
    schedule();
  }
  QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  shut_down();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  const QString path = urls.first().toLocalFile();  // only the first file of several
  if (!path.isEmpty()) autostart(*session_, path.toStdString());
  event->acceptProposedAction();
  follow({});
}

void MainWindow::schedule(int delay_ms) {
  if (shut_down_ || !session_->scheduler.machine_running) {
    timer_.stop();
    return;
  }
  if (!timer_.isActive() || delay_ms == 0) timer_.start(delay_ms);
}

void MainWindow::main_loop_pass() {
  Session& session = *session_;
  if (!session.scheduler.machine_running) return;
  if (!open_menus_.empty()) {
    // Looked at now and then, so that a close Qt did not report cannot stop the machine
    // for good; once all are closed, menus_closed has scheduled the next pass.
    if (held_by_menu()) schedule(kMenuCheckMs);
    return;
  }
  QElapsedTimer slice;
  slice.start();
  int64_t wait_ticks = 0;
  int stopped = 0;
  // Paced, one frame a pass; unthrottled, frames back to back for a slice of time.
  do {
    wait_ticks = scheduler_timer_pass(session, stopped);
  } while (!stopped && !session.scheduler.limit_speed && session.scheduler.machine_running &&
           slice.elapsed() < kUnthrottledSliceMs);
  // A recording that ended by itself (a write error, a new frame size) unchecks its item.
  if (action(kCmdSaveVideo)->isChecked() != command_checked(session, kCmdSaveVideo)) refresh_menus();
  if (stopped) {
    refresh_menus();
    render_screen(session, 1);
    picture_changed();
    return;
  }
  const int64_t ticks_per_ms = std::max<int64_t>(1, clock_.frequency() / 1000);
  schedule(static_cast<int>(wait_ticks / ticks_per_ms));
}
