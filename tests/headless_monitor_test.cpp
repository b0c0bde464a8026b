// The headless runner's window on the monitor: the listing pane printed, a run stopped at a
// breakpoint or a watchpoint, the memory dump and the trace file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_in_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

RunResult run(const std::vector<std::string>& options) { return run_headless(options); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(Headless, MonitorBreakpointsWatchpointsDumpAndTrace) {
  const ScratchDir dir;
  const auto path = [&](const char* name) { return dir.file(name).string(); };

  // The listing pane as the default window shows it: 32 rows from the PC.
  RunResult r = run({"--frames", "20", "--monitor"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 32u) << r.out;
  EXPECT_EQ(rows[0].rfind("AF:", 0), 0u);
  EXPECT_EQ(rows[1].rfind("IX:", 0), 0u);
  EXPECT_EQ(rows[2][0], '>');

  // The keyboard entry point is called at the prompt: the run stops there, status 0.
  r = run({"--seconds", "10", "--break", "2Bh", "--until", "NEVER SHOWN"});
  EXPECT_EQ(r.status, 0) << r.err;
  rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 32u) << r.out;
  EXPECT_EQ(rows[1].substr(29, 12), "BP:002B(ON )");
  EXPECT_EQ(rows[2].substr(0, 5), ">002B");
  EXPECT_EQ(rows[31], "Breakpoint at 002Bh");

  // The boot clears the screen: a write watchpoint on the video RAM stops it there.
  r = run({"--seconds", "10", "--watch", "w 3c00-3fff", "--dump-memory", path("memory.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  rows = lines_of(r.out);
  ASSERT_EQ(rows.size(), 32u) << r.out;
  EXPECT_EQ(rows[31].rfind("Watchpoint: the instruction at ", 0), 0u) << rows[31];
  EXPECT_NE(rows[31].find(" wrote 3C"), std::string::npos) << rows[31];
  const std::vector<uint8_t> memory = read_file(path("memory.bin"));
  ASSERT_EQ(memory.size(), 65536u);
  EXPECT_EQ(memory[0], 0xF3) << "the ROM begins with DI";

  // Every instruction of the run, from the first.
  r = run({"--frames", "3", "--trace", path("trace.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> trace = lines_of(read_text(path("trace.txt")));
  ASSERT_GT(trace.size(), 3000u);
  EXPECT_EQ(trace[0].rfind(" 0000 F3          di", 0), 0u) << trace[0];
  EXPECT_NE(trace[0].find("AF=FFFF BC=0000 DE=0000 HL=0000 SP=FFFF IX=0000 IY=0000 T=0"), std::string::npos);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--break", "10000"}, std::vector<std::string>{"--break", "x"},
        std::vector<std::string>{"--watch", "w 9000 8000"}, std::vector<std::string>{"--watch", "in 100"},
        std::vector<std::string>{"--trace", path("no folder") + "/trace.txt"},
        std::vector<std::string>{"--dump-memory", dir.path().string()}}) {
    r = run(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(path("trace.txt.tmp")));
}

}  // namespace
