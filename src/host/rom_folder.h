// ROM images from the user's files: the ROM folder, where a file of the exact size under a
// listed name replaces a built-in image, and the custom configuration's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "machine/config.h"

class RomFolder : public RomFiles {
 public:
  std::string dir;                    // empty: no folder
  const TextSink* warning = nullptr;  // a file of the wrong size is named here

  // The folder's file of that name when it has exactly the image's size. A file of another
  // size is named in a warning and left alone, so a wrong dump never half-replaces a ROM.
  std::vector<uint8_t> replacement(BuiltinImage image) override;
  std::vector<uint8_t> custom_file(const std::string& path, size_t max_bytes) override;
};
