#include "session/commands.h"
#include "session/clipboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "machine/configure.h"
#include "machine/traps.h"
#include "session/disks.h"
#include "session/files.h"
#include "session/loaders.h"
#include "session/scheduler.h"
#include "session/screenshots.h"
#include "session/sound_output.h"
#include "session/session.h"
#include "session/tapes.h"
#include "session/video_recording.h"

namespace {

std::string choose(Session& session, FileDialogType type) { return session.host.dialogs->choose_file(type, ""); }

// Toggles a 0/1 option.
void flip(int& option) { option = option ? 0 : 1; }

// A display option changed: a new frame buffer when its shape changed, the picture redrawn.
CommandOutcome display_changed(Session& session) {
  CommandOutcome outcome;
  outcome.fit_window = video_options_changed(session);
  return outcome;
}

// The address texts of the Save memory as CAS dialog, in hexadecimal.
bool parse_address(const std::string& text, uint16_t& address) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end || value > 0xFFFF) return false;
  address = static_cast<uint16_t>(value);
  return true;
}

void save_memory_as_cas_command(Session& session) {
  std::string path, from_text, end_text, start_text;
  if (!session.host.dialogs->choose_memory_as_cas(path, from_text, end_text, start_text)) return;
  uint16_t from = 0, end = 0, start = 0;
  if (!parse_address(from_text, from) || !parse_address(end_text, end) || !parse_address(start_text, start)) {
    status_message(session, "Nothing saved: the addresses must be hexadecimal numbers up to FFFF.");
    return;
  }
  save_memory_as_cas(session, path, from, end, start);
}

void snapshot_load_command(Session& session) {
  const std::string path = choose(session, FileDialogType::load_snapshot);
  if (path.empty()) return;
  if (!snapshot_load(session, path)) {
    status_message(session, "Not loaded: %s: not a snapshot file", path.c_str());
    return;
  }
  session.machine.video_dirty = 1;
}

void snapshot_save_command(Session& session) {
  const std::string path = choose(session, FileDialogType::save_snapshot);
  std::string reason;
  if (!path.empty() && !snapshot_save(session, path, &reason))
    status_message(session, "Snapshot not saved: %s", reason.c_str());
}

void monitor_command(Session& session, CommandOutcome& outcome) {
  if (session.scheduler.monitor_active) {
    scheduler_close_monitor(session);
    outcome.clear_window = true;
  } else {
    scheduler_open_monitor(session);
  }
}

void hires_command(Session& session, bool on) {
  Machine& machine = session.machine;
  if (on) machine.hires.hires_pixels.fill(0);
  machine.video.hires_lowe = on ? 1 : 0;
  machine.video_dirty = 1;
}

