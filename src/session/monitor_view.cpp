#include "session/monitor_view.h"

#include "monitor/monitor.h"
#include "monitor/prompt.h"
#include "session/session.h"

void monitor_redraw(Session& session) {
  HostWindow& window = *session.host.window;
  window.show_text(monitor_view(session.machine, session.monitor, window.text_grid()));
}

void monitor_stopped(Session& session) {
  MonitorState& monitor = session.monitor;
  // Where it stopped is what the user wants to see, whatever the listing showed before.
  monitor.monitor_pane = kPaneListing;
  monitor_follow_pc(monitor);
  monitor.prompt_open = false;
  monitor.message = monitor_stop_message(session.machine);
}
