#include "devices/video.h"

#include <algorithm>
#include <cstring>

namespace {

// The six pixels of a cell line from a 6-bit pattern, bit 5 leftmost.
constexpr auto kCellPixels = [] {
  std::array<std::array<uint8_t, kCellWidth>, 64> table{};
  for (int pattern = 0; pattern < 64; ++pattern)
    for (int k = 0; k < kCellWidth; ++k)
      table[pattern][k] = (pattern >> (kCellWidth - 1 - k)) & 1 ? 0xFF : 0x00;
  return table;
}();

// Block graphics: a 2-bit pair (bit 0 left, bit 1 right) as a 6-bit pattern of 3 + 3 pixels.
constexpr uint8_t kBlockPattern[4] = {0b000000, 0b111000, 0b000111, 0b111111};
// The same pair as one byte of the 1-bit frame, 4 + 4 pixels, most significant bit left.
constexpr uint8_t kBlockByte[4] = {0x00, 0xF0, 0x0F, 0xFF};

// Every bit of a byte doubled, for the 32-column modes of the 1-bit frame.
constexpr auto kDoubledBits = [] {
  std::array<uint16_t, 256> table{};
  for (int value = 0; value < 256; ++value)
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) table[value] |= static_cast<uint16_t>(3u << (2 * bit));
  return table;
}();

// Which video RAM bytes of a row are shown: cell n is offset first + step * n.
struct CellLayout {
  int count;
  int first;
  int step;
  bool doubled;  // 32 cells stretched over the whole width
};

CellLayout cell_layout(const VideoState& video, const VideoScreen& screen) {
  // The TRS-80's wide characters read only the even offsets; Page applies to Video cut alone.
  if (screen.wide_mode) return {32, 0, 2, true};
  if (video.video_cut) return {32, video.video_page ? 32 : 0, 1, true};
  return {64, 0, 1, false};
}

// The 6-bit pattern of line l of the cell showing video byte v.
uint8_t cell_pattern(const uint8_t* generator, uint8_t v, int l) {
  if (v & 0x80) return kBlockPattern[(v >> (2 * (l / 4))) & 3];
  return generator[v * 16 + l] & 0x3F;
}

void build_scan_image(VideoState& video, const VideoScreen& screen) {
  const CellLayout layout = cell_layout(video, screen);
  const bool overlay = video.hires_lowe && screen.hires.hires_control == 1;
  // Held in locals: the pixel stores could alias the screen's spans for the compiler.
  const uint8_t* const generator = screen.char_generator.data();
  const uint8_t* const video_ram = screen.video_ram.data();
  for (int y = 0; y < kScanHeight; ++y) {
    const int row = y / kCellHeight, l = y % kCellHeight;
    const uint8_t* cells = video_ram + row * kScreenColumns + layout.first;
    uint8_t* line = video.scan_image[y].data();
    for (int n = 0; n < layout.count; ++n) {
      const auto& pixels = kCellPixels[cell_pattern(generator, cells[n * layout.step], l)];
      std::memcpy(line + n * kCellWidth, pixels.data(), kCellWidth);
    }
    if (layout.doubled) {
      // Right to left, so that no pixel is overwritten before it is read.
      for (int i = kScanWidth / 2 - 1; i >= 0; --i) line[2 * i] = line[2 * i + 1] = line[i];
    }
    if (overlay) {
      const uint8_t* hires = &screen.hires.hires_pixels[static_cast<size_t>(y * kScanWidth)];
      for (int i = 0; i < kScanWidth; ++i) line[i] ^= hires[i];
    }
  }
}

// Outside 0-99 the giant screen's filter would overshoot the byte range; the settings
// reset such values to 0 too.
int composite_blur(const VideoState& video) {
  return video.composite_blur >= 0 && video.composite_blur <= 99 ? video.composite_blur : 0;
}

// 768 x 576: each picture pixel twice as wide and three lines high, with the composite
// blur as a one-pole filter (a white pixel after black reaches 255 - 255 * b / 100).
void scale_giant(const VideoState& video, FrameBuffer& frame) {
  const int blur = composite_blur(video);
  for (int y = 0; y < kScanHeight; ++y) {
    const uint8_t* source = video.scan_image[y].data();
    uint8_t* out = &frame.pixels[static_cast<size_t>(3 * y) * kGiantFrameWidth];
    for (int i = 0; i < kScanWidth; ++i) out[2 * i] = out[2 * i + 1] = source[i];
    if (blur) {
      int a = out[0];
      for (int i = 0; i < kGiantFrameWidth; ++i) {
        const int d = out[i];
        a = d - (d - a) * blur / 100;
        out[i] = static_cast<uint8_t>(a);
      }
    }
    std::memcpy(out + kGiantFrameWidth, out, kGiantFrameWidth);
    std::memcpy(out + 2 * kGiantFrameWidth, out, kGiantFrameWidth);
  }
}

