// The session's other files: the printer's output file, snapshots and listings typed in
// (screenshots: screenshots.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Session;

// Where the printer's output goes (appended); the default is printer.txt in the per-user
// data directory (host/file_io.h).
void printer_init_path(Session& session, const std::string& path);
// Enabling opens the file for appending (and names it in the status bar); disabling
// prints a pending byte and closes it.
void printer_enable(Session& session, bool on);
bool printer_is_open(const Session& session);
// The text the printer printed during a frame, appended to the file and flushed, so a
// finished line is on disk for whoever watches the file.
void printer_after_frame(Session& session);

// An earlier snapshot under that name survives a failed save whole; why it failed goes to
// reason when given.
bool snapshot_save(Session& session, const std::string& path, std::string* reason = nullptr);
// False, with nothing changed, when the file is shorter than a snapshot or unreadable.
bool snapshot_load(Session& session, const std::string& path);

// A listing file's text as the typing queue takes it, every line end one ENTER; nothing
// when the file cannot be read or is too large to type.
std::optional<std::vector<uint8_t>> read_typed_file(const std::string& path);

// Replaces the typing queue with a listing file's text, every line end one ENTER. False
// when the file cannot be read; the queue is then empty.
bool kbd_queue_file(Session& session, const std::string& path);
