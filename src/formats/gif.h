// GIF screenshots: an 8-bit frame buffer as a GIF87a file holding one image, the palette as
// its global colour table of 256 entries, the pixels compressed by our own LZW encoder.
//
// The encoder keeps every string of its table whole (code, length, bytes) in a small store
// reached through a hash of 5003 slots, and lets no string grow beyond 96 bytes. It clears
// the table before the codes pass 4093, the strings 3335 or the store 15379 bytes, so a
// screen of any content compresses in fixed, small memory.
#pragma once

#include <cstdint>
#include <vector>

#include "common/framebuffer.h"

// The whole file; empty when the frame buffer is not 8 bits per pixel with 256 palette
// entries, is larger than a GIF can describe (65535 pixels a side), or its pixels do not
// fill its rows.
std::vector<uint8_t> gif_encode(const FrameBuffer& frame);
