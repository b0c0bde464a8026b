// Configurations, ROM sets, custom ROM files, the ROM folder and the reset operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/builtin_roms.h"
#include "machine/bus.h"
#include "machine/config.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/scheduler.h"
#include "session/setup.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

struct ConfigTest : MachineTest {
  void SetUp() override { config_init(m); }

  void select(int index) { session_select_config(session, index); }

  std::string text_at(uint16_t address) {
    std::string text;
    for (uint8_t c; (c = mem_read(m, address)) != 0; ++address) text += static_cast<char>(c);
    return text;
  }
};

TEST_F(ConfigTest, StandardRecordsShapeTheMachine) {
  struct Case {
    int index;
    uint16_t ram_mask;
    uint32_t clock;
    int vblank;
    const char* expansion;  // name after the "VX" signature and its entry jump, or "" for none
    int lowercase;
    const char* name;
  };
  const Case cases[] = {
      {0, 0xFFFF, 1'774'080, 50, "VANTREL MONITOR", 0, "VG-I/VT1"},
      {1, 0x3FFF, 1'747'200, 50, "VANTREL MONITOR V1", 0, "VT2"},
      {2, 0xFFFF, 1'747'200, 50, "VANTREL MONITOR V2", 1, "VT3/64"},
      {3, 0xFFFF, 1'774'080, 60, "", 0, "Trs-80/MI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.index);
    EXPECT_EQ(m.ram_mask, c.ram_mask);
    EXPECT_EQ(m.cpu_clock, c.clock);
    EXPECT_EQ(active_config(m).vblank_freq, c.vblank);
    EXPECT_EQ(m.lowercase_video, c.lowercase);
    EXPECT_EQ(host.status.config_name, c.name);
    if (*c.expansion) EXPECT_EQ(text_at(0x3005), c.expansion);
    else EXPECT_EQ(mem_read(m, 0x3000), 0x00);
    EXPECT_EQ(m.cpu.pc, 0x0000);
    EXPECT_EQ(m.cpu.sp, 0xFFFF);
  }
  // A 16 KB machine reads FFh above its RAM; 48 KB stores there.
  select(1);
  mem_write(m, 0x8000, 0x55);
  EXPECT_EQ(mem_read(m, 0x8000), 0xFF);
  select(0);
  mem_write(m, 0x8000, 0x55);
  EXPECT_EQ(mem_read(m, 0x8000), 0x55);
}

TEST_F(ConfigTest, CharacterSetDecidesTheVideoBitSixRule) {
  select(2);  // Hungarian v2 has lower case
  mem_write(m, 0x3C00, 0x01);
  EXPECT_EQ(m.memory[0x3C00], 0x01);
  for (int index : {0, 1, 3}) {
    select(index);
    mem_write(m, 0x3C00, 0x01);
    EXPECT_EQ(m.memory[0x3C00], 0x41) << index;
  }
}

TEST_F(ConfigTest, WarmApplyOnlyReloadsTheCharacterSet) {
  m.memory[0x5000] = 0xAB;
  m.cpu.pc = 0x1234;
  m.cpu.bc.word = 0x5678;
  MachineConfig config = m.config.configs[0];
  config.char_rom = kCharsetHungarianV2;
  config.ram_size = kRam16K;
  config_apply(m, config, ConfigApply::character_set);
  EXPECT_EQ(m.memory[0x5000], 0xAB);
  EXPECT_EQ(m.cpu.pc, 0x1234);
  EXPECT_EQ(m.cpu.bc.word, 0x5678);
  EXPECT_EQ(m.ram_mask, 0xFFFF);
  EXPECT_EQ(m.lowercase_video, 1);
}

TEST_F(ConfigTest, ColdApplyClearsRamKeepsVideoAndResetsTheProcessor) {
  m.memory[0x5000] = 0xAB;
  m.memory[0xFFFF] = 0xCD;
  m.memory[0x3C10] = 0x41;
  m.cpu.pc = 0x1234;
  m.cpu.bc.word = 0x5678;
  select(0);
  EXPECT_EQ(m.memory[0x5000], 0x00);
  EXPECT_EQ(m.memory[0xFFFF], 0x00);
  EXPECT_EQ(m.memory[0x3C10], 0x41);
  EXPECT_EQ(m.cpu.pc, 0x0000);
  EXPECT_EQ(m.cpu.bc.word, 0x5678);  // the processor reset keeps the other registers
  EXPECT_EQ(m.memory[0x0000], builtin_image(BuiltinImage::basic)[0]);
}

TEST_F(ConfigTest, CustomBasicFileRules) {
  const auto base = builtin_image(BuiltinImage::basic);
  std::vector<uint8_t> short_file(100, 0x5A);
  m.config.basic_rom_path = write_file("short.rom", short_file);
  load_basic_rom(m, kBasicCustom);
  EXPECT_EQ(m.basic_image[0x0063], 0x5A);
  EXPECT_EQ(m.basic_image[0x0064], base[0x0064]);
  EXPECT_EQ(m.basic_image[0x2FFF], base[0x2FFF]);

  std::vector<uint8_t> long_file(20000, 0x77);
  m.config.basic_rom_path = write_file("long.rom", long_file);
  load_basic_rom(m, kBasicCustom);
  EXPECT_EQ(m.basic_image[0x2FFF], 0x77);

  for (const std::string& path : {std::string(), dir.file("missing.rom").string()}) {
    m.config.basic_rom_path = path;
    load_basic_rom(m, kBasicCustom);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), m.basic_image.begin())) << path;
  }
  load_basic_rom(m, 9);  // unknown index: the base image
  EXPECT_TRUE(std::equal(base.begin(), base.end(), m.basic_image.begin()));
}

