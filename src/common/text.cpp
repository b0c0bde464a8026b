#include "common/text.h"

#include <cstdio>

std::string vformat_text(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  return text;
}

void sink_vprintf(const TextSink* sink, const char* format, va_list args) {
  const std::string line = vformat_text(format, args);
  if (sink && *sink) (*sink)(line);
  else std::fputs(line.c_str(), stderr);
}

void sink_printf(const TextSink* sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sink_vprintf(sink, format, args);
  va_end(args);
}

int32_t next_utf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
  const uint8_t lead = byte(i++);
  if (lead < 0x80) return lead;
  int length = 0;
  int32_t c = 0, min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, c = lead & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (i + static_cast<size_t>(length) > text.size()) return -1;
  for (int k = 0; k < length; ++k) {
    const uint8_t next = byte(i + static_cast<size_t>(k));
    if ((next & 0xC0) != 0x80) return -1;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  i += static_cast<size_t>(length);
  return c;
}
