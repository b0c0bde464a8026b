// The desktop program's settings: the first run's defaults, values of the wrong type or out
// of range, the drives' and the tape's names, the save question for a changed disk at exit,
// and a round trip through the store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "disk_fixtures.h"
#include "formats/disk_image.h"
#include "host/headless.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "session/command_line.h"
#include "session/disks.h"
#include "session/files.h"
#include "session/session.h"
#include "session/setup.h"
#include "session/settings.h"
#include "session/tapes.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using Value = MemorySettingsStore::Value;

// Every number the first run writes, with its default.
const std::map<std::string, Value> kFirstRunValues = {
    {"Sound", 1u},          {"DoubleScan", 1u},         {"HiResLowe", 0u},          {"BitDepth", 8u},
    {"SyncSpeed", 1u},      {"CompositeBlur", 0u},      {"ActiveConfig", 0u},       {"CustomRomBASIC", 0u},
    {"CustomRomChar", 1u},  {"CustomRomExpansion", 0u}, {"CustomRamSize", 1u},      {"CustomCpuClockFreq", 1774080u},
    {"CustomScreenFreq", 50u}, {"VideoCut", 0u},        {"VideoPage", 0u},          {"KeyMapping", 0u},
    {"GiantScreen", 0u},    {"EnablePrinter", 0u},      {"Zoom", 1u},
};

// A machine in a session of its own, loading from and saving to a store; its printer writes
// into the test's folder.
struct OtherSession {
  HeadlessHost host;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Machine& m = *machine;
  Session session{m, host.services()};

  std::vector<std::string> traces;

  explicit OtherSession(const fs::path& printer) {
    m.trace = [this](std::string_view line) { traces.emplace_back(line); };
    printer_init_path(session, printer.string());
  }
  void load(SettingsStore& store, const CommandLine& line = {}) { settings_load(session, store, line); }
  void save(SettingsStore& store) { settings_save(session, store); }
};

struct SettingsTest : MachineTest {
  MemorySettingsStore store;

  void SetUp() override { printer_init_path(session, dir.file("printer.txt").string()); }
  void load() { settings_load(session, store, CommandLine{}); }
  void save() { settings_save(session, store); }
  Value stored(const std::string& name) { return store.values.at(name); }
  std::unique_ptr<OtherSession> fresh_run() { return std::make_unique<OtherSession>(dir.file("printer.txt")); }
  DiskImage& drive(int n) { return m.fdc.drives[static_cast<size_t>(n)]; }
};

TEST_F(SettingsTest, FirstRunWritesEveryDefaultAndExitAddsTheRest) {
  load();
  EXPECT_EQ(store.values, kFirstRunValues);
  const MachineConfig& custom = m.config.configs[kCustomConfig];
  const MachineConfig& first = kStandardConfigs[0];
  EXPECT_EQ(std::tie(custom.basic_rom, custom.char_rom, custom.expansion_rom, custom.ram_size, custom.cpu_clock,
                     custom.vblank_freq),
            std::tie(first.basic_rom, first.char_rom, first.expansion_rom, first.ram_size, first.cpu_clock,
                     first.vblank_freq));
  EXPECT_EQ(host.status.config_name, "VG-I/VT1");
  EXPECT_EQ(m.keyboard.key_mapping, 0);
  EXPECT_TRUE(m.tape_traps_installed);
  EXPECT_FALSE(printer_is_open(session));
  EXPECT_TRUE(host.audio.opened);  // Sound and Limit speed are both on

  save();
  std::map<std::string, Value> expected = kFirstRunValues;
  expected.insert({{"CustomPalette", 0u}, {"Disk0", ""}, {"Disk1", ""}, {"Disk2", ""}, {"Disk3", ""}, {"Tape", ""},
                   {"VideoCodec", ""}});
  EXPECT_EQ(store.values, expected);  // the ROM files only when the configuration dialog says
}

