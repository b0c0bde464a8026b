// The desktop program's command line: parsing the switches and the file, applying them in
// order, the autostart with and without -a, and switches that outlive the run through the
// settings.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "disk_fixtures.h"
#include "formats/disk_image.h"
#include "host/headless.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/command_line.h"
#include "session/files.h"
#include "session/session.h"
#include "session/settings.h"
#include "session/setup.h"
#include "test_support.h"

namespace {

using namespace test_support;
using Kind = CommandSwitch::Kind;

CommandLine parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv = {"vantrel"};
  argv.insert(argv.end(), args);
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

CommandSwitch sw(Kind kind, int number = 0, std::string path = {}) { return CommandSwitch{kind, number, std::move(path)}; }

TEST(CommandLineParse, SwitchesInOrderAndTheLastFile) {
  struct Case {
    std::vector<const char*> args;
    std::vector<CommandSwitch> switches;
    std::string file;
  };
  const Case cases[] = {
      {{"-a", "-d", "-g", "-s", "-w"},
       {sw(Kind::no_autorun), sw(Kind::no_double_scan), sw(Kind::hires), sw(Kind::no_sound), sw(Kind::no_speed_limit)},
       ""},
      {{"--no-speed-limit", "--no-sound", "--hires", "--no-double-scan", "--no-autorun"},
       {sw(Kind::no_speed_limit), sw(Kind::no_sound), sw(Kind::hires), sw(Kind::no_double_scan), sw(Kind::no_autorun)},
       ""},
      {{"-i", "a.dsk", "-ib.dsk", "--disk0", "c.dsk", "--disk0=d.dsk"},
       {sw(Kind::disk0, 0, "a.dsk"), sw(Kind::disk0, 0, "b.dsk"), sw(Kind::disk0, 0, "c.dsk"), sw(Kind::disk0, 0, "d.dsk")},
       ""},
      // Machines 1-4 are configurations 0-3; 0, 5 or a letter the first.
      {{"-m", "1", "-m", "4", "-m2", "--machine", "3", "-m", "0", "-m", "5", "-m", "x", "--machine=", "-m", "02"},
       {sw(Kind::machine, 0), sw(Kind::machine, 3), sw(Kind::machine, 1), sw(Kind::machine, 2), sw(Kind::machine, 0),
        sw(Kind::machine, 0), sw(Kind::machine, 0), sw(Kind::machine, 0), sw(Kind::machine, 1)},
       ""},
      // Any size but 48 and 32 is 16.
      {{"-r16", "-r48", "-r32", "-r99", "-r", "--ram", "48", "--ram=32", "--ram=x"},
       {sw(Kind::ram, 16), sw(Kind::ram, 48), sw(Kind::ram, 32), sw(Kind::ram, 16), sw(Kind::ram, 16), sw(Kind::ram, 48),
        sw(Kind::ram, 32), sw(Kind::ram, 16)},
       ""},
      {{"first.cmd", "-d", "second.cas"}, {sw(Kind::no_double_scan)}, "second.cas"},
      {{"game.cmd", "", "-w"}, {sw(Kind::no_speed_limit)}, "game.cmd"},  // an empty argument names nothing
      {{"-w", "--", "-d", "--help"}, {sw(Kind::no_speed_limit)}, "--help"},  // after "--" only files
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<const char*> argv = {"vantrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.switches, c.switches);
    EXPECT_EQ(line.autostart_file, c.file);
    EXPECT_FALSE(line.help || line.version);
  }
  EXPECT_TRUE(parse({"-a"}).no_autorun);
  EXPECT_FALSE(parse({"-d", "x.cmd"}).no_autorun);
}

TEST(CommandLineParse, ErrorsHelpAndVersion) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  const Case errors[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"-d", "-ad"}, "unknown option '-ad'"},
      {{"-"}, "unknown option '-'"},
      {{"--sound"}, "unknown option '--sound'"},
      {{"-h2"}, "unknown option '-h2'"},
      {{"-i"}, "-i needs a disk image path"},
      {{"--disk0="}, "--disk0 needs a disk image path"},
      {{"--machine"}, "--machine needs a machine number"},
      {{"--ram"}, "--ram needs a RAM size"},
      {{"--hires=1"}, "--hires takes no value"},
  };
  for (const Case& c : errors) {
    std::vector<const char*> argv = {"vantrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data()).error, c.error);
  }
  EXPECT_TRUE(parse({"-h"}).help);
  const CommandLine help = parse({"--help", "-x"});  // help stops the parsing
  EXPECT_TRUE(help.help);
  EXPECT_EQ(help.error, "");
  EXPECT_TRUE(parse({"--version"}).version);
  EXPECT_EQ(parse({"-x", "--help"}).error, "unknown option '-x'");
}

struct CommandLineTest : MachineTest {
  void SetUp() override {
    config_init(m);
    printer_init_path(session, dir.file("printer.txt").string());
  }
  void apply(std::initializer_list<const char*> args) {
    const CommandLine line = parse(args);
    ASSERT_EQ(line.error, "");
    apply_command_line(session, line);
  }
  std::string cmd_file(const std::string& name, uint16_t address) {
    return write_file(name, {0x01, 0x05, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), 0x11,
                             0x22, 0x33, 0x02, 0x02, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)});
  }
};

