#include "machine/builtin_roms.h"

#include <array>

// Defined in the source file generated from data/ at build time.
#define VANTREL_ROM(name)                        \
  extern const unsigned char rom_##name[];       \
  extern const unsigned rom_##name##_size;
VANTREL_ROM(basic)
VANTREL_ROM(basic_220)
VANTREL_ROM(basic_trs80)
VANTREL_ROM(expansion)
VANTREL_ROM(expansion_hungarian_v1)
VANTREL_ROM(expansion_hungarian_v2)
VANTREL_ROM(charset_trs80)
VANTREL_ROM(charset_hungarian_v1)
VANTREL_ROM(charset_hungarian_v2)
VANTREL_ROM(charset_supplement)
#undef VANTREL_ROM

namespace {

struct Entry {
  BuiltinImageInfo info;
  const unsigned char* data;
  const unsigned* data_size;
};

#define VANTREL_ENTRY(name, file, size, text) {{file, size, text}, rom_##name, &rom_##name##_size}
const std::array<Entry, static_cast<size_t>(BuiltinImage::count)> kImages = {{
    VANTREL_ENTRY(basic, "basic.rom", 12288, "BASIC ROM, base set"),
    VANTREL_ENTRY(basic_220, "basic-2.20.rom", 12288, "BASIC 2.20 ROM"),
    VANTREL_ENTRY(basic_trs80, "trs80-basic.rom", 12288, "TRS-80 Level II BASIC ROM"),
    VANTREL_ENTRY(expansion, "expansion.rom", 2048, "expansion ROM"),
    VANTREL_ENTRY(expansion_hungarian_v1, "expansion-hungarian-v1.rom", 2048, "Hungarian expansion ROM v1"),
    VANTREL_ENTRY(expansion_hungarian_v2, "expansion-hungarian-v2.rom", 2048, "Hungarian expansion ROM v2"),
    VANTREL_ENTRY(charset_trs80, "charset-trs80.rom", 2048, "TRS-80 character generator"),
    VANTREL_ENTRY(charset_hungarian_v1, "charset-hungarian-v1.rom", 2048, "Hungarian character generator v1"),
    VANTREL_ENTRY(charset_hungarian_v2, "charset-hungarian-v2.rom", 2048, "Hungarian character generator v2"),
    VANTREL_ENTRY(charset_supplement, "charset-supplement.bin", 64, "Video Genie supplementary glyphs"),
}};
#undef VANTREL_ENTRY

const Entry& entry(BuiltinImage image) { return kImages.at(static_cast<size_t>(image)); }

}  // namespace

const BuiltinImageInfo& builtin_image_info(BuiltinImage image) { return entry(image).info; }

std::span<const uint8_t> builtin_image(BuiltinImage image) {
  const Entry& e = entry(image);
  return {e.data, *e.data_size};
}
