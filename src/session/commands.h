// The desktop program's commands: the menu items and shortcuts, by their menu numbers, and
// the keys the main window handles itself. Each command does its work on the session through
// the host services (file dialogs, message boxes, the clipboard); what only the window can
// do (fit itself to a new frame, open the configuration dialog or the About box, go full
// screen, quit) comes back in the outcome. Every command ends with timing_rebase, so time
// spent in a dialog is not caught up.
#pragma once

#include <cstdint>

struct Session;

enum CommandId : int {
  kCmdExit = 102,
  kCmdAbout = 103,
  kCmdPause = 104,
  kCmdReset = 105,
  kCmdLimitSpeed = 106,
  kCmdMonitor = 108,
  kCmdRestart = 109,
  kCmdLoadCmd = 110,
  kCmdLoadBasic = 111,
  kCmdScreenshot = 112,
  kCmdSound = 118,
  kCmdCreateWav = 120,
  kCmdCloseWav = 121,
  kCmdPlayRecord = 122,
  kCmdAttachCas = 123,
  kCmdDetachCas = 124,
  kCmdRewindTape = 125,
  kCmdScreenshotAs = 126,
  kCmdSaveMemoryAsCas = 127,
  kCmdVideoCut = 128,
  kCmdVideoPage = 129,
  kCmdLoadSnapshot = 131,
  kCmdSaveSnapshot = 132,
  kCmdDoubleScan = 134,
  kCmdAutostart = 135,
  kCmdConfiguration = 141,
  kCmdCopy = 145,
  kCmdInstallTraps = 146,
  kCmdFullScreen = 40007,
  kCmdAttachDisk0 = 40018,  // to 40021 for drives 0-3
  kCmdDetachDisk0 = 40022,  // to 40025
  kCmdDetachAll = 40033,
  kCmdAttachWav = 40034,
  kCmdPaste = 40040,
  kCmdNoHires = 40045,
  kCmdLoweHires = 40046,
  kCmdOneBit = 40050,
  kCmdCompositeBlur = 40052,
  kCmdSaveVideo = 40054,
  kCmdSymbolicKeys = 40057,
  kCmdGiant = 40058,
  kCmdPrinter = 40060,
  kCmdZoom1 = 40101,  // to 40103: the window's zoom, ours
};

// What the window must do after a command.
struct CommandOutcome {
  bool fit_window = false;          // the frame buffer's shape or the zoom changed
  bool open_configuration = false;  // run the configuration dialog, then config_dialog_closed
  bool open_about = false;
  bool toggle_full_screen = false;  // then full_screen_changed with what happened
  bool quit = false;
  bool clear_window = false;        // the monitor closed: black until the next frame
};

CommandOutcome run_command(Session& session, int id);

// The check mark a menu item shows now.
bool command_checked(const Session& session, int id);

// After the configuration dialog (OK or Cancel): the frames paced to the active
// configuration's rate, the screen redrawn.
void config_dialog_closed(Session& session);

// The window went full screen (or came back); the sound rule follows.
void full_screen_changed(Session& session, bool full_screen);

// The keys the window handles before the emulated keyboard sees them (host_key codes):
// Esc the monitor, Pause, Page Down (pause, then one frame per press), F4 the video page,
// F6 a screenshot. The outcome says what the window must do; handled tells whether the key
// was one of them.
CommandOutcome handle_command_key(Session& session, int key, bool& handled);