CommandOutcome dispatch(Session& session, int id) {
  Machine& machine = session.machine;
  VideoState& video = machine.video;
  CommandOutcome outcome;
  if (id >= kCmdAttachDisk0 && id < kCmdAttachDisk0 + kDriveCount) {
    const std::string path = choose(session, FileDialogType::attach_disk);
    if (!path.empty()) disk_attach(session, id - kCmdAttachDisk0, path);
    return outcome;
  }
  if (id >= kCmdDetachDisk0 && id < kCmdDetachDisk0 + kDriveCount) {
    disk_detach(session, id - kCmdDetachDisk0);
    return outcome;
  }
  if (id >= kCmdZoom1 && id < kCmdZoom1 + 3) {
    session.options.zoom = id - kCmdZoom1 + 1;
    outcome.fit_window = true;
    return outcome;
  }
  switch (id) {
    case kCmdAutostart:
    case kCmdLoadCmd: {
      const std::string path =
          choose(session, id == kCmdAutostart ? FileDialogType::autostart : FileDialogType::load_cmd);
      if (!path.empty()) autostart(session, path);
      break;
    }
    case kCmdLoadBasic: {
      const std::string path = choose(session, FileDialogType::load_bas);
      if (!path.empty()) load_or_type_basic(session, path);
      break;
    }
    case kCmdSaveMemoryAsCas: save_memory_as_cas_command(session); break;
    case kCmdDetachAll: disk_detach_all(session); break;
    case kCmdLoadSnapshot: snapshot_load_command(session); break;
    case kCmdSaveSnapshot: snapshot_save_command(session); break;
    case kCmdScreenshot: screenshot_auto(session); break;
    case kCmdScreenshotAs: {
      const std::string path = choose(session, FileDialogType::save_screen);
      if (!path.empty()) screenshot_save_as(session, path);
      break;
    }
    case kCmdSaveVideo: avi_toggle(session); break;
    case kCmdExit: outcome.quit = true; break;
    case kCmdPause: scheduler_toggle_pause(session); break;
    case kCmdReset: machine_reset(machine); break;
    case kCmdRestart: machine_restart(machine); break;
    case kCmdMonitor: monitor_command(session, outcome); break;
    case kCmdConfiguration: outcome.open_configuration = true; break;
    case kCmdNoHires: hires_command(session, false); break;
    case kCmdLoweHires: hires_command(session, true); break;
    case kCmdAttachCas: {
      const std::string path = choose(session, FileDialogType::attach_cas);
      if (!path.empty()) tape_attach_command(session, path);
      break;
    }
    case kCmdDetachCas: tape_detach(session); break;
    case kCmdCreateWav: {
      const std::string path = choose(session, FileDialogType::save_wav);
      if (!path.empty()) wav_create(session, path);
      break;
    }
    case kCmdCloseWav: wav_close(session); break;
    case kCmdPlayRecord: wav_set_running(session, !machine.cassette.wav.running); break;
    case kCmdRewindTape:
      tape_rewind(machine.cassette);
      wav_rewind(session);
      break;
    case kCmdAttachWav: {
      const std::string path = choose(session, FileDialogType::attach_wav);
      if (!path.empty()) wav_attach(session, path);
      break;
    }
    case kCmdInstallTraps: tape_install_traps(machine); break;
    case kCmdVideoCut:
      flip(video.video_cut);
      machine.video_dirty = 1;
      break;
    case kCmdVideoPage:
      flip(video.video_page);
      machine.video_dirty = 1;
      break;
    case kCmdLimitSpeed:
      flip(session.scheduler.limit_speed);
      apply_sound_rule(session);
      break;
    case kCmdSound:
      flip(session.options.sound);
      apply_sound_rule(session);
      break;
    case kCmdSymbolicKeys: flip(machine.keyboard.key_mapping); break;
    case kCmdPrinter: printer_enable(session, !machine.printer.printer_enabled); break;
    case kCmdDoubleScan:
      flip(video.double_scan);
      outcome = display_changed(session);
      break;
    case kCmdCompositeBlur:
      video.composite_blur = video.composite_blur == 0 ? 66 : 0;
      outcome = display_changed(session);
      break;
    case kCmdOneBit:
      flip(video.one_bit_display);
      session.options.bit_depth = video.one_bit_display ? 1 : 8;
      outcome = display_changed(session);
      break;
    case kCmdGiant:
      flip(video.giant_screen);
      outcome = display_changed(session);
      outcome.fit_window = true;
      break;
    case kCmdFullScreen: outcome.toggle_full_screen = true; break;
    case kCmdAbout: outcome.open_about = true; break;
    case kCmdCopy: clipboard_copy_screen(session); break;
    case kCmdPaste: clipboard_paste(session); break;
    default: break;  // other numbers do nothing
  }
  return outcome;
}

}  // namespace

CommandOutcome run_command(Session& session, int id) {
  const CommandOutcome outcome = dispatch(session, id);
  timing_rebase(session);
  return outcome;
}

bool command_checked(const Session& session, int id) {
  const Machine& machine = session.machine;
  const VideoState& video = machine.video;
  if (id >= kCmdZoom1 && id < kCmdZoom1 + 3) return session.options.zoom == id - kCmdZoom1 + 1;
  switch (id) {
    case kCmdPause: return session.scheduler.user_paused;
    case kCmdMonitor: return session.scheduler.monitor_active;
    case kCmdNoHires: return !video.hires_lowe;
    case kCmdLoweHires: return video.hires_lowe;
    case kCmdPlayRecord: return machine.cassette.wav.running;
    case kCmdVideoCut: return video.video_cut;
    case kCmdVideoPage: return video.video_page;
    case kCmdLimitSpeed: return session.scheduler.limit_speed;
    case kCmdSound: return session.options.sound;
    case kCmdSymbolicKeys: return machine.keyboard.key_mapping;
    case kCmdPrinter: return machine.printer.printer_enabled;
    case kCmdDoubleScan: return video.double_scan;
    case kCmdCompositeBlur: return video.composite_blur != 0;
    case kCmdOneBit: return video.one_bit_display;
    case kCmdGiant: return video.giant_screen;
    case kCmdFullScreen: return session.options.full_screen;
    case kCmdSaveVideo: return session.scheduler.avi_recording;
    default: return false;
  }
}

void config_dialog_closed(Session& session) {
  timing_set_vblank(session, session.machine.vblank_freq);
  session.machine.video_dirty = 1;
}

void full_screen_changed(Session& session, bool full_screen) {
  session.options.full_screen = full_screen ? 1 : 0;
  session.machine.video_dirty = 1;
  apply_sound_rule(session);
  timing_rebase(session);
}

CommandOutcome handle_command_key(Session& session, int key, bool& handled) {
  handled = true;
  switch (key) {
    case host_key::kEscape: return run_command(session, kCmdMonitor);
    case host_key::kPause: return run_command(session, kCmdPause);
    case host_key::kPageDown:
      if (session.scheduler.machine_running) return run_command(session, kCmdPause);
      if (!session.scheduler.monitor_active) step_frames(session, 1);
      return {};
    case host_key::kF4:
      if (!session.scheduler.monitor_active) return run_command(session, kCmdVideoPage);
      break;
    case host_key::kF6: return run_command(session, kCmdScreenshot);
    default: break;
  }
  handled = false;
  return {};
}
