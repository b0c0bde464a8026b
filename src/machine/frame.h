// One frame of emulated time: the processor runs for the clock divided by the frame rate,
// then the frame's bookkeeping. What happened comes back to the caller, who paces frames,
// renders and shows the results; nothing here waits or touches a file.
#pragma once

#include <cstdint>

struct Machine;

struct FrameResult {
  // The debugger stopped the processor (machine.run.debug->stop says why: a breakpoint, a
  // watchpoint, the place to run to); the rest of the frame still ran.
  bool breakpoint = false;
  int drive_light = -1;     // the drive whose light is on (0-3), or -1
};

FrameResult machine_run_frame(Machine& machine);

// Runs the processor on the machine's bus for at least budget T-states (plus what the last
// run left owing); 1 when the debugger stopped it (see z80_run_on).
int z80_run(Machine& machine, int32_t budget);

// The T-states of one frame: the clock divided by the frame rate (50 Hz when it has none).
int32_t machine_frame_budget(const Machine& machine);
