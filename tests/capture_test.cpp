// Screenshots as BMP files and the screen as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/framebuffer.h"
#include "common/text.h"
#include "devices/video.h"
#include "formats/screen_text.h"
#include "machine/machine.h"
#include "session/screenshots.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

struct BmpTest : MachineTest {};

// A frame buffer as the display makes them, in a size of its own.
FrameBuffer grey_frame(int width, int height) {
  FrameBuffer frame;
  frame.width = width;
  frame.height = height;
  frame.palette.resize(256);
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<uint8_t>(i);
    frame.palette[i] = {grey, grey, grey, 0};
  }
  frame.pixels.resize(static_cast<size_t>(width) * height);
  return frame;
}

TEST_F(BmpTest, EightBitLayoutStoresRowsBottomUp) {
  FrameBuffer frame = grey_frame(384, 192);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 384; ++x) frame.pixels[y * 384 + x] = static_cast<uint8_t>(y + x);
  const std::string path = dir.file("shot.bmp").string();
  ASSERT_TRUE(save_bmp(session, frame, path));
  EXPECT_EQ(messages(), std::vector<std::string>{"Screenshot saved: " + path});

  const std::vector<uint8_t> file = read_file(path);
  ASSERT_EQ(file.size(), 54u + 1024u + 73728u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(load_le32(file.data() + 2), file.size());
  EXPECT_EQ(load_le32(file.data() + 6), 0u);
  EXPECT_EQ(load_le32(file.data() + 10), 54u + 1024u);
  EXPECT_EQ(load_le32(file.data() + 14), 40u);
  EXPECT_EQ(load_le32(file.data() + 18), 384u);
  EXPECT_EQ(static_cast<int32_t>(load_le32(file.data() + 22)), 192);  // positive: bottom-up
  EXPECT_EQ(load_le16(file.data() + 26), 1);
  EXPECT_EQ(load_le16(file.data() + 28), 8);
  EXPECT_EQ(load_le32(file.data() + 30), 0u);
  EXPECT_EQ(file[54 + 4 * 200], 200);
  EXPECT_EQ(file[54 + 4 * 200 + 2], 200);
  EXPECT_EQ(file[54 + 4 * 200 + 3], 0);
  const size_t pixels = 54 + 1024;
  EXPECT_EQ(file[pixels], 191);  // first file row: the bottom screen row
  EXPECT_EQ(file[pixels + 5], 196);
  EXPECT_EQ(file[pixels + 191 * 384], 0);  // last file row: the top row
  EXPECT_EQ(file.back(), static_cast<uint8_t>(383));
}

TEST_F(BmpTest, OneBitFrame) {
  FrameBuffer frame = framebuffer_create(FrameDepth::one_bit, FrameSize::normal);
  frame.pixels[0] = 0x80;              // top-left pixel
  frame.pixels[383 * 64 + 63] = 0x01;  // bottom-right pixel
  const std::string path = dir.file("mono.bmp").string();
  ASSERT_TRUE(save_bmp(session, frame, path));
  const std::vector<uint8_t> file = read_file(path);
  ASSERT_EQ(file.size(), 54u + 8u + 64u * 384u);
  EXPECT_EQ(load_le32(file.data() + 10), 62u);
  EXPECT_EQ(load_le16(file.data() + 28), 1);
  EXPECT_EQ(load_le32(file.data() + 54), 0x000000u);
  EXPECT_EQ(load_le32(file.data() + 58), 0x00FFFFFFu);
  EXPECT_EQ(file[62 + 63], 0x01);
  EXPECT_EQ(file[62 + 383 * 64], 0x80);
}

TEST_F(BmpTest, RowsArePaddedToFourBytes) {
  FrameBuffer frame = grey_frame(3, 2);
  frame.pixels = {1, 2, 3, 4, 5, 6};
  const std::string path = dir.file("narrow.bmp").string();
  ASSERT_TRUE(save_bmp(session, frame, path));
  const std::vector<uint8_t> file = read_file(path);
  ASSERT_EQ(file.size(), 54u + 1024u + 8u);
  EXPECT_EQ(load_le32(file.data() + 2), file.size());
  const std::vector<uint8_t> rows(file.begin() + 1078, file.end());
  EXPECT_EQ(rows, (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST_F(BmpTest, FailureLeavesNoMessageAndNoFile) {
  FrameBuffer frame = grey_frame(8, 8);
  EXPECT_FALSE(save_bmp(session, frame, (dir.file("missing") / "shot.bmp").string()));
  EXPECT_FALSE(save_bmp(session, frame, dir.path().string()));  // a directory
  if (fs::exists("/dev/full")) {  // a device is never replaced by a file
    EXPECT_FALSE(save_bmp(session, frame, "/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }

  FrameBuffer short_pixels = frame;
  short_pixels.pixels.resize(10);
  FrameBuffer wrong_palette = frame;  // two colours for 8 bits per pixel
  wrong_palette.palette.resize(2);
  FrameBuffer unknown_depth = frame;  // all else consistent with 7 bits per pixel
  unknown_depth.bits_per_pixel = 7;
  unknown_depth.palette.resize(128);
  unknown_depth.pixels.resize(8 * 7);
  for (const FrameBuffer* bad : {&short_pixels, &wrong_palette, &unknown_depth})
    EXPECT_FALSE(save_bmp(session, *bad, dir.file("bad.bmp").string()));
  EXPECT_FALSE(fs::exists(dir.file("bad.bmp")));
  EXPECT_TRUE(messages().empty());
}

TEST(ScreenText, Translation) {
  struct Case {
    uint8_t screen, text;
  };
  const Case cases[] = {
      {0x00, '@'},  {0x01, 'A'},  {0x1E, '['},  {0x1F, '_'},  {0x20, ' '},
      {0x41, 'A'},  {0x5E, '['},  {0x60, '\''}, {0x7F, 0x7F}, {0x80, '\''},
      {0x9F, 0x7F}, {0xC1, 0xA1}, {0xFF, 0xDF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screen_char_to_text(c.screen), c.text) << std::hex << int(c.screen);
}

struct ScreenTextTest : MachineTest {};

TEST_F(ScreenTextTest, SixteenPaddedLines) {
  for (int i = 0; i < 1024; ++i) m.memory[kVideoRamStart + i] = 0x20;
  const char ready[] = "READY";
  for (int i = 0; i < 5; ++i) m.memory[kVideoRamStart + 64 + i] = static_cast<uint8_t>(ready[i]);
  m.memory[kVideoRamStart + 1023] = 0x01;

  const std::string text = screen_text(video_ram(m), "\n");
  ASSERT_EQ(text.size(), 16u * 65u);
  EXPECT_EQ(text.substr(65, 65), "READY" + std::string(59, ' ') + "\n");
  EXPECT_EQ(text.substr(15 * 65 + 62), " A\n");

  const auto block = clipboard_screen_text(video_ram(m));
  ASSERT_EQ(block.size(), 1057u);
  EXPECT_EQ(std::string(block.data(), 1056), screen_text(video_ram(m), "\r\n"));
  EXPECT_EQ(std::string(block.data() + 66, 66), "READY" + std::string(59, ' ') + "\r\n");
  EXPECT_EQ(block[1056], '\0');
}

}  // namespace