TEST_F(SettingsTest, StoredValuesReachTheirPlaces) {
  store.values = {{"Sound", 1u},        {"DoubleScan", 0u}, {"HiResLowe", 1u}, {"BitDepth", 1u},
                  {"SyncSpeed", 0u},    {"CompositeBlur", 66u}, {"ActiveConfig", 3u}, {"VideoCut", 1u},
                  {"VideoPage", 1u},    {"KeyMapping", 1u}, {"GiantScreen", 1u}, {"EnablePrinter", 1u},
                  {"Zoom", std::string("3")}};  // numbers come from an INI file as text
  m.hires.hires_pixels.fill(0xFF);
  const std::map<std::string, Value> before = store.values;
  load();
  for (const auto& [name, value] : before) EXPECT_EQ(stored(name), value) << name << " was rewritten";

  const VideoState& video = m.video;
  EXPECT_EQ(session.options.sound, 1);
  EXPECT_EQ(video.double_scan, 0);
  EXPECT_EQ(video.hires_lowe, 1);
  EXPECT_EQ(m.hires.hires_pixels[100], 0);  // the board's memory cleared
  EXPECT_EQ(session.options.bit_depth, 1);
  EXPECT_EQ(video.one_bit_display, 1);
  EXPECT_EQ(session.scheduler.limit_speed, 0);
  EXPECT_EQ(video.composite_blur, 66);
  EXPECT_EQ(m.active_config, 3);
  EXPECT_EQ(host.status.config_name, "Trs-80/MI");
  EXPECT_EQ(m.vblank_freq, 60);
  EXPECT_EQ(std::tie(video.video_cut, video.video_page, video.giant_screen), std::make_tuple(1, 1, 1));
  EXPECT_EQ(m.keyboard.key_mapping, 1);
  EXPECT_EQ(session.options.zoom, 3);
  EXPECT_TRUE(printer_is_open(session));
  EXPECT_TRUE(fs::exists(dir.file("printer.txt")));
  EXPECT_FALSE(host.audio.opened);  // Limit speed is off
}

// What a stored value becomes: in the store right after loading (a default written back, or
// the one correction made at once) and at exit (the value in force).
TEST_F(SettingsTest, WrongTypesAndValuesOutOfRange) {
  struct Case {
    const char* name;
    Value stored;
    Value after_load;
    uint32_t at_exit;
  };
  const Case cases[] = {
      {"Sound", std::string("loud"), 1u, 1},
      {"Sound", std::string("-1"), 1u, 1},
      {"Sound", std::string(" 0"), 1u, 1},
      {"Sound", std::string("4294967296"), 1u, 1},
      {"Sound", std::string("0"), std::string("0"), 0},
      {"Sound", 7u, 7u, 1},
      {"CompositeBlur", 100u, 0u, 0},
      {"CompositeBlur", 99u, 99u, 99},
      {"CustomScreenFreq", 201u, 201u, 50},
      {"CustomScreenFreq", 4u, 4u, 50},
      {"CustomScreenFreq", 5u, 5u, 5},
      {"CustomScreenFreq", 200u, 200u, 200},  // what the dialog accepts survives a restart
      {"ActiveConfig", 5u, 5u, 0},
      {"ActiveConfig", 6u, 6u, 0},
      {"ActiveConfig", 4u, 4u, 4},
      {"Zoom", 0u, 0u, 1},
      {"Zoom", 4u, 4u, 1},
      {"Zoom", 2u, 2u, 2},
      {"BitDepth", 4u, 4u, 8},
      {"CustomCpuClockFreq", 0u, 0u, 1774080},
      {"CustomCpuClockFreq", 100000001u, 100000001u, 1774080},
      {"CustomCpuClockFreq", 50000u, 50000u, 50000},
      {"CustomRomChar", 5u, 5u, 1},
      {"CustomRamSize", 2u, 2u, 1},
      {"CustomPalette", 9u, 9u, 0},  // never read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " stored as " +
                 std::visit([](const auto& v) { return ::testing::PrintToString(v); }, c.stored));
    MemorySettingsStore one;
    one.values[c.name] = c.stored;
    auto run = fresh_run();
    run->load(one);
    EXPECT_EQ(one.values.at(c.name), c.after_load);
    run->save(one);
    EXPECT_EQ(one.values.at(c.name), Value(c.at_exit));
  }
}

TEST_F(SettingsTest, OutOfRangeConfigurationsBuildTheFirstMachine) {
  store.values = {{"ActiveConfig", 6u}, {"CustomScreenFreq", 201u}};
  load();
  EXPECT_EQ(m.active_config, 0);
  EXPECT_EQ(host.status.config_name, "VG-I/VT1");
  EXPECT_EQ(m.config.configs[kCustomConfig].vblank_freq, 50);
}

TEST_F(SettingsTest, CustomConfigurationIsBuiltWithItsRomFile) {
  std::vector<uint8_t> rom(12288);
  for (size_t at = 0; at < rom.size(); ++at) rom[at] = static_cast<uint8_t>(at * 7 + 3);
  const std::string rom_path = write_file("my.rom", rom);
  store.values = {{"ActiveConfig", 4u},          {"CustomRomBASIC", 3u}, {"CustomRamSize", 0u},
                  {"CustomCpuClockFreq", 2000000u}, {"CustomScreenFreq", 60u}, {"BasicROMPath", rom_path}};
  load();
  EXPECT_EQ(m.active_config, 4);
  EXPECT_EQ(m.memory[0x0100], rom[0x0100]);
  EXPECT_EQ(m.memory[0x2FFF], rom[0x2FFF]);
  EXPECT_EQ(m.ram_mask, 0x3FFF);
  EXPECT_EQ(m.cpu_clock, 2000000u);
  EXPECT_EQ(m.vblank_freq, 60);
  EXPECT_EQ(m.config.basic_rom_path, rom_path);

  // The configuration dialog's OK: the paths and the numbers it takes, stored at once.
  m.config.char_rom_path = "chars.rom";
  m.config.configs[kCustomConfig].vblank_freq = 180;
  settings_save_configuration(session, store);
  EXPECT_EQ(stored("BasicROMPath"), Value(rom_path));
  EXPECT_EQ(stored("ExpansionROMPath"), Value(""));
  EXPECT_EQ(stored("CharROMPath"), Value("chars.rom"));
  EXPECT_EQ(stored("CustomScreenFreq"), Value(180u));
  EXPECT_EQ(stored("CustomCpuClockFreq"), Value(2000000u));
}

