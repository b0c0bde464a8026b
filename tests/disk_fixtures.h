// Disk images built in memory for the controller and image tests. Every sector's bytes
// follow sector_pattern, so a test can tell which sector it got.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "formats/disk_image.h"

namespace disk_fixtures {

inline uint8_t sector_pattern(int track, int sector, int offset) {
  return static_cast<uint8_t>(track * 37 + sector * 11 + offset * 3 + 1);
}

// A plain dump of `size` bytes, 10 sectors of 256 bytes per track; byte 2 of the first
// sector names the directory track.
inline std::vector<uint8_t> plain_image(uint32_t size, uint8_t directory_track = 17) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t at = 0; at < size; ++at) {
    const uint32_t index = at / 256;
    bytes[at] = sector_pattern(static_cast<int>(index / 10), static_cast<int>(index % 10), static_cast<int>(at % 256));
  }
  if (size > 2) bytes[2] = directory_track;
  return bytes;
}

struct MapEntry {
  uint8_t track, sector, flags;
};

inline int map_entry_size(const MapEntry& entry) {
  static constexpr int kSizes[4] = {256, 128, 1024, 512};
  return kSizes[(entry.flags ^ (entry.track == 0xFF ? 3 : 0)) & 3];
}

// A sector map with these entries (the rest free), each sector's data after the map in
// entry order, padded with zero bytes to total_size when that is larger. The track 0,
// sector 0 entry's byte 2 names the directory track.
inline std::vector<uint8_t> sector_map_image(const std::vector<MapEntry>& entries, uint32_t total_size = 0,
                                             uint8_t directory_track = 17) {
  std::vector<uint8_t> bytes(8704, 0xFF);
  for (size_t i = 0; i < entries.size(); ++i) {
    bytes[i * 3] = entries[i].track;
    bytes[i * 3 + 1] = entries[i].sector;
    bytes[i * 3 + 2] = entries[i].flags;
  }
  for (const MapEntry& entry : entries) {
    const size_t start = bytes.size();
    for (int i = 0; i < map_entry_size(entry); ++i) bytes.push_back(sector_pattern(entry.track, entry.sector, i));
    if (entry.track == 0 && entry.sector == 0) bytes[start + 2] = directory_track;
  }
  if (bytes.size() < total_size) bytes.resize(total_size, 0);
  return bytes;
}

// Entries for tracks 0 to tracks - 1 with sectors 0-9 each, in order, 256 bytes.
inline std::vector<MapEntry> standard_entries(int tracks) {
  std::vector<MapEntry> entries;
  for (int track = 0; track < tracks; ++track)
    for (int sector = 0; sector < 10; ++sector)
      entries.push_back({static_cast<uint8_t>(track), static_cast<uint8_t>(sector), 0x00});
  return entries;
}

// An 80-byte header (tracks, sides, sectors, sector size) and sectors in plain order.
inline std::vector<uint8_t> headered_image(uint32_t tracks, uint32_t sides, uint32_t sectors, uint32_t sector_size,
                                           uint32_t total_size = 0) {
  std::vector<uint8_t> bytes(80, 0);
  const uint32_t values[4] = {tracks, sides, sectors, sector_size};
  for (int v = 0; v < 4; ++v)
    for (int b = 0; b < 4; ++b) bytes[static_cast<size_t>(v * 4 + b)] = static_cast<uint8_t>(values[v] >> (8 * b));
  const uint32_t data_size = total_size ? total_size - 80 : tracks * sides * sectors * sector_size;
  for (uint32_t at = 0; at < data_size; ++at) {
    const uint32_t index = at / sector_size;
    bytes.push_back(sector_pattern(static_cast<int>(index / sectors), static_cast<int>(index % sectors),
                                   static_cast<int>(at % sector_size)));
  }
  return bytes;
}

// The image these bytes make; the test fails when they make none.
inline DiskImage image_from(std::vector<uint8_t> bytes) {
  DiskImage image;
  EXPECT_EQ(disk_image_from_bytes(std::move(bytes), image), DiskParseError::none);
  return image;
}

}  // namespace disk_fixtures
