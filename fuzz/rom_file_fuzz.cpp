// Any bytes as a ROM file: a custom BASIC, expansion and character file, and a ROM folder
// replacement. A file of any size is used by the size rules (its start, or the image's
// length of it) and one of another size than a folder image never replaces it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "machine/builtin_roms.h"
#include "machine/configure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRig& rig = fuzz_rig();
  Machine& m = *rig.machine;
  static const ScratchFile folder("roms");  // a folder of this process's own, removed when empty
  static const bool made = std::filesystem::create_directories(folder.path);
  (void)made;
  static const ScratchFile custom("custom.rom");
  const std::span<const uint8_t> bytes(data, size);
  std::ofstream(custom.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  m.config.basic_rom_path = custom.path;
  m.config.expansion_rom_path = custom.path;
  m.config.char_rom_path = custom.path;
  rig.session.roms.dir.clear();

  load_basic_rom(m, kBasicCustom);
  const std::span<const uint8_t> base = builtin_image(BuiltinImage::basic);
  const size_t basic_used = std::min<size_t>(size, kBasicRomSize);
  check(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(basic_used), m.basic_image.begin()));
  check(std::equal(base.begin() + static_cast<std::ptrdiff_t>(basic_used), base.end(),
                   m.basic_image.begin() + static_cast<std::ptrdiff_t>(basic_used)));

  load_expansion_rom(m, kExpansionNone);
  load_expansion_rom(m, kExpansionCustom);
  const size_t expansion_used = std::min<size_t>(size, kExpansionRomSize);
  check(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expansion_used),
                   m.expansion_image.begin()));
  check(std::all_of(m.expansion_image.begin() + static_cast<std::ptrdiff_t>(expansion_used),
                    m.expansion_image.end(), [](uint8_t b) { return b == 0; }));

  load_char_rom(m, kCharsetCustom);
  for (size_t i = 1; i < std::min<size_t>(size, kCharRomSize); ++i) check(m.char_generator[i] == (data[i] >> 3));
  if (size > 0) check(m.char_generator[0] == data[0]);

  // The same bytes in a ROM folder as basic.rom: a replacement only at exactly 12288 bytes.
  const std::string named = folder.path + "/basic.rom";
  std::ofstream(named, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  rig.session.roms.dir = folder.path;
  load_basic_rom(m, kBasicBase);
  const std::span<const uint8_t> expected = size == kBasicRomSize ? bytes : base;
  check(std::equal(expected.begin(), expected.end(), m.basic_image.begin()));
  std::remove(named.c_str());
  rig.session.roms.dir.clear();
  return 0;
}