// 512 x 384: 384 pixels resampled to 511 (the last stays black), picture line y on frame
// line 2y; the odd lines hold double scan's dimmed copy or are left alone.
void scale_normal(VideoState& video, FrameBuffer& frame) {
  uint8_t* resampled = video.line.data();
  resampled[kNormalFrameWidth - 1] = 0;
  for (int y = 0; y < kScanHeight; ++y) {
    const uint8_t* p = video.scan_image[y].data();
    uint8_t* out = &frame.pixels[static_cast<size_t>(2 * y) * kNormalFrameWidth];
    for (int i = 0; i < kNormalFrameWidth - 1; ++i) {
      const int s = i * kScanWidth, k = s / kNormalFrameWidth, f = s % kNormalFrameWidth;
      resampled[i] = static_cast<uint8_t>((p[k] * (kScanWidth - f) + p[k + 1] * f) / kScanWidth);
    }
    if (composite_blur(video)) {
      for (int i = 0; i < kNormalFrameWidth - 1; ++i) {
        const int left = resampled[i > 0 ? i - 1 : 0];
        out[i] = static_cast<uint8_t>((left + 2 * resampled[i] + resampled[i + 1]) >> 2);
      }
    } else {
      std::memcpy(out, resampled, kNormalFrameWidth - 1);
    }
    if (video.double_scan) {
      uint8_t* below = out + kNormalFrameWidth;
      for (int i = 0; i < kNormalFrameWidth; ++i)
        below[i] = static_cast<uint8_t>(out[i] * 80 / 100);
    }
  }
}

// 512 x 384 at 1 bit per pixel, straight from video RAM: a cell is one byte (its glyph in
// the low six bits) or, in the 32-column modes, two; no hi-res overlay.
void render_one_bit(const VideoState& video, const VideoScreen& screen, FrameBuffer& frame) {
  const CellLayout layout = cell_layout(video, screen);
  const int row_bytes = frame.row_bytes();
  const uint8_t* const generator = screen.char_generator.data();
  for (int row = 0; row < kScreenRows; ++row) {
    const uint8_t* cells = screen.video_ram.data() + row * kScreenColumns + layout.first;
    for (int l = 0; l < kCellHeight; ++l) {
      const int y = row * 2 * kCellHeight + 2 * l;
      uint8_t* out = &frame.pixels[static_cast<size_t>(y) * row_bytes];
      for (int n = 0; n < layout.count; ++n) {
        const uint8_t v = cells[n * layout.step];
        const uint8_t byte =
            v & 0x80 ? kBlockByte[(v >> (2 * (l / 4))) & 3] : generator[v * 16 + l];
        if (layout.doubled) {
          out[2 * n] = static_cast<uint8_t>(kDoubledBits[byte] >> 8);
          out[2 * n + 1] = static_cast<uint8_t>(kDoubledBits[byte]);
        } else {
          out[n] = byte;
        }
      }
      if (video.double_scan) std::memcpy(out + row_bytes, out, row_bytes);
    }
  }
}

enum class FrameKind { kNone, kNormal, kGiant, kOneBit };

// Only the three shapes framebuffer_create makes are drawn into.
FrameKind frame_kind(const FrameBuffer& frame) {
  if (frame.pixels.size() != static_cast<size_t>(frame.height) * frame.row_bytes())
    return FrameKind::kNone;
  if (frame.bits_per_pixel == 8 && frame.width == kGiantFrameWidth &&
      frame.height == kGiantFrameHeight)
    return FrameKind::kGiant;
  if (frame.width != kNormalFrameWidth || frame.height != kNormalFrameHeight)
    return FrameKind::kNone;
  if (frame.bits_per_pixel == 8) return FrameKind::kNormal;
  if (frame.bits_per_pixel == 1) return FrameKind::kOneBit;
  return FrameKind::kNone;
}

}  // namespace

FrameBuffer framebuffer_create(FrameDepth depth, FrameSize size) {
  const bool giant = size == FrameSize::giant;
  FrameBuffer frame;
  frame.bits_per_pixel = giant || depth != FrameDepth::one_bit ? 8 : 1;
  frame.width = giant ? kGiantFrameWidth : kNormalFrameWidth;
  frame.height = giant ? kGiantFrameHeight : kNormalFrameHeight;
  // Pixel values are brightness: palette entry i is grey i (black and white at 1 bit).
  const int entries = 1 << frame.bits_per_pixel;
  frame.palette.resize(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const auto grey = static_cast<uint8_t>(i * 255 / (entries - 1));
    frame.palette[static_cast<size_t>(i)] = {grey, grey, grey, 0};
  }
  frame.pixels.assign(static_cast<size_t>(frame.height) * static_cast<size_t>(frame.row_bytes()), 0);
  return frame;
}

FrameDepth video_frame_depth(const VideoState& video) {
  return video.one_bit_display && !video.giant_screen ? FrameDepth::one_bit : FrameDepth::eight_bits;
}

FrameSize video_frame_size(const VideoState& video) {
  return video.giant_screen ? FrameSize::giant : FrameSize::normal;
}

bool video_frame_fits(const VideoState& video, const FrameBuffer& frame) {
  const int bits = static_cast<int>(video_frame_depth(video));
  const int width = video.giant_screen ? kGiantFrameWidth : kNormalFrameWidth;
  return frame.bits_per_pixel == bits && frame.width == width;
}

void video_render(VideoState& video, const VideoScreen& screen, FrameBuffer& frame) {
  switch (frame_kind(frame)) {
    case FrameKind::kNormal:
      build_scan_image(video, screen);
      scale_normal(video, frame);
      break;
    case FrameKind::kGiant:
      build_scan_image(video, screen);
      scale_giant(video, frame);
      break;
    case FrameKind::kOneBit:
      render_one_bit(video, screen, frame);
      break;
    case FrameKind::kNone:
      break;
  }
}
