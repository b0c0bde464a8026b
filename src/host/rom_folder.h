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
  // size, or one that cannot be read, is named in a warning and left alone, so a wrong dump
  // never half-replaces a ROM.
  std::vector<uint8_t> replacement(BuiltinImage image) override;
  // The start of the file; a warning names a file that cannot be read (or is no regular
  // file), and one shorter or longer than the image.
  std::vector<uint8_t> custom_file(const std::string& path, size_t max_bytes) override;

  // Why dir cannot be a ROM folder (it does not exist, or is no folder); empty when it can
  // or none is set. A folder the user named is checked once, when it is given.
  std::string folder_problem() const;
};
