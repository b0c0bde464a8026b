// Screenshots as GIF and PNG: frames the renderer draws, written by our encoders and read
// back by giflib, by a strict reader of the GIF code stream and by libpng; the commands'
// format choice, automatic names and failures. (BMP files: capture_test.cpp.)
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/headless.h"
#include "common/framebuffer.h"
#include "common/text.h"
#include "devices/video.h"
#include "formats/gif.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "png/png_file.h"
#include "session/commands.h"
#include "session/scheduler.h"
#include "session/screenshots.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// What a reader made of a file: the size, the colour table and one palette index a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;
  Bytes pixels;
};

// The frame as a reader should see it: 1-bit pixels unpacked to an index each.
Picture expected_picture(const FrameBuffer& frame) {
  Picture picture{frame.width, frame.height, {}, {}};
  for (const auto& entry : frame.palette) picture.palette.push_back({entry[2], entry[1], entry[0]});
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = &frame.pixels[static_cast<size_t>(y) * frame.row_bytes()];
    for (int x = 0; x < frame.width; ++x)
      picture.pixels.push_back(frame.bits_per_pixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x]);
  }
  return picture;
}

std::optional<Picture> giflib_decode(const Bytes& file) {
  struct Source {
    const Bytes* file;
    size_t at;
  } source{&file, 0};
  const InputFunc read = [](GifFileType* gif, GifByteType* out, int wanted) {
    auto* from = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(wanted), from->file->size() - from->at);
    std::memcpy(out, from->file->data() + from->at, n);
    from->at += n;
    return static_cast<int>(n);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  if (!gif) return std::nullopt;
  std::optional<Picture> picture;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
    const SavedImage& image = gif->SavedImages[0];
    picture = Picture{image.ImageDesc.Width, image.ImageDesc.Height, {}, {}};
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      picture->palette.push_back({c.Red, c.Green, c.Blue});
    }
    picture->pixels.assign(image.RasterBits,
                           image.RasterBits + static_cast<size_t>(picture->width) * picture->height);
  }
  DGifCloseFile(gif, &error);
  return picture;
}

// The image's code stream read as the format defines it, stricter than giflib, which stops
// at the last pixel: the codes must begin with a clear, widen exactly when the table reaches
// the next power of two, end with the end code right after the last pixel, and leave
// nothing but zero padding after it. Counts the clear codes.
struct StrictGif {
  Bytes pixels;
  int clears = 0;
  std::vector<size_t> tables_cleared;  // the table's size at each clear code after the first
  size_t table_at_end = 0;             // and at the end code
};

std::optional<StrictGif> strict_gif_decode(const Bytes& file) {
  size_t at = 6 + 7 + 3 * 256;  // signature, screen descriptor, colour table
  if (file.size() < at + 11 || file[at] != 0x2C || file[at + 10] != 8) return std::nullopt;
  const size_t pixel_count = size_t{load_le16(&file[at + 5])} * load_le16(&file[at + 7]);
  at += 11;
  Bytes data;
  while (at < file.size() && file[at] != 0) {
    const size_t length = file[at++];
    if (at + length > file.size()) return std::nullopt;
    data.insert(data.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + length));
    at += length;
  }
  if (at + 2 != file.size() || file[at] != 0 || file[at + 1] != 0x3B) return std::nullopt;

  size_t bit = 0;
  const auto read_code = [&](int width) {
    if (bit + static_cast<size_t>(width) > data.size() * 8) return -1;
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    return code;
  };
  StrictGif result;
  std::vector<Bytes> table;
  int width = 9;
  int previous = -1;  // none: the first code after a clear adds no string
  const auto clear = [&] {
    table.clear();
    for (int i = 0; i < 258; ++i) table.push_back(Bytes(1, static_cast<uint8_t>(i)));
    width = 9;
    previous = -1;
    ++result.clears;
  };
  if (read_code(9) != 256) return std::nullopt;
  clear();
  for (;;) {
    const int code = read_code(width);
    if (code < 0) return std::nullopt;
    if (code == 256) {
      result.tables_cleared.push_back(table.size());
      clear();
      continue;
    }
    if (code == 257) {
      result.table_at_end = table.size();
      break;
    }
    const auto known = static_cast<size_t>(code);
    if (previous < 0 ? code > 255 : known > table.size()) return std::nullopt;
    Bytes string;
    if (known < table.size()) {
      string = table[known];
    } else {  // the string being defined by this very code
      string = table[static_cast<size_t>(previous)];
      string.push_back(string[0]);
    }
    if (previous >= 0 && table.size() < 4096) {
      Bytes added = table[static_cast<size_t>(previous)];
      added.push_back(string[0]);
      table.push_back(added);
      if (table.size() == (size_t{1} << width) && width < 12) ++width;
    }
    result.pixels.insert(result.pixels.end(), string.begin(), string.end());
    previous = code;
  }
  if (result.pixels.size() != pixel_count || (bit + 7) / 8 != data.size()) return std::nullopt;
  for (; bit % 8 != 0; ++bit)
    if ((data[bit / 8] >> (bit % 8)) & 1) return std::nullopt;
  return result;
}

