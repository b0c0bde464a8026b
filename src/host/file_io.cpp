#include "host/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t kReadChunk = 64 * 1024;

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

}  // namespace

std::string error_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

FileContents read_whole_file(const std::string& path, size_t max_bytes, bool check_writable) {
  FileContents file;
  std::error_code status;
  if (path.empty()) {
    file.error = error_text(ENOENT);
    return file;
  }
  if (std::filesystem::is_directory(path, status)) {
    file.error = error_text(EISDIR);
    return file;
  }
  std::FILE* stream = check_writable ? std::fopen(path.c_str(), "r+b") : nullptr;
  if (!stream) {
    stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
      file.error = error_text(errno);
      return file;
    }
    file.read_only = check_writable;
  }
  file.opened = true;
  try {
    if (!read_bounded(stream, max_bytes, file.bytes)) {
      file.too_large = true;
      std::vector<uint8_t>().swap(file.bytes);
    } else if (std::ferror(stream)) {
      file.error = error_text(errno);
      file.opened = false;
    }
  } catch (const std::bad_alloc&) {
    file.too_large = true;
    std::vector<uint8_t>().swap(file.bytes);
  }
  std::fclose(stream);
  return file;
}

std::vector<uint8_t> read_file_start(const std::string& path, size_t max_bytes) {
  std::vector<uint8_t> bytes;
  std::error_code status;
  if (path.empty() || std::filesystem::is_directory(path, status)) return bytes;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return bytes;
  bytes.resize(max_bytes);
  bytes.resize(std::fread(bytes.data(), 1, max_bytes, stream));
  std::fclose(stream);
  return bytes;
}

std::string save_file_atomically(const std::string& path, std::span<const uint8_t> bytes) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path target = fs::canonical(path, error);  // write through a symbolic link, not over it
  if (error) target = fs::path(path);
  // Only a regular file may be replaced: renaming over a device or a folder would destroy it.
  const fs::file_status existing = fs::status(target, error);
  if (!error && fs::exists(existing) && !fs::is_regular_file(existing))
    return target.string() + " is not a regular file";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  fs::path temporary;
  std::FILE* stream = nullptr;
  for (int attempt = 0; attempt < 100 && !stream; ++attempt) {
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name.append(".saving").append(std::to_string(attempt));
    temporary = folder / name;
    stream = std::fopen(temporary.string().c_str(), "wbx");  // never over an existing file
    if (!stream && errno != EEXIST) break;
  }
  if (!stream) {
    const std::string reason = error_text(errno);
    return "cannot create a file in " + folder.string() + ": " + reason;
  }

  // An empty span may have no data pointer, which fwrite must not be given.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(stream) == 0;
  if (!written || !closed) {
    const std::string reason = error_text(written ? errno : write_errno);
    fs::remove(temporary, error);
    return "cannot write " + temporary.string() + ": " + reason;
  }
  if (fs::exists(existing)) fs::permissions(temporary, existing.permissions(), error);
  fs::rename(temporary, target, error);
  if (error) {
    const std::string reason = error.message();
    fs::remove(temporary, error);
    return "cannot replace the file: " + reason;
  }
  return {};
}

std::string default_rom_dir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return (std::filesystem::path(xdg) / "vantrel" / "roms").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (std::filesystem::path(home) / ".config" / "vantrel" / "roms").string();
  return "roms";
}

std::string default_printer_path() {
  std::filesystem::path dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) dir = std::filesystem::path(xdg) / "vantrel";
  else if (const char* home = std::getenv("HOME"); home && *home) dir = std::filesystem::path(home) / ".local/share/vantrel";
  return (dir / "printer.txt").string();
}
