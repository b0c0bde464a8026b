// The desktop program's commands without a window: what each menu item and command key
// does to the session, the check marks that follow, and what the window is told to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devices/keyboard.h"
#include "machine/machine.h"
#include "session/command_line.h"
#include "session/commands.h"
#include "session/files.h"
#include "session/scheduler.h"
#include "session/settings.h"
#include "test_support.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

struct CommandsTest : MachineTest {
  MemorySettingsStore store;

  void SetUp() override {
    printer_init_path(session, dir.file("printer.txt").string());
    settings_load(session, store, {});  // a first start, as the desktop program makes it
    video_options_changed(session);     // the window's first frame buffer
    render_screen(session, 1);
  }
  void TearDown() override {
    if (!original_folder.empty()) fs::current_path(original_folder);
  }
  // Screenshots go to the current folder: the test's own, for this test.
  void work_in_scratch_folder() {
    original_folder = fs::current_path();
    fs::current_path(dir.path());
  }
  const SchedulerState& scheduler() const { return session.scheduler; }
  CommandOutcome key(int host_key_code, bool expect_handled = true) {
    bool handled = false;
    const CommandOutcome outcome = handle_command_key(session, host_key_code, handled);
    EXPECT_EQ(handled, expect_handled) << "key " << host_key_code;
    return outcome;
  }

  fs::path original_folder;
};

