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
