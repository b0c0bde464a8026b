// vantrel-cpm: runs a CP/M .COM program on the bare processor.
//
// 64 KB of RAM and nothing else: the program is loaded at 0100h, BDOS functions 2 (print
// the character in E) and 9 (print the "$"-terminated string at DE) are answered at 0005h,
// and the run ends when the program jumps to 0000h (warm boot). Used to run the Z80
// instruction exercisers and as the processor's benchmark: at the end it reports the
// instructions and T-states executed, the elapsed time and the effective clock rate.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "z80/z80_interpreter.h"

namespace {

constexpr uint16_t kLoadAddress = 0x0100;
constexpr uint16_t kBdosEntry = 0xFE00;  // 0005h jumps here; 0006h thus names the top of RAM
constexpr uint8_t kWarmBootTrap = 0x05;  // ED 05 at 0000h

struct CpmBus {
  uint8_t memory[65536] = {};
  bool quiet = false;

  uint8_t read(uint16_t address) { return memory[address]; }
  void write(uint16_t address, uint8_t value) { memory[address] = value; }
  uint8_t in(uint16_t) { return 0xFF; }
  void out(uint16_t, uint8_t) {}

  // The T-states when the program jumped to 0000h; 0 while it runs.
  uint64_t finished_at = 0;

  // The BDOS entry holds an emulator trap (ED 06) followed by RET, so the processor hands
  // every BDOS call to this function without leaving the run loop. 0000h holds ED 05: the
  // warm boot ends the run, and from then on the trap stands still as HALT does, 4 T-states
  // a pass, until the run loop's budget is spent. (A breakpoint would end the run at once,
  // but would put the processor on its debugging loop, and this runner measures the plain one.)
  void trap(Z80State& cpu, uint8_t code) {
    if (code == kWarmBootTrap) {
      if (!finished_at) finished_at = cpu.cycle_count;
      cpu.pc = 0x0000;
      cpu.cycle_count += 4;
      return;
    }
    switch (cpu.c()) {
      case 2:
        emit(static_cast<char>(cpu.e()));
        break;
      case 9:
        for (uint16_t p = cpu.de.word; memory[p] != '$'; ++p) {
          emit(static_cast<char>(memory[p]));
          if (p == 0xFFFF) break;
        }
        break;
      default:
        break;
    }
  }

  void emit(char ch) {
    if (quiet) return;
    std::fputc(ch, stdout);
    if (ch == '\n') std::fflush(stdout);
  }
};

int usage() {
  std::fprintf(stderr,
               "usage: vantrel-cpm [--quiet] [--max-tstates N] PROGRAM.COM\n"
               "Runs a CP/M program on the bare Z80 and reports the effective speed.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  bool quiet = false;
  uint64_t max_tstates = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quiet")) {
      quiet = true;
    } else if (!std::strcmp(argv[i], "--max-tstates") && i + 1 < argc) {
      max_tstates = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      usage();
      return 0;
    } else if (argv[i][0] == '-' || path) {
      return usage();
    } else {
      path = argv[i];
    }
  }
  if (!path) return usage();

  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "vantrel-cpm: cannot open %s\n", path);
    return 2;
  }
  std::vector<char> program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (program.empty() || program.size() > kBdosEntry - kLoadAddress) {
    std::fprintf(stderr, "vantrel-cpm: %s: %zu bytes; a program must hold 1 to %d bytes\n", path,
                 program.size(), kBdosEntry - kLoadAddress);
    return 2;
  }

  auto bus = std::make_unique<CpmBus>();
  Z80State cpu{};
  Z80Run run;
  bus->quiet = quiet;
  std::memcpy(bus->memory + kLoadAddress, program.data(), program.size());
  const uint8_t page_zero[] = {0xED, kWarmBootTrap, 0, 0, 0, 0xC3, kBdosEntry & 0xFF, kBdosEntry >> 8};
  std::memcpy(bus->memory, page_zero, sizeof page_zero);
  const uint8_t bdos[] = {0xED, 0x06, 0xC9};  // keyboard trap, RET
  std::memcpy(bus->memory + kBdosEntry, bdos, sizeof bdos);

  z80_reset(cpu);
  cpu.pc = kLoadAddress;
  cpu.sp = kBdosEntry;
  bus->write(--cpu.sp, 0x00);  // a final RET also warm-boots
  bus->write(--cpu.sp, 0x00);
  const auto start = std::chrono::steady_clock::now();
  // Short slices: what runs on at 0000h after the end is at most one of them.
  constexpr uint64_t kSlice = 1'000'000;
  while (!bus->finished_at) {
    uint64_t slice = kSlice;
    if (max_tstates) {
      if (cpu.cycle_count >= max_tstates) break;
      slice = std::min(kSlice, max_tstates - cpu.cycle_count);
    }
    z80_run_on(cpu, run, *bus, static_cast<int32_t>(slice));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  const bool finished = bus->finished_at != 0;
  if (finished) {
    // The passes at 0000h after the end are no part of the program.
    run.instruction_count -= (cpu.cycle_count - bus->finished_at) / 4;
    cpu.cycle_count = bus->finished_at;
  }

  std::printf("\n%s: %" PRIu64 " instructions, %" PRIu64 " T-states in %.3f s: %.1f MHz effective\n",
              finished ? "Finished" : "Stopped at the T-state limit", run.instruction_count,
              cpu.cycle_count, seconds, seconds > 0 ? static_cast<double>(cpu.cycle_count) / seconds / 1e6 : 0.0);
  return finished ? 0 : 1;
}
