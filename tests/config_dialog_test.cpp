// The Machine configuration dialog's logic: what its controls show and allow, and what OK
// does to the running machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/config_dialog.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/setup.h"
#include "test_support.h"

namespace {

using namespace test_support;

constexpr uint16_t kMarker = 0x7000;  // RAM in every configuration

struct ConfigDialogTest : MachineTest {
  void SetUp() override {
    config_init(m);
    session.roms.dir.clear();
    timing_init(session);
  }
  // A program "running": a byte in RAM and the processor somewhere in it.
  void start_program() {
    m.memory[kMarker] = 0xA5;
    m.cpu.pc = kMarker;
    m.video_dirty = 0;
  }
  bool program_kept() const { return m.memory[kMarker] == 0xA5 && m.cpu.pc == kMarker; }
  bool cold_started() const { return m.memory[kMarker] == 0 && m.cpu.pc == 0; }
  // A ROM file of the size of the BASIC ROM, every byte the fill value.
  std::string rom_file(const std::string& name, uint8_t fill) {
    return write_file(name, std::vector<uint8_t>(kBasicRomSize, fill));
  }
};

// A second machine built straight from a configuration, to compare with.
struct Reference {
  explicit Reference(int config) {
    config_init(m);
    session.roms.dir.clear();
    session_select_config(session, config);
  }
  HeadlessHost host;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Machine& m = *machine;
  Session session{m, host.services()};
};

TEST_F(ConfigDialogTest, OpensOnTheActiveConfiguration) {
  m.config.configs[kCustomConfig].char_rom = kCharsetCustom;
  m.config.configs[kCustomConfig].cpu_clock = 2'000'000;
  m.config.configs[kCustomConfig].vblank_freq = 60;
  m.config.char_rom_path = "/roms/chars.rom";
  session_select_config(session, 2);

  ConfigDialog dialog(m);
  EXPECT_EQ(dialog.cfg_selection(), 2);
  EXPECT_EQ(dialog.cfg_saved_selection(), 2);
  EXPECT_FALSE(dialog.custom_chosen());
  EXPECT_FALSE(dialog.cfg_changed());
  EXPECT_EQ(dialog.list_selection(ConfigList::machine), 2);
  EXPECT_EQ(dialog.list_selection(ConfigList::basic_rom), kBasicBase);
  EXPECT_EQ(dialog.list_selection(ConfigList::char_rom), kCharsetCustom);
  EXPECT_EQ(dialog.list_selection(ConfigList::ram_size), kRam48K);
  EXPECT_EQ(dialog.rom_path(RomFileSlot::character), "/roms/chars.rom");
  EXPECT_EQ(dialog.clock_text(), "2000000");
  EXPECT_EQ(dialog.vblank_text(), "60");
  EXPECT_EQ(ConfigDialog::list_items(ConfigList::machine).size(), 4u);
  EXPECT_STREQ(ConfigDialog::list_items(ConfigList::expansion_rom)[kExpansionCustom],
               "<...Use custom expansion ROM...>");
  EXPECT_STREQ(ConfigDialog::list_items(ConfigList::ram_size)[kRam16K], "16 kbyte");
}

TEST_F(ConfigDialogTest, CustomControlsEnabledOnlyForTheCustomMachine) {
  ConfigDialog dialog(m);
  const ConfigList custom_lists[] = {ConfigList::basic_rom, ConfigList::expansion_rom, ConfigList::char_rom,
                                     ConfigList::ram_size};
  const RomFileSlot slots[] = {RomFileSlot::basic, RomFileSlot::expansion, RomFileSlot::character};

  // Standard: only the machine list; the custom lists ignore choices.
  dialog.select(ConfigList::char_rom, kCharsetCustom);
  EXPECT_EQ(dialog.list_selection(ConfigList::char_rom), m.config.configs[kCustomConfig].char_rom);
  EXPECT_TRUE(dialog.list_enabled(ConfigList::machine));
  for (ConfigList list : custom_lists) EXPECT_FALSE(dialog.list_enabled(list));
  for (RomFileSlot slot : slots) EXPECT_FALSE(dialog.rom_file_enabled(slot));
  EXPECT_FALSE(dialog.numbers_enabled());

  dialog.choose_custom();
  EXPECT_FALSE(dialog.list_enabled(ConfigList::machine));
  for (ConfigList list : custom_lists) EXPECT_TRUE(dialog.list_enabled(list));
  EXPECT_TRUE(dialog.numbers_enabled());

  // The file of a slot is enabled while its list is on the "Use custom" entry.
  struct Case {
    int basic, expansion, charset;
    bool basic_file, expansion_file, char_file;
  };
  const Case cases[] = {
      {kBasicBase, kExpansionBase, kCharsetVideoGenie, false, false, false},
      {kBasicCustom, kExpansionNone, kCharsetTrs80, true, false, false},
      {kBasicTrs80, kExpansionCustom, kCharsetHungarianV2, false, true, false},
      {kBasic220, kExpansionHungarianV1, kCharsetCustom, false, false, true},
      {kBasicCustom, kExpansionCustom, kCharsetCustom, true, true, true},
  };
  for (const Case& c : cases) {
    dialog.select(ConfigList::basic_rom, c.basic);
    dialog.select(ConfigList::expansion_rom, c.expansion);
    dialog.select(ConfigList::char_rom, c.charset);
    EXPECT_EQ(dialog.rom_file_enabled(RomFileSlot::basic), c.basic_file) << c.basic;
    EXPECT_EQ(dialog.rom_file_enabled(RomFileSlot::expansion), c.expansion_file) << c.expansion;
    EXPECT_EQ(dialog.rom_file_enabled(RomFileSlot::character), c.char_file) << c.charset;
  }

  // Back to standard, every custom control goes with the lists' choices kept.
  dialog.choose_standard();
  for (RomFileSlot slot : slots) EXPECT_FALSE(dialog.rom_file_enabled(slot));
  EXPECT_EQ(dialog.list_selection(ConfigList::basic_rom), kBasicCustom);
}

TEST_F(ConfigDialogTest, BrowseReplacesTheEnabledPathOnly) {
  host.dialogs.chosen_files[FileDialogType::select_rom] = "/roms/basic.rom";
  ConfigDialog dialog(m);
  dialog.set_rom_path(RomFileSlot::basic, "typed.rom");
  dialog.choose_custom();
  EXPECT_FALSE(dialog.browse(host.dialogs, RomFileSlot::basic));  // the list is not on "Use custom"
  EXPECT_EQ(dialog.rom_path(RomFileSlot::basic), "typed.rom");

  dialog.select(ConfigList::basic_rom, kBasicCustom);
  EXPECT_TRUE(dialog.browse(host.dialogs, RomFileSlot::basic));
  EXPECT_EQ(dialog.rom_path(RomFileSlot::basic), "/roms/basic.rom");
  EXPECT_EQ(dialog.rom_path(RomFileSlot::expansion), "");

  host.dialogs.chosen_files.clear();  // cancelled
  EXPECT_FALSE(dialog.browse(host.dialogs, RomFileSlot::basic));
  EXPECT_EQ(dialog.rom_path(RomFileSlot::basic), "/roms/basic.rom");
}

TEST_F(ConfigDialogTest, StandardAndCustomRadioButtons) {
  ConfigDialog dialog(m);
  dialog.select(ConfigList::machine, 2);
  dialog.choose_standard();  // clicked while checked: the list's machine stays
  EXPECT_EQ(dialog.cfg_selection(), 2);
  dialog.choose_custom();
  EXPECT_EQ(dialog.cfg_selection(), kCustomConfig);
  EXPECT_EQ(dialog.cfg_saved_selection(), 2);
  EXPECT_EQ(dialog.list_selection(ConfigList::machine), 2);
  dialog.select(ConfigList::machine, 3);  // disabled
  dialog.choose_custom();                 // clicked again
  dialog.choose_standard();
  EXPECT_EQ(dialog.cfg_selection(), 2);

  // Opened on the custom machine, Standard takes the first standard machine: the radio
  // button and what OK applies agree.
  session_select_config(session, kCustomConfig);
  ConfigDialog on_custom(m);
  EXPECT_TRUE(on_custom.custom_chosen());
  EXPECT_EQ(on_custom.list_selection(ConfigList::machine), -1);
  on_custom.choose_standard();
  EXPECT_EQ(on_custom.cfg_selection(), 0);
  EXPECT_EQ(on_custom.list_selection(ConfigList::machine), 0);
}

TEST_F(ConfigDialogTest, AnotherStandardMachineStartsFromCold) {
  for (int config : {1, 2, 3, 0}) {
    SCOPED_TRACE(config);
    start_program();
    ConfigDialog dialog(m);
    dialog.select(ConfigList::machine, config);
    EXPECT_TRUE(dialog.cfg_changed());
    ASSERT_TRUE(dialog.apply(session));

    const Reference reference(config);
    EXPECT_EQ(m.active_config, config);
    EXPECT_TRUE(cold_started());
    EXPECT_TRUE(std::equal(m.memory.begin(), m.memory.begin() + 0x3800, reference.m.memory.begin()));
    EXPECT_EQ(m.char_generator, reference.m.char_generator);
    EXPECT_EQ(m.ram_mask, reference.m.ram_mask);
    EXPECT_EQ(m.cpu_clock, kStandardConfigs[static_cast<size_t>(config)].cpu_clock);
    EXPECT_EQ(m.vblank_freq, kStandardConfigs[static_cast<size_t>(config)].vblank_freq);
    EXPECT_EQ(session.scheduler.frame_period, session.scheduler.status_interval / (2 * m.vblank_freq));
    EXPECT_EQ(host.status.config_name, kStandardConfigs[static_cast<size_t>(config)].name);
  }
}

TEST_F(ConfigDialogTest, SameMachineAgainKeepsTheProgramRunning) {
  for (int config : {0, 3, kCustomConfig}) {
    SCOPED_TRACE(config);
    session_select_config(session, config);
    start_program();
    ConfigDialog dialog(m);
    dialog.choose_custom();  // a look at the custom machine changes nothing by itself
    if (config != kCustomConfig) dialog.choose_standard();
    EXPECT_FALSE(dialog.cfg_changed());
    ASSERT_TRUE(dialog.apply(session));
    EXPECT_TRUE(program_kept());
    EXPECT_EQ(m.active_config, config);
    EXPECT_EQ(m.video_dirty, 1);
  }
}

TEST_F(ConfigDialogTest, CustomMachineChangesWhileItRuns) {
  session_select_config(session, kCustomConfig);
  const std::array<uint8_t, kCharRomSize> old_charset = m.char_generator;
  start_program();

  ConfigDialog dialog(m);
  dialog.select(ConfigList::char_rom, kCharsetHungarianV2);
  dialog.set_clock_text("2000000");
  dialog.set_vblank_text("60");
  EXPECT_FALSE(dialog.cfg_changed());
  ASSERT_TRUE(dialog.apply(session));

  // The character set, clock and frame rate change under the running program.
  EXPECT_TRUE(program_kept());
  EXPECT_EQ(m.video_dirty, 1);
  EXPECT_NE(m.char_generator, old_charset);
  EXPECT_EQ(m.char_generator, Reference(2).m.char_generator);  // VT3/64 has that character set
  EXPECT_EQ(m.lowercase_video, 1);
  EXPECT_EQ(m.cpu_clock, 2'000'000u);
  EXPECT_EQ(m.vblank_freq, 60);
  const MachineConfig& custom = m.config.configs[kCustomConfig];
  EXPECT_EQ(custom.char_rom, kCharsetHungarianV2);
  EXPECT_EQ(custom.cpu_clock, 2'000'000u);
  EXPECT_EQ(custom.vblank_freq, 60);
}

TEST_F(ConfigDialogTest, CustomMachineRebuiltWhenItsMemoryChanges) {
  const std::string first = rom_file("first.rom", 0x11);
  const std::string second = rom_file("second.rom", 0x22);
  m.config.configs[kCustomConfig].basic_rom = kBasicCustom;
  m.config.basic_rom_path = first;
  session_select_config(session, kCustomConfig);
  ASSERT_EQ(m.memory[0x0100], 0x11);

  struct Case {
    const char* what;
    void (*change)(ConfigDialog&, const std::string& second);
    uint8_t rom_byte;  // at 0100h afterwards
  };
  const Case cases[] = {
      {"another ROM file for the BASIC ROM", [](ConfigDialog& d, const std::string& path) {
         d.set_rom_path(RomFileSlot::basic, path);
       }, 0x22},
      {"RAM size", [](ConfigDialog& d, const std::string&) { d.select(ConfigList::ram_size, kRam16K); }, 0x22},
      {"expansion ROM", [](ConfigDialog& d, const std::string&) {
         d.select(ConfigList::expansion_rom, kExpansionNone);
       }, 0x22},
      {"BASIC ROM set", [](ConfigDialog& d, const std::string&) {
         d.select(ConfigList::basic_rom, kBasicTrs80);
       }, Reference(3).m.memory[0x0100]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_program();
    ConfigDialog dialog(m);
    c.change(dialog, second);
    EXPECT_TRUE(dialog.cfg_changed());
    ASSERT_TRUE(dialog.apply(session));
    EXPECT_TRUE(cold_started());
    EXPECT_EQ(m.memory[0x0100], c.rom_byte);
  }
  EXPECT_EQ(m.ram_mask, 0x3FFF);
  EXPECT_EQ(m.config.basic_rom_path, second);

  // A changed ROM file the machine does not use, or a list changed and changed back, needs
  // no rebuild.
  start_program();
  ConfigDialog dialog(m);
  dialog.set_rom_path(RomFileSlot::expansion, first);
  dialog.select(ConfigList::ram_size, kRam48K);
  dialog.select(ConfigList::ram_size, kRam16K);
  EXPECT_FALSE(dialog.cfg_changed());
  ASSERT_TRUE(dialog.apply(session));
  EXPECT_TRUE(program_kept());
  EXPECT_EQ(m.config.expansion_rom_path, first);
}

TEST_F(ConfigDialogTest, CustomRecordEditedBesideAStandardMachine) {
  start_program();
  ConfigDialog dialog(m);
  dialog.choose_custom();
  dialog.select(ConfigList::ram_size, kRam16K);
  dialog.select(ConfigList::basic_rom, kBasicCustom);
  dialog.set_rom_path(RomFileSlot::basic, "/roms/own.rom");
  dialog.set_clock_text("3000000");
  dialog.choose_standard();
  dialog.set_clock_text("not a number");  // ignored for a standard machine
  EXPECT_TRUE(dialog.can_apply());
  EXPECT_FALSE(dialog.cfg_changed());
  ASSERT_TRUE(dialog.apply(session));

  // The running standard machine is untouched; the custom record keeps the choices (but
  // not the clock, which counts only when the custom machine is applied).
  EXPECT_TRUE(program_kept());
  EXPECT_EQ(m.cpu_clock, kStandardConfigs[0].cpu_clock);
  const MachineConfig& custom = m.config.configs[kCustomConfig];
  EXPECT_EQ(custom.ram_size, kRam16K);
  EXPECT_EQ(custom.basic_rom, kBasicCustom);
  EXPECT_EQ(custom.cpu_clock, kStandardConfigs[0].cpu_clock);
  EXPECT_EQ(m.config.basic_rom_path, "/roms/own.rom");
}

TEST_F(ConfigDialogTest, ClockAndFrameRateRanges) {
  struct Case {
    const char* text;
    bool clock, vblank;
  };
  const Case cases[] = {
      {"4", false, false},          {"5", false, true},          {"200", false, true},
      {"201", false, false},        {"49999", false, false},     {"50000", true, false},
      {"100000000", true, false},   {"100000001", false, false}, {" 60000 ", true, false},
      {"", false, false},           {"abc", false, false},       {"1e6", false, false},
      {"-50000", false, false},     {"+60", false, false},       {"60.0", false, false},
      {"99999999999999999999999", false, false},
  };
  ConfigDialog dialog(m);
  dialog.choose_custom();
  for (const Case& c : cases) {
    dialog.set_clock_text(c.text);
    dialog.set_vblank_text("50");
    EXPECT_EQ(dialog.clock_valid(), c.clock) << '"' << c.text << '"';
    EXPECT_EQ(dialog.can_apply(), c.clock) << '"' << c.text << '"';
    dialog.set_clock_text("1774080");
    dialog.set_vblank_text(c.text);
    EXPECT_EQ(dialog.vblank_valid(), c.vblank) << '"' << c.text << '"';
    EXPECT_EQ(dialog.can_apply(), c.vblank) << '"' << c.text << '"';
  }
  EXPECT_STREQ(ConfigDialog::clock_range_text(), "50,000 to 100,000,000 Hz");
  EXPECT_STREQ(ConfigDialog::vblank_range_text(), "5 to 200 Hz");

  // OK refuses while a value is out of range, and nothing changes.
  start_program();
  dialog.set_clock_text("100000001");
  dialog.select(ConfigList::ram_size, kRam16K);
  EXPECT_FALSE(dialog.apply(session));
  EXPECT_EQ(m.active_config, 0);
  EXPECT_EQ(m.config.configs[kCustomConfig].ram_size, kRam48K);
  EXPECT_TRUE(program_kept());
}

TEST_F(ConfigDialogTest, CancelLeavesEverythingAsItWas) {
  start_program();
  const ConfigState before = m.config;
  {
    ConfigDialog dialog(m);
    dialog.select(ConfigList::machine, 3);
    dialog.choose_custom();
    dialog.select(ConfigList::basic_rom, kBasicCustom);
    dialog.select(ConfigList::char_rom, kCharsetTrs80);
    dialog.set_rom_path(RomFileSlot::basic, "/roms/own.rom");
    dialog.set_clock_text("60000");
  }  // closed without OK
  EXPECT_TRUE(program_kept());
  EXPECT_EQ(m.active_config, 0);
  EXPECT_EQ(m.config.configs[kCustomConfig].basic_rom, before.configs[kCustomConfig].basic_rom);
  EXPECT_EQ(m.config.configs[kCustomConfig].char_rom, before.configs[kCustomConfig].char_rom);
  EXPECT_EQ(m.config.basic_rom_path, before.basic_rom_path);

  // Opened again, it shows the configuration, not the dropped changes.
  const ConfigDialog again(m);
  EXPECT_EQ(again.cfg_selection(), 0);
  EXPECT_EQ(again.list_selection(ConfigList::basic_rom), before.configs[kCustomConfig].basic_rom);
  EXPECT_EQ(again.rom_path(RomFileSlot::basic), "");
  EXPECT_EQ(again.clock_text(), std::to_string(before.configs[kCustomConfig].cpu_clock));
}

}  // namespace
