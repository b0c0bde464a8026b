#include "machine/configure.h"

#include <algorithm>
#include <span>
#include <vector>

#include "machine/builtin_roms.h"
#include "machine/machine.h"
#include "machine/traps.h"

namespace {

// A standard image: the ROM folder's replacement when there is one of exactly the image's
// size, otherwise the built-in one.
std::vector<uint8_t> standard_image(Machine& machine, BuiltinImage image) {
  const BuiltinImageInfo& info = builtin_image_info(image);
  if (machine.config.files) {
    std::vector<uint8_t> bytes = machine.config.files->replacement(image);
    if (bytes.size() == info.size) return bytes;
  }
  const std::span<const uint8_t> builtin = builtin_image(image);
  std::vector<uint8_t> bytes(builtin.begin(), builtin.end());
  bytes.resize(info.size, 0);  // the built-in images have their exact sizes; never read past
  return bytes;
}

std::vector<uint8_t> custom_file(Machine& machine, const std::string& path, size_t max_bytes) {
  return machine.config.files ? machine.config.files->custom_file(path, max_bytes) : std::vector<uint8_t>{};
}

template <size_t N>
void copy_over(std::array<uint8_t, N>& target, const std::vector<uint8_t>& bytes) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), target.begin());
}

// The character images store their pixels in other bits than the generator wants.
void copy_shifted(std::array<uint8_t, kCharRomSize>& target, const std::vector<uint8_t>& image, int shift) {
  for (size_t i = 0; i < target.size() && i < image.size(); ++i)
    target[i] = static_cast<uint8_t>(image[i] >> shift);
}

// Glyph rows 0-11 from rows 3-14 of a Hungarian v2 glyph, shifted right by 2.
void take_v2_glyph(std::array<uint8_t, kCharRomSize>& target, const std::vector<uint8_t>& v2, int glyph) {
  for (int row = 0; row < 12; ++row)
    target[static_cast<size_t>(glyph * 16 + row)] = static_cast<uint8_t>(v2[static_cast<size_t>(glyph * 16 + row + 3)] >> 2);
}

void build_video_genie_charset(Machine& machine, std::array<uint8_t, kCharRomSize>& target) {
  const std::vector<uint8_t> v1 = standard_image(machine, BuiltinImage::charset_hungarian_v1);
  const std::vector<uint8_t> v2 = standard_image(machine, BuiltinImage::charset_hungarian_v2);
  const std::vector<uint8_t> trs80 = standard_image(machine, BuiltinImage::charset_trs80);
  const std::vector<uint8_t> supplement = standard_image(machine, BuiltinImage::charset_supplement);
  copy_shifted(target, v1, 3);
  target[0] = 0;
  take_v2_glyph(target, v2, 0x40);
  std::copy_n(supplement.begin(), 64, target.begin() + 0x5B * 16);
  take_v2_glyph(target, v2, 0x5E);
  take_v2_glyph(target, v2, 0x60);
  std::copy_n(trs80.begin() + 0x7C * 16, 48, target.begin() + 0x7C * 16);
}

// What the Reset and Restart commands both do besides their processor part.
void reset_devices(Machine& machine) {
  kbd_hook_remove(machine);
  kbd_queue_discard(machine.keyboard);
  fdc_reset(machine.fdc);
  psg_reset(machine.psg);
  sound_reset(machine.sound);
}

}  // namespace

void set_cpu_clock(Machine& machine, uint32_t hz) {
  machine.cpu_clock = hz;
  const uint32_t divider = std::max<uint32_t>(1, active_config(machine).psg_divider);
  sound_set_clock(machine.sound, hz, machine.cpu.cycle_count);
  psg_set_clock(machine.psg, hz, divider, machine.cpu.cycle_count);
  machine.fdc.cpu_clock = hz;
  machine.cassette.cpu_clock = hz;
}

void load_basic_rom(Machine& machine, int index) {
  static constexpr BuiltinImage kVariants[] = {BuiltinImage::basic, BuiltinImage::basic_220,
                                               BuiltinImage::basic_trs80};
  // The variants are whole images of their own; the others start from the base image.
  const bool variant = index == kBasic220 || index == kBasicTrs80;
  copy_over(machine.basic_image, standard_image(machine, kVariants[variant ? index : kBasicBase]));
  if (index == kBasicCustom)
    copy_over(machine.basic_image, custom_file(machine, machine.config.basic_rom_path, kBasicRomSize));
}

