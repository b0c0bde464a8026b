// The Machine configuration dialog's logic: a standard machine or the custom one, the
// custom machine's ROM sets, character set, RAM size, ROM files, CPU clock and frame rate.
// The desktop program's dialog shows this model and reports every change to it; nothing
// reaches the machine before apply.
//
//   ConfigDialog dialog(session.machine);          // when the dialog opens
//   dialog.choose_custom();                        // the user's changes, as they come
//   dialog.select(ConfigList::char_rom, kCharsetHungarianV2);
//   if (dialog.can_apply()) dialog.apply(session); // OK; Cancel just drops the model
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "machine/config.h"

struct Machine;
struct Session;

// The five lists: the standard machines and the custom machine's four choices.
enum class ConfigList { machine, basic_rom, expansion_rom, char_rom, ram_size };

// The custom machine's own ROM files, each with a path edit and a browse button.
enum class RomFileSlot { basic, expansion, character };

// The custom machine's accepted CPU clock and frame rate, in Hz.
inline constexpr uint32_t kMinCustomCpuClock = 50'000;
inline constexpr uint32_t kMaxCustomCpuClock = 100'000'000;
inline constexpr uint32_t kMinCustomVblank = 5;
inline constexpr uint32_t kMaxCustomVblank = 200;

class ConfigDialog {
 public:
  // The dialog as it opens on the machine's current configuration.
  explicit ConfigDialog(const Machine& machine);

  // The radio buttons. Standard goes back to the standard machine chosen before Custom
  // (the first one when the dialog opened on the custom machine).
  void choose_standard();
  void choose_custom();
  bool custom_chosen() const { return selection_ == kCustomConfig; }

  // The lists: their entries, the entry shown (-1 for none) and whether the user can
  // change it. A choice in a disabled list, or outside the entries, is ignored.
  static std::span<const char* const> list_items(ConfigList list);
  int list_selection(ConfigList list) const;
  bool list_enabled(ConfigList list) const;
  void select(ConfigList list, int index);

  // The ROM file paths. A slot's edit and browse button are enabled while the custom
  // machine is chosen and its list is on the "Use custom" entry.
  const std::string& rom_path(RomFileSlot slot) const;
  void set_rom_path(RomFileSlot slot, std::string_view text);
  bool rom_file_enabled(RomFileSlot slot) const;
  // The browse button: the chosen file replaces the path; a cancelled choice changes
  // nothing. False when nothing was chosen or the slot is disabled.
  bool browse(HostDialogs& dialogs, RomFileSlot slot);

  // The CPU clock and frame rate fields, as typed. They count for the custom machine only
  // (enabled while it is chosen) and must then be whole numbers in the accepted ranges,
  // which the range texts state for the field's hint.
  const std::string& clock_text() const { return clock_text_; }
  const std::string& vblank_text() const { return vblank_text_; }
  void set_clock_text(std::string_view text) { clock_text_ = text; }
  void set_vblank_text(std::string_view text) { vblank_text_ = text; }
  bool numbers_enabled() const { return custom_chosen(); }
  bool clock_valid() const;
  bool vblank_valid() const;
  static const char* clock_range_text();
  static const char* vblank_range_text();

  // The configuration OK applies: 0-3 a standard machine, 4 the custom one.
  int cfg_selection() const { return selection_; }
  // Where Standard goes back to.
  int cfg_saved_selection() const { return saved_selection_; }
  // The custom machine's record as edited.
  const MachineConfig& cfg_working() const { return working_; }
  // OK rebuilds the machine from cold: another machine is chosen, or the custom machine
  // stays but its BASIC ROM set, expansion ROM, RAM size or a ROM file it uses changed.
  // Otherwise only the character set and the clock and frame rate change, and the program
  // in the machine keeps running.
  bool cfg_changed() const;

  // OK is possible: no enabled field holds an invalid value.
  bool can_apply() const;
  // OK: the custom record and ROM paths stored in the machine's configuration table, the
  // chosen configuration made active and applied (from cold when cfg_changed), the screen
  // redrawn. False, with nothing changed, while can_apply is false.
  bool apply(Session& session);

 private:
  std::string& path(RomFileSlot slot);

  int selection_;
  int saved_selection_;
  MachineConfig working_;
  std::array<std::string, 3> paths_;
  std::string clock_text_;
  std::string vblank_text_;

  // What the machine had when the dialog opened, to tell what OK changes.
  int opened_active_;
  MachineConfig opened_custom_;
  std::array<std::string, 3> opened_paths_;
};
