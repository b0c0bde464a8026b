#include "session/session.h"

#include <cstdarg>
#include <cstdio>

#include "host/file_io.h"

Session::Session(Machine& machine_, HostServices host_) : machine(machine_), host(host_) {
  machine.keyboard.input = host.keyboard;
  machine.joystick.input = host.joystick;
  machine.status = [this](std::string_view text) { host.status->show_message(text); };
  roms.warning = &machine.warning;
  machine.config.files = &roms;
  media.printer_path = default_printer_path();
}

Session::~Session() {
  // A recording its owner did not end (the program's own ends end it with a message) is
  // completed and kept: a recording is never lost to an early return.
  if (recording.file) {
    recording.file->finish();
    recording.file.reset();
    std::clearerr(recording.output.file.get());
    commit_file(recording.output);
  }
  // A SHIFT the symbolic mapping set from this host's keys goes with them.
  machine.keyboard.shift_needed = 0;
  machine.keyboard.input = nullptr;
  machine.joystick.input = nullptr;
  machine.status = nullptr;
  machine.config.files = nullptr;
}

void status_message(Session& session, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformat_text(format, args);
  va_end(args);
  session.host.status->show_message(text);
}

void output_failure(Session& session, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformat_text(format, args);
  va_end(args);
  session.media.output_failed = true;
  session.media.output_failure = text;
  session.host.status->show_message(text);
}