struct PngPicture : Picture {
  int bit_depth = 0;
  int color_type = -1;
};

struct PngSource {
  const Bytes* file;
  size_t at;
};

// libpng reports errors by a long jump to the setjmp here; this function holds nothing
// that needs destroying, so nothing is skipped.
bool libpng_read(png_structp png, png_infop info, PngSource* source, PngPicture* out, std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, [](png_structp p, png_bytep data, size_t n) {
    auto* from = static_cast<PngSource*>(png_get_io_ptr(p));
    if (n > from->file->size() - from->at) png_error(p, "read past the end");
    std::memcpy(data, from->file->data() + from->at, n);
    from->at += n;
  });
  png_read_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->bit_depth = png_get_bit_depth(png, info);
  out->color_type = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) == PNG_INFO_PLTE)
    for (int i = 0; i < entries; ++i) out->palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  png_set_packing(png);  // 1-bit indices to a byte each
  png_read_update_info(png, info);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  for (int y = 0; y < out->height; ++y) rows->push_back(&out->pixels[static_cast<size_t>(y) * out->width]);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return true;
}

std::optional<PngPicture> libpng_decode(const Bytes& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngSource source{&file, 0};
  PngPicture picture;
  std::vector<png_bytep> rows;
  const bool read = libpng_read(png, info, &source, &picture, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return std::nullopt;
  return picture;
}

// ---------------------------------------------------------------------------------------
// The frames.

struct ScreenshotTest : MachineTest {
  // The machine booted on the built-in ROMs in configuration 0, for a second.
  void boot() {
    m.config.files = nullptr;
    config_init(m);
    m.active_config = 0;
    config_apply(m, m.config.configs[0], ConfigApply::cold_start);
    video_options_changed(session);
    step_frames(session, 50);
  }
  // Every block code over the whole screen.
  void block_graphics() {
    for (int i = 0; i < 1024; ++i) m.memory[kVideoRamStart + i] = static_cast<uint8_t>(0x80 + (i * 7 + i / 64) % 64);
  }
  // The LE18 board's pixels over the blocks: a diagonal, a frame and a filled rectangle.
  void le18_overlay() {
    block_graphics();
    m.video.hires_lowe = 1;
    m.hires.hires_control = 1;
    for (int x = 0; x < kScanWidth; ++x) {
      m.hires.hires_pixels[static_cast<size_t>(x / 2 * kScanWidth + x)] = 0xFF;
      m.hires.hires_pixels[static_cast<size_t>(x)] = 0xFF;
    }
    for (int y = 90; y < 120; ++y)
      for (int x = 24; x < 216; ++x) m.hires.hires_pixels[static_cast<size_t>(y * kScanWidth + x)] = 0xFF;
  }
  const FrameBuffer& rendered() {
    video_options_changed(session);
    render_screen(session, 1);
    return *session.frame;
  }
};

FrameBuffer single_colour(uint8_t value) {
  FrameBuffer frame = framebuffer_create(FrameDepth::eight_bits, FrameSize::normal);
  std::fill(frame.pixels.begin(), frame.pixels.end(), value);
  return frame;
}

// Every pixel drawn at random from the palette's first `values` entries.
FrameBuffer noise(int values, unsigned seed) {
  FrameBuffer frame = framebuffer_create(FrameDepth::eight_bits, FrameSize::normal);
  std::mt19937 random(seed);
  for (uint8_t& pixel : frame.pixels) pixel = static_cast<uint8_t>(random() % static_cast<unsigned>(values));
  return frame;
}

// One row of `length` pixels in runs of random lengths (1 to max_run) of the palette's first
// `values` entries.
FrameBuffer runs(int values, int max_run, size_t length, unsigned seed) {
  FrameBuffer frame = single_colour(0);
  frame.pixels.clear();
  std::mt19937 random(seed);
  while (frame.pixels.size() < length) {
    const auto value = static_cast<uint8_t>(random() % static_cast<unsigned>(values));
    frame.pixels.insert(frame.pixels.end(), 1 + random() % static_cast<unsigned>(max_run), value);
  }
  frame.pixels.resize(length);
  frame.width = static_cast<int>(length);
  frame.height = 1;
  return frame;
}

// A frame whose palette is no grey ramp, so that red, green and blue must each land in place.
FrameBuffer coloured(FrameBuffer frame) {
  for (size_t i = 0; i < frame.palette.size(); ++i)
    frame.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 37), 0};
  return frame;
}

