// The monitor view as a session shows it: the text model of monitor/monitor.h, made for the
// grid the host window offers and shown in place of the picture, and what a stop by the
// debugger does to it.
#pragma once

struct Session;

// Draws the selected pane of the monitor view.
void monitor_redraw(Session& session);

// The debugger stopped the processor: the listing goes to the PC and the message row says
// why (a breakpoint, a watchpoint, the place run to).
void monitor_stopped(Session& session);
