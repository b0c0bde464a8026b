// Screenshots: the frame buffer saved as a BMP, GIF or PNG file, under a name the user chose
// (Save screenshot as...) or the next free automatic one (F6).
//
// Every writer puts a complete file in place, a new file beside the target renamed over it,
// and only then shows "Screenshot saved: <path>"; a failure leaves no file behind, keeps
// whatever was under that name whole, and says why. The commands show a failure in a
// message box ("Error saving in GIF format." and the reason); the headless runner prints
// the reason.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct FrameBuffer;
struct Session;

enum class ScreenshotFormat { bmp, gif, png };

// By the extension of the file name (after its last dot), in any letter case: "gif" GIF,
// "png" PNG; any other extension, or none, BMP.
ScreenshotFormat screenshot_format_for_path(std::string_view path);

// "vantrel%.4d.<extension>": the first number from 0 up whose name is not taken. There is
// no upper bound; from 10000 on the number has five digits.
std::string screenshot_auto_name(std::string_view extension, const std::function<bool(const std::string&)>& taken);

// Each returns false, with no message, when the file cannot be written or the frame buffer
// cannot be saved in that format; why goes to reason when given.
bool save_bmp(Session& session, const FrameBuffer& frame, const std::string& path, std::string* reason = nullptr);
// 8 bits per pixel only.
bool save_gif(Session& session, const FrameBuffer& frame, const std::string& path, std::string* reason = nullptr);
// Through the session's png_encoder; refused when the program has none.
bool save_png(Session& session, const FrameBuffer& frame, const std::string& path, std::string* reason = nullptr);
bool save_screenshot(Session& session, const FrameBuffer& frame, const std::string& path, ScreenshotFormat format,
                     std::string* reason = nullptr);

// The F6 command: GIF for an 8-bit frame buffer, BMP for any other, under the next
// automatic name in the current folder (a name is taken while anything of that name is
// there, even a dangling link).
bool screenshot_auto(Session& session);

// The Save screenshot as... command with the name its dialog gave: the format by the
// extension (screenshot_format_for_path).
bool screenshot_save_as(Session& session, const std::string& path);
