#include "session/screenshots.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/framebuffer.h"
#include "common/text.h"
#include "formats/bmp.h"
#include "formats/gif.h"
#include "host/file_io.h"
#include "session/session.h"

namespace {

constexpr const char* kNotEightBits = "Non 8-bit display can not be saved as GIF.";

const char* format_name(ScreenshotFormat format) {
  switch (format) {
    case ScreenshotFormat::gif: return "GIF";
    case ScreenshotFormat::png: return "PNG";
    case ScreenshotFormat::bmp: break;
  }
  return "BMP";
}

// Whatever was under that name stays whole if the new file cannot be completed.
bool save_encoded(Session& session, const std::vector<uint8_t>& file, const std::string& path,
                  const char* encoding_problem, std::string* reason) {
  const std::string why = file.empty() ? encoding_problem : save_file_atomically(path, file);
  if (reason) *reason = why;
  if (!why.empty()) return false;
  status_message(session, "Screenshot saved: %s", path.c_str());
  return true;
}

bool save_or_say_why(Session& session, const FrameBuffer& frame, const std::string& path, ScreenshotFormat format) {
  std::string reason;
  if (save_screenshot(session, frame, path, format, &reason)) return true;
  session.host.dialogs->show_message(
      "Error!", format_text("Error saving in %s format.\n%s", format_name(format), reason.c_str()));
  return false;
}

}  // namespace

ScreenshotFormat screenshot_format_for_path(std::string_view path) {
  const size_t name = path.find_last_of('/');
  const std::string_view file_name = name == std::string_view::npos ? path : path.substr(name + 1);
  const size_t dot = file_name.find_last_of('.');
  if (dot == std::string_view::npos) return ScreenshotFormat::bmp;
  std::string extension(file_name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "gif") return ScreenshotFormat::gif;
  if (extension == "png") return ScreenshotFormat::png;
  return ScreenshotFormat::bmp;
}

std::string screenshot_auto_name(std::string_view extension, const std::function<bool(const std::string&)>& taken) {
  for (long long number = 0;; ++number) {
    std::string name = format_text("vantrel%04lld.", number);
    name += extension;
    if (!taken(name)) return name;
  }
}

bool save_bmp(Session& session, const FrameBuffer& frame, const std::string& path, std::string* reason) {
  return save_encoded(session, bmp_encode(frame), path, "the picture is inconsistent", reason);
}

bool save_gif(Session& session, const FrameBuffer& frame, const std::string& path, std::string* reason) {
  const char* problem = frame.bits_per_pixel != 8 ? kNotEightBits : "the picture is inconsistent";
  return save_encoded(session, gif_encode(frame), path, problem, reason);
}

bool save_png(Session& session, const FrameBuffer& frame, const std::string& path, std::string* reason) {
  if (!session.png_encoder) {
    if (reason) *reason = "this program was built without PNG support";
    return false;
  }
  return save_encoded(session, session.png_encoder(frame), path, "the picture could not be encoded", reason);
}

bool save_screenshot(Session& session, const FrameBuffer& frame, const std::string& path, ScreenshotFormat format,
                     std::string* reason) {
  switch (format) {
    case ScreenshotFormat::gif: return save_gif(session, frame, path, reason);
    case ScreenshotFormat::png: return save_png(session, frame, path, reason);
    case ScreenshotFormat::bmp: break;
  }
  return save_bmp(session, frame, path, reason);
}

bool screenshot_auto(Session& session) {
  if (!session.frame) return false;
  const bool gif = session.frame->bits_per_pixel == 8;
  // Any entry counts, a dangling link too: the save would write through it. A name that
  // cannot be looked at counts as free, so that the save says what stands in the way.
  const std::string name = screenshot_auto_name(gif ? "gif" : "bmp", [](const std::string& candidate) {
    std::error_code error;
    return std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found &&
           !error;
  });
  return save_or_say_why(session, *session.frame, name, gif ? ScreenshotFormat::gif : ScreenshotFormat::bmp);
}

bool screenshot_save_as(Session& session, const std::string& path) {
  if (!session.frame || path.empty()) return false;
  return save_or_say_why(session, *session.frame, path, screenshot_format_for_path(path));
}
