// Copy to clipboard and Paste from clipboard: the screen text goes to the host clipboard,
// and the clipboard's text is typed into the machine through the typing queue.
//
// The machine's characters are 8-bit codes; the host clipboard holds Unicode (UTF-8). The
// two are converted through Windows-1252, the 8-bit code page of Western Windows
// clipboards, so the screen's codes above 7Fh (block graphics and the like, which the
// screen text turns into 60h-DFh) arrive as visible characters where such clipboard
// text has always arrived. The code page's five unassigned codes (81h, 8Dh, 8Fh, 90h,
// 9Dh) stand for the control characters of the same numbers. Every code 00h-FFh has its
// own Unicode character, so a copied screen converts back byte for byte.
#pragma once

#include <string>
#include <string_view>

struct Session;

// 8-bit codes to UTF-8, and back. Characters with no 8-bit code (and bytes that are no
// valid UTF-8) are left out.
std::string machine_text_to_utf8(std::string_view codes);
std::string utf8_to_machine_text(std::string_view utf8);

// The clipboard text as the typing queue takes it: converted to 8-bit codes and kept to
// what the machine's keyboard types. That is space to "[" (the up-arrow's code), "a"-"z"
// (SHIFT with a letter), "^" and "`" (the queue types them as the up-arrow and an
// apostrophe), the line ends CR and LF (each line end one ENTER) and tab (RIGHT, which
// moves to the next tab stop). Everything else is left out rather than typed as something
// else: "\", "]", "_", "{", "|", "}", "~", other control characters, and everything above
// 7Eh ("é", emoji, ...).
std::string clipboard_typed_text(std::string_view utf8);

// The screen text, 16 lines of 64 characters each ending in CR LF, onto the host clipboard.
void clipboard_copy_screen(Session& session);

// Types the clipboard's text: the keyboard hook installed and the typing queue replaced
// with clipboard_typed_text. False, with the queue as it was, when the clipboard holds
// nothing the machine can type.
bool clipboard_paste(Session& session);
