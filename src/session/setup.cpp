#include "session/setup.h"

#include "session/scheduler.h"
#include "session/session.h"

const std::array<const char*, 4> kBasicRomLabels = {
    "Original EACA MS BASIC", "BASIC 2.20", "TRS-80 BASIC", "<...Use custom BASIC ROM...>"};
const std::array<const char*, 5> kExpansionRomLabels = {
    "Original ROM expansion", "Hungarian ROM expansion v1", "Hungarian ROM expansion v2",
    "No ROM expansion", "<...Use custom expansion ROM...>"};
const std::array<const char*, 5> kCharRomLabels = {
    "Original TRS-80 charset", "Original VideoGenie charset", "Hungarian charset v1",
    "Hungarian charset v2", "<...Use custom charset...>"};
const std::array<const char*, 2> kRamSizeLabels = {"16 kbyte", "48 kbyte"};
const std::array<const char*, 4> kStandardConfigLongNames = {
    "VideoGenie-I/Vantrel 2", "Vantrel - model 2", "Vantrel/64 - model 3", "TRS-80 Model I Level 2"};

void session_apply_config(Session& session, const MachineConfig& config, ConfigApply how) {
  Machine& machine = session.machine;
  config_apply(machine, config, how);
  timing_set_vblank(session, machine.vblank_freq);
  session.host.status->show_config_name(active_config(machine).name);
}

void session_select_config(Session& session, int index) {
  session.machine.active_config = index;
  session_apply_config(session, session.machine.config.configs.at(static_cast<size_t>(index)), ConfigApply::cold_start);
}