TEST_F(SettingsTest, DrivesFromTheirPathsAndBackAtExit) {
  const std::string good = write_file("good.dsk", disk_fixtures::plain_image(89600));
  const std::string missing = dir.file("missing.dsk").string();
  store.values = {{"Disk0", good}, {"Disk1", missing}, {"Disk3", ""}};
  load();
  EXPECT_TRUE(disk_present(drive(0)));
  EXPECT_EQ(drive(0).path, good);
  EXPECT_FALSE(disk_present(drive(1)));
  EXPECT_NE(std::find(messages().begin(), messages().end(),
                      "Cannot read disk image " + missing + ": No such file or directory"),
            messages().end());
  EXPECT_EQ(stored("Disk1"), Value(missing));  // untouched until exit
  EXPECT_EQ(store.values.count("Disk2"), 0u);

  save();
  EXPECT_EQ(stored("Disk0"), Value(good));
  for (const char* name : {"Disk1", "Disk2", "Disk3"}) EXPECT_EQ(stored(name), Value("")) << name;
  EXPECT_FALSE(disk_present(drive(0)));
  EXPECT_EQ(messages().back(), "All disks detached.");
  EXPECT_TRUE(host.dialogs.questions.empty());  // nothing had changed
}

TEST_F(SettingsTest, ChangedDiskAsksAtExit) {
  const std::vector<uint8_t> original = disk_fixtures::plain_image(89600);
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "saved" : "dropped");
    const std::string path = write_file("work.dsk", original);
    auto run = fresh_run();
    MemorySettingsStore one;
    one.values["Disk2"] = path;
    run->load(one);
    run->m.fdc.sector_buffer.fill(0x5A);
    ASSERT_EQ(disk_image_write_sector(run->m.fdc.drives[2], 1, 2, run->m.fdc.sector_buffer), 256);
    run->host.dialogs.answer_yes = yes;
    run->save(one);
    ASSERT_EQ(run->host.dialogs.questions.size(), 1u);
    EXPECT_EQ(run->host.dialogs.questions[0],
              "Warning: Disk content in drive :2 has changed. Do you want to save your changes?");
    EXPECT_EQ(read_file(path)[(1 * 10 + 2) * 256], yes ? 0x5A : original[(1 * 10 + 2) * 256]);
    EXPECT_FALSE(disk_present(run->m.fdc.drives[2]));
    EXPECT_EQ(one.values.at("Disk2"), Value(path));
  }
}

// The file was replaced while the machine ran: the changed disk cannot be saved into it, so
// it stays in its drive (the user is told), its path is kept, and nothing claims all disks
// were detached.
TEST_F(SettingsTest, DiskThatCannotBeSavedStaysWithItsPath) {
  const std::string path = write_file("work.dsk", disk_fixtures::plain_image(89600));
  store.values["Disk0"] = path;
  load();
  m.fdc.sector_buffer.fill(0x5A);
  ASSERT_EQ(disk_image_write_sector(drive(0), 1, 2, m.fdc.sector_buffer), 256);
  write_file("incoming.dsk", disk_fixtures::plain_image(89600, 3));
  fs::rename(dir.file("incoming.dsk"), path);
  host.dialogs.answer_yes = true;
  save();
  EXPECT_TRUE(disk_present(drive(0)));
  EXPECT_EQ(drive(0).data[(1 * 10 + 2) * 256], 0x5A);
  EXPECT_EQ(host.dialogs.messages.size(), 1u);
  EXPECT_EQ(stored("Disk0"), Value(path));
  EXPECT_EQ(std::find(messages().begin(), messages().end(), "All disks detached."), messages().end());
}

TEST_F(SettingsTest, TapeNameSurvivesUnlessATapeWasAttached) {
  store.values["Tape"] = std::string("never attached.cas");
  load();
  EXPECT_EQ(m.cassette.path, "never attached.cas");
  EXPECT_FALSE(m.cassette.loaded);
  save();
  EXPECT_EQ(stored("Tape"), Value("never attached.cas"));

  const std::string tape = write_file("game.cas", std::vector<uint8_t>(300, 0x55));
  load();
  ASSERT_TRUE(tape_attach_command(session, tape));
  save();
  EXPECT_EQ(stored("Tape"), Value(""));
  EXPECT_FALSE(m.cassette.loaded);
}