void load_expansion_rom(Machine& machine, int index) {
  static constexpr BuiltinImage kVariants[] = {BuiltinImage::expansion, BuiltinImage::expansion_hungarian_v1,
                                               BuiltinImage::expansion_hungarian_v2};
  if (index >= kExpansionBase && index <= kExpansionHungarianV2)
    copy_over(machine.expansion_image, standard_image(machine, kVariants[index]));
  else if (index == kExpansionNone)
    machine.expansion_image.fill(0);
  else if (index == kExpansionCustom)  // a short file leaves the previous selection's tail
    copy_over(machine.expansion_image, custom_file(machine, machine.config.expansion_rom_path, kExpansionRomSize));
}

void load_char_rom(Machine& machine, int index) {
  std::array<uint8_t, kCharRomSize>& generator = machine.char_generator;
  generator.fill(0);
  switch (index) {
    case kCharsetTrs80:
      copy_over(generator, standard_image(machine, BuiltinImage::charset_trs80));
      generator[0] = 0;
      break;
    case kCharsetVideoGenie:
      build_video_genie_charset(machine, generator);
      break;
    case kCharsetHungarianV1:
      copy_shifted(generator, standard_image(machine, BuiltinImage::charset_hungarian_v1), 3);
      generator[0] = 0;
      break;
    case kCharsetHungarianV2:
      copy_shifted(generator, standard_image(machine, BuiltinImage::charset_hungarian_v2), 3);
      break;
    case kCharsetCustom: {
      const std::vector<uint8_t> file = custom_file(machine, machine.config.char_rom_path, kCharRomSize);
      copy_shifted(generator, file, 3);
      if (!file.empty()) generator[0] = file[0];  // byte 0 is used as read
      break;
    }
    default:
      return;  // an unknown index leaves the generator empty and lower case as it was
  }
  machine.lowercase_video = (index == kCharsetHungarianV2) ? 1 : 0;
}

void config_apply(Machine& machine, const MachineConfig& config, ConfigApply how) {
  load_char_rom(machine, config.char_rom);
  machine.vblank_freq = config.vblank_freq;
  if (how == ConfigApply::cold_start) {
    set_cpu_clock(machine, config.cpu_clock);
    if (config.ram_size == kRam16K) machine.ram_mask = 0x3FFF;
    else if (config.ram_size == kRam48K) machine.ram_mask = 0xFFFF;
    std::fill(machine.memory.begin() + 0x4000, machine.memory.end(), 0);
    load_basic_rom(machine, config.basic_rom);
    load_expansion_rom(machine, config.expansion_rom);
    std::copy(machine.basic_image.begin(), machine.basic_image.end(), machine.memory.begin());
    std::copy(machine.expansion_image.begin(), machine.expansion_image.end(), machine.memory.begin() + 0x3000);
    if (machine.tape_traps_installed) tape_install_traps(machine);
    z80_reset(machine.cpu);
  }
  if (!trs80_decoding(machine)) machine.wide_mode = 0;
}

void config_init(Machine& machine) {
  ConfigState& state = machine.config;
  std::copy(kStandardConfigs.begin(), kStandardConfigs.end(), state.configs.begin());
  state.configs[kCustomConfig] = kStandardConfigs[0];
  state.configs[kCustomConfig].name = "Custom";
  machine.active_config = 0;
  set_cpu_clock(machine, kStandardConfigs[0].cpu_clock);
  config_apply(machine, state.configs[0], ConfigApply::cold_start);
  fdc_init(machine.fdc);
  machine.keyboard.key_mapping = 1;
  kbd_build_tables(machine.keyboard);
}

void machine_reset(Machine& machine) {
  z80_soft_reset(machine.cpu);
  reset_devices(machine);
}

void machine_restart(Machine& machine) {
  z80_reset(machine.cpu);
  reset_devices(machine);
}