TEST_F(CommandLineTest, MachineSwitchBuildsItsConfigurationCold) {
  struct Case {
    const char* number;
    int config;
    const char* name;
  };
  const Case cases[] = {{"0", 0, "VG-I/VT1"}, {"5", 0, "VG-I/VT1"}, {"x", 0, "VG-I/VT1"},
                        {"2", 1, "VT2"},      {"4", 3, "Trs-80/MI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    session_select_config(session, 2);
    m.memory[0x8000] = 0xAA;
    m.cpu.pc = 0x1234;
    apply({"-m", c.number});
    EXPECT_EQ(m.active_config, c.config);
    EXPECT_EQ(host.status.config_name, c.name);
    EXPECT_EQ(m.memory[0x8000], 0);
    EXPECT_EQ(m.cpu.pc, 0);
  }
}

TEST_F(CommandLineTest, RamSwitchSetsTheSizeAndClearsRam) {
  struct Case {
    std::vector<const char*> args;
    uint16_t ram_mask;
  };
  // Configuration 0 has 48 KB, the VT2 (-m 2) 16 KB; the switches act in the order given.
  const Case cases[] = {
      {{"-r32"}, 0xFFFF},         {{"-r16"}, 0x3FFF},         {{"-r99"}, 0x3FFF},
      {{"-m", "2", "-r32"}, 0x3FFF}, {{"-m", "2", "-r48"}, 0xFFFF}, {{"-r48", "-m", "2"}, 0x3FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    session_select_config(session, 0);
    for (const uint16_t address : {0x4000, 0x8000, 0xFFFE}) m.memory[address] = 0xAA;
    std::vector<const char*> argv = {"vantrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    apply_command_line(session, parse_command_line(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(m.ram_mask, c.ram_mask);
    for (const uint16_t address : {0x4000, 0x8000, 0xFFFE}) EXPECT_EQ(m.memory[address], 0) << address;
  }
}

TEST_F(CommandLineTest, DisplaySoundSpeedAndDiskSwitches) {
  m.video.double_scan = 1;
  m.video.hires_lowe = 0;
  m.hires.hires_pixels.fill(0xFF);
  const std::string disk = write_file("boot.dsk", disk_fixtures::plain_image(89600));
  apply({"-d", "-g", "-s", "-w", "-i", disk.c_str()});
  EXPECT_EQ(m.video.double_scan, 0);
  EXPECT_EQ(m.video.hires_lowe, 1);
  EXPECT_EQ(m.hires.hires_pixels[0], 0);
  EXPECT_EQ(session.options.sound, 0);
  EXPECT_EQ(session.scheduler.limit_speed, 0);
  EXPECT_TRUE(disk_present(m.fdc.drives[0]));
  EXPECT_EQ(m.fdc.drives[0].path, disk);
}

TEST_F(CommandLineTest, AutostartRunsTheLastFileUnlessNoAutorun) {
  const std::string first = cmd_file("first.cmd", 0x6000);
  const std::string second = cmd_file("second.cmd", 0x7000);
  apply({first.c_str(), second.c_str()});
  EXPECT_EQ(m.memory[0x6000], 0);  // only the last file counts
  EXPECT_EQ(m.memory[0x7000], 0x11);
  EXPECT_EQ(m.cpu.pc, 0x7000);
  EXPECT_EQ(messages().back(), "Autoloaded: " + second);

  config_init(m);
  apply({"-a", second.c_str()});
  EXPECT_EQ(m.memory[0x7002], 0x33);
  EXPECT_NE(m.cpu.pc, 0x7000);  // loaded, not started: the booted ROM goes on
  EXPECT_EQ(session.media.autostart_run, 1);
}

// Switches override what was stored, and the settings saved at exit keep them.
TEST_F(CommandLineTest, SwitchesOverrideTheSettingsAndAreSaved) {
  MemorySettingsStore store;
  store.values = {{"Sound", 1u}, {"DoubleScan", 1u}, {"SyncSpeed", 1u}, {"HiResLowe", 0u}, {"ActiveConfig", 0u}};
  settings_load(session, store, parse({"-s", "-d", "-w", "-g", "-m", "3"}));
  EXPECT_EQ(session.options.sound, 0);
  EXPECT_EQ(m.video.double_scan, 0);
  EXPECT_EQ(session.scheduler.limit_speed, 0);
  EXPECT_EQ(m.video.hires_lowe, 1);
  EXPECT_EQ(host.status.config_name, "VT3/64");
  EXPECT_FALSE(host.audio.opened);  // the sound rule comes after the switches

  settings_save(session, store);
  const std::map<std::string, MemorySettingsStore::Value> expected = {
      {"Sound", 0u}, {"DoubleScan", 0u}, {"SyncSpeed", 0u}, {"HiResLowe", 1u}, {"ActiveConfig", 2u}};
  for (const auto& [name, value] : expected) EXPECT_EQ(store.values.at(name), value) << name;
}

}  // namespace
