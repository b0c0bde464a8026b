#include "session/clipboard.h"

#include <array>
#include <cstdint>

#include "common/text.h"
#include "devices/keyboard.h"
#include "formats/screen_text.h"
#include "machine/machine.h"
#include "machine/traps.h"
#include "session/session.h"

namespace {

// Windows-1252 at 80h-9Fh; the rest of 00h-FFh is Latin-1, the first 256 Unicode characters.
constexpr std::array<char32_t, 32> kCodes80To9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80h-87h
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88h-8Fh
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90h-97h
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98h-9Fh
};

char32_t to_unicode(uint8_t code) {
  return (code >= 0x80 && code <= 0x9F) ? kCodes80To9F[code - 0x80u] : char32_t{code};
}

// The 8-bit code of a character; -1 when it has none.
int to_code(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<int>(character);
  for (size_t i = 0; i < kCodes80To9F.size(); ++i)
    if (kCodes80To9F[i] == character) return static_cast<int>(0x80 + i);
  return -1;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {  // every character of the code page lies below 10000h
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// What the machine's keyboard types, as the typing queue takes it (see the header).
bool typable(uint8_t code) {
  return (code >= 0x20 && code <= 0x5B) || (code >= 0x61 && code <= 0x7A) || code == '^' || code == '`' ||
         code == '\r' || code == '\n' || code == '\t';
}

}  // namespace

std::string machine_text_to_utf8(std::string_view codes) {
  std::string out;
  out.reserve(codes.size());
  for (const char code : codes) append_utf8(out, to_unicode(static_cast<uint8_t>(code)));
  return out;
}

std::string utf8_to_machine_text(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const int32_t c = next_utf8(utf8, i);
    const int code = c < 0 ? -1 : to_code(static_cast<char32_t>(c));
    if (code >= 0) out.push_back(static_cast<char>(code));
  }
  return out;
}

std::string clipboard_typed_text(std::string_view utf8) {
  std::string codes = utf8_to_machine_text(utf8);
  std::erase_if(codes, [](char code) { return !typable(static_cast<uint8_t>(code)); });
  return codes;
}

void clipboard_copy_screen(Session& session) {
  session.host.clipboard->set_text(machine_text_to_utf8(screen_text(video_ram(session.machine), "\r\n")));
}

bool clipboard_paste(Session& session) {
  const std::string text = clipboard_typed_text(session.host.clipboard->text());
  if (text.empty()) return false;
  kbd_hook_install(session.machine);
  return kbd_type_text(session.machine.keyboard, text);
}
