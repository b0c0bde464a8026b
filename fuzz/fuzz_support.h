// What the fuzz targets share: one quiet machine in a headless session per process,
// scratch files, checks.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/headless.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "session/session.h"

// A standard machine built once in a headless session, its traces dropped (they would
// flood the fuzzer's log).
struct FuzzRig {
  HeadlessHost host;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Session session{*machine, host.services()};

  FuzzRig() {
    machine->trace = [](std::string_view) {};
    machine->warning = machine->trace;
    config_init(*machine);
  }
};

inline FuzzRig& fuzz_rig() {
  static FuzzRig rig;
  return rig;
}
inline Machine& fuzz_machine() { return *fuzz_rig().machine; }

// A file for readers that take a path. Memory-backed when the host has it: a disk round
// trip per input would slow the run a hundredfold.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(const char* name) {
    std::error_code error;
    const std::filesystem::path dir =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    path = (dir / ("vantrel-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

// An invariant of the reader under test: a violation is a finding.
inline void check(bool condition) {
  if (!condition) std::abort();
}
