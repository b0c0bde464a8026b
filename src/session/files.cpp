#include "session/files.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "formats/snapshot.h"
#include "host/file_io.h"
#include "machine/media.h"
#include "session/session.h"

namespace {

// A listing to type in is a few kilobytes; typing 16 MB would take the machine weeks.
constexpr size_t kMaxTypedFileBytes = 16u << 20;

}  // namespace

void printer_init_path(Session& session, const std::string& path) { session.media.printer_path = path; }

void printer_enable(Session& session, bool on) {
  PrinterState& printer = session.machine.printer;
  MediaFiles& media = session.media;
  printer.printer_enabled = on;
  if (on) {
    std::string reason;
    if (!media.printer_file) {
      std::error_code error;
      const std::filesystem::path path(media.printer_path);
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
      media.printer_file = open_for_appending(media.printer_path, reason);
      media.printer_write_failed = false;
    }
    printer_connect(printer, media.printer_file != nullptr);
    if (media.printer_file) {
      status_message(session, "Printer output goes to %s", media.printer_path.c_str());
    } else {
      printer.printer_pending = false;  // nothing can print it now
      status_message(session, "Cannot open the printer file %s (%s)", media.printer_path.c_str(),
                     describe_read_problem(media.printer_path, reason).c_str());
    }
  } else {
    printer_connect(printer, false);
    printer_after_frame(session);
    media.printer_file.reset();
  }
}

bool printer_is_open(const Session& session) { return static_cast<bool>(session.media.printer_file); }

void printer_after_frame(Session& session) {
  const std::string text = printer_take_output(session.machine.printer);
  MediaFiles& media = session.media;
  std::FILE* file = media.printer_file.get();
  if (text.empty() || !file) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  if (written) return;
  const int error_number = errno;
  std::clearerr(file);
  media.output_failed = true;
  if (media.printer_write_failed) return;  // said once; the printer goes on printing
  media.printer_write_failed = true;
  output_failure(session, "Error writing the printer file %s: %s", media.printer_path.c_str(),
                 error_text(error_number).c_str());
}

bool snapshot_save(Session& session, const std::string& path, std::string* reason) {
  const std::string why = save_file_atomically(path, snapshot_encode(session.machine));
  if (reason) *reason = why;
  return why.empty();
}

bool snapshot_load(Session& session, const std::string& path) {
  const FileContents file = read_whole_file(path, kSnapshotSize);
  return file.opened && !file.too_large && snapshot_is_valid(file.bytes) &&
         snapshot_decode(session.machine, file.bytes);
}

std::optional<std::vector<uint8_t>> read_typed_file(const std::string& path) {
  const FileContents file = read_whole_file(path, kMaxTypedFileBytes);
  if (!file.opened || file.too_large) return std::nullopt;
  try {
    return kbd_typed_bytes(file.bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool kbd_queue_file(Session& session, const std::string& path) {
  KeyboardState& keyboard = session.machine.keyboard;
  const std::optional<std::vector<uint8_t>> listing = read_typed_file(path);
  if (!listing) {
    kbd_queue_discard(keyboard);
    return false;
  }
  return kbd_queue_bytes(keyboard, *listing);
}
