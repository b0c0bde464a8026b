// The video renderer: text and block graphics, the 32-column modes, the LE18 overlay,
// scaling, blur and double scan, the 1-bit frame, and when a frame is drawn at all.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/text.h"
#include "devices/video.h"
#include "formats/bmp.h"
#include "machine/machine.h"
#include "session/scheduler.h"
#include "test_support.h"

namespace {

struct RendererTest : test_support::MachineTest {
  RendererTest() {
    for (int i = 0; i < 1024; ++i) m.memory[kVideoRamStart + i] = 0x20;  // glyph 20h is blank
    new_frame(FrameDepth::eight_bits);
  }

  // The session's frame buffer replaced by a fresh one of that shape.
  void new_frame(FrameDepth depth, FrameSize size = FrameSize::normal) {
    session.frame = std::make_unique<FrameBuffer>(framebuffer_create(depth, size));
  }

  void put(int row, int column, uint8_t value) {
    m.memory[kVideoRamStart + row * 64 + column] = value;
  }
  void set_glyph_line(uint8_t code, int line, uint8_t bits) {
    m.char_generator[code * 16 + line] = bits;
  }
  void render() { render_screen(session, 1); }
  // The six native pixels of a cell line as a pattern, bit 5 leftmost (FFh = 1).
  int scan_pattern(int y, int x) const {
    int pattern = 0;
    for (int k = 0; k < 6; ++k) pattern = pattern << 1 | (m.video.scan_image[y][x + k] == 0xFF);
    return pattern;
  }
  uint8_t pixel(int x, int y) const {
    const FrameBuffer& f = *session.frame;
    return f.pixels[static_cast<size_t>(y) * f.row_bytes() + x];
  }
  uint8_t frame_byte(int byte, int y) const { return pixel(byte, y); }
};

TEST_F(RendererTest, GlyphBitsBecomePixelsBitFiveLeftmost) {
  set_glyph_line(0x41, 3, 0xC0 | 0b101101);  // bits 6 and 7 are not pixels in the 8-bit frame
  put(0, 1, 0x41);
  render();
  EXPECT_EQ(scan_pattern(3, 6), 0b101101);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(m.video.scan_image[3][6 + k], (0b101101 >> (5 - k)) & 1 ? 0xFF : 0x00);
  EXPECT_EQ(scan_pattern(2, 6), 0);
  EXPECT_EQ(scan_pattern(3, 0), 0);

  // The 1-bit frame takes the generator byte as it is: one byte per cell and line.
  new_frame(FrameDepth::one_bit);
  render();
  EXPECT_EQ(frame_byte(1, 2 * 3), 0xC0 | 0b101101);
  EXPECT_EQ(frame_byte(1, 2 * 2), 0x00);
}

TEST_F(RendererTest, BlockGraphicsAreATwoByThreeGrid) {
  struct Case {
    uint8_t value;
    int top, middle, bottom;  // 2-bit pairs: bit 0 left block, bit 1 right block
  };
  const Case cases[] = {
      {0xC1, 1, 0, 0},  // bit 6 is not a block bit
      {0xBF, 3, 3, 3}, {0x80, 0, 0, 0}, {0x94, 0, 1, 1}, {0xAA, 2, 2, 2}, {0xFF, 3, 3, 3},
  };
  const int pattern_of[4] = {0b000000, 0b111000, 0b000111, 0b111111};
  const uint8_t byte_of[4] = {0x00, 0xF0, 0x0F, 0xFF};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << std::hex << int(c.value));
    put(1, 0, c.value);
    const int bands[3] = {c.top, c.middle, c.bottom};
    new_frame(FrameDepth::eight_bits);
    render();
    for (int l = 0; l < 12; ++l)
      EXPECT_EQ(scan_pattern(12 + l, 0), pattern_of[bands[l / 4]]) << "line " << l;
    new_frame(FrameDepth::one_bit);
    render();
    for (int l = 0; l < 12; ++l)
      EXPECT_EQ(frame_byte(0, 24 + 2 * l), byte_of[bands[l / 4]]) << "line " << l;
  }
}