TEST_F(ConfigTest, CustomExpansionFileRules) {
  load_expansion_rom(m, kExpansionNone);
  EXPECT_EQ(std::count(m.expansion_image.begin(), m.expansion_image.end(), 0), kExpansionRomSize);

  load_expansion_rom(m, kExpansionBase);
  const auto base = m.expansion_image;
  m.config.expansion_rom_path = write_file("short.rom", std::vector<uint8_t>(10, 0x99));
  load_expansion_rom(m, kExpansionCustom);  // the previous selection's tail stays
  EXPECT_EQ(m.expansion_image[9], 0x99);
  EXPECT_EQ(m.expansion_image[10], base[10]);

  const auto before = m.expansion_image;
  m.config.expansion_rom_path.clear();
  load_expansion_rom(m, kExpansionCustom);
  EXPECT_EQ(m.expansion_image, before);
  load_expansion_rom(m, 5);
  EXPECT_EQ(m.expansion_image, before);

  // "No ROM expansion" in a cold start: zeros all over 3000h-36FFh.
  MachineConfig config = m.config.configs[0];
  config.expansion_rom = kExpansionNone;
  config_apply(m, config, ConfigApply::cold_start);
  for (uint16_t a = 0x3000; a < 0x3700; ++a) ASSERT_EQ(mem_read(m, a), 0x00) << a;
}

TEST_F(ConfigTest, CustomCharacterFileShiftsAllButByteZero) {
  std::vector<uint8_t> file(2048, 0);
  file[0] = 0xF8;
  file[1] = 0xF8;
  file[2047] = 0xFF;
  m.config.char_rom_path = write_file("chars.rom", file);
  m.lowercase_video = 1;
  load_char_rom(m, kCharsetCustom);
  EXPECT_EQ(m.char_generator[0], 0xF8);
  EXPECT_EQ(m.char_generator[1], 0x1F);
  EXPECT_EQ(m.char_generator[2047], 0x1F);
  EXPECT_EQ(m.lowercase_video, 0);

  m.config.char_rom_path = dir.file("missing.rom").string();
  load_char_rom(m, kCharsetCustom);
  EXPECT_EQ(std::count(m.char_generator.begin(), m.char_generator.end(), 0), kCharRomSize);

  m.lowercase_video = 1;
  load_char_rom(m, 7);  // unknown: empty generator, lower case untouched
  EXPECT_EQ(std::count(m.char_generator.begin(), m.char_generator.end(), 0), kCharRomSize);
  EXPECT_EQ(m.lowercase_video, 1);
}

// Character images with a distinct byte everywhere, through the ROM folder, show exactly
// which byte lands where.
TEST_F(ConfigTest, VideoGenieSetIsBuiltFromTheOtherImages) {
  auto pattern = [](uint8_t tag) {
    std::vector<uint8_t> bytes(2048);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + tag) | 0x80);
    return bytes;
  };
  const auto trs80 = pattern(1), v1 = pattern(2), v2 = pattern(3);
  std::vector<uint8_t> supplement(64);
  for (size_t i = 0; i < 64; ++i) supplement[i] = static_cast<uint8_t>(0xC0 + i);
  write_file("charset-trs80.rom", trs80);
  write_file("charset-hungarian-v1.rom", v1);
  write_file("charset-hungarian-v2.rom", v2);
  write_file("charset-supplement.bin", supplement);
  session.roms.dir = dir.path().string();

  load_char_rom(m, kCharsetVideoGenie);
  const auto& g = m.char_generator;
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[0x41 * 16 + 2], v1[0x41 * 16 + 2] >> 3);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(g[0x40 * 16 + row], v2[0x40 * 16 + row + 3] >> 2) << row;
    EXPECT_EQ(g[0x5E * 16 + row], v2[0x5E * 16 + row + 3] >> 2) << row;
    EXPECT_EQ(g[0x60 * 16 + row], v2[0x60 * 16 + row + 3] >> 2) << row;
  }
  EXPECT_EQ(g[0x40 * 16 + 12], v1[0x40 * 16 + 12] >> 3);  // rows 12-15 stay set 2's
  EXPECT_EQ(g[0x5E * 16 + 12], supplement[3 * 16 + 12]);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(g[0x5B * 16 + i], supplement[static_cast<size_t>(i)]);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(g[0x7C * 16 + i], trs80[0x7C * 16 + static_cast<size_t>(i)]);
  EXPECT_EQ(m.lowercase_video, 0);

  load_char_rom(m, kCharsetTrs80);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], trs80[1]);
  load_char_rom(m, kCharsetHungarianV1);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[5], v1[5] >> 3);
  load_char_rom(m, kCharsetHungarianV2);
  EXPECT_EQ(g[0], v2[0] >> 3);  // v2 keeps byte 0
  EXPECT_EQ(m.lowercase_video, 1);
  EXPECT_TRUE(traces.empty());
}

