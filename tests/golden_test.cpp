// Golden frames: whole rendered frames compared pixel for pixel with reviewed reference
// pictures in tests/golden/ (8-bit BMP files, RLE8-compressed, pixel value = brightness).
//
// Adding a frame: one line in kGoldenFrames naming it and the function that sets up the
// machine (video RAM, character generator, display options); the harness makes the frame
// buffer the options ask for and renders. Then create the reference, look at it, commit:
//
//   VANTREL_UPDATE_GOLDEN=1 build/tests/vantrel_tests --gtest_filter='Golden*'
//
// which writes tests/golden/<name>.bmp in the source tree. On a mismatch the actual frame is
// written to build/tests/golden_actual/<name>.bmp and the first differing pixel reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/text.h"
#include "devices/video.h"
#include "machine/config.h"
#include "machine/configure.h"
#include "machine/frame.h"
#include "machine/machine.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// ---------------------------------------------------------------------------------------
// RLE8 bitmaps: just enough of the format for greyscale reference pictures.

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, one brightness byte per pixel
};

// One row: runs of two or more equal bytes as (count, value); stretches of at least three
// bytes without such runs in absolute mode (0, count, bytes, padded to an even length).
void rle8_encode_row(const uint8_t* row, int width, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < width) {
    int run = 1;
    while (i + run < width && run < 255 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    int literal = 1;
    while (i + literal < width && literal < 255 &&
           !(i + literal + 1 < width && row[i + literal] == row[i + literal + 1]))
      ++literal;
    if (literal >= 3) {
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(literal));
      out.insert(out.end(), row + i, row + i + literal);
      if (literal & 1) out.push_back(0);
    } else {
      for (int k = 0; k < literal; ++k) {
        out.push_back(1);
        out.push_back(row[i + k]);
      }
    }
    i += literal;
  }
  out.push_back(0);  // end of line
  out.push_back(0);
}

