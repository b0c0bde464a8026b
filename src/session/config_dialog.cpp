#include "session/config_dialog.h"

#include <cstddef>
#include <string>

#include "machine/configure.h"
#include "machine/machine.h"
#include "session/session.h"
#include "session/setup.h"

namespace {

size_t index_of(RomFileSlot slot) { return static_cast<size_t>(slot); }

// A whole number from min to max, spaces around it allowed.
bool parse_number(std::string_view text, uint32_t min, uint32_t max, uint32_t& value) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    if (number > max) return false;  // also keeps longer texts from overflowing
  }
  if (number < min) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// The list's entry when the index is one of them, otherwise none.
int shown(ConfigList list, int index) {
  return index >= 0 && static_cast<size_t>(index) < ConfigDialog::list_items(list).size() ? index : -1;
}

}  // namespace

ConfigDialog::ConfigDialog(const Machine& machine)
    : selection_(machine.active_config),
      saved_selection_(machine.active_config),
      working_(machine.config.configs[kCustomConfig]),
      paths_{machine.config.basic_rom_path, machine.config.expansion_rom_path, machine.config.char_rom_path},
      clock_text_(std::to_string(working_.cpu_clock)),
      vblank_text_(std::to_string(working_.vblank_freq)),
      opened_active_(machine.active_config),
      opened_custom_(working_),
      opened_paths_(paths_) {}

void ConfigDialog::choose_standard() {
  if (!custom_chosen()) return;  // already there: the machine list's choice stays
  selection_ = saved_selection_ == kCustomConfig ? 0 : saved_selection_;
}

void ConfigDialog::choose_custom() {
  if (custom_chosen()) return;
  saved_selection_ = selection_;
  selection_ = kCustomConfig;
}

std::span<const char* const> ConfigDialog::list_items(ConfigList list) {
  switch (list) {
    case ConfigList::machine: return kStandardConfigLongNames;
    case ConfigList::basic_rom: return kBasicRomLabels;
    case ConfigList::expansion_rom: return kExpansionRomLabels;
    case ConfigList::char_rom: return kCharRomLabels;
    case ConfigList::ram_size: return kRamSizeLabels;
  }
  return {};
}

int ConfigDialog::list_selection(ConfigList list) const {
  switch (list) {
    case ConfigList::machine: return shown(list, custom_chosen() ? saved_selection_ : selection_);
    case ConfigList::basic_rom: return shown(list, working_.basic_rom);
    case ConfigList::expansion_rom: return shown(list, working_.expansion_rom);
    case ConfigList::char_rom: return shown(list, working_.char_rom);
    case ConfigList::ram_size: return shown(list, working_.ram_size);
  }
  return -1;
}

bool ConfigDialog::list_enabled(ConfigList list) const {
  return list == ConfigList::machine ? !custom_chosen() : custom_chosen();
}

void ConfigDialog::select(ConfigList list, int index) {
  if (!list_enabled(list) || shown(list, index) < 0) return;
  switch (list) {
    case ConfigList::machine: selection_ = index; break;
    case ConfigList::basic_rom: working_.basic_rom = index; break;
    case ConfigList::expansion_rom: working_.expansion_rom = index; break;
    case ConfigList::char_rom: working_.char_rom = index; break;
    case ConfigList::ram_size: working_.ram_size = index; break;
  }
}

std::string& ConfigDialog::path(RomFileSlot slot) { return paths_[index_of(slot)]; }

const std::string& ConfigDialog::rom_path(RomFileSlot slot) const { return paths_[index_of(slot)]; }

void ConfigDialog::set_rom_path(RomFileSlot slot, std::string_view text) { path(slot) = text; }

bool ConfigDialog::rom_file_enabled(RomFileSlot slot) const {
  if (!custom_chosen()) return false;
  switch (slot) {
    case RomFileSlot::basic: return working_.basic_rom == kBasicCustom;
    case RomFileSlot::expansion: return working_.expansion_rom == kExpansionCustom;
    case RomFileSlot::character: return working_.char_rom == kCharsetCustom;
  }
  return false;
}

bool ConfigDialog::browse(HostDialogs& dialogs, RomFileSlot slot) {
  if (!rom_file_enabled(slot)) return false;
  std::string chosen = dialogs.choose_file(FileDialogType::select_rom, rom_path(slot));
  if (chosen.empty()) return false;
  path(slot) = std::move(chosen);
  return true;
}

bool ConfigDialog::clock_valid() const {
  uint32_t value = 0;
  return parse_number(clock_text_, kMinCustomCpuClock, kMaxCustomCpuClock, value);
}

bool ConfigDialog::vblank_valid() const {
  uint32_t value = 0;
  return parse_number(vblank_text_, kMinCustomVblank, kMaxCustomVblank, value);
}

const char* ConfigDialog::clock_range_text() { return "50,000 to 100,000,000 Hz"; }
const char* ConfigDialog::vblank_range_text() { return "5 to 200 Hz"; }

bool ConfigDialog::cfg_changed() const {
  if (selection_ != opened_active_) return true;
  if (!custom_chosen()) return false;
  // The custom machine stays: rebuilt when what its memory holds changes. The character
  // set is reloaded either way.
  if (working_.basic_rom != opened_custom_.basic_rom || working_.expansion_rom != opened_custom_.expansion_rom ||
      working_.ram_size != opened_custom_.ram_size)
    return true;
  const auto renamed = [this](RomFileSlot slot) { return rom_path(slot) != opened_paths_[index_of(slot)]; };
  return (working_.basic_rom == kBasicCustom && renamed(RomFileSlot::basic)) ||
         (working_.expansion_rom == kExpansionCustom && renamed(RomFileSlot::expansion));
}

bool ConfigDialog::can_apply() const { return !numbers_enabled() || (clock_valid() && vblank_valid()); }

bool ConfigDialog::apply(Session& session) {
  if (!can_apply()) return false;
  Machine& machine = session.machine;
  ConfigState& state = machine.config;
  const ConfigApply how = cfg_changed() ? ConfigApply::cold_start : ConfigApply::character_set;

  machine.active_config = selection_;
  MachineConfig& custom = state.configs[kCustomConfig];
  custom = working_;
  state.basic_rom_path = rom_path(RomFileSlot::basic);
  state.expansion_rom_path = rom_path(RomFileSlot::expansion);
  state.char_rom_path = rom_path(RomFileSlot::character);

  if (custom_chosen()) {
    uint32_t clock = 0, vblank = 0;
    parse_number(clock_text_, kMinCustomCpuClock, kMaxCustomCpuClock, clock);
    parse_number(vblank_text_, kMinCustomVblank, kMaxCustomVblank, vblank);
    custom.cpu_clock = clock;
    custom.vblank_freq = static_cast<int32_t>(vblank);
  }
  // A machine that keeps running takes a new clock here; a cold start sets it anyway.
  set_cpu_clock(machine, active_config(machine).cpu_clock);
  session_apply_config(session, active_config(machine), how);
  machine.video_dirty = 1;
  return true;
}
