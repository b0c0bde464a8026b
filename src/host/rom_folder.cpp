#include "host/rom_folder.h"

#include <filesystem>
#include <system_error>

#include "host/file_io.h"

std::vector<uint8_t> RomFolder::replacement(BuiltinImage image) {
  if (dir.empty()) return {};
  const BuiltinImageInfo& info = builtin_image_info(image);
  const std::string path = (std::filesystem::path(dir) / info.file_name).string();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};  // no replacement: the usual case
  const FileContents file = read_file_start(path, info.size);
  if (!file.opened) {
    sink_printf(warning, "ROM folder: ignoring %s; using the built-in image.\n",
                describe_read_problem(path, file.error).c_str());
  } else if (file.size != info.size) {
    sink_printf(warning, "ROM folder: ignoring %s: %llu bytes, expected %u (%s); using the built-in image.\n",
                path.c_str(), static_cast<unsigned long long>(file.size), info.size, info.description);
  } else {
    return file.bytes;
  }
  return {};
}

std::vector<uint8_t> RomFolder::custom_file(const std::string& path, size_t max_bytes) {
  if (path.empty()) return {};
  FileContents file = read_file_start(path, max_bytes);
  if (!file.opened) {
    sink_printf(warning, "ROM file not used: %s.\n", describe_read_problem(path, file.error).c_str());
  } else if (file.size < max_bytes) {
    sink_printf(warning, "ROM file %s: %llu bytes, shorter than the %zu-byte image: it replaces the image's first %llu bytes.\n",
                path.c_str(), static_cast<unsigned long long>(file.size), max_bytes,
                static_cast<unsigned long long>(file.size));
  } else if (file.size > max_bytes) {
    sink_printf(warning, "ROM file %s: %llu bytes, longer than the %zu-byte image: only its first %zu bytes are used.\n",
                path.c_str(), static_cast<unsigned long long>(file.size), max_bytes, max_bytes);
  }
  return std::move(file.bytes);
}

std::string RomFolder::folder_problem() const {
  if (dir.empty()) return {};
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(dir, error);
  if (!std::filesystem::exists(status)) return dir + " does not exist";
  if (!std::filesystem::is_directory(status)) return dir + " is not a folder";
  return {};
}
