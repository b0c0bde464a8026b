// Small helpers for text and bytes that every layer uses; nothing here knows the machine.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// printf-style formatting into a string of whatever length the text needs.
std::string format_text(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string vformat_text(const char* format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 0)))
#endif
    ;

// Where lines of text go: trace lines, warnings, status texts. A device that reports
// something holds a pointer to the sink its owner gave it.
using TextSink = std::function<void(std::string_view)>;

// Formats one line into the sink; with no sink (a null pointer or an empty function) it goes
// to the standard error stream.
void sink_printf(const TextSink* sink, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void sink_vprintf(const TextSink* sink, const char* format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 0)))
#endif
    ;

// The UTF-8 character starting at text[i], with i moved past it; a byte that starts no
// valid sequence (a stray continuation byte, a truncated, overlong or surrogate sequence)
// is passed over alone and gives -1.
int32_t next_utf8(std::string_view text, size_t& i);

// Little-endian values, as every file format of these machines and of the host stores them.
inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(load_le16(p)) | (static_cast<uint32_t>(load_le16(p + 2)) << 16);
}
inline void store_le16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void store_le32(uint8_t* p, uint32_t value) {
  store_le16(p, value & 0xFFFF);
  store_le16(p + 2, value >> 16);
}
inline void append_le16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void append_le32(std::vector<uint8_t>& out, uint32_t value) {
  append_le16(out, value & 0xFFFF);
  append_le16(out, value >> 16);
}
