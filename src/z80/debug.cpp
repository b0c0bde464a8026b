#include "z80/debug.h"

void debug_rebuild(Z80Debug& debug) {
  debug.address_map.fill(0);
  debug.port_map.fill(0);
  for (const Breakpoint& breakpoint : debug.breakpoints)
    if (breakpoint.enabled) debug.address_map[breakpoint.address] |= kStopExecute;
  for (const Watchpoint& watch : debug.watchpoints) {
    if (watch.access & (kWatchIn | kWatchOut)) {
      debug.port_map[watch.first & 0xFF] |= watch.access & (kWatchIn | kWatchOut);
      continue;
    }
    const uint8_t bits = watch.access & (kWatchRead | kWatchWrite);
    for (unsigned address = watch.first; address <= watch.last; ++address) debug.address_map[address] |= bits;
  }
}

bool debug_needed(const Z80Debug& debug) {
  for (const Breakpoint& breakpoint : debug.breakpoints)
    if (breakpoint.enabled) return true;
  return !debug.watchpoints.empty() || debug.target_pc >= 0 || debug.return_sp >= 0 || debug.tracing ||
         debug.interrupt_test_owed;
}

std::vector<Z80TraceEntry> trace_entries(const Z80Debug& debug) {
  const size_t held = debug.traced < kTraceLength ? static_cast<size_t>(debug.traced) : kTraceLength;
  std::vector<Z80TraceEntry> entries;
  entries.reserve(held);
  const size_t oldest = (debug.trace_next + kTraceLength - held) % kTraceLength;
  for (size_t k = 0; k < held; ++k) entries.push_back(debug.trace[(oldest + k) % kTraceLength]);
  return entries;
}
