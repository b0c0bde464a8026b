// Whole files in and out, the same careful way for every medium: reads are bounded (a file
// or device that never ends cannot hold the emulator up), saves never leave a half-written
// file where a good one was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FileContents {
  std::vector<uint8_t> bytes;
  bool opened = false;      // false: missing, a folder, or unreadable (error says why)
  bool too_large = false;   // longer than the limit; bytes is then empty
  bool read_only = false;   // could not be opened for writing (only checked when asked)
  std::string error;        // why it could not be read; empty when it was
};

// The whole file, at most max_bytes of it. With check_writable the file is opened for
// writing when it can be, so that read_only tells whether changes could be saved.
FileContents read_whole_file(const std::string& path, size_t max_bytes, bool check_writable = false);

// At most max_bytes from the start of the file (a longer file is cut, not refused); empty
// when the path is empty or the file cannot be read.
std::vector<uint8_t> read_file_start(const std::string& path, size_t max_bytes);

// Writes the bytes to a new file beside the target, then renames it over the target: the
// old file stays whole until the new one is complete. Empty on success, else the reason.
std::string save_file_atomically(const std::string& path, std::span<const uint8_t> bytes);

// The system's text for an errno value.
std::string error_text(int error_number);

// Where the user's files live by default: the ROM folder ($XDG_CONFIG_HOME/vantrel/roms,
// or ~/.config/vantrel/roms) and the printer output ($XDG_DATA_HOME/vantrel/printer.txt,
// or ~/.local/share/vantrel/printer.txt).
std::string default_rom_dir();
std::string default_printer_path();