std::vector<uint8_t> rle8_bmp_encode(const GreyImage& image) {
  std::vector<uint8_t> data;
  for (int y = image.height - 1; y >= 0; --y)  // RLE bitmaps are always bottom-up
    rle8_encode_row(&image.pixels[static_cast<size_t>(y) * image.width], image.width, data);
  data.push_back(0);  // end of bitmap
  data.push_back(1);

  const uint32_t offset = 14 + 40 + 1024;
  std::vector<uint8_t> file{'B', 'M'};
  append_le32(file, offset + static_cast<uint32_t>(data.size()));
  append_le32(file, 0);
  append_le32(file, offset);
  append_le32(file, 40);
  append_le32(file, static_cast<uint32_t>(image.width));
  append_le32(file, static_cast<uint32_t>(image.height));
  append_le16(file, 1);
  append_le16(file, 8);
  append_le32(file, 1);  // BI_RLE8
  append_le32(file, static_cast<uint32_t>(data.size()));
  append_le32(file, 2835);  // 72 dpi
  append_le32(file, 2835);
  append_le32(file, 256);
  append_le32(file, 0);
  for (int i = 0; i < 256; ++i) append_le32(file, static_cast<uint32_t>(i * 0x010101));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Reads what rle8_bmp_encode writes, and any other RLE8 or plain 8-bit bottom-up BMP with
// a grey palette; false for anything else or damaged data.
bool rle8_bmp_decode(const std::vector<uint8_t>& file, GreyImage& image) {
  if (file.size() < 54 + 1024 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t offset = load_le32(file.data() + 10);
  const auto width = static_cast<int32_t>(load_le32(file.data() + 18));
  const auto height = static_cast<int32_t>(load_le32(file.data() + 22));
  const uint32_t compression = load_le32(file.data() + 30);
  if (load_le32(file.data() + 14) != 40 || file[28] != 8 || width <= 0 || height <= 0 || width > 4096 ||
      height > 4096 || offset > file.size() || (compression != 0 && compression != 1))
    return false;
  for (int i = 0; i < 256; ++i)
    if ((load_le32(file.data() + 54 + 4 * i) & 0xFFFFFF) != static_cast<uint32_t>(i * 0x010101)) return false;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  auto at = [&](int x, int y) -> uint8_t& {
    return image.pixels[static_cast<size_t>(y) * width + x];
  };

  size_t p = offset;
  if (compression == 0) {
    const size_t row = (static_cast<size_t>(width) + 3) & ~size_t{3};
    if (file.size() - offset < row * height) return false;
    for (int y = height - 1; y >= 0; --y, p += row) std::memcpy(&at(0, y), &file[p], width);
    return true;
  }
  int x = 0, y = height - 1;
  while (p + 2 <= file.size()) {
    const int count = file[p], value = file[p + 1];
    p += 2;
    if (count > 0) {
      if (y < 0 || x + count > width) return false;
      for (int k = 0; k < count; ++k) at(x++, y) = static_cast<uint8_t>(value);
    } else if (value == 0) {
      x = 0;
      --y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (p + 2 > file.size()) return false;
      x += file[p];
      y -= file[p + 1];
      p += 2;
      if (x > width) return false;
    } else {
      if (y < 0 || x + value > width || p + value > file.size()) return false;
      for (int k = 0; k < value; ++k) at(x++, y) = file[p + k];
      p += (value + 1) & ~1;
    }
  }
  return false;  // no end-of-bitmap mark
}

TEST(Rle8Bitmap, RoundTripAndDamage) {
  GreyImage image{300, 4, {}};
  image.pixels.resize(300 * 4);
  for (int x = 0; x < 300; ++x) {
    image.pixels[x] = 0xFF;                                           // one run longer than 255
    image.pixels[300 + x] = static_cast<uint8_t>(x);                  // all literals
    image.pixels[600 + x] = static_cast<uint8_t>(x / 2);              // runs of two
    image.pixels[900 + x] = static_cast<uint8_t>(x % 7 < 3 ? x : 9);  // odd literals and runs
  }
  const std::vector<uint8_t> file = rle8_bmp_encode(image);
  GreyImage decoded;
  ASSERT_TRUE(rle8_bmp_decode(file, decoded));
  EXPECT_EQ(decoded.width, 300);
  EXPECT_EQ(decoded.height, 4);
  EXPECT_EQ(decoded.pixels, image.pixels);

  for (size_t cut : {size_t{0}, size_t{60}, file.size() / 2, file.size() - 2}) {
    const std::vector<uint8_t> damaged(file.begin(),
                                       file.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(rle8_bmp_decode(damaged, decoded)) << cut;
  }
  std::vector<uint8_t> overlong = file;
  overlong[1078] = 255;  // the first run would reach past the row's end
  overlong[1080] = 255;
  EXPECT_FALSE(rle8_bmp_decode(overlong, decoded));
}

// ---------------------------------------------------------------------------------------
// Scenes. The character generator is made up here so that the references do not depend on
// the built-in character sets: glyph c is a box whose lines 1-7 show bits 0-6 of c (a full
// line for a set bit, the two box sides for a clear one); 20h is blank.

void synthetic_generator(Machine& m) {
  for (int c = 0; c < 128; ++c) {
    uint8_t* glyph = &m.char_generator[c * 16];
    std::memset(glyph, 0, 16);
    if (c == 0x20) continue;
    for (int bit = 0; bit < 7; ++bit) glyph[1 + bit] = (c >> bit) & 1 ? 0b111110 : 0b100010;
    glyph[8] = 0b111110;
  }
}

void put_text(Machine& m, int row, int column, const char* text) {
  for (; *text; ++text)
    m.memory[kVideoRamStart + row * 64 + column++] = static_cast<uint8_t>(*text);
}

// Text, all 64 block codes (80h-BFh), the same codes with bit 6 set, all 128 glyphs.
void synthetic_screen(Machine& m) {
  synthetic_generator(m);
  std::memset(&m.memory[kVideoRamStart], 0x20, 1024);
  put_text(m, 0, 0, "BLOCK GRAPHICS 80-BF, C0-FF");
  for (int c = 0; c < 64; ++c) {
    m.memory[kVideoRamStart + 2 * 64 + c] = static_cast<uint8_t>(0x80 + c);
    m.memory[kVideoRamStart + 4 * 64 + c] = static_cast<uint8_t>(0xC0 + c);
  }
  put_text(m, 6, 0, "ALL GLYPHS");
  for (int c = 0; c < 128; ++c) m.memory[kVideoRamStart + 8 * 64 + c] = static_cast<uint8_t>(c);
  // A solid bar, black blocks inside it and a checkerboard of blocks: edges for the blur.
  for (int c = 0; c < 64; ++c) {
    m.memory[kVideoRamStart + 11 * 64 + c] = c >= 8 && c < 56 ? (c % 8 < 4 ? 0xBF : 0x80) : 0x20;
    m.memory[kVideoRamStart + 12 * 64 + c] = c % 2 ? 0x99 : 0xA6;
  }
  put_text(m, 15, 0, "READY");
  m.memory[kVideoRamStart + 15 * 64 + 6] = 0xBF;  // cursor
}

void block_graphics(Machine& m) { synthetic_screen(m); }

void le18_overlay(Machine& m) {
  synthetic_screen(m);
  m.video.hires_lowe = 1;
  m.hires.hires_control = 1;
  auto set = [&](int x, int y) { m.hires.hires_pixels[y * kScanWidth + x] = 0xFF; };
  for (int x = 0; x < kScanWidth; ++x) {
    set(x, 0);
    set(x, kScanHeight - 1);
    set(x, x / 2);  // a diagonal across the text
  }
  for (int y = 0; y < kScanHeight; ++y) {
    set(0, y);
    set(kScanWidth - 1, y);
  }
  for (int y = 90; y < 120; ++y)  // a filled rectangle over the glyph rows: inverted text
    for (int x = 24; x < 216; ++x) set(x, y);
}

void giant_blur_66(Machine& m) {
  synthetic_screen(m);
  m.video.giant_screen = 1;
  m.video.composite_blur = 66;
}

void double_scan_blur(Machine& m) {
  synthetic_screen(m);
  m.video.double_scan = 1;
  m.video.composite_blur = 66;
}

void video_cut_page(Machine& m) {
  synthetic_screen(m);
  m.video.video_cut = 1;
  m.video.video_page = 1;
}

void one_bit(Machine& m) {
  synthetic_screen(m);
  m.video.one_bit_display = 1;
}

void one_bit_wide_double_scan(Machine& m) {
  synthetic_screen(m);
  m.video.one_bit_display = 1;
  m.video.double_scan = 1;
  m.wide_mode = 1;
}

// The built-in ROMs booted in a standard configuration, as the screen stands after a second.
void boot(Machine& m, int index) {
  m.config.files = nullptr;  // the built-in images, whatever the user's ROM folder holds
  config_init(m);
  m.active_config = index;
  config_apply(m, m.config.configs[static_cast<size_t>(index)], ConfigApply::cold_start);
  const MachineConfig& config = active_config(m);
  for (int frame = 0; frame < config.vblank_freq; ++frame)
    z80_run(m, static_cast<int32_t>(config.cpu_clock / static_cast<uint32_t>(config.vblank_freq)));
}

void boot_vg1(Machine& m) { boot(m, 0); }
void boot_vt2(Machine& m) { boot(m, 1); }
void boot_vt3(Machine& m) { boot(m, 2); }
void boot_trs80(Machine& m) { boot(m, 3); }

// Every glyph of a built-in character set, then a line of block graphics.
void charset_screen(Machine& m, int index) {
  boot(m, index);
  std::memset(&m.memory[kVideoRamStart], 0x20, 1024);
  for (int c = 0; c < 128; ++c)
    m.memory[kVideoRamStart + (2 + c / 32) * 64 + (c % 32) * 2] = static_cast<uint8_t>(c);
  for (int c = 0; c < 64; ++c) m.memory[kVideoRamStart + 8 * 64 + c] = static_cast<uint8_t>(0x80 + c);
  put_text(m, 10, 0, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789");
  put_text(m, 11, 0, "the quick brown fox jumps over the lazy dog @[\\]^_`{|}~");
}

void charset_hungarian_v2(Machine& m) { charset_screen(m, 2); }
void charset_video_genie(Machine& m) { charset_screen(m, 0); }

void giant_blur_boot(Machine& m) {
  boot(m, 3);
  m.video.giant_screen = 1;
  m.video.composite_blur = 66;
}

struct GoldenFrame {
  const char* name;  // file tests/golden/<name>.bmp; letters, digits and _ only
  void (*setup)(Machine&);
};

const GoldenFrame kGoldenFrames[] = {
    {"block_graphics", block_graphics},
    {"le18_overlay", le18_overlay},
    {"giant_blur_66", giant_blur_66},
    {"double_scan_blur", double_scan_blur},
    {"video_cut_page", video_cut_page},
    {"one_bit", one_bit},
    {"one_bit_wide_double_scan", one_bit_wide_double_scan},
    {"boot_vg1", boot_vg1},
    {"boot_vt2", boot_vt2},
    {"boot_vt3", boot_vt3},
    {"boot_trs80", boot_trs80},
    {"charset_hungarian_v2", charset_hungarian_v2},
    {"charset_video_genie", charset_video_genie},
    {"giant_blur_boot", giant_blur_boot},
};

// ---------------------------------------------------------------------------------------
// The harness.

void PrintTo(const GoldenFrame& golden, std::ostream* out) { *out << golden.name; }

GreyImage frame_as_grey(const FrameBuffer& frame) {
  GreyImage image{frame.width, frame.height, {}};
  image.pixels.reserve(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = &frame.pixels[static_cast<size_t>(y) * frame.row_bytes()];
    for (int x = 0; x < frame.width; ++x) {
      const int index = frame.bits_per_pixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
      image.pixels.push_back(frame.palette[index][1]);  // grey: green is the brightness
    }
  }
  return image;
}

struct GoldenFrameTest : MachineTest, ::testing::WithParamInterface<GoldenFrame> {};

TEST_P(GoldenFrameTest, MatchesReference) {
  const GoldenFrame& golden = GetParam();
  golden.setup(m);
  video_options_changed(session);
  render_screen(session, 1);
  ASSERT_TRUE(session.frame);
  const GreyImage actual = frame_as_grey(*session.frame);

  const fs::path reference = fs::path(VANTREL_GOLDEN_DIR) / (std::string(golden.name) + ".bmp");
  const char* update = std::getenv("VANTREL_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(test_support::write_file(reference, rle8_bmp_encode(actual))) << reference;
    std::printf("rewrote %s: look at it before committing\n", reference.c_str());
    return;
  }

  GreyImage expected;
  ASSERT_TRUE(fs::exists(reference))
      << "no reference " << reference << "; create it with VANTREL_UPDATE_GOLDEN=1";
  ASSERT_TRUE(rle8_bmp_decode(read_file(reference), expected)) << "unreadable " << reference;
  if (expected.width == actual.width && expected.height == actual.height &&
      expected.pixels == actual.pixels)
    return;

  const fs::path output = fs::path(VANTREL_GOLDEN_OUTPUT_DIR) / (std::string(golden.name) + ".bmp");
  std::error_code error;
  fs::create_directories(output.parent_path(), error);
  const bool written = test_support::write_file(output, rle8_bmp_encode(actual));
  std::string where =
      written ? "actual frame written to " + output.string() : "could not write " + output.string();
  ASSERT_EQ(expected.width, actual.width) << where;
  ASSERT_EQ(expected.height, actual.height) << where;
  size_t first = 0, differing = 0;
  for (size_t i = 0; i < actual.pixels.size(); ++i) {
    if (expected.pixels[i] == actual.pixels[i]) continue;
    if (differing++ == 0) first = i;
  }
  ADD_FAILURE() << differing << " pixels differ; first at (" << first % actual.width << ", "
                << first / actual.width << "): expected " << int(expected.pixels[first]) << ", got "
                << int(actual.pixels[first]) << "; " << where;
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenFrameTest, ::testing::ValuesIn(kGoldenFrames),
                         [](const ::testing::TestParamInfo<GoldenFrame>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
