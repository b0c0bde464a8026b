// PNG screenshots through libpng: a frame buffer as a palette PNG, its colours and pixel
// values as they are (a 1-bit frame as a 1-bit image). A library of its own, vantrel_png,
// so that the core keeps to the standard library; the programs link it and hand
// png_encode to their session.
#pragma once

#include <cstdint>
#include <vector>

#include "common/framebuffer.h"

// The whole file; empty when the frame buffer is not 8 or 1 bits per pixel with a full
// palette, or its pixels do not fill its rows, or libpng fails.
std::vector<uint8_t> png_encode(const FrameBuffer& frame);