// Row 0 holds byte c in column c and glyph c shows c in its first line, so each cell of the
// picture tells which video RAM column it shows.
struct ColumnsShown : RendererTest {
  ColumnsShown() {
    for (int c = 0; c < 64; ++c) {
      put(0, c, static_cast<uint8_t>(c));
      set_glyph_line(static_cast<uint8_t>(c), 0, static_cast<uint8_t>(c));
    }
  }
  std::vector<int> eight_bit_columns() {
    new_frame(FrameDepth::eight_bits);
    render();
    const int cells = m.wide_mode || m.video.video_cut ? 32 : 64;
    std::vector<int> shown;
    for (int n = 0; n < cells; ++n) {
      int code = 0;
      for (int k = 0; k < 6; ++k) {
        const int x = (n * 6 + k) * (64 / cells);
        code = code << 1 | (m.video.scan_image[0][x] == 0xFF);
        if (cells == 32) {
          EXPECT_EQ(m.video.scan_image[0][x], m.video.scan_image[0][x + 1]);
        }
      }
      shown.push_back(code);
    }
    return shown;
  }
  std::vector<int> one_bit_columns() {
    new_frame(FrameDepth::one_bit);
    render();
    const bool doubled = m.wide_mode || m.video.video_cut;
    std::vector<int> shown;
    for (int n = 0; n < (doubled ? 32 : 64); ++n) {
      if (!doubled) {
        shown.push_back(frame_byte(n, 0));
        continue;
      }
      const int wide = frame_byte(2 * n, 0) << 8 | frame_byte(2 * n + 1, 0);
      int code = 0;
      for (int bit = 7; bit >= 0; --bit) {
        const int pair = (wide >> (2 * bit)) & 3;
        EXPECT_TRUE(pair == 0 || pair == 3) << "bit not doubled";
        code = code << 1 | (pair & 1);
      }
      shown.push_back(code);
    }
    return shown;
  }
};

TEST_F(ColumnsShown, VideoCutPageAndWideMode) {
  auto range = [](int first, int step) {
    std::vector<int> columns;
    for (int n = 0; n < 32; ++n) columns.push_back(first + step * n);
    return columns;
  };
  std::vector<int> all(64);
  for (int c = 0; c < 64; ++c) all[c] = c;
  struct Case {
    int wide, cut, page;
    std::vector<int> columns;
  };
  const Case cases[] = {
      {0, 0, 0, all},          {0, 0, 1, all},  // Page alone changes nothing
      {0, 1, 0, range(0, 1)},                   // column 32 is not visible
      {0, 1, 1, range(32, 1)},                  // column 0 is not visible
      {1, 0, 0, range(0, 2)},                   // 3C01h is never shown
      {1, 1, 1, range(0, 2)},                   // wide mode ignores Video cut and Page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wide " << c.wide << " cut " << c.cut << " page " << c.page);
    m.wide_mode = c.wide;
    m.video.video_cut = c.cut;
    m.video.video_page = c.page;
    EXPECT_EQ(eight_bit_columns(), c.columns);
    EXPECT_EQ(one_bit_columns(), c.columns);
  }
}

TEST_F(RendererTest, HiresOverlayInvertsTextPixels) {
  put(0, 0, 0xBF);                  // white cell at pixels 0-5
  m.hires.hires_pixels[1] = 0xFF;   // over white
  m.hires.hires_pixels[10] = 0xFF;  // over black
  m.hires.hires_pixels[191 * 384 + 383] = 0xFF;
  struct Case {
    int option, control;
    uint8_t over_white, over_black, last;
  };
  const Case cases[] = {
      {1, 1, 0x00, 0xFF, 0xFF},
      {0, 1, 0xFF, 0x00, 0x00},  // the board's pixels exist but the option hides them
      {1, 0, 0xFF, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << " control " << c.control);
    m.video.hires_lowe = c.option;
    m.hires.hires_control = static_cast<uint8_t>(c.control);
    render();
    EXPECT_EQ(m.video.scan_image[0][1], c.over_white);
    EXPECT_EQ(m.video.scan_image[0][10], c.over_black);
    EXPECT_EQ(m.video.scan_image[191][383], c.last);
  }
}

