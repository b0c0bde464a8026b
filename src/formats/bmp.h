// BMP screenshots: a frame buffer as an uncompressed Windows bitmap file (the 14-byte file
// header, the 40-byte information header, the palette, rows stored bottom-up and padded to
// four bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "common/framebuffer.h"

// The whole file; empty when the frame buffer is inconsistent (an unknown depth, a palette
// of the wrong size, or pixels that do not fill the rows).
std::vector<uint8_t> bmp_encode(const FrameBuffer& frame);
