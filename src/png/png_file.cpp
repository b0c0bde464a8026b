#include "png/png_file.h"

#include <png.h>

#include <new>

std::vector<uint8_t> png_encode(const FrameBuffer& frame) {
  const int bits = frame.bits_per_pixel;
  if ((bits != 8 && bits != 1) || frame.palette.size() != (size_t{1} << bits)) return {};
  if (frame.width <= 0 || frame.height <= 0 || static_cast<size_t>(frame.width) * bits % 8 != 0) return {};
  const size_t width = static_cast<size_t>(frame.width);
  const size_t row_bytes = static_cast<size_t>(frame.row_bytes());
  if (frame.pixels.size() != static_cast<size_t>(frame.height) * row_bytes) return {};

  try {
    // libpng's simple interface takes a byte per pixel and packs a two-colour image to 1 bit.
    std::vector<uint8_t> indices;
    if (bits == 1) {
      indices.resize(width * static_cast<size_t>(frame.height));
      for (size_t i = 0; i < indices.size(); ++i) {
        const size_t y = i / width, x = i % width;
        indices[i] = (frame.pixels[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
      }
    }
    const std::vector<uint8_t>& pixels = bits == 1 ? indices : frame.pixels;
    std::vector<uint8_t> colormap;
    for (const auto& entry : frame.palette) colormap.insert(colormap.end(), {entry[2], entry[1], entry[0]});

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(frame.palette.size());
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), static_cast<png_int_32>(width),
                                         colormap.data()))
      return {};
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), static_cast<png_int_32>(width),
                                   colormap.data()))
      return {};
    file.resize(size);
    return file;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