TEST_F(RendererTest, GiantScreenDoublesAndTriplesWithOnePoleBlur) {
  put(0, 1, 0xBF);  // native pixels 6-11 white: giant pixels 12-23
  new_frame(FrameDepth::one_bit, FrameSize::giant);
  ASSERT_EQ(session.frame->bits_per_pixel, 8);
  ASSERT_EQ(session.frame->width, 768);

  for (int blur : {0, 100, -1}) {  // out of range: no blur
    m.video.composite_blur = blur;
    render();
    for (int x = 0; x < 36; ++x) EXPECT_EQ(pixel(x, 0), x >= 12 && x < 24 ? 0xFF : 0x00) << x;
  }

  m.video.composite_blur = 66;
  render();
  // The first white pixel after black: 255 - 255 * 66 / 100 = 87; a run fades out to its right.
  const uint8_t expected[] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                              87,  145, 183, 208, 224, 235, 242, 247, 250, 252, 254, 255,
                              168, 110, 72,  47,  31,  20,  13,  8,   5,   3,   1,   0};
  for (int x = 0; x < 36; ++x) {
    for (int y = 0; y < 3; ++y) EXPECT_EQ(pixel(x, y), expected[x]) << x << "," << y;
  }
  EXPECT_EQ(pixel(12, 35), 87);  // the last line of the block cell
  EXPECT_EQ(pixel(12, 36), 0);   // the blank row below
}

TEST_F(RendererTest, NormalSizeResamplesAndSmooths) {
  set_glyph_line(0x01, 0, 0b010000);  // native pixel 1 only
  put(0, 0, 0x01);
  struct Case {
    int blur;
    uint8_t first_pixels[4];
  };
  // Output pixel i samples native i * 384 / 512: phases 0, 1/3, 2/3 and 1 between neighbours.
  const Case cases[] = {{0, {0, 255, 85, 0}},
                        {66, {63, 148, 106, 21}},
                        {1, {63, 148, 106, 21}},
                        {100, {0, 255, 85, 0}}};  // out of range: no blur
  for (const Case& c : cases) {
    m.video.composite_blur = c.blur;
    render();
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(pixel(i, 0), c.first_pixels[i]) << "blur " << c.blur << " pixel " << i;
  }

  // Pixel 511 is never drawn, and the smoothing sees it as black.
  for (int i = 0; i < 1024; ++i) m.memory[kVideoRamStart + i] = 0xBF;
  m.video.composite_blur = 0;
  render();
  EXPECT_EQ(pixel(510, 0), 255);
  EXPECT_EQ(pixel(511, 0), 0);
  m.video.composite_blur = 66;
  render();
  EXPECT_EQ(pixel(509, 0), 255);
  EXPECT_EQ(pixel(510, 0), 191);
}

TEST_F(RendererTest, DoubleScanFillsTheOddLines) {
  for (int i = 0; i < 1024; ++i) m.memory[kVideoRamStart + i] = 0xBF;
  render();
  EXPECT_EQ(pixel(100, 0), 0xFF);
  EXPECT_EQ(pixel(100, 1), 0x00);

  m.video.double_scan = 1;
  render();
  EXPECT_EQ(pixel(100, 1), 0xCC);  // 255 * 80 / 100
  EXPECT_EQ(pixel(100, 383), 0xCC);
  EXPECT_EQ(pixel(511, 1), 0x00);

  // Switching it off clears the frame at once, so no dimmed line stays behind.
  m.video.double_scan = 0;
  EXPECT_FALSE(video_options_changed(session));
  EXPECT_EQ(pixel(100, 1), 0x00);
  EXPECT_EQ(m.video_dirty, 1);
  render();
  EXPECT_EQ(pixel(100, 0), 0xFF);
  EXPECT_EQ(pixel(100, 1), 0x00);

  // The 1-bit frame copies the line unchanged; the giant screen ignores double scan.
  m.video.double_scan = 1;
  new_frame(FrameDepth::one_bit);
  render();
  EXPECT_EQ(frame_byte(5, 1), 0xFF);
  new_frame(FrameDepth::eight_bits, FrameSize::giant);
  m.memory[kVideoRamStart] = 0x80;
  render();
  EXPECT_EQ(pixel(0, 2), 0x00);
  EXPECT_EQ(pixel(12, 2), 0xFF);
}

