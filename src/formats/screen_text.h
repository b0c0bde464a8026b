// The emulated screen as text: the 16 rows of 64 video RAM bytes translated to printable
// 8-bit characters, as Copy to clipboard puts them on the host clipboard.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr int kTextScreenColumns = 64;
inline constexpr int kTextScreenRows = 16;
inline constexpr int kClipboardTextSize = 16 * (64 + 2) + 1;  // with the terminating zero

// The video RAM, 3C00h-3FFFh.
using VideoRamView = std::span<const uint8_t, kTextScreenColumns * kTextScreenRows>;

// One screen byte as text: 00h-1Fh show as 40h-5Fh, 80h-FFh as 60h-DFh, and of the
// results 5Eh becomes "[" and 60h an apostrophe.
uint8_t screen_char_to_text(uint8_t screen_byte);

// 16 lines of 64 characters, each followed by line_end ("\r\n" for the clipboard, "\n"
// for printing).
std::string screen_text(VideoRamView video_ram, const char* line_end);

// The clipboard's text block: the screen with CR LF line ends and a terminating zero.
std::array<char, kClipboardTextSize> clipboard_screen_text(VideoRamView video_ram);
