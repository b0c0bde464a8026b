#include "host/rom_folder.h"

#include <filesystem>
#include <system_error>

#include "host/file_io.h"

std::vector<uint8_t> RomFolder::replacement(BuiltinImage image) {
  if (dir.empty()) return {};
  const BuiltinImageInfo& info = builtin_image_info(image);
  const std::filesystem::path path = std::filesystem::path(dir) / info.file_name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  const auto size = std::filesystem::file_size(path, error);
  if (!error && size == info.size) {
    std::vector<uint8_t> bytes = read_file_start(path.string(), info.size);
    if (bytes.size() == info.size) return bytes;
  }
  sink_printf(warning, "ROM folder: ignoring %s: %llu bytes, expected %u (%s); using the built-in image.\n",
              path.string().c_str(), error ? 0ULL : static_cast<unsigned long long>(size), info.size,
              info.description);
  return {};
}

std::vector<uint8_t> RomFolder::custom_file(const std::string& path, size_t max_bytes) {
  return read_file_start(path, max_bytes);
}