TEST_F(CommandsTest, SwitchesFlipTheirOptionAndTheCheckMarkFollows) {
  struct Case {
    int id;
    bool (*on)(const Session&);
  };
  const Case cases[] = {
      {kCmdPause, [](const Session& s) { return s.scheduler.user_paused != 0; }},
      {kCmdLimitSpeed, [](const Session& s) { return s.scheduler.limit_speed != 0; }},
      {kCmdSound, [](const Session& s) { return s.options.sound != 0; }},
      {kCmdSymbolicKeys, [](const Session& s) { return s.machine.keyboard.key_mapping != 0; }},
      {kCmdPrinter, [](const Session& s) { return s.machine.printer.printer_enabled != 0; }},
      {kCmdVideoCut, [](const Session& s) { return s.machine.video.video_cut != 0; }},
      {kCmdVideoPage, [](const Session& s) { return s.machine.video.video_page != 0; }},
      {kCmdDoubleScan, [](const Session& s) { return s.machine.video.double_scan != 0; }},
      {kCmdCompositeBlur, [](const Session& s) { return s.machine.video.composite_blur != 0; }},
      {kCmdOneBit, [](const Session& s) { return s.machine.video.one_bit_display != 0; }},
      {kCmdGiant, [](const Session& s) { return s.machine.video.giant_screen != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const bool before = c.on(session);
    EXPECT_EQ(command_checked(session, c.id), before);
    run_command(session, c.id);
    EXPECT_EQ(c.on(session), !before);
    EXPECT_EQ(command_checked(session, c.id), !before);
    run_command(session, c.id);
    EXPECT_EQ(c.on(session), before);
  }
  // The hi-res board is a pair of radio items.
  run_command(session, kCmdLoweHires);
  EXPECT_TRUE(command_checked(session, kCmdLoweHires));
  EXPECT_FALSE(command_checked(session, kCmdNoHires));
  run_command(session, kCmdNoHires);
  EXPECT_TRUE(command_checked(session, kCmdNoHires));
}

TEST_F(CommandsTest, OutcomesTellTheWindowWhatOnlyItCanDo) {
  struct Case {
    int id;
    bool CommandOutcome::*field;
  };
  const Case cases[] = {
      {kCmdExit, &CommandOutcome::quit},
      {kCmdAbout, &CommandOutcome::open_about},
      {kCmdConfiguration, &CommandOutcome::open_configuration},
      {kCmdFullScreen, &CommandOutcome::toggle_full_screen},
      {kCmdGiant, &CommandOutcome::fit_window},
      {kCmdZoom1 + 2, &CommandOutcome::fit_window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(run_command(session, c.id).*c.field);
  }
  EXPECT_EQ(session.options.zoom, 3);
  EXPECT_TRUE(command_checked(session, kCmdZoom1 + 2));
  EXPECT_FALSE(command_checked(session, kCmdZoom1));
  // The giant screen changes the frame the window shows; the switches that do not change
  // its shape leave the window as it is.
  EXPECT_EQ(session.frame->width, 768);
  EXPECT_FALSE(run_command(session, kCmdVideoCut).fit_window);
  // Unknown numbers (and the video recording, not there yet) do nothing.
  const CommandOutcome nothing = run_command(session, 99999);
  EXPECT_FALSE(nothing.quit || nothing.fit_window || nothing.open_about || nothing.open_configuration);
}

TEST_F(CommandsTest, MonitorAndPauseStopTheMachineAndClosingTheMonitorBlanksTheWindow) {
  EXPECT_TRUE(scheduler().machine_running);
  run_command(session, kCmdMonitor);
  EXPECT_TRUE(scheduler().monitor_active);
  EXPECT_FALSE(scheduler().machine_running);
  EXPECT_TRUE(run_command(session, kCmdMonitor).clear_window);
  EXPECT_TRUE(scheduler().machine_running);
  // Paused, then the monitor opened and closed: still paused.
  run_command(session, kCmdPause);
  run_command(session, kCmdMonitor);
  run_command(session, kCmdMonitor);
  EXPECT_FALSE(scheduler().machine_running);
  run_command(session, kCmdPause);
  EXPECT_TRUE(scheduler().machine_running);
}

TEST_F(CommandsTest, CommandKeys) {
  // Esc opens and closes the monitor, Pause pauses.
  key(host_key::kEscape);
  EXPECT_TRUE(scheduler().monitor_active);
  // In the monitor, F4 is the monitor's, not the video page's.
  key(host_key::kF4, false);
  EXPECT_EQ(m.video.video_page, 0);
  key(host_key::kEscape);
  key(host_key::kF4);
  EXPECT_EQ(m.video.video_page, 1);
  key(host_key::kPause);
  EXPECT_TRUE(scheduler().user_paused);
  key(host_key::kPause);
  // Page Down: the first press pauses, each further one runs one frame.
  key(host_key::kPageDown);
  EXPECT_FALSE(scheduler().machine_running);
  const uint64_t cycles = m.cpu.cycle_count;
  key(host_key::kPageDown);
  // One frame's T-states, give or take the last instruction.
  EXPECT_NEAR(static_cast<double>(m.cpu.cycle_count - cycles), m.cpu_clock / 50.0, 30.0);
  EXPECT_FALSE(scheduler().machine_running);
  // Other keys are the emulated keyboard's.
  key('A', false);
  key(host_key::kF1, false);
}

TEST_F(CommandsTest, SoundPlaysOnlyWithSoundAndLimitSpeedBothOn) {
  struct Case {
    bool sound, limit_speed, open;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sound) + std::to_string(c.limit_speed));
    if ((session.options.sound != 0) != c.sound) run_command(session, kCmdSound);
    if ((session.scheduler.limit_speed != 0) != c.limit_speed) run_command(session, kCmdLimitSpeed);
    EXPECT_EQ(host.audio.opened, c.open);
  }
}

TEST_F(CommandsTest, ScreenshotKeyTakesTheNextFreeName) {
  work_in_scratch_folder();
  write_file("vantrel0000.gif", {1, 2, 3});
  key(host_key::kF6);  // an 8-bit frame: GIF
  EXPECT_TRUE(fs::exists(dir.file("vantrel0001.gif")));
  EXPECT_EQ(fs::file_size(dir.file("vantrel0000.gif")), 3u);  // the older file stays
  run_command(session, kCmdScreenshot);
  EXPECT_TRUE(fs::exists(dir.file("vantrel0002.gif")));
}

TEST_F(CommandsTest, FileCommandsDoNothingWhenTheDialogIsCancelled) {
  for (int id : {kCmdAutostart, kCmdLoadCmd, kCmdLoadBasic, kCmdAttachCas, kCmdCreateWav, kCmdAttachWav,
                 kCmdAttachDisk0, kCmdLoadSnapshot}) {
    SCOPED_TRACE(id);
    const size_t messages_before = messages().size();
    run_command(session, id);
    EXPECT_EQ(messages().size(), messages_before);
  }
  EXPECT_FALSE(m.cassette.loaded);
  run_command(session, kCmdDetachAll);
  EXPECT_EQ(messages().back(), "All disks detached.");
}

TEST_F(CommandsTest, FileCommandsUseTheChosenFile) {
  host.dialogs.chosen_files[FileDialogType::attach_cas] = dir.file("missing.cas").string();
  run_command(session, kCmdAttachCas);
  EXPECT_EQ(messages().back(), "Error opening image: " + dir.file("missing.cas").string());
  const std::string tape = write_file("tape.cas", std::vector<uint8_t>(300, 0x55));
  host.dialogs.chosen_files[FileDialogType::attach_cas] = tape;
  run_command(session, kCmdAttachCas);
  EXPECT_EQ(messages().back(), "CAS image attached: " + tape);
  EXPECT_TRUE(m.cassette.loaded);
  run_command(session, kCmdDetachCas);
  EXPECT_FALSE(m.cassette.loaded);
}

}  // namespace