TEST_F(SettingsTest, ExitFinishesAWavRecordingAndClosesThePrinter) {
  store.values["EnablePrinter"] = 1u;
  load();
  ASSERT_TRUE(printer_is_open(session));
  const fs::path recording = dir.file("out.wav");
  ASSERT_TRUE(wav_create(session, recording.string()));
  save();
  EXPECT_FALSE(printer_is_open(session));
  EXPECT_EQ(stored("EnablePrinter"), Value(1u));  // the option stays for the next run
  const std::vector<uint8_t> wav = read_file(recording);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
}

TEST_F(SettingsTest, RoundTripKeepsEveryOption) {
  load();
  VideoState& video = m.video;
  session.options.sound = 0;
  session.scheduler.limit_speed = 0;
  session.options.zoom = 2;
  video.double_scan = 0;
  video.composite_blur = 66;
  video.one_bit_display = 1;
  video.giant_screen = 1;
  video.video_cut = 1;
  video.video_page = 1;
  video.hires_lowe = 1;
  m.keyboard.key_mapping = 1;
  MachineConfig& custom = m.config.configs[kCustomConfig];
  custom.basic_rom = kBasic220;
  custom.char_rom = kCharsetHungarianV2;
  custom.expansion_rom = kExpansionNone;
  custom.ram_size = kRam16K;
  custom.cpu_clock = 3000000;
  custom.vblank_freq = 60;
  session_select_config(session, kCustomConfig);
  printer_enable(session, true);
  save();

  const auto options = [](OtherSession& r) {
    const VideoState& v = r.m.video;
    const MachineConfig& c = r.m.config.configs[kCustomConfig];
    return std::make_tuple(r.session.options.sound, r.session.scheduler.limit_speed, r.session.options.zoom,
                           v.double_scan, v.composite_blur, v.one_bit_display, v.giant_screen, v.video_cut,
                           v.video_page, v.hires_lowe, r.m.keyboard.key_mapping, r.m.active_config, c.basic_rom,
                           c.char_rom, c.expansion_rom, c.ram_size, c.cpu_clock, c.vblank_freq,
                           r.m.printer.printer_enabled);
  };
  auto next = fresh_run();
  next->load(store);
  EXPECT_EQ(options(*next), std::make_tuple(0, 0, 2, 0, 66, 1, 1, 1, 1, 1, 1, kCustomConfig, int(kBasic220),
                                            int(kCharsetHungarianV2), int(kExpansionNone), int(kRam16K),
                                            3000000u, 60, true));
  EXPECT_EQ(next->m.ram_mask, 0x3FFF);
  EXPECT_EQ(next->session.options.bit_depth, 1);
  EXPECT_TRUE(printer_is_open(next->session));
}

// The settings file is checked before a store opens it: garbage, special files and text
// that is no INI file are refused (the program then keeps to the defaults and leaves the
// file alone); a file as a store writes it, or none at all, is fine.
TEST(SettingsFile, ProblemsAreFoundBeforeTheFileIsOpened) {
  using namespace std::string_literals;
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string contents;
    const char* problem;
  };
  const Case cases[] = {
      {"written.ini", "[General]\nActiveConfig=0\nDisk0=\nTape=/tmp/a b.cas\n", ""},
      {"windows.ini", "; saved by hand\r\n[General]\r\n  Zoom = 2  \r\n\r\n# more\r\n", ""},
      {"empty.ini", "", ""},
      {"utf8.ini", "[General]\nTape=/home/j\xc3\xb6rg/\xe2\x82\xac.cas\n", ""},
      {"binary.ini", "[General]\nZoom=2\n\x8f\x01=\xfe"s, "it is not text"},
      {"nul.ini", "[General]\nZoom=2\0\n"s, "it is not text"},
      {"prose.ini", "[General]\nZoom=2\nthis is not a setting\n", "line 3 is not a setting"},
      {"nameless.ini", "=1\n", "line 1 is not a setting"},
      {"huge.ini", std::string(2 << 20, 'x'), "it is too large to be settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file(c.name), std::vector<uint8_t>(c.contents.begin(), c.contents.end()));
    EXPECT_EQ(settings_file_problem(dir.file(c.name).string()), c.problem);
  }
  EXPECT_EQ(settings_file_problem(dir.file("none-yet.ini").string()), "");
  EXPECT_NE(settings_file_problem(dir.path().string()), "");  // a folder
  const std::string fifo = dir.file("fifo.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(settings_file_problem(fifo), "");  // refused at once, not waited on
}

}  // namespace
