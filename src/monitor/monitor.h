// Monitor view: the debugger's picture (registers, memory dump, disassembly) that replaces
// the emulated screen while the machine is stopped in the monitor.
#pragma once

struct Machine;

// Draws the selected pane of the monitor view.
void monitor_redraw(Machine& machine);

// Draws the monitor view; the session renders it instead of the screen while the monitor
// is open.
void monitor_render(Machine& machine);
