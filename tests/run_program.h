// Runs vantrel-headless as its own process, as a script runs it, with a time limit: the
// tests that look at what the program does from outside (its exit status, its files).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace test_support {

struct RunResult {
  int status = -1;  // the exit status, or -1 when the run was killed at its time limit
  std::string out, err;
};

// Runs vantrel-headless with the options, the built-in ROMs (an empty ROM folder) unless
// the options name one. With signal_after_ms, the signal is sent that long after the start.
inline RunResult run_program(const ScratchDir& dir, std::vector<std::string> options, int signal = 0,
                      int signal_after_ms = 0) {
  if (std::find(options.begin(), options.end(), "--rom-dir") == options.end()) {
    options.emplace_back("--rom-dir");
    options.emplace_back();
  }
  const std::string out_path = dir.file(".run-out").string(), err_path = dir.file(".run-err").string();
  std::vector<std::string> args = {VANTREL_HEADLESS_PROGRAM};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);  // or the child writes out what this process has buffered
  const pid_t child = fork();
  if (child == 0) {
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  bool signalled = signal == 0;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!signalled && elapsed > std::chrono::milliseconds(signal_after_ms)) {
      kill(child, signal);
      signalled = true;
    }
    if (elapsed > std::chrono::seconds(30)) {  // hung: a regression, not a slow machine
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

}  // namespace test_support
