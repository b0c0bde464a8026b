// The built-in ROM images: our own system ROM, expansion ROMs and character sets,
// assembled and converted from data/ at build time.
#pragma once

#include <cstdint>
#include <span>

enum class BuiltinImage {
  basic,               // 12 KB system ROM, base set
  basic_220,           // 12 KB, the "BASIC 2.20" variant
  basic_trs80,         // 12 KB, the TRS-80 variant
  expansion,           // 2 KB expansion ROM
  expansion_hungarian_v1,
  expansion_hungarian_v2,
  charset_trs80,       // 2 KB character images in their stored layouts
  charset_hungarian_v1,
  charset_hungarian_v2,
  charset_supplement,  // 64 bytes: four glyphs for the Video Genie set
  count
};

struct BuiltinImageInfo {
  const char* file_name;  // the name under which a ROM folder file replaces it
  uint32_t size;          // the exact size of the image and of a replacing file
  const char* description;
};

const BuiltinImageInfo& builtin_image_info(BuiltinImage image);
std::span<const uint8_t> builtin_image(BuiltinImage image);
