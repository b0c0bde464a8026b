// Files in and out, the same careful way for every medium.
//
// Reads take regular files only (or links to them): a folder, a FIFO, a socket or a device
// is refused at once, without blocking on it, and reads are bounded, so no file can hold
// the emulator up. Writes never leave a half-written file where a good one was: a new file
// is written beside the target and renamed over it when complete, and a file that was read
// is saved only while the path still names that same file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Which file a path named when it was read (device and inode), so that a save can tell the
// path still names it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity&) const = default;
};

// The file a path names now (through links); unknown when there is none.
FileIdentity file_identity(const std::string& path);

// What stands in the way of reading path as a regular file: "is a directory", "is not a
// regular file", or the system's reason ("No such file or directory"); empty when nothing.
std::string regular_file_problem(const std::string& path);
// A reason as the user reads it: "PATH is a directory", "PATH is not a regular file", or
// "cannot read PATH: reason".
std::string describe_read_problem(const std::string& path, const std::string& reason);

// A regular file opened for reading, kept open (a recording played); null, with the
// reason in error (as regular_file_problem gives it), when the path names none.
FilePointer open_regular_file(const std::string& path, std::string& error);

struct FileContents {
  std::vector<uint8_t> bytes;
  bool opened = false;      // false: missing, not a regular file, or unreadable (error says why)
  bool too_large = false;   // longer than the limit; bytes is then empty
  bool read_only = false;   // could not be opened for writing (only checked when asked)
  std::string error;        // why it could not be read (as regular_file_problem); empty when it was
  uint64_t size = 0;        // the file's size
  FileIdentity identity;    // the file that was read
};

// The whole file, at most max_bytes of it. With check_writable the file is opened for
// writing when it can be, so that read_only tells whether changes could be saved.
FileContents read_whole_file(const std::string& path, size_t max_bytes, bool check_writable = false);

// At most max_bytes from the start of the file (a longer file is cut, not refused; size
// tells its whole length). Not opened when the path is empty or names no readable
// regular file.
FileContents read_file_start(const std::string& path, size_t max_bytes);

// What stands in the way of writing a file at path: "is a directory", "is not a regular
// file" (a device, FIFO or socket is never replaced), or that its folder cannot take a file;
// empty when nothing.
std::string output_path_problem(const std::string& path);

// A file opened for appending (the printer's output), created when missing: a regular
// file or a character device (a terminal, a printer port, /dev/null); a folder, a FIFO or
// a socket is refused without blocking. Null, with the reason in error, when it cannot be.
FilePointer open_for_appending(const std::string& path, std::string& error);

// An output written over time (a recording): a new file beside the target, renamed into
// place by commit_file when complete, or removed by discard_file.
struct PendingFile {
  FilePointer file;
  std::string temporary;
  std::string target;
};
// Creates the new file; empty on success, else the reason.
std::string begin_file(const std::string& path, PendingFile& pending);
// Closes the new file and puts it in place of the target, as save_file_atomically does;
// empty on success, else the reason (the target then stays as it was).
std::string commit_file(PendingFile& pending, const FileIdentity* expected = nullptr);
// Closes and removes the new file; the target stays as it was.
void discard_file(PendingFile& pending);

// Writes the bytes to a new file beside the target, then puts it in place of the target:
// the old file stays whole until the new one is complete. Writes through a link to the
// file it names; never replaces anything but a regular file; keeps the old file's mode,
// and its owner and group where the system lets us (else, as for a file with more than one
// hard link, the complete new file is copied into the old one, so every name of it sees
// the change). With expected, refuses when the path no longer names that file. Empty on
// success, else the reason.
std::string save_file_atomically(const std::string& path, std::span<const uint8_t> bytes,
                                 const FileIdentity* expected = nullptr);

// The system's text for an errno value.
std::string error_text(int error_number);

// Where the user's files live by default: the ROM folder ($XDG_CONFIG_HOME/vantrel/roms,
// or ~/.config/vantrel/roms) and the printer output ($XDG_DATA_HOME/vantrel/printer.txt,
// or ~/.local/share/vantrel/printer.txt).
std::string default_rom_dir();
std::string default_printer_path();
