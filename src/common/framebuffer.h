// The host picture: what the renderer draws and the window, screenshots and video
// recording show. Pixel values are palette indices; the palette holds blue, green, red
// and a reserved byte per entry, as the bitmap formats store it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct FrameBuffer {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 8;                       // 8, or 1 (eight pixels a byte, leftmost in bit 7)
  std::vector<std::array<uint8_t, 4>> palette;  // blue, green, red, reserved
  std::vector<uint8_t> pixels;                  // rows top to bottom, no padding

  int row_bytes() const { return width * bits_per_pixel / 8; }
};
