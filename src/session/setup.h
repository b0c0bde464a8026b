// Configurations as the front ends apply them: the machine built from the record, the
// frames re-paced to its rate, its name shown in the status bar.
#pragma once

#include <array>

#include "machine/configure.h"

struct Session;

void session_apply_config(Session& session, const MachineConfig& config, ConfigApply how);

// Makes configuration index (0-4) the active one and applies it as a cold start.
void session_select_config(Session& session, int index);

// The catalogues as the configuration dialog lists them, by catalogue index.
extern const std::array<const char*, 4> kBasicRomLabels;
extern const std::array<const char*, 5> kExpansionRomLabels;
extern const std::array<const char*, 5> kCharRomLabels;
extern const std::array<const char*, 2> kRamSizeLabels;
// The standard configurations' long names, for the dialog's list.
extern const std::array<const char*, 4> kStandardConfigLongNames;
