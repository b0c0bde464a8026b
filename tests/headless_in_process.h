// vantrel-headless run in this process, as tests drive it: the options as on a command
// line (with an empty ROM folder, so the built-in images run whatever the user's own folder
// holds, unless --rom-dir is given), its status and what it printed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/headless.h"
#include "run_program.h"  // RunResult

namespace test_support {

inline std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

inline RunResult run_headless(const std::vector<std::string>& options) {
  std::vector<std::string> args(1, "vantrel-headless");
  args.insert(args.end(), options.begin(), options.end());
  const std::string rom_dir_option = "--rom-dir";
  if (std::find(args.begin(), args.end(), rom_dir_option) == args.end()) {
    args.push_back(rom_dir_option);
    args.emplace_back();
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = headless_main(static_cast<int>(argv.size()), argv.data(), out, err);
  return RunResult{status, read_all(out), read_all(err)};
}

// The screen's lines without their trailing spaces.
inline std::string trimmed_lines(const std::string& screen) {
  std::string text;
  size_t start = 0;
  for (size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = screen.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace test_support
