#include "session/setup.h"

#include "session/scheduler.h"
#include "session/session.h"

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
