#include "host/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadChunk = 64 * 1024;
constexpr char kIsDirectory[] = "is a directory";
constexpr char kNotRegular[] = "is not a regular file";

// Reads until the end or until more than max_bytes have come.
bool read_bounded(std::FILE* stream, size_t max_bytes, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> chunk(kReadChunk);
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (bytes.size() > max_bytes) return false;
    if (got < chunk.size()) return true;
  }
}

#if !defined(_WIN32)
FileIdentity identity_of(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), true};
}

std::string kind_problem(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return kIsDirectory;
  if (!S_ISREG(status.st_mode)) return kNotRegular;
  return {};
}
#endif

struct Opened {
  FilePointer file;
  bool read_only = false;
  uint64_t size = 0;
  FileIdentity identity;
  std::string error;
};

// Opens a regular file for reading (and writing, when asked and allowed), never blocking.
Opened open_regular(const std::string& path, bool check_writable) {
  Opened result;
  result.error = regular_file_problem(path);
  if (!result.error.empty()) return result;
#if !defined(_WIN32)
  // Not blocking: should the path have become a FIFO since it was looked at, opening it
  // does not wait for a writer, and the check below refuses it.
  constexpr int kFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = check_writable ? ::open(path.c_str(), O_RDWR | kFlags) : -1;
  if (fd < 0) {
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
    result.read_only = check_writable;
  }
  if (fd < 0) {
    result.error = error_text(errno);
    return result;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !kind_problem(status).empty()) {
    result.error = kNotRegular;
    ::close(fd);
    return result;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, check_writable && !result.read_only ? "r+b" : "rb");
  if (!stream) {
    result.error = error_text(errno);
    ::close(fd);
    return result;
  }
  result.file.reset(stream);
  result.size = static_cast<uint64_t>(status.st_size);
  result.identity = identity_of(status);
#else
  std::FILE* stream = check_writable ? std::fopen(path.c_str(), "r+b") : nullptr;
  if (!stream) {
    stream = std::fopen(path.c_str(), "rb");
    result.read_only = check_writable;
  }
  if (!stream) {
    result.error = error_text(errno);
    return result;
  }
  result.file.reset(stream);
  std::error_code error;
  result.size = static_cast<uint64_t>(fs::file_size(path, error));
#endif
  return result;
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The file a save writes: the one a link names, so the link stays a link.
fs::path save_target(const std::string& path) {
  std::error_code error;
  fs::path target = fs::canonical(path, error);
  return error ? fs::path(path) : target;
}

// Copies the complete new file into the old one, so that every name of the old file (its
// hard links) sees the new contents, and its owner stays.
std::string copy_into(const std::string& temporary, const std::string& target) {
  FilePointer in(std::fopen(temporary.c_str(), "rb"));
  FilePointer out(in ? std::fopen(target.c_str(), "r+b") : nullptr);
  if (!in || !out) return "cannot write " + target + ": " + error_text(errno);
  std::vector<uint8_t> chunk(kReadChunk);
  bool written = true;
  size_t got = 0;
  while (written && (got = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0)
    written = std::fwrite(chunk.data(), 1, got, out.get()) == got;
  written = written && !std::ferror(in.get()) && std::fflush(out.get()) == 0;
#if !defined(_WIN32)
  written = written && ::ftruncate(::fileno(out.get()), ::ftello(out.get())) == 0;
#endif
  const int error_number = errno;
  if (std::fclose(out.release()) != 0 || !written) {
    return "cannot write " + target + ": " + error_text(error_number) + "; the complete new contents are in " +
           temporary;
  }
  remove_quietly(temporary);
  return {};
}

// The complete new file takes the target's place.
std::string put_in_place(const std::string& temporary, const std::string& target, const FileIdentity* expected) {
#if !defined(_WIN32)
  struct stat status;
  if (::stat(target.c_str(), &status) == 0) {
    std::string problem = kind_problem(status);
    if (problem.empty() && expected && expected->known && identity_of(status) != *expected)
      problem = "is no longer the file that was read (it was replaced or moved)";
    if (!problem.empty()) {
      remove_quietly(temporary);
      return target + " " + problem;
    }
    ::chmod(temporary.c_str(), status.st_mode & 07777);
    // A new file would split a file of several names, or change the owner of one we may
    // not give away: the old file takes the new contents instead.
    bool in_place = status.st_nlink > 1;
    if (!in_place && (status.st_uid != ::geteuid() || status.st_gid != ::getegid()))
      in_place = ::chown(temporary.c_str(), status.st_uid, status.st_gid) != 0;
    if (in_place) return copy_into(temporary, target);
  }
#else
  std::error_code error;
  const fs::file_status existing = fs::status(target, error);
  if (!error && fs::exists(existing)) {
    if (!fs::is_regular_file(existing)) {
      remove_quietly(temporary);
      return target + " " + kNotRegular;
    }
    fs::permissions(temporary, existing.permissions(), error);
  }
  (void)expected;
#endif
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    const std::string reason = error.message();
    remove_quietly(temporary);
    return "cannot replace " + target + ": " + reason;
  }
  return {};
}

}  // namespace

std::string error_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

FileIdentity file_identity(const std::string& path) {
#if !defined(_WIN32)
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return {};
  return identity_of(status);
#else
  (void)path;
  return {};
#endif
}

std::string regular_file_problem(const std::string& path) {
  if (path.empty()) return error_text(ENOENT);
#if !defined(_WIN32)
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return error_text(errno);
  return kind_problem(status);
#else
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return error.message();
  if (fs::is_directory(status)) return kIsDirectory;
  if (!fs::is_regular_file(status)) return kNotRegular;
  return {};
#endif
}

