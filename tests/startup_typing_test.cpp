// Listings and --type text typed at start-up, on a ROM that asks for the memory size first
// (mem_size_basic.asm): every line arrives at the READY prompt, from the headless runner and
// from the desktop program's command line, and --type follows the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/screen_text.h"
#include "machine/config.h"
#include "machine/configure.h"
#include "session/command_line.h"
#include "session/scheduler.h"
#include "session/setup.h"
#include "run_program.h"
#include "headless_in_process.h"
#include "test_support.h"

namespace {

using namespace test_support;

const std::string kMemSizeRom = VANTREL_TEST_PROGRAM_DIR "/mem_size_basic.bin";


size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The ROM asks once, the reset after the warm-up Enter brings it to READY, and the listing
// is typed there whole; LIST given with --type, before or after the file on the command
// line, comes after the listing and shows every line.
TEST(StartUpTyping, ListingAndTypedTextReachTheReadyPrompt) {
  const ScratchDir dir;
  const std::string listing = dir.file("game.bas").string();
  write_file(listing, "10 REM FIRST\n20 PRINT \"SECOND\"\r\n30 END\n");
  const std::string typed_lines = "READY\n>10 REM FIRST\n>20 PRINT \"SECOND\"\n>30 END\n>";
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {"the listing alone", {listing}, typed_lines + "\n"},
      {"--type after the file", {listing, "--type", "LIST\\r"},
       typed_lines + "LIST\n10 REM FIRST\n20 PRINT \"SECOND\"\n30 END\nREADY\n>\n"},
      {"--type before the file", {"--type", "LIST\\r", listing},
       typed_lines + "LIST\n10 REM FIRST\n20 PRINT \"SECOND\"\n30 END\nREADY\n>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = {"--basic-rom", kMemSizeRom, "--frames", "20", "--screen"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const RunResult r = run_program(dir, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string screen = trimmed_lines(r.out);
    EXPECT_EQ(occurrences(screen, "MEM SIZE?"), 1u) << screen;
    EXPECT_EQ(occurrences(screen, "WHAT?"), 0u) << screen;
    EXPECT_NE(screen.find(c.expected), std::string::npos) << screen;
  }
}

// The desktop program's command line boots the machine and autostarts the listing the same
// way: the program the ROM keeps holds every line.
struct StartUpTypingSession : MachineTest {};

TEST_F(StartUpTypingSession, ListingFromTheDesktopCommandLineIsStoredWhole) {
  config_init(m);
  session.roms.dir.clear();
  MachineConfig custom = m.config.configs[0];
  custom.basic_rom = kBasicCustom;
  m.config.basic_rom_path = kMemSizeRom;
  m.config.configs[kCustomConfig] = custom;
  session_select_config(session, kCustomConfig);
  const std::string listing = write_file("game.txt", {'1', '0', ' ', 'A', '\n', '2', '0', ' ', 'B', '\n'});
  const char* argv[] = {"vantrel", listing.c_str()};
  apply_command_line(session, parse_command_line(2, argv));
  step_frames(session, 20);
  constexpr uint16_t kProgram = 0x6000;  // where mem_size_basic.asm stores the lines
  EXPECT_EQ(std::string(m.memory.begin() + kProgram, m.memory.begin() + kProgram + 10), "10 A\r20 B\r")
      << screen_text(video_ram(m), "\n");
}

}  // namespace
