#include "session/settings.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "common/text.h"
#include "devices/joystick.h"
#include "host/file_io.h"
#include "machine/config.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "machine/traps.h"
#include "session/command_line.h"
#include "session/commands.h"
#include "session/config_dialog.h"
#include "session/disks.h"
#include "session/files.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/setup.h"
#include "session/sound_output.h"
#include "session/tapes.h"
#include "session/video_recording.h"

namespace {

constexpr uint32_t kAnyValue = std::numeric_limits<uint32_t>::max();

// One numeric setting: its name, its default, where it lives in the session, and the values
// it accepts (low-high; any other becomes `otherwise`, in memory only unless
// `write_back_now`).
struct DwordSetting {
  const char* name;
  uint32_t default_value;
  uint32_t (*get)(const Session&);
  void (*set)(Session&, uint32_t);  // null: written only, never read back
  uint32_t low = 0;
  uint32_t high = kAnyValue;
  uint32_t otherwise = 0;
  bool write_back_now = false;
};

// A 0/1 option: anything but 0 is on.
constexpr uint32_t kFlagLow = 0, kFlagHigh = 1, kFlagOtherwise = 1;

MachineConfig& custom(Session& session) { return session.machine.config.configs[kCustomConfig]; }
const MachineConfig& custom(const Session& session) { return session.machine.config.configs[kCustomConfig]; }

uint32_t to_u32(int value) { return static_cast<uint32_t>(value); }
int to_int(uint32_t value) { return static_cast<int>(value); }

// In the order they are read and written. The custom configuration's defaults are those of
// the first standard machine, which config_init copies into the custom slot.
const DwordSetting kDwordSettings[] = {
    {"Sound", 1, [](const Session& s) { return to_u32(s.options.sound); },
     [](Session& s, uint32_t v) { s.options.sound = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"DoubleScan", 1, [](const Session& s) { return to_u32(s.machine.video.double_scan); },
     [](Session& s, uint32_t v) { s.machine.video.double_scan = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"HiResLowe", 0, [](const Session& s) { return to_u32(s.machine.video.hires_lowe); },
     [](Session& s, uint32_t v) { s.machine.video.hires_lowe = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    // Saved from the 1-bit option, which the menu changes.
    {"BitDepth", 8, [](const Session& s) { return s.machine.video.one_bit_display ? 1u : 8u; },
     [](Session& s, uint32_t v) { s.options.bit_depth = to_int(v); }},
    {"SyncSpeed", 1, [](const Session& s) { return to_u32(s.scheduler.limit_speed); },
     [](Session& s, uint32_t v) { s.scheduler.limit_speed = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"CompositeBlur", 0, [](const Session& s) { return to_u32(s.machine.video.composite_blur); },
     [](Session& s, uint32_t v) { s.machine.video.composite_blur = to_int(v); }, 0, 99, 0, true},
    {"ActiveConfig", 0, [](const Session& s) { return to_u32(s.machine.active_config); },
     [](Session& s, uint32_t v) { s.machine.active_config = to_int(v); }, 0, kConfigCount - 1, 0},
    {"CustomRomBASIC", kBasicBase, [](const Session& s) { return to_u32(custom(s).basic_rom); },
     [](Session& s, uint32_t v) { custom(s).basic_rom = to_int(v); }, kBasicBase, kBasicCustom, kBasicBase},
    {"CustomRomChar", kCharsetVideoGenie, [](const Session& s) { return to_u32(custom(s).char_rom); },
     [](Session& s, uint32_t v) { custom(s).char_rom = to_int(v); }, kCharsetTrs80, kCharsetCustom, kCharsetVideoGenie},
    {"CustomRomExpansion", kExpansionBase, [](const Session& s) { return to_u32(custom(s).expansion_rom); },
     [](Session& s, uint32_t v) { custom(s).expansion_rom = to_int(v); }, kExpansionBase, kExpansionCustom, kExpansionBase},
    {"CustomRamSize", kRam48K, [](const Session& s) { return to_u32(custom(s).ram_size); },
     [](Session& s, uint32_t v) { custom(s).ram_size = to_int(v); }, kRam16K, kRam48K, kRam48K},
    // The clock the configuration dialog accepts; 0 would stop the machine.
    {"CustomCpuClockFreq", 1774080, [](const Session& s) { return custom(s).cpu_clock; },
     [](Session& s, uint32_t v) { custom(s).cpu_clock = v; }, 50'000, 100'000'000, 1774080},
    // The frame rates the configuration dialog accepts: a rate the user chose there (up to
    // 200 Hz) must not turn into 50 at the next start.
    {"CustomScreenFreq", 50, [](const Session& s) { return to_u32(custom(s).vblank_freq); },
     [](Session& s, uint32_t v) { custom(s).vblank_freq = to_int(v); }, kMinCustomVblank, kMaxCustomVblank, 50},
    {"CustomPalette", 0, [](const Session&) { return 0u; }, nullptr},
    {"VideoCut", 0, [](const Session& s) { return to_u32(s.machine.video.video_cut); },
     [](Session& s, uint32_t v) { s.machine.video.video_cut = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"VideoPage", 0, [](const Session& s) { return to_u32(s.machine.video.video_page); },
     [](Session& s, uint32_t v) { s.machine.video.video_page = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"KeyMapping", 0, [](const Session& s) { return to_u32(s.machine.keyboard.key_mapping); },
     [](Session& s, uint32_t v) { s.machine.keyboard.key_mapping = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"GiantScreen", 0, [](const Session& s) { return to_u32(s.machine.video.giant_screen); },
     [](Session& s, uint32_t v) { s.machine.video.giant_screen = to_int(v); }, kFlagLow, kFlagHigh, kFlagOtherwise},
    // Read into the option; the printer's file is opened once the machine is built.
    {"EnablePrinter", 0, [](const Session& s) { return s.machine.printer.printer_enabled ? 1u : 0u; },
     [](Session& s, uint32_t v) { s.machine.printer.printer_enabled = v != 0; }, kFlagLow, kFlagHigh, kFlagOtherwise},
    {"Zoom", 1, [](const Session& s) { return to_u32(s.options.zoom); },
     [](Session& s, uint32_t v) { s.options.zoom = to_int(v); }, 1, 3, 1},
};

// Reads one setting into its place: the default (written back, so the store shows it) when
// absent or no number, the correction when out of range.
void read_dword(Session& session, SettingsStore& store, const DwordSetting& setting) {
  if (!setting.set) return;
  uint32_t value = setting.default_value;
  if (const std::optional<uint32_t> stored = store.read_dword(setting.name)) {
    value = *stored;
    if (value < setting.low || value > setting.high) {
      value = setting.otherwise;
      if (setting.write_back_now) store.write_dword(setting.name, value);
    }
  } else {
    store.write_dword(setting.name, value);
  }
  setting.set(session, value);
}

std::string disk_value_name(int drive) { return format_text("Disk%d", drive); }

struct RomPathSetting {
  const char* name;
  std::string ConfigState::*path;
};
constexpr RomPathSetting kRomPaths[] = {
    {"BasicROMPath", &ConfigState::basic_rom_path},
    {"ExpansionROMPath", &ConfigState::expansion_rom_path},
    {"CharROMPath", &ConfigState::char_rom_path},
};

}  // namespace

std::optional<uint32_t> parse_settings_dword(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> MemorySettingsStore::read_dword(const std::string& name) {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  if (const uint32_t* number = std::get_if<uint32_t>(&found->second)) return *number;
  return parse_settings_dword(std::get<std::string>(found->second));
}

void MemorySettingsStore::write_dword(const std::string& name, uint32_t value) { values[name] = value; }

std::optional<std::string> MemorySettingsStore::read_string(const std::string& name) {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  if (const uint32_t* number = std::get_if<uint32_t>(&found->second)) return std::to_string(*number);
  return std::get<std::string>(found->second);
}

void MemorySettingsStore::write_string(const std::string& name, const std::string& value) { values[name] = value; }

std::string settings_file_problem(const std::string& path) {
  constexpr size_t kMaxSettingsBytes = 1 << 20;  // ours take about 1.3 KB
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};  // a first start
  const FileContents file = read_whole_file(path, kMaxSettingsBytes);
  if (file.too_large) return "it is too large to be settings";
  if (!file.opened) return file.error;
  const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  for (size_t i = 0; i < text.size();)
    if (const int32_t c = next_utf8(text, i); c <= 0) return "it is not text";
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    const size_t equals = line.find('=');
    const bool setting = equals != std::string_view::npos && equals > 0;
    const bool fine = line.empty() || line.front() == ';' || line.front() == '#' ||
                      (line.front() == '[' && line.back() == ']') || setting;
    if (!fine) return format_text("line %d is not a setting", number);
  }
  return {};
}

void settings_load(Session& session, SettingsStore& store, const CommandLine& command_line) {
  Machine& machine = session.machine;
  session.roms.dir = default_rom_dir();
  config_init(machine);

  for (const DwordSetting& setting : kDwordSettings) read_dword(session, store, setting);
  // Before the configuration is built, so that a custom one finds its files.
  for (const RomPathSetting& rom : kRomPaths)
    if (const std::optional<std::string> path = store.read_string(rom.name)) machine.config.*rom.path = *path;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const std::optional<std::string> path = store.read_string(disk_value_name(drive));
    if (path && !path->empty()) disk_attach(session, drive, *path);  // a missing file is reported there
  }

  machine.video.one_bit_display = session.options.bit_depth == 1 ? 1 : 0;
  if (machine.video.hires_lowe) machine.hires.hires_pixels.fill(0);
  session_select_config(session, machine.active_config);
  timing_init(session);
  tape_install_traps(machine);
  if (machine.printer.printer_enabled) printer_enable(session, true);
  if (const std::optional<std::string> codec = store.read_string("VideoCodec")) session.options.video_codec = *codec;
  // The tape's name only: nothing is attached until the user asks.
  if (const std::optional<std::string> tape = store.read_string("Tape")) machine.cassette.path = *tape;

  apply_command_line(session, command_line);
  joystick_init(machine.joystick);
  apply_sound_rule(session);
}

void settings_save(Session& session, SettingsStore& store) {
  Machine& machine = session.machine;
  // The options as the user left them: closing the printer's file turns the printer off.
  std::array<uint32_t, std::size(kDwordSettings)> values{};
  for (size_t n = 0; n < values.size(); ++n) values[n] = kDwordSettings[n].get(session);

  printer_enable(session, false);
  if (session.scheduler.avi_recording) avi_close(session);  // complete and playable
  for (size_t n = 0; n < values.size(); ++n) store.write_dword(kDwordSettings[n].name, values[n]);
  store.write_string("VideoCodec", session.options.video_codec);
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const DiskImage& image = machine.fdc.drives[static_cast<size_t>(drive)];
    store.write_string(disk_value_name(drive), disk_present(image) ? image.path : std::string());
  }
  // A changed disk asks whether to save it; one that cannot be saved stays in its drive, its
  // path written above.
  disk_detach_all(session);
  // An attached tape is not attached again at the next start, so its name goes; a name that
  // was only read at start-up stays.
  if (machine.cassette.loaded) tape_detach(session);
  store.write_string("Tape", machine.cassette.path);
  wav_close(session);
}

void settings_save_configuration(Session& session, SettingsStore& store) {
  for (const RomPathSetting& rom : kRomPaths) store.write_string(rom.name, session.machine.config.*rom.path);
  for (const DwordSetting& setting : kDwordSettings)
    if (std::string_view(setting.name) == "CustomCpuClockFreq" || std::string_view(setting.name) == "CustomScreenFreq")
      store.write_dword(setting.name, setting.get(session));
}