std::string describe_read_problem(const std::string& path, const std::string& reason) {
  if (reason == kIsDirectory || reason == kNotRegular) return path + " " + reason;
  return "cannot read " + path + ": " + reason;
}

FilePointer open_regular_file(const std::string& path, std::string& error) {
  Opened opened = open_regular(path, false);
  error = opened.error;
  return std::move(opened.file);
}

FileContents read_whole_file(const std::string& path, size_t max_bytes, bool check_writable) {
  FileContents file;
  Opened opened = open_regular(path, check_writable);
  if (!opened.file) {
    file.error = opened.error;
    return file;
  }
  file.opened = true;
  file.read_only = opened.read_only;
  file.size = opened.size;
  file.identity = opened.identity;
  try {
    if (!read_bounded(opened.file.get(), max_bytes, file.bytes)) {
      file.too_large = true;
      std::vector<uint8_t>().swap(file.bytes);
    } else if (std::ferror(opened.file.get())) {
      file.error = error_text(errno);
      file.opened = false;
    }
  } catch (const std::bad_alloc&) {
    file.too_large = true;
    std::vector<uint8_t>().swap(file.bytes);
  }
  return file;
}

FileContents read_file_start(const std::string& path, size_t max_bytes) {
  FileContents file;
  Opened opened = open_regular(path, false);
  if (!opened.file) {
    file.error = opened.error;
    return file;
  }
  file.size = opened.size;
  file.identity = opened.identity;
  file.bytes.resize(max_bytes);
  file.bytes.resize(std::fread(file.bytes.data(), 1, max_bytes, opened.file.get()));
  file.opened = !std::ferror(opened.file.get());
  if (!file.opened) {
    file.error = error_text(errno);
    std::vector<uint8_t>().swap(file.bytes);
  }
  return file;
}

std::string output_path_problem(const std::string& path) {
  if (path.empty()) return "no file name given";
  const fs::path target = save_target(path);
  std::error_code error;
  const fs::file_status existing = fs::status(target, error);
  if (fs::is_directory(existing)) return path + " " + kIsDirectory;
  if (fs::exists(existing) && !fs::is_regular_file(existing)) return path + " " + kNotRegular;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error)) return "cannot create a file in " + folder.string() + ": " + error_text(ENOENT);
#if !defined(_WIN32)
  if (::access(folder.c_str(), W_OK) != 0)
    return "cannot create a file in " + folder.string() + ": " + error_text(errno);
#endif
  return {};
}

FilePointer open_for_appending(const std::string& path, std::string& error) {
  error.clear();
  if (path.empty()) {
    error = error_text(ENOENT);
    return nullptr;
  }
#if !defined(_WIN32)
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    error = errno == ENXIO ? kNotRegular : errno == EISDIR ? kIsDirectory : error_text(errno);
    return nullptr;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISCHR(status.st_mode))) {
    error = kNotRegular;
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, "a");
  if (!stream) {
    error = error_text(errno);
    ::close(fd);
  }
  return FilePointer(stream);
#else
  std::FILE* stream = std::fopen(path.c_str(), "a");
  if (!stream) error = error_text(errno);
  return FilePointer(stream);
#endif
}

std::string begin_file(const std::string& path, PendingFile& pending) {
  discard_file(pending);
  const fs::path target = save_target(path);
  std::error_code error;
  const fs::file_status existing = fs::status(target, error);
  // Only a regular file may be replaced: renaming over a device or a folder would destroy it.
  if (!error && fs::exists(existing) && !fs::is_regular_file(existing))
    return target.string() + " " + (fs::is_directory(existing) ? kIsDirectory : kNotRegular);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name.append(".saving").append(std::to_string(attempt));
    const fs::path temporary = folder / name;
    pending.file.reset(std::fopen(temporary.string().c_str(), "wbx"));  // never over an existing file
    if (pending.file) {
      pending.temporary = temporary.string();
      pending.target = target.string();
      return {};
    }
    if (errno != EEXIST) break;
  }
  return "cannot create a file in " + folder.string() + ": " + error_text(errno);
}

std::string commit_file(PendingFile& pending, const FileIdentity* expected) {
  if (!pending.file) return "nothing to save";
  std::FILE* stream = pending.file.release();
  const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
  const int error_number = errno;
  const bool closed = std::fclose(stream) == 0;
  std::string reason;
  if (!flushed || !closed) {
    reason = "cannot write " + pending.temporary + ": " + error_text(flushed ? errno : error_number);
    remove_quietly(pending.temporary);
  } else {
    reason = put_in_place(pending.temporary, pending.target, expected);
  }
  pending.temporary.clear();
  pending.target.clear();
  return reason;
}

void discard_file(PendingFile& pending) {
  if (!pending.file) return;
  pending.file.reset();
  remove_quietly(pending.temporary);
  pending.temporary.clear();
  pending.target.clear();
}

std::string save_file_atomically(const std::string& path, std::span<const uint8_t> bytes,
                                 const FileIdentity* expected) {
  PendingFile pending;
  std::string reason = begin_file(path, pending);
  if (!reason.empty()) return reason;
  // An empty span may have no data pointer, which fwrite must not be given.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), pending.file.get()) != bytes.size()) {
    reason = "cannot write " + pending.temporary + ": " + error_text(errno);
    discard_file(pending);
    return reason;
  }
  return commit_file(pending, expected);
}

std::string default_rom_dir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return (fs::path(xdg) / "vantrel" / "roms").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".config" / "vantrel" / "roms").string();
  return "roms";
}

std::string default_printer_path() {
  fs::path dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) dir = fs::path(xdg) / "vantrel";
  else if (const char* home = std::getenv("HOME"); home && *home) dir = fs::path(home) / ".local/share/vantrel";
  return (dir / "printer.txt").string();
}
