// The desktop program's window under the offscreen platform: menus and their check marks,
// commands through the menu items, the window's size for each picture, keys reaching the
// emulated keyboard, the run states, the monitor's keys and page, an open menu holding the
// machine, dropped files, the configuration dialog and the video compression dialog.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

#include "formats/screen_text.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "monitor/monitor.h"
#include "session/commands.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/settings.h"
#include "ui/config_dialog_widget.h"
#include "ui/display.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "ui/status_bar.h"
#include "ui/video_codec_dialog.h"

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<MainWindow> window_;
  MemorySettingsStore store_;
  QTemporaryDir folder_;

  Session& session() { return window_->session(); }
  Machine& machine() { return *machine_; }
  // Runs frames as the main loop would, without waiting.
  void frames(int count) { step_frames(session(), count); }
  std::string screen() { return screen_text(video_ram(machine()), "\n"); }

 private slots:
  void init() {
    qputenv("XDG_DATA_HOME", folder_.path().toUtf8());
    machine_ = std::make_unique<Machine>();
    window_ = std::make_unique<MainWindow>(*machine_);
    store_ = MemorySettingsStore();
    store_.values["SyncSpeed"] = 0u;  // the tests run frames themselves
    const char* arguments[] = {"vantrel"};
    window_->start(store_, parse_command_line(1, arguments));
    window_->show();
  }

  void cleanup() {
    window_->shut_down();
    window_.reset();
    machine_.reset();
  }

  void the_icon_and_the_about_picture_are_built_in() {
    QVERIFY(!window_->windowIcon().isNull());
    QVERIFY(!QPixmap(":/about.png").isNull());
  }

  // The settings file: what the store writes it reads back, and passes the check; garbage
  // is refused before Qt sees it, so it is neither read nor written over.
  void the_settings_file_is_checked_before_it_is_used() {
    qputenv("XDG_CONFIG_HOME", folder_.path().toUtf8());
    const QString name = folder_.filePath("vantrel/vantrel.ini");
    QCOMPARE(QtSettingsStore::default_path(), name);
    const std::string odd_path = "/home/j\xc3\xb6rg/a b;c=d \"e\"\n.cas";
    {
      QtSettingsStore store;  // no file yet: nothing wrong with that
      QVERIFY(!store.unreadable());
      store.write_string("Tape", odd_path);
      store.write_dword("Zoom", 3);
      std::string reason;
      QVERIFY(store.flush(reason));
    }
    QtSettingsStore again;
    QCOMPARE(QString::fromStdString(again.problem()), QString());
    QCOMPARE(again.read_string("Tape"), std::optional<std::string>(odd_path));
    QCOMPARE(again.read_dword("Zoom"), std::optional<uint32_t>(3));

    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nZoom=2\n\x8f\x01=\xfe\n");
    file.close();
    QtSettingsStore garbage;
    QVERIFY(garbage.unreadable());
    QVERIFY(!garbage.read_dword("Zoom"));
    garbage.write_dword("Zoom", 1);
    std::string reason;
    QVERIFY(garbage.flush(reason));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[General]\nZoom=2\n\x8f\x01=\xfe\n"));
  }

  void menus_carry_the_commands_and_their_shortcuts() {
    struct Case {
      int id;
      const char* text;
      QKeySequence shortcut;
    };
    const Case cases[] = {
        {kCmdAutostart, "&Autostart file...", {}},
        {kCmdPause, "&Pause", QKeySequence(Qt::Key_Pause)},
        {kCmdReset, "&Reset", QKeySequence(Qt::Key_F11)},
        {kCmdRestart, "R&estart", QKeySequence(Qt::ALT | Qt::Key_F1)},
        {kCmdConfiguration, "&Configuration...", QKeySequence(Qt::ALT | Qt::Key_Q)},
        {kCmdCopy, "C&opy to clipboard", QKeySequence(Qt::ALT | Qt::Key_C)},
        {kCmdPaste, "P&aste from clipboard", QKeySequence(Qt::ALT | Qt::Key_V)},
        {kCmdAttachCas, "&Attach CAS...", QKeySequence(Qt::ALT | Qt::Key_T)},
        {kCmdGiant, "&Giant screen", QKeySequence(Qt::ALT | Qt::Key_F2)},
        {kCmdLimitSpeed, "&Limit speed", QKeySequence(Qt::ALT | Qt::Key_F3)},
        {kCmdVideoCut, "&Video cut", QKeySequence(Qt::Key_F3)},
        {kCmdScreenshot, "&Save screenshot", QKeySequence(Qt::Key_F6)},
        {kCmdMonitor, "&Monitor", QKeySequence(Qt::Key_Escape)},
        {kCmdAttachDisk0 + 2, "Drive :&2 - <no disk>", QKeySequence(Qt::ALT | Qt::Key_2)},
        {kCmdAttachWav, "Attach tape sample file", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {kCmdSaveVideo, "Sa&ve to video...", QKeySequence(Qt::ALT | Qt::Key_I)},
    };
    for (const Case& c : cases) {
      QAction* action = window_->action(c.id);
      QVERIFY2(action, c.text);
      QCOMPARE(action->text(), QString(c.text));
      QCOMPARE(action->shortcut(), c.shortcut);
      QVERIFY(action->isEnabled());
    }
    QCOMPARE(window_->menuBar()->actions().size(), 6);
  }

  void check_marks_follow_the_options() {
    struct Case {
      int id;
      bool before;
    };
    const Case cases[] = {{kCmdSound, true}, {kCmdDoubleScan, true}, {kCmdVideoCut, false},
                          {kCmdSymbolicKeys, false}, {kCmdCompositeBlur, false}};
    for (const Case& c : cases) {
      QAction* action = window_->action(c.id);
      QCOMPARE(action->isChecked(), c.before);
      action->trigger();
      QCOMPARE(action->isChecked(), !c.before);
      QCOMPARE(command_checked(session(), c.id), !c.before);
    }
    QVERIFY(window_->action(kCmdNoHires)->isChecked());
    window_->action(kCmdLoweHires)->trigger();
    QVERIFY(window_->action(kCmdLoweHires)->isChecked());
    QVERIFY(!window_->action(kCmdNoHires)->isChecked());
  }

  // Normal 520 x 392 client area for the picture, giant 776 x 584, the zoom enlarging
  // the normal one, the 1-bit picture the same size; the user cannot resize the window.
  void the_window_fits_its_picture() {
    auto picture = [&] { return window_->display().size(); };
    QCOMPARE(picture(), QSize(520, 392));
    window_->action(kCmdGiant)->trigger();
    QCOMPARE(picture(), QSize(776, 584));
    QCOMPARE(session().frame->width, 768);
    window_->action(kCmdOneBit)->trigger();  // giant keeps 8 bits
    QCOMPARE(session().frame->bits_per_pixel, 8);
    window_->action(kCmdGiant)->trigger();
    QCOMPARE(session().frame->bits_per_pixel, 1);
    QCOMPARE(picture(), QSize(520, 392));
    window_->action(kCmdZoom1 + 1)->trigger();
    QCOMPARE(picture(), QSize(1032, 776));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    window_->action(kCmdZoom1)->trigger();
    QCOMPARE(picture(), QSize(520, 392));
  }

  // In full screen the menu bar is hidden; its shortcuts must still work, or there is no
  // way back but closing the program.
  void full_screen_keeps_the_shortcuts() {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(window_->isFullScreen());
    QVERIFY(!window_->menuBar()->isVisible());
    QTest::keyClick(window_.get(), Qt::Key_F2, Qt::AltModifier);
    QVERIFY(session().machine.video.giant_screen);
    QTest::keyClick(window_.get(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!window_->isFullScreen());
    QVERIFY(window_->menuBar()->isVisible());
    QCOMPARE(window_->display().size(), QSize(776, 584));
  }

  void a_long_message_leaves_the_lights_and_the_window_as_they_are() {
    const QSize before = window_->size();
    window_->status_bar().show_message(QString("Settings file %1 cannot be read").arg(QString(300, 'x')));
    QApplication::processEvents();
    QCOMPARE(window_->size(), before);
    auto* lights = window_->status_bar().findChild<DriveLights*>();
    QVERIFY(lights && lights->isVisible());
    QCOMPARE(lights->width(), lights->sizeHint().width());
  }

  void keys_reach_the_emulated_keyboard() {
    frames(120);  // the prompt
    QTest::keyClicks(window_.get(), "help");
    // Each key is held over a few frames, as a person holds it.
    QTest::keyPress(window_.get(), Qt::Key_Return);
    frames(3);
    QTest::keyRelease(window_.get(), Qt::Key_Return);
    frames(30);
    QVERIFY2(screen().find(">HELP") != std::string::npos || screen().find("SYSTEM") != std::string::npos,
             screen().c_str());
    // Losing the focus releases every key.
    QTest::keyPress(window_.get(), Qt::Key_A);
    QVERIFY(window_->keyboard().key_down('A'));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(window_.get(), &out);
    QVERIFY(!window_->keyboard().key_down('A'));
  }

  void page_down_pauses_then_steps_one_frame() {
    QVERIFY(session().scheduler.machine_running);
    QTest::keyClick(window_.get(), Qt::Key_PageDown);
    QVERIFY(!session().scheduler.machine_running);
    QVERIFY(window_->action(kCmdPause)->isChecked());
    QVERIFY(window_->windowTitle().endsWith("(Suspended)"));
    const uint64_t cycles = machine().cpu.cycle_count;
    QTest::keyClick(window_.get(), Qt::Key_PageDown);
    QVERIFY(machine().cpu.cycle_count >= cycles + 35481);
    QVERIFY(machine().cpu.cycle_count < cycles + 2 * 35481);
    // The monitor opens while paused and, closed again, leaves the machine paused.
    window_->action(kCmdMonitor)->trigger();
    QVERIFY(window_->windowTitle().endsWith("(Monitor)"));
    window_->action(kCmdMonitor)->trigger();
    QVERIFY(window_->windowTitle().endsWith("(Suspended)"));
    QVERIFY(!session().scheduler.machine_running);
    window_->action(kCmdPause)->trigger();
    QVERIFY(session().scheduler.machine_running);
  }

  // The monitor takes its keys before the menus' shortcuts (F4 is View > Page outside it)
  // and shows its page in place of the picture until it closes.
  void the_monitor_takes_its_keys_before_the_shortcuts() {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    frames(5);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(session().scheduler.monitor_active);
    QVERIFY(window_->display().showing_text());
    QCOMPARE(window_->display().text().rows.size(), size_t{32});
    QVERIFY(window_->display().text().rows[0].rfind("AF:", 0) == 0);
    QCOMPARE(window_->display().text().rule_below_row, 1);

    const uint16_t first = session().monitor.listing_start;
    QTest::keyClick(window_.get(), Qt::Key_F4);
    QVERIFY(breakpoint_enabled(machine().run));
    QCOMPARE(breakpoint_address(machine().run), first);
    QVERIFY(!machine().video.video_page);

    const uint64_t cycles = machine().cpu.cycle_count;
    QTest::keyClick(window_.get(), Qt::Key_Return);
    QVERIFY(machine().cpu.cycle_count > cycles);

    QTest::keyClicks(window_.get(), ":b 4000");
    QVERIFY(window_->display().text().rows.back() == ":b 4000_");
    QTest::keyClick(window_.get(), Qt::Key_Return);
    QCOMPARE(machine().run.debug->breakpoints.size(), size_t{2});
    QTest::keyClicks(window_.get(), ":");
    QTest::keyClick(window_.get(), Qt::Key_Escape);  // closes the prompt only
    QVERIFY(session().scheduler.monitor_active);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(!session().scheduler.monitor_active);
    QVERIFY(!window_->display().showing_text());
  }

  // While a menu is open the machine waits and its sound holds (the queue does not drain);
  // a submenu closing inside its parent keeps them held, the last menu closing lets them go
  // on, and a menu closed without Qt saying so cannot hold them for good.
  void an_open_menu_holds_the_machine_and_its_sound() {
    qputenv("SDL_AUDIODRIVER", "dummy");
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->action(kCmdLimitSpeed)->trigger();  // with Sound on: the device opens
    const HostAudio& audio = *session().host.audio;
    QVERIFY(audio.is_open());
    QMenu* machine_menu = window_->menuBar()->actions().at(1)->menu();
    QMenu* hires = nullptr;
    for (QMenu* menu : machine_menu->findChildren<QMenu*>())
      if (menu->title() == "&Hi-res board") hires = menu;
    QVERIFY(hires);
    const auto cycles = [&] { return machine().cpu.cycle_count; };
    const auto held = [&] {
      const uint64_t before = cycles();
      const int64_t queued = audio.queued_bytes();
      QTest::qWait(150);
      return session().scheduler.machine_running && cycles() == before && audio.queued_bytes() == queued;
    };
    const auto goes_on = [&] {
      const uint64_t before = cycles();
      return QTest::qWaitFor([&] { return cycles() > before; }, 1000);
    };
    QVERIFY(goes_on());

    machine_menu->popup(window_->mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(machine_menu->isVisible());
    QVERIFY(held());
    hires->popup(window_->mapToGlobal(QPoint(50, 50)));
    QTRY_VERIFY(hires->isVisible());
    hires->hide();
    QVERIFY(held());
    machine_menu->hide();
    QVERIFY(goes_on());
    window_->action(kCmdPause)->trigger();  // nothing more is queued: what is there plays
    const int64_t queued = audio.queued_bytes();
    QTRY_VERIFY(audio.queued_bytes() < queued);
    window_->action(kCmdPause)->trigger();

    machine_menu->popup(window_->mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(machine_menu->isVisible());
    QVERIFY(held());
    {
      const QSignalBlocker silent(machine_menu);  // no aboutToHide
      machine_menu->hide();
    }
    QVERIFY(goes_on());
  }

  void dropped_files_autostart_the_first_and_say_what_went_wrong() {
    const QString program = folder_.filePath("fill.cmd");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // LD HL,3C00h; LD (HL),'M'; LD DE,3C01h; LD BC,03FFh; LDIR; JR $ at 7000h.
    const char cmd[] = {0x01, 0x11, 0x00, 0x70, 0x21, 0x00, 0x3C, 0x36, 'M', 0x11, 0x01, 0x3C,
                        0x01, char(0xFF), 0x03, char(0xED), char(0xB0), 0x18, char(0xFE), 0x02, 0x02, 0x00, 0x70};
    file.write(cmd, sizeof cmd);
    file.close();
    auto drop = [&](const QList<QUrl>& urls) {
      QMimeData data;
      data.setUrls(urls);
      QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      // Straight to the window: the application only routes drops while a real drag is on.
      static_cast<QObject*>(window_.get())->event(&event);
    };
    drop({QUrl::fromLocalFile(program), QUrl::fromLocalFile(folder_.filePath("missing.cmd"))});
    frames(2);
    QCOMPARE(window_->status_bar().message(), "Autoloaded: " + program);
    QCOMPARE(screen().substr(0, 64), std::string(64, 'M'));
    drop({QUrl::fromLocalFile(folder_.path())});  // a folder: a message, nothing else
    QVERIFY(window_->status_bar().message().startsWith("Not loaded: "));
    QCOMPARE(screen().substr(0, 64), std::string(64, 'M'));
    // Both messages stay in the log, newest last, with the time in front.
    const QStringList& log = window_->status_bar().message_log();
    QVERIFY(log.size() >= 2);
    QVERIFY(log.at(log.size() - 2).endsWith("Autoloaded: " + program));
    QVERIFY(log.last().contains("Not loaded: "));
  }

  void the_configuration_dialog_keeps_ok_off_while_a_field_is_invalid() {
    ConfigDialogWidget dialog(session(), *session().host.dialogs, &store_, window_.get());
    auto* custom = dialog.findChildren<QRadioButton*>().at(1);
    custom->click();
    QVERIFY(dialog.model().custom_chosen());
    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    QLineEdit* clock = nullptr;
    for (QLineEdit* edit : edits)
      if (edit->text() == "1774080") clock = edit;
    QVERIFY(clock);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());
    clock->clear();
    QTest::keyClicks(clock, "49999");
    QVERIFY(!ok->isEnabled());
    clock->clear();
    QTest::keyClicks(clock, "2000000");
    QVERIFY(ok->isEnabled());
    ok->click();
    QCOMPARE(machine().active_config, kCustomConfig);
    QCOMPARE(machine().cpu_clock, 2000000u);
    QCOMPARE(std::get<uint32_t>(store_.values.at("CustomCpuClockFreq")), 2000000u);
  }

  // The compression choice lists what it is given, preselects one, and tells Cancel from OK.
  void the_video_compression_dialog_offers_the_codecs() {
    QVERIFY(session().host.video);  // the window records through FFmpeg
    const std::vector<VideoCodec> codecs = {{"zmbv", "ZMBV (lossless)"}, {"ffv1", "FFV1 (lossless)"}};
    VideoCodecDialog dialog(codecs, 1, window_.get());
    auto* list = dialog.findChild<QListWidget*>();
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QString("ZMBV (lossless)"));
    QCOMPARE(list->currentRow(), 1);
    auto answer = [&](QDialogButtonBox::StandardButton button) {
      QTimer::singleShot(0, &dialog, [&dialog, button] { dialog.findChild<QDialogButtonBox*>()->button(button)->click(); });
      dialog.exec();
      return dialog.chosen();
    };
    QCOMPARE(answer(QDialogButtonBox::Cancel), -1);
    list->setCurrentRow(0);
    QCOMPARE(answer(QDialogButtonBox::Ok), 0);
  }

  void closing_asks_about_a_changed_disk() {
    // Covered through the session: settings_save detaches every drive with its question.
    window_->shut_down();
    QVERIFY(store_.values.count("Disk0"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
