#include "formats/bmp.h"

#include "common/text.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

bool frame_is_consistent(const FrameBuffer& frame) {
  const int bits = frame.bits_per_pixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (frame.width <= 0 || frame.height <= 0 || frame.width * bits % 8 != 0) return false;
  if (!frame.palette.empty() && (bits > 8 || frame.palette.size() != (size_t{1} << bits)))
    return false;
  return frame.pixels.size() == static_cast<size_t>(frame.height) * frame.row_bytes();
}

}  // namespace

std::vector<uint8_t> bmp_encode(const FrameBuffer& frame) {
  if (!frame_is_consistent(frame)) return {};
  const size_t row_bytes = frame.row_bytes();
  // BMP rows end on a four-byte boundary; the renderer's rows (64, 512, 768 bytes) already
  // do, so for its frames the padding is empty.
  const size_t padded_row = (row_bytes + 3) & ~size_t{3};
  const uint32_t palette_bytes = static_cast<uint32_t>(4 * frame.palette.size());
  const uint32_t pixel_offset = kFileHeaderSize + kInfoHeaderSize + palette_bytes;
  const uint32_t file_size = pixel_offset + static_cast<uint32_t>(padded_row * frame.height);

  std::vector<uint8_t> file;
  file.reserve(file_size);
  file.push_back('B');
  file.push_back('M');
  append_le32(file, file_size);
  append_le32(file, 0);  // two reserved 16-bit words
  append_le32(file, pixel_offset);
  append_le32(file, kInfoHeaderSize);
  append_le32(file, static_cast<uint32_t>(frame.width));
  append_le32(file, static_cast<uint32_t>(frame.height));  // positive: stored bottom-up
  append_le16(file, 1);                                     // planes
  append_le16(file, static_cast<uint32_t>(frame.bits_per_pixel));
  for (int field = 0; field < 6; ++field) append_le32(file, 0);  // no compression, sizes and colour counts left to the reader
  for (const auto& entry : frame.palette) file.insert(file.end(), entry.begin(), entry.end());

  const uint8_t padding[3] = {};
  for (int row = frame.height - 1; row >= 0; --row) {
    const uint8_t* pixels = &frame.pixels[static_cast<size_t>(row) * row_bytes];
    file.insert(file.end(), pixels, pixels + row_bytes);
    file.insert(file.end(), padding, padding + (padded_row - row_bytes));
  }
  return file;
}