TEST_F(RendererTest, RendersOnlyWhenDirtyAndNotInTheMonitor) {
  const int& presented = host.window.frames_presented;
  put(0, 0, 0xBF);
  render();
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(m.video_dirty, 0);
  const std::vector<uint8_t> before = session.frame->pixels;

  put(0, 0, 0x80);
  m.video_dirty = 1;
  render_screen(session, 0);
  EXPECT_EQ(session.frame->pixels, before);
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(m.video_dirty, 1);

  session.scheduler.monitor_active = 1;
  render_screen(session, 1);
  EXPECT_EQ(session.frame->pixels, before);
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(m.video_dirty, 1);

  session.scheduler.monitor_active = 0;
  render_screen(session, 1);
  EXPECT_NE(session.frame->pixels, before);
  EXPECT_EQ(presented, 2);
  EXPECT_EQ(m.video_dirty, 0);

  session.frame.reset();
  m.video_dirty = 1;
  render_screen(session, 1);
  EXPECT_EQ(presented, 2);
  EXPECT_EQ(m.video_dirty, 0);
}

TEST_F(RendererTest, FrameBufferShapes) {
  struct Case {
    int bits, giant;
    int width, height, frame_bits, row_bytes;
  };
  const Case cases[] = {
      {8, 0, 512, 384, 8, 512},
      {1, 0, 512, 384, 1, 64},
      {1, 1, 768, 576, 8, 768},  // the giant screen is always 8-bit
      {8, 1, 768, 576, 8, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " giant " << c.giant);
    session.frame->pixels.assign(session.frame->pixels.size(), 0x55);
    new_frame(c.bits == 1 ? FrameDepth::one_bit : FrameDepth::eight_bits,
              c.giant ? FrameSize::giant : FrameSize::normal);
    const FrameBuffer& f = *session.frame;
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.bits_per_pixel, c.frame_bits);
    EXPECT_EQ(f.row_bytes(), c.row_bytes);
    EXPECT_EQ(f.pixels, std::vector<uint8_t>(static_cast<size_t>(c.row_bytes) * c.height, 0));
    // The bitmap header a screenshot of this frame gets describes the same shape.
    const std::vector<uint8_t> bmp = bmp_encode(f);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(load_le32(bmp.data() + 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(load_le32(bmp.data() + 18)), c.width);
    EXPECT_EQ(static_cast<int32_t>(load_le32(bmp.data() + 22)), c.height);  // positive: stored bottom-up
    EXPECT_EQ(load_le16(bmp.data() + 26), 1);
    EXPECT_EQ(load_le16(bmp.data() + 28), c.frame_bits);
    EXPECT_EQ(load_le32(bmp.data() + 30), 0u);
    ASSERT_EQ(f.palette.size(), size_t{1} << c.frame_bits);
    for (size_t i = 0; i < f.palette.size(); ++i) {
      const uint8_t grey = c.frame_bits == 8 ? static_cast<uint8_t>(i) : (i ? 0xFF : 0x00);
      EXPECT_EQ(f.palette[i], (std::array<uint8_t, 4>{grey, grey, grey, 0})) << i;
    }
  }
}

TEST_F(RendererTest, OptionChangesReplaceTheFrameOnlyWhenItNoLongerFits) {
  m.video.double_scan = 1;
  const FrameBuffer* first = session.frame.get();
  EXPECT_FALSE(video_options_changed(session));
  EXPECT_EQ(session.frame.get(), first);

  m.video.one_bit_display = 1;
  EXPECT_TRUE(video_options_changed(session));
  EXPECT_EQ(session.frame->bits_per_pixel, 1);

  m.video.giant_screen = 1;  // the 1-bit option stays set but does not apply
  EXPECT_TRUE(video_options_changed(session));
  EXPECT_EQ(session.frame->bits_per_pixel, 8);
  EXPECT_EQ(session.frame->width, 768);

  m.video.giant_screen = 0;
  EXPECT_TRUE(video_options_changed(session));
  EXPECT_EQ(session.frame->bits_per_pixel, 1);
  EXPECT_EQ(session.frame->width, 512);

  session.frame.reset();
  m.video_dirty = 0;
  session.scheduler.monitor_active = 1;  // the monitor's picture is not the screen's
  EXPECT_TRUE(video_options_changed(session));
  EXPECT_EQ(m.video_dirty, 0);
}

}  // namespace
