// vantrel: the desktop program. One window with its menus and status bar; see
// src/ui/main_window.h. Without a display it says so and names vantrel-headless.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "session/command_line.h"
#include "session/session.h"
#include "session/settings.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

constexpr char kVersion[] = VANTREL_VERSION;

// Qt ends the process when it cannot reach a display; a user without one deserves a
// sentence and the program that needs none.
bool display_available(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "-platform") return true;
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

// SIGINT and SIGTERM close the window as its close button does (settings saved, changed
// disks asked about); a handler can only set a flag, which a timer looks at.
volatile std::sig_atomic_t g_close_requested = 0;

extern "C" void request_close(int) { g_close_requested = 1; }

}  // namespace

int main(int argc, char** argv) {
  const CommandLine early = parse_command_line(argc, argv);
  if (early.help) {
    std::fputs(command_line_usage(), stdout);
    return 0;
  }
  if (early.version) {
    std::printf("vantrel %s\n", kVersion);
    return 0;
  }
  if (!early.error.empty()) {
    std::fprintf(stderr, "vantrel: %s\n%s", early.error.c_str(), command_line_usage());
    return 2;
  }
  if (!display_available(argc, argv)) {
    std::fputs("vantrel: no display to open a window on; vantrel-headless runs the machine without one\n", stderr);
    return 2;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName("vantrel");
  QApplication::setOrganizationName("vantrel");
  QApplication::setApplicationVersion(kVersion);
  // Qt has taken its own options (such as -platform) out of the arguments by now.
  std::vector<std::string> arguments;
  for (const QString& argument : QApplication::arguments()) arguments.push_back(argument.toStdString());
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const CommandLine command_line = parse_command_line(static_cast<int>(pointers.size()), pointers.data());

  auto machine = std::make_unique<Machine>();
  MainWindow window(*machine);
  QtSettingsStore file;
  MemorySettingsStore defaults;
  // A settings file that cannot be read gives the defaults, and stays as it was.
  const bool use_file = !file.unreadable();
  window.start(use_file ? static_cast<SettingsStore&>(file) : defaults, command_line);
  if (!use_file)
    status_message(window.session(), "Settings file %s cannot be read (%s): defaults used, the file left as it is",
                   file.file_name().c_str(), file.problem().c_str());
  window.show();
  std::signal(SIGINT, request_close);
  std::signal(SIGTERM, request_close);
  QTimer signal_watch;
  QObject::connect(&signal_watch, &QTimer::timeout, &window, [&window] {
    if (g_close_requested) window.close();
  });
  signal_watch.start(100);
  const int result = QApplication::exec();
  window.shut_down();
  std::string reason;
  if (use_file && !file.flush(reason))
    std::fprintf(stderr, "vantrel: settings not saved to %s: %s\n", file.file_name().c_str(), reason.c_str());
  return result;
}
