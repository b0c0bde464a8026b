// Machine configurations and ROM sets: the records, the standard table and where ROM
// images come from. configure.h applies them to a machine.
//
// Five configurations: four standard machines and one the user assembles. Each names a
// BASIC ROM set, an expansion ROM, a character set, a RAM size, a CPU clock, a frame rate
// and the address decoding:
//
//   0 "VG-I/VT1"   base BASIC, base expansion,   Video Genie charset, 48 KB, 1,774,080 Hz, 50 Hz
//   1 "VT2"        base BASIC, Hungarian exp v1, Hungarian v1 charset, 16 KB, 1,747,200 Hz, 50 Hz
//   2 "VT3/64"     BASIC 2.20, Hungarian exp v2, Hungarian v2 charset, 48 KB, 1,747,200 Hz, 50 Hz
//   3 "Trs-80/MI"  TRS-80 BASIC, no expansion,   TRS-80 charset,       48 KB, 1,774,080 Hz, 60 Hz,
//                  the TRS-80's decoding
//   4 "Custom"     starts as a copy of 0; the user's choices, ROM files included
//
// The ROM images are built in (our own, data/); a front end can plug in RomFiles, through
// which a file of the exact size in the user's ROM folder replaces a built-in image and the
// custom entries of the catalogues read the user's own files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/builtin_roms.h"

inline constexpr int kConfigCount = 5;
inline constexpr int kCustomConfig = 4;

// Catalogue indices.
enum BasicRomIndex { kBasicBase = 0, kBasic220 = 1, kBasicTrs80 = 2, kBasicCustom = 3 };
enum ExpansionRomIndex {
  kExpansionBase = 0,
  kExpansionHungarianV1 = 1,
  kExpansionHungarianV2 = 2,
  kExpansionNone = 3,
  kExpansionCustom = 4
};
enum CharRomIndex {
  kCharsetTrs80 = 0,
  kCharsetVideoGenie = 1,
  kCharsetHungarianV1 = 2,
  kCharsetHungarianV2 = 3,
  kCharsetCustom = 4
};
enum RamSizeIndex { kRam16K = 0, kRam48K = 1 };

// How the bus decodes the device addresses and ports (bus.h): the TRS-80 Model I reads the
// cassette at 37E4h and prints at 37E8h, has no sound chip and a 32-column mode; the
// Video Genie family has them at ports FFh, FDh and 1Eh/1Fh.
enum class BusDecoding { video_genie, trs80 };

struct MachineConfig {
  int32_t basic_rom = 0;
  int32_t expansion_rom = 0;
  int32_t char_rom = 0;
  int32_t ram_size = kRam48K;
  uint32_t cpu_clock = 0;
  int32_t vblank_freq = 50;
  uint32_t psg_divider = 1;  // the sound chip runs at cpu_clock / psg_divider
  std::string name;          // short name for the status bar and title (31 characters at most)
  BusDecoding decoding = BusDecoding::video_genie;
};

inline constexpr int kTrs80Config = 3;  // the standard TRS-80 Model I
extern const std::array<MachineConfig, 4> kStandardConfigs;

// ROM images from outside the program. Implemented by the front end over the user's files.
class RomFiles {
 public:
  virtual ~RomFiles() = default;
  // A replacement for a standard image: exactly builtin_image_info(image).size bytes, or
  // empty to use the built-in image.
  virtual std::vector<uint8_t> replacement(BuiltinImage image) = 0;
  // At most max_bytes from the start of a custom ROM file; empty when it cannot be read.
  virtual std::vector<uint8_t> custom_file(const std::string& path, size_t max_bytes) = 0;
};

struct ConfigState {
  std::array<MachineConfig, kConfigCount> configs;
  // The custom catalogue entries' files.
  std::string basic_rom_path;
  std::string expansion_rom_path;
  std::string char_rom_path;
  // Where replacements and custom files are read; built-in images only and no custom files
  // while absent.
  RomFiles* files = nullptr;
};
