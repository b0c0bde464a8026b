#include "formats/screen_text.h"

#include <algorithm>
#include <cstring>

uint8_t screen_char_to_text(uint8_t screen_byte) {
  int c = screen_byte;
  if (c < 0x20) c += 0x40;
  if (c > 0x7F) c -= 0x20;
  if (c == 0x5E) c = '[';
  if (c == 0x60) c = '\'';
  return static_cast<uint8_t>(c);
}

std::string screen_text(VideoRamView video_ram, const char* line_end) {
  const size_t end_length = std::strlen(line_end);
  std::string text;
  text.reserve(kTextScreenRows * (kTextScreenColumns + end_length));
  for (int row = 0; row < kTextScreenRows; ++row) {
    for (int column = 0; column < kTextScreenColumns; ++column)
      text.push_back(static_cast<char>(screen_char_to_text(video_ram[row * kTextScreenColumns + column])));
    text.append(line_end, end_length);
  }
  return text;
}

std::array<char, kClipboardTextSize> clipboard_screen_text(VideoRamView video_ram) {
  const std::string text = screen_text(video_ram, "\r\n");
  std::array<char, kClipboardTextSize> block{};  // the last byte stays the terminating zero
  std::copy(text.begin(), text.end(), block.begin());
  return block;
}