TEST_F(ConfigTest, RomFolderReplacesOnlyImagesOfTheExactSize) {
  std::vector<uint8_t> basic(12288, 0x3C);
  write_file("basic.rom", basic);
  write_file("trs80-basic.rom", std::vector<uint8_t>(1000, 0x11));  // wrong size
  session.roms.dir = dir.path().string();

  load_basic_rom(m, kBasicBase);
  EXPECT_EQ(m.basic_image[0x1000], 0x3C);
  EXPECT_TRUE(traces.empty());

  load_basic_rom(m, kBasicTrs80);
  const auto trs80 = builtin_image(BuiltinImage::basic_trs80);
  EXPECT_TRUE(std::equal(trs80.begin(), trs80.end(), m.basic_image.begin()));
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find("trs80-basic.rom"), std::string::npos);
  EXPECT_NE(traces[0].find("1000"), std::string::npos);
  EXPECT_NE(traces[0].find("12288"), std::string::npos);
}

TEST_F(ConfigTest, ApplyingAConfigurationPacesItsFrameRate) {
  host.clock.manual = true;
  timing_init(session);
  select(3);  // 60 Hz
  EXPECT_EQ(session.scheduler.frame_period, session.scheduler.status_interval / 120);
  select(0);  // 50 Hz
  EXPECT_EQ(session.scheduler.frame_period, session.scheduler.status_interval / 100);
}

TEST_F(ConfigTest, VariantSetsDoNotReadTheBaseImage) {
  write_file("basic.rom", std::vector<uint8_t>(10, 0));  // wrong size, but not needed here
  session.roms.dir = dir.path().string();
  load_basic_rom(m, kBasicTrs80);
  EXPECT_TRUE(traces.empty());
  load_basic_rom(m, kBasicBase);
  EXPECT_EQ(traces.size(), 1u);
}

TEST_F(ConfigTest, BuiltInImagesHaveTheirExactSizes) {
  for (int i = 0; i < static_cast<int>(BuiltinImage::count); ++i) {
    const auto image = static_cast<BuiltinImage>(i);
    EXPECT_EQ(builtin_image(image).size(), builtin_image_info(image).size) << builtin_image_info(image).file_name;
  }
}

TEST_F(ConfigTest, ClockDerivedValues) {
  set_cpu_clock(m, 1'774'080);
  EXPECT_EQ(m.cpu_clock, 1'774'080u);
  EXPECT_EQ(m.sound.half_sample_cycles, 20u);
  EXPECT_EQ(m.psg.envelope_step, 1'774'080u / 44100);
  EXPECT_EQ(m.psg.tone_step, (1'774'080u * 32 + 22050) / 44100);
  set_cpu_clock(m, 100'000'000);  // above 2^24: the chip clock is taken modulo
  EXPECT_EQ(m.psg.envelope_step, (100'000'000u % (1u << 24)) / 44100);
  EXPECT_EQ(m.psg.tone_step, static_cast<uint32_t>(((100'000'000ull % (1u << 23)) * 32 + 22050) / 44100));
}

TEST_F(ConfigTest, ResetRaisesOneNmiAndRemovesTheTypingHook) {
  const uint8_t hook[] = {0xED, 0x06, 0x00, 0x00, 0xC9};
  std::copy(std::begin(hook), std::end(hook), m.memory.begin() + 0x2B);
  m.cpu.int_request = 1;
  m.cpu.nmi_taken = 1;
  m.fdc.fdc_irq = 1;
  machine_reset(m);
  EXPECT_EQ(m.cpu.nmi_request, 1);
  EXPECT_EQ(m.cpu.nmi_taken, 0);
  EXPECT_EQ(m.cpu.int_request, 0);
  EXPECT_EQ(m.fdc.drive_select, 0x01);
  EXPECT_EQ(m.fdc.fdc_irq, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.memory[0x2B + i], m.basic_image[0x2B + i]);

  std::copy(std::begin(hook), std::end(hook), m.memory.begin() + 0x2B);
  m.cpu.pc = 0x4567;
  m.memory[0x5000] = 0x42;
  machine_restart(m);
  EXPECT_EQ(m.cpu.pc, 0x0000);
  EXPECT_EQ(m.memory[0x5000], 0x42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.memory[0x2B + i], m.basic_image[0x2B + i]);
}

}  // namespace
