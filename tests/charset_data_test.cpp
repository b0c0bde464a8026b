// The built-in character art: image sizes, the bit layout each loader expects, and the
// glyphs whose content other sets depend on.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

#include "machine/builtin_roms.h"

namespace {

constexpr int kGlyphBytes = 16;
constexpr int kShownRows = 12;

using Glyph = std::array<uint8_t, kShownRows>;

// Twelve rows of a glyph from first_row on, shifted right as the loader shifts them.
Glyph shown(BuiltinImage image, int code, int shift, int first_row = 0) {
  const std::span<const uint8_t> bytes = builtin_image(image);
  Glyph rows{};
  for (int row = 0; row < kShownRows; ++row) {
    const uint8_t stored = bytes[static_cast<size_t>(code * kGlyphBytes + first_row + row)];
    rows[static_cast<size_t>(row)] = static_cast<uint8_t>(stored >> shift);
  }
  return rows;
}

bool blank(const Glyph& rows) {
  for (uint8_t row : rows)
    if (row != 0) return false;
  return true;
}

TEST(CharsetData, ImageSizes) {
  EXPECT_EQ(builtin_image(BuiltinImage::charset_trs80).size(), 2048u);
  EXPECT_EQ(builtin_image(BuiltinImage::charset_hungarian_v1).size(), 2048u);
  EXPECT_EQ(builtin_image(BuiltinImage::charset_hungarian_v2).size(), 2048u);
  EXPECT_EQ(builtin_image(BuiltinImage::charset_supplement).size(), 64u);
}

TEST(CharsetData, StoredLayoutKeepsUnusedBitsClear) {
  // The TRS-80 image and the supplement are used as stored: six pixels in bits 5..0.
  for (BuiltinImage image : {BuiltinImage::charset_trs80, BuiltinImage::charset_supplement}) {
    const std::span<const uint8_t> bytes = builtin_image(image);
    for (size_t i = 0; i < bytes.size(); ++i)
      EXPECT_EQ(bytes[i] & 0xC0, 0) << builtin_image_info(image).file_name << " byte " << i;
  }
  // The Hungarian images are shifted right by 3, so bits 2..0 of a shown row would be
  // lost; only v2's @ ^ ` may use bit 2, which the Video Genie set shifts by 2 and shows.
  for (BuiltinImage image : {BuiltinImage::charset_hungarian_v1, BuiltinImage::charset_hungarian_v2}) {
    const std::span<const uint8_t> bytes = builtin_image(image);
    for (int code = 0; code < 128; ++code) {
      const bool shared = image == BuiltinImage::charset_hungarian_v2 &&
                          (code == 0x40 || code == 0x5E || code == 0x60);
      const uint8_t unused = shared ? 0x03 : 0x07;
      for (int row = 0; row < kShownRows; ++row)
        EXPECT_EQ(bytes[static_cast<size_t>(code * kGlyphBytes + row)] & unused, 0)
            << builtin_image_info(image).file_name << " glyph " << std::hex << code << " row " << std::dec << row;
    }
  }
}

TEST(CharsetData, LettersAreDrawn) {
  EXPECT_FALSE(blank(shown(BuiltinImage::charset_trs80, 'A', 0)));
  EXPECT_FALSE(blank(shown(BuiltinImage::charset_hungarian_v1, 'A', 3)));
  EXPECT_FALSE(blank(shown(BuiltinImage::charset_hungarian_v2, 'A', 3)));
  const Glyph small_a = shown(BuiltinImage::charset_hungarian_v2, 'a', 3);
  EXPECT_FALSE(blank(small_a));
  EXPECT_NE(small_a, shown(BuiltinImage::charset_hungarian_v2, 'A', 3));
}

TEST(CharsetData, HungarianV1AccentedCapitalsReplaceTheSymbols) {
  // v1 puts its capitals on the TRS-80 set's rows and three rows above v2's, so compared
  // that way a symbol left in place of an accented capital would show up as equal.
  for (int code : {0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7C, 0x7D, 0x7E}) {
    const Glyph accented = shown(BuiltinImage::charset_hungarian_v1, code, 3);
    EXPECT_FALSE(blank(accented)) << std::hex << code;
    EXPECT_NE(accented, shown(BuiltinImage::charset_trs80, code, 0)) << std::hex << code;
    EXPECT_NE(accented, shown(BuiltinImage::charset_hungarian_v2, code, 3, 3)) << std::hex << code;
  }
}

}  // namespace
