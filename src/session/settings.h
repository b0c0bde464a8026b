// The desktop program's settings: every option, the drives' images, the tape and the custom
// ROM files, kept between runs as named values in a flat store (the desktop keeps them in an
// INI file). settings_load reads them at start-up and builds the machine from them;
// settings_save writes them back at exit and releases the media.
//
// Numbers are 32-bit unsigned values; a value that is absent or no such number is replaced
// by its default, written back at once, so the first run fills the store with every
// default. Out-of-range values are corrected in memory and saved corrected at exit.
//
//   Sound 1, DoubleScan 1, HiResLowe 0, BitDepth 8 (1: the 1-bit display), SyncSpeed 1
//   (Limit speed), CompositeBlur 0 (0-99, else 0, corrected in the store at once),
//   ActiveConfig 0 (0-4, else 0), the custom configuration: CustomRomBASIC 0 (0-3),
//   CustomRomChar 1 (0-4), CustomRomExpansion 0 (0-4), CustomRamSize 1 (0 16 KB, 1 48 KB),
//   CustomCpuClockFreq 1774080 (50000-100000000), CustomScreenFreq 50 (5-200, as the
//   configuration dialog takes it); CustomPalette
//   (always 0, written at exit only); VideoCut 0, VideoPage 0, KeyMapping 0 (1 symbolic),
//   GiantScreen 0, EnablePrinter 0, Zoom 1 (1-3). A value outside its range takes the
//   default; a 0/1 option reads anything but 0 as 1.
//   Strings: Disk0-Disk3 and Tape (written at exit), VideoCodec (the video codec last chosen,
//   written at exit), BasicROMPath, ExpansionROMPath and CharROMPath (written by
//   settings_save_configuration).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct CommandLine;
struct Session;

// A flat store of named values, as the desktop keeps them in an INI file.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // nullopt when the value is absent or not a number that fits 32 bits unsigned (wrong type)
  virtual std::optional<uint32_t> read_dword(const std::string& name) = 0;
  virtual void write_dword(const std::string& name, uint32_t value) = 0;
  virtual std::optional<std::string> read_string(const std::string& name) = 0;
  virtual void write_string(const std::string& name, const std::string& value) = 0;
};

// A number as a text store keeps it: decimal digits only, at most 4294967295; nullopt for
// anything else (a sign, spaces, an empty text, hexadecimal).
std::optional<uint32_t> parse_settings_dword(std::string_view text);

// Why the settings file at path cannot be used as it stands, or "" when it can (or when
// there is none yet): not a regular file, unreadable, too large, not UTF-8 text, or a line
// that is neither a [section], a comment (; or #) nor name=value. A front end checks this
// before its store opens the file, and keeps to the defaults and leaves the file alone if
// there is a problem.
std::string settings_file_problem(const std::string& path);

// The store in memory: for tests, and for a run whose settings file cannot be read. A number
// read from a string value follows parse_settings_dword, as from an INI file; a string read
// from a number is its decimal text.
class MemorySettingsStore : public SettingsStore {
 public:
  using Value = std::variant<uint32_t, std::string>;
  std::map<std::string, Value> values;

  std::optional<uint32_t> read_dword(const std::string& name) override;
  void write_dword(const std::string& name, uint32_t value) override;
  std::optional<std::string> read_string(const std::string& name) override;
  void write_string(const std::string& name, const std::string& value) override;
};

// Start-up: the machine built from the settings (configurations, every option, the active
// configuration cold, timing, the cassette traps, the printer, the drives' images, the
// tape's name), then the command line, the joysticks, and the sound output by the sound
// rule. The window's part follows: video_options_changed, check marks, the window fitted.
void settings_load(Session& session, SettingsStore& store, const CommandLine& command_line);

// Exit: the printer closed, a video recording completed, the options and the drives' paths
// written, every drive detached (a changed disk asks whether to save it; one that cannot be
// saved stays, and its path was written), the tape's name written (empty when a tape was
// attached), a WAV recording finished.
void settings_save(Session& session, SettingsStore& store);

// What the configuration dialog's OK stores at once: the custom machine's ROM file paths
// (these are written nowhere else), its CPU clock and its frame rate.
void settings_save_configuration(Session& session, SettingsStore& store);