struct NamedFrame {
  std::string name;
  FrameBuffer frame;
};

std::vector<NamedFrame> frames(ScreenshotTest& t) {
  std::vector<NamedFrame> list;
  list.push_back({"single colour", single_colour(170)});
  list.push_back({"black", single_colour(0)});
  list.push_back({"coloured noise", coloured(noise(256, 1))});
  list.push_back({"noise of four values", noise(4, 2)});
  t.block_graphics();
  list.push_back({"block graphics", t.rendered()});
  t.le18_overlay();
  list.push_back({"LE18 overlay", t.rendered()});
  t.m.video.hires_lowe = 0;
  t.boot();
  list.push_back({"boot screen", t.rendered()});
  t.m.video.giant_screen = 1;
  t.m.video.composite_blur = 66;
  list.push_back({"giant blurred boot screen", t.rendered()});
  return list;
}

TEST_F(ScreenshotTest, GifFramesReadBackWithTheirPixelsAndPalette) {
  for (const NamedFrame& named : frames(*this)) {
    SCOPED_TRACE(named.name);
    const Bytes file = gif_encode(named.frame);
    ASSERT_GT(file.size(), 800u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    const Picture expected = expected_picture(named.frame);
    const std::optional<Picture> read = giflib_decode(file);
    ASSERT_TRUE(read) << "giflib cannot read it";
    EXPECT_EQ(read->width, expected.width);
    EXPECT_EQ(read->height, expected.height);
    EXPECT_EQ(read->palette, expected.palette);
    EXPECT_TRUE(read->pixels == expected.pixels);
    const std::optional<StrictGif> strict = strict_gif_decode(file);
    ASSERT_TRUE(strict) << "the code stream breaks the format's rules";
    EXPECT_TRUE(strict->pixels == expected.pixels);
  }
}

TEST_F(ScreenshotTest, GifCompressesRepetitiveScreens) {
  // Strings up to 96 bytes: a plain screen shrinks to a few kilobytes, a screen of text too.
  EXPECT_LT(gif_encode(single_colour(170)).size(), 8000u);
  boot();
  EXPECT_LT(gif_encode(rendered()).size(), 20000u);
}

bool power_of_two(size_t n) { return n >= 512 && (n & (n - 1)) == 0; }

// A reader widens its codes once its table reaches 512, 1024 or 2048 entries, also with the
// code before a clear and with the last code, neither of which stores a string here: the
// clear and the end code after them must be as wide. (Found by search: runs whose table is
// cleared, or whose image ends, right there; narrow codes there make giflib itself misread
// the rest of the picture.)
TEST_F(ScreenshotTest, GifTableIsClearedWhenFullAndCodesWidenWhereReadersExpect) {
  struct Case {
    const char* name;
    FrameBuffer frame;
    bool (*exercised)(const StrictGif&);
  };
  FrameBuffer plain_giant = framebuffer_create(FrameDepth::eight_bits, FrameSize::giant);
  FrameBuffer one_pixel = single_colour(9);
  one_pixel.width = one_pixel.height = 1;
  one_pixel.pixels.resize(1);
  const Case cases[] = {
      {"noise fills the string store again and again", noise(256, 3),
       [](const StrictGif& s) { return s.clears > 10; }},
      {"a plain giant screen reaches the last code", plain_giant,
       [](const StrictGif& s) { return !s.tables_cleared.empty() && s.tables_cleared[0] > 4093; }},
      {"a clear as the table reaches a power of two", runs(183, 32, 9728, 4625),
       [](const StrictGif& s) { return std::any_of(s.tables_cleared.begin(), s.tables_cleared.end(), power_of_two); }},
      {"the end as the table reaches a power of two", runs(54, 7, 16273, 12710),
       [](const StrictGif& s) { return power_of_two(s.table_at_end); }},
      {"a single pixel", one_pixel, [](const StrictGif& s) { return s.clears == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = gif_encode(c.frame);
    const std::optional<StrictGif> strict = strict_gif_decode(file);
    ASSERT_TRUE(strict) << "the code stream breaks the format's rules";
    EXPECT_TRUE(c.exercised(*strict)) << "the case no longer reaches what it is named for";
    EXPECT_TRUE(strict->pixels == c.frame.pixels);
    const std::optional<Picture> read = giflib_decode(file);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->pixels == c.frame.pixels);
  }
}

TEST_F(ScreenshotTest, GifTakesOnlyEightBitFrames) {
  FrameBuffer one_bit = framebuffer_create(FrameDepth::one_bit, FrameSize::normal);
  FrameBuffer short_pixels = single_colour(1);
  short_pixels.pixels.pop_back();
  FrameBuffer small_palette = single_colour(1);
  small_palette.palette.resize(16);
  for (const FrameBuffer* frame : {&one_bit, &short_pixels, &small_palette}) EXPECT_TRUE(gif_encode(*frame).empty());
}

TEST_F(ScreenshotTest, PngFramesReadBackWithTheirPixelsAndPalette) {
  std::vector<NamedFrame> list = frames(*this);
  m.video.giant_screen = 0;
  m.video.one_bit_display = 1;
  list.push_back({"1-bit boot screen", rendered()});
  for (const NamedFrame& named : list) {
    SCOPED_TRACE(named.name);
    const std::optional<PngPicture> read = libpng_decode(png_encode(named.frame));
    ASSERT_TRUE(read) << "libpng cannot read it";
    const Picture expected = expected_picture(named.frame);
    EXPECT_EQ(read->color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(read->bit_depth, named.frame.bits_per_pixel);
    EXPECT_EQ(read->width, expected.width);
    EXPECT_EQ(read->height, expected.height);
    EXPECT_EQ(read->palette, expected.palette);
    EXPECT_TRUE(read->pixels == expected.pixels);
  }
}

// ---------------------------------------------------------------------------------------
// Formats and names.

TEST(ScreenshotNames, FormatByTheFileNamesExtension) {
  struct Case {
    const char* path;
    ScreenshotFormat format;
  };
  const Case cases[] = {
      {"shot.gif", ScreenshotFormat::gif},     {"picture.GIF", ScreenshotFormat::gif},
      {"a.Gif", ScreenshotFormat::gif},        {"shot.png", ScreenshotFormat::png},
      {"/tmp/shot.PNG", ScreenshotFormat::png}, {"shot.bmp", ScreenshotFormat::bmp},
      {"shot.jpg", ScreenshotFormat::bmp},     {"shot.gif.bmp", ScreenshotFormat::bmp},
      {"shot.bmp.gif", ScreenshotFormat::gif}, {"shot.gifs", ScreenshotFormat::bmp},
      {"shot", ScreenshotFormat::bmp},         {"shot.", ScreenshotFormat::bmp},
      {"my.gif/shot", ScreenshotFormat::bmp},  // the folder's dot is not the file's
  };
  for (const Case& c : cases) EXPECT_EQ(screenshot_format_for_path(c.path), c.format) << c.path;
}

TEST(ScreenshotNames, AutomaticNameIsTheFirstFreeNumber) {
  struct Case {
    std::set<std::string> present;
    const char* extension;
    const char* name;
  };
  std::set<std::string> all_four_digit;
  for (int i = 0; i < 10000; ++i) all_four_digit.insert(format_text("vantrel%04d.gif", i));
  const Case cases[] = {
      {{}, "gif", "vantrel0000.gif"},
      {{"vantrel0000.bmp", "vantrel0001.bmp"}, "bmp", "vantrel0002.bmp"},
      {{"vantrel0000.bmp", "vantrel0001.bmp"}, "gif", "vantrel0000.gif"},  // each extension counts apart
      {{"vantrel0000.gif", "vantrel0002.gif"}, "gif", "vantrel0001.gif"},  // the first gap
      {all_four_digit, "gif", "vantrel10000.gif"},                         // no upper bound
  };
  for (const Case& c : cases) {
    const std::string name =
        screenshot_auto_name(c.extension, [&](const std::string& candidate) { return c.present.count(candidate) > 0; });
    EXPECT_EQ(name, c.name);
  }
}

// ---------------------------------------------------------------------------------------
// The commands.

struct ScreenshotCommandTest : ScreenshotTest {
  void SetUp() override {
    session.png_encoder = png_encode;
    video_options_changed(session);
    render_screen(session, 1);
  }
  void TearDown() override {
    if (!original_folder.empty()) fs::current_path(original_folder);
  }
  void work_in_scratch_folder() {
    original_folder = fs::current_path();
    fs::current_path(dir.path());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& entry : fs::directory_iterator(dir.path())) list.push_back(entry.path().filename().string());
    std::sort(list.begin(), list.end());
    return list;
  }
  void save_as(const std::string& path) {
    host.dialogs.chosen_files[FileDialogType::save_screen] = path;
    run_command(session, kCmdScreenshotAs);
  }
  const std::vector<std::string>& boxes() const { return host.dialogs.messages; }

  fs::path original_folder;
};

std::string magic(const Bytes& file, size_t length) { return std::string(file.begin(), file.begin() + static_cast<long>(std::min(length, file.size()))); }

TEST_F(ScreenshotCommandTest, SaveAsWritesTheFormatTheExtensionNames) {
  struct Case {
    const char* name;
    const char* magic;
  };
  const Case cases[] = {
      {"a.gif", "GIF87a"}, {"b.GIF", "GIF87a"}, {"c.png", "\x89PNG"}, {"d.Png", "\x89PNG"},
      {"e.bmp", "BM"},     {"f.jpg", "BM"},     {"g", "BM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name).string();
    save_as(path);
    EXPECT_EQ(magic(read_file(path), std::strlen(c.magic)), c.magic);
    EXPECT_EQ(messages().back(), "Screenshot saved: " + path);
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ScreenshotCommandTest, F6SavesGifFromAnEightBitFrameAndBmpOtherwise) {
  work_in_scratch_folder();
  write_file("vantrel0000.gif", {1, 2, 3});
  fs::create_symlink("missing-target", dir.file("vantrel0001.gif"));  // a dangling link is taken too
  bool handled = false;
  handle_command_key(session, host_key::kF6, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(messages().back(), "Screenshot saved: vantrel0002.gif");
  EXPECT_EQ(magic(read_file(dir.file("vantrel0002.gif")), 6), "GIF87a");
  EXPECT_EQ(fs::file_size(dir.file("vantrel0000.gif")), 3u);
  EXPECT_FALSE(fs::exists(dir.file("missing-target")));

  m.video.one_bit_display = 1;
  video_options_changed(session);
  render_screen(session, 1);
  run_command(session, kCmdScreenshot);
  EXPECT_EQ(magic(read_file(dir.file("vantrel0000.bmp")), 2), "BM");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ScreenshotCommandTest, GifOfANonEightBitDisplayIsRefusedInABox) {
  write_file("old.gif", {1, 2, 3});
  m.video.one_bit_display = 1;
  video_options_changed(session);
  render_screen(session, 1);
  const size_t status_before = messages().size();
  save_as(dir.file("old.gif").string());
  EXPECT_EQ(boxes(),
            std::vector<std::string>{"Error!: Error saving in GIF format.\nNon 8-bit display can not be saved as GIF."});
  EXPECT_EQ(messages().size(), status_before) << "no \"Screenshot saved\"";
  EXPECT_EQ(read_file(dir.file("old.gif")), (Bytes{1, 2, 3}));
  EXPECT_EQ(names(), std::vector<std::string>{"old.gif"});
}

TEST_F(ScreenshotCommandTest, PngNeedsTheProgramsEncoder) {
  session.png_encoder = nullptr;
  save_as(dir.file("a.png").string());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("Error!: Error saving in PNG format.\n", 0), 0u) << boxes()[0];
  EXPECT_TRUE(names().empty());
}

// A write that fails half-way (the file size limit stands in for a full disk): the box says
// why, the half-written file is gone and the older file of that name is whole.
TEST_F(ScreenshotCommandTest, AFailedWriteLeavesNoFileAndTheOlderOneWhole) {
  write_file("shot.gif", {7, 7, 7});
  write_file("shot.bmp", {8, 8, 8});
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const size_t status_before = messages().size();
  save_as(dir.file("shot.gif").string());
  save_as(dir.file("shot.bmp").string());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0].rfind("Error!: Error saving in GIF format.\ncannot write ", 0), 0u) << boxes()[0];
  EXPECT_EQ(boxes()[1].rfind("Error!: Error saving in BMP format.\ncannot write ", 0), 0u) << boxes()[1];
  EXPECT_EQ(messages().size(), status_before) << "no \"Screenshot saved\"";
  EXPECT_EQ(read_file(dir.file("shot.gif")), (Bytes{7, 7, 7}));
  EXPECT_EQ(read_file(dir.file("shot.bmp")), (Bytes{8, 8, 8}));
  EXPECT_EQ(names(), (std::vector<std::string>{"shot.bmp", "shot.gif"})) << "no temporary file left";
}

TEST_F(ScreenshotCommandTest, AnUnwritableFolderIsSaidInABox) {
  save_as((dir.file("missing") / "shot.gif").string());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("Error saving in GIF format.\ncannot create a file in"), std::string::npos) << boxes()[0];
  EXPECT_NE(boxes()[0].find("No such file or directory"), std::string::npos) << boxes()[0];

  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder takes files all the same";
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  work_in_scratch_folder();
  run_command(session, kCmdScreenshot);
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_NE(boxes()[1].find("Permission denied"), std::string::npos) << boxes()[1];
  EXPECT_TRUE(names().empty());
}

// ---------------------------------------------------------------------------------------
// The headless runner.

// Runs vantrel-headless on the built-in ROMs; the exit status and what it printed on err.
std::pair<int, std::string> run_headless(std::vector<std::string> options) {
  options.insert(options.begin(), {"vantrel-headless", "--rom-dir", ""});
  std::vector<const char*> argv;
  for (const std::string& option : options) argv.push_back(option.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = headless_main(static_cast<int>(argv.size()), argv.data(), out, err);
  std::string text(static_cast<size_t>(std::ftell(err)), '\0');
  std::rewind(err);
  text.resize(std::fread(text.data(), 1, text.size(), err));
  std::fclose(out);
  std::fclose(err);
  return {status, text};
}

TEST(HeadlessScreenshot, FormatByTheExtension) {
  const ScratchDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* magic;
  };
  const Case cases[] = {
      {"boot.gif", {}, "GIF87a"},  {"boot.GIF", {}, "GIF87a"},        {"boot.png", {}, "\x89PNG"},
      {"boot.bmp", {}, "BM"},      {"boot.shot", {}, "BM"},           {"mono.png", {"--1bit"}, "\x89PNG"},
      {"mono.bmp", {"--1bit"}, "BM"}, {"giant.gif", {"--1bit", "--giant"}, "GIF87a"},  // giant is 8-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--frames", "5", "--screenshot", dir.file(c.name).string()});
    const auto [status, err] = run_headless(options);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(magic(read_file(dir.file(c.name)), std::strlen(c.magic)), c.magic);
  }
  const std::optional<PngPicture> mono = libpng_decode(read_file(dir.file("mono.png")));
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->bit_depth, 1);
}

TEST(HeadlessScreenshot, GifOfAOneBitDisplayIsRefusedBeforeTheRun) {
  const ScratchDir dir;
  const auto [status, err] = run_headless({"--1bit", "--frames", "1", "--screenshot", dir.file("mono.gif").string()});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "vantrel-headless: --screenshot: a 1-bit display can not be saved as GIF\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
