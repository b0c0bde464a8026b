// The desktop program's command line: switches that override the saved settings for this
// run (and, since the settings are saved at exit, from then on), and a file to autostart.
//
//   CommandLine line = parse_command_line(argc, argv);
//   if (!line.error.empty()) { print "vantrel: " + error and the usage; exit 2 }
//   if (line.help) { print command_line_usage(); exit 0 }
//   if (line.version) { print the version; exit 0 }
//   ... settings_load(session, store, line) applies it once the settings are read.
//
// Switches begin with "-" ("/" begins every absolute path here). They act in the order
// given: "-m 2 -r48" gives the VT2 48 KB, "-r48 -m 2" the VT2 as it is (16 KB).
#pragma once

#include <string>
#include <vector>

struct Session;

struct CommandSwitch {
  enum class Kind {
    no_autorun,      // -a: the file is loaded without being started
    no_double_scan,  // -d
    hires,           // -g: the Lowe LE18 board on, its memory cleared
    no_sound,        // -s
    disk0,           // -i PATH: the image into drive 0
    machine,         // -m N: configuration `number` (0-3)
    ram,             // -r16, -r48, -r32: `number` is 16, 48 or 32 (32 keeps the size); RAM cleared
    no_speed_limit,  // -w
  };
  Kind kind;
  int number = 0;
  std::string path;
  bool operator==(const CommandSwitch&) const = default;
};

struct CommandLine {
  std::vector<CommandSwitch> switches;  // in the order given
  std::string autostart_file;           // the last argument that is no option; empty: none
  bool no_autorun = false;              // -a was given (it acts on the autostart only)
  bool help = false;                    // -h, --help: print the usage and stop
  bool version = false;                 // --version
  // The first unknown option or missing value, as the user reads it; parsing stopped there.
  std::string error;
};

// argv[0] is the program's name. "--" ends the options: what follows are files. Long
// options take their value as the next argument or after "=" (--disk0=PATH); -i and -m take
// it as the next argument or attached (-mN), -r only attached. Parsing stops at --help.
CommandLine parse_command_line(int argc, const char* const* argv);

// The usage text, ending in a line end.
const char* command_line_usage();

// Applies the switches in order, then autostarts the file (with the autostart not starting
// what it loads when -a was given).
void apply_command_line(Session& session, const CommandLine& command_line);
