// The headless runner against hostile files, run as its own process the way a script runs
// it, each run with a time limit so that a file that could hang it fails the test instead:
// special files where files are read or written, garbage taken for media, failed writes,
// interrupted runs, and that a run which fails writes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/wav.h"
#include "run_program.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using Bytes = std::vector<uint8_t>;

// A folder holding one of every kind of file that is not a regular file.
struct SpecialFiles {
  std::string folder, fifo, socket;
  const char* device = "/dev/zero";  // endless, like a FIFO with a writer
  explicit SpecialFiles(const ScratchDir& dir) {
    folder = dir.file("folder").string();
    fifo = dir.file("fifo").string();
    socket = dir.file("socket").string();
    fs::create_directories(folder);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the socket file stays
  }
  struct Kind {
    std::string path;
    const char* says;
  };
  std::vector<Kind> kinds() const {
    return {{folder, "is a directory"},
            {fifo, "is not a regular file"},
            {socket, "is not a regular file"},
            {device, "is not a regular file"}};
  }
};

struct HeadlessFilesTest : ::testing::Test {
  ScratchDir dir;
  std::string path(const char* name) const { return dir.file(name).string(); }
  RunResult run(std::vector<std::string> options, int signal = 0, int after_ms = 0) {
    return run_program(dir, std::move(options), signal, after_ms);
  }
  // The folder holds exactly these names (besides the special files).
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

void expect_refused(const RunResult& r, const std::string& what, const std::string& says) {
  EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << what << "\n" << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
}

TEST_F(HeadlessFilesTest, SpecialFilesAreRefusedAtOnceWhereverAFileIsRead) {
  const SpecialFiles special(dir);
  const char* options[] = {"--disk0", "--disk3", "--cas", "--wav", "--load-snapshot", "--basic-rom",
                           "--expansion-rom", "--charset-rom"};
  for (const auto& kind : special.kinds()) {
    for (const char* option : options) {
      const RunResult r = run({option, kind.path, "--frames", "1"});
      expect_refused(r, std::string(option) + " " + kind.path, kind.path + " " + kind.says);
    }
  }
  // The file to autostart, under every extension the autostart knows: a FIFO named so.
  for (const char* extension : {"cmd", "cas", "dsk", "cgd", "vts", "bas", "txt"}) {
    const std::string fifo = path("program.") + extension;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const RunResult r = run({fifo, "--frames", "1"});
    expect_refused(r, fifo, fifo + " is not a regular file");
  }
}

TEST_F(HeadlessFilesTest, SpecialFilesAreNeverReplacedByOutputs) {
  const SpecialFiles special(dir);
  for (const auto& kind : special.kinds()) {
    for (const char* option : {"--record-wav", "--save-tape", "--save-snapshot", "--screenshot"}) {
      const RunResult r = run({option, kind.path, "--frames", "1"});
      expect_refused(r, std::string(option) + " " + kind.path, kind.path + " " + kind.says);
    }
  }
  // The printer appends, so a character device is a fine printer; a folder, a FIFO or a
  // socket is not.
  expect_refused(run({"--printer", special.folder, "--frames", "1"}), "--printer folder", "is a directory");
  expect_refused(run({"--printer", special.fifo, "--frames", "1"}), "--printer fifo", "is not a regular file");
  expect_refused(run({"--printer", special.socket, "--frames", "1"}), "--printer socket", "is not a regular file");
  EXPECT_EQ(run({"--printer", "/dev/null", "--frames", "1"}).status, 0);
  EXPECT_TRUE(fs::is_fifo(special.fifo));
  EXPECT_TRUE(fs::is_directory(special.folder));
}

TEST_F(HeadlessFilesTest, OutputPathsAreWrittenAsGiven) {
  // A tape the machine writes goes to exactly the path given: no extension added, and a
  // folder is refused before the run.
  const RunResult r = run({"--type", "CSAVE \"T\"\\r", "--seconds", "3", "--save-tape", path("tape")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("tape")).size(), 255u + 1 + 4 + 2);
  EXPECT_FALSE(fs::exists(dir.file("tape.cas")));
  fs::create_directories(dir.file("d"));
  expect_refused(run({"--save-tape", path("d"), "--frames", "1"}), "--save-tape folder", path("d") + " is a directory");
  EXPECT_FALSE(fs::exists(dir.file("d.cas")));
  expect_refused(run({"--screenshot", (dir.file("no") / "x.bmp").string(), "--frames", "1"}), "missing folder",
                 "cannot create a file in");
}

TEST_F(HeadlessFilesTest, GarbageIsNotTakenForMedia) {
  std::mt19937 random(1234);
  Bytes noise(100 * 1024);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  noise[0] = 0x05;  // no CMD load record, whatever the rest
  write_file(dir.file("noise.vts"), noise);
  write_file(dir.file("noise.cmd"), noise);
  write_file(dir.file("empty.cmd"), "");
  Bytes record(49702, 0x11);  // a whole record without its magic
  write_file(dir.file("nomagic.vts"), record);

  expect_refused(run({"--load-snapshot", path("noise.vts"), "--frames", "1"}), "noise snapshot",
                 "is not a snapshot file");
  expect_refused(run({"--load-snapshot", path("nomagic.vts"), "--frames", "1"}), "no magic", "is not a snapshot file");
  expect_refused(run({path("nomagic.vts"), "--frames", "1"}), "autostarted snapshot", "not a snapshot file");
  for (const char* program : {"noise.cmd", "empty.cmd"})
    expect_refused(run({path(program), "--frames", "1"}), program, "not a CMD program");
}

TEST_F(HeadlessFilesTest, RomFilesOfTheWrongSizeAreNamedAndNonFilesRefused) {
  write_file(dir.file("empty.rom"), "");
  write_file(dir.file("short.rom"), std::string(100, 'x'));
  const std::string huge = path("huge.rom");
  write_file(dir.file("huge.rom"), "");
  fs::resize_file(huge, 40u << 20);
  struct Case {
    const char* option;
    std::string file;
    const char* says;
  };
  const Case cases[] = {
      {"--basic-rom", path("empty.rom"), "0 bytes, shorter than the 12288-byte image"},
      {"--basic-rom", path("short.rom"), "100 bytes, shorter than the 12288-byte image"},
      {"--basic-rom", huge, "41943040 bytes, longer than the 12288-byte image"},
      {"--expansion-rom", huge, "longer than the 2048-byte image"},
      {"--charset-rom", path("short.rom"), "shorter than the 2048-byte image"},
  };
  for (const Case& c : cases) {
    const RunResult r = run({c.option, c.file, "--frames", "1"});
    EXPECT_EQ(r.status, 0) << c.option << " " << c.file << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one warning: " << r.err;
  }
  // A ROM folder that is none is named once; the built-in ROMs run.
  for (const std::string& folder : {path("missing"), path("short.rom"), std::string("/dev/null")}) {
    const RunResult r = run({"--rom-dir", folder, "--frames", "50", "--screen"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--rom-dir"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.substr(0, 18), "VANTREL SYSTEM ROM");
  }
}

TEST_F(HeadlessFilesTest, UnreadableRomFolderFileSaysPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: every file can be read, so none is unreadable";
  write_file(dir.file("basic.rom"), std::string(12288, 'x'));
  fs::permissions(dir.file("basic.rom"), fs::perms::none);
  const RunResult r = run({"--rom-dir", dir.path().string(), "--frames", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("expected"), std::string::npos) << "reported as a wrong size: " << r.err;
}

TEST_F(HeadlessFilesTest, WriteFailuresFailTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // A program that prints "X" through port FDh forever: every printed byte fails to reach
  // /dev/full. The failure is said once, and the run fails.
  const Bytes cmd = {0x01, 0x08, 0x00, 0x70, 0x3E, 'X', 0xD3, 0xFD, 0x18, 0xFA, 0x02, 0x02, 0x00, 0x70};
  write_file(dir.file("print.cmd"), cmd);
  const RunResult r = run({path("print.cmd"), "--printer", "/dev/full", "--frames", "10"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("Error writing the printer file /dev/full: No space left on device"), std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(HeadlessFilesTest, WriteFailuresInAReadOnlyFolderFailTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder takes files all the same";
  fs::create_directories(dir.file("ro"));
  fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  for (const char* option : {"--record-wav", "--save-tape", "--save-snapshot", "--screenshot"}) {
    const RunResult r = run({option, (dir.file("ro") / "out").string(), "--frames", "1"});
    expect_refused(r, option, "Permission denied");
  }
}

TEST_F(HeadlessFilesTest, AFailedRunWritesNothing) {
  write_file(dir.file("old.wav"), "an older recording");
  write_file(dir.file("bad.cmd"), "");
  // The recording has begun when the autostart fails, after the machine booted.
  const RunResult r = run({path("bad.cmd"), "--record-wav", path("old.wav"), "--printer", path("printer.txt")});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(read_text(dir.file("old.wav")), "an older recording");
  EXPECT_EQ(names(), (std::vector<std::string>{"bad.cmd", "old.wav"})) << "no temporary or new file left";
}

TEST_F(HeadlessFilesTest, SmallArgumentRules) {
  expect_refused(run({"--until", ""}), "--until \"\"", "--until needs a text");
  expect_refused(run({"--seconds", "0.001"}), "--seconds 0.001", "less than one frame");
  expect_refused(run({"--machine", "4", "--seconds", "0.008"}), "--seconds 0.008 at 60 Hz", "less than one frame");
  EXPECT_EQ(run({"--machine", "4", "--seconds", "0.009", "--frames=1"}).status, 2) << "both given";
  expect_refused(run({"--help=1"}), "--help=1", "--help takes no value");
  expect_refused(run({"--screen=yes"}), "--screen=yes", "--screen takes no value");
  EXPECT_EQ(run({"--frames=1", "--machine=2"}).status, 0);
  EXPECT_EQ(run({"--seconds", "0.02"}).status, 0) << "one frame at 50 Hz";
}

TEST_F(HeadlessFilesTest, SignalsEndTheRunAsItsEndWould) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string recording = path("signal.wav");
    const RunResult r = run({"--realtime", "--seconds", "60", "--record-wav", recording, "--type", "CSAVE \"S\"\\r"},
                            signal, 1500);
    ASSERT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_NE(r.err.find("stopped by signal"), std::string::npos) << r.err;
    // The recording is closed playable: canonical header, sizes filled in.
    const Bytes file = read_file(recording);
    const WavParseResult parsed = wav_parse(file);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.format.data_size, file.size() - 44u);
    EXPECT_EQ(names(), (std::vector<std::string>{"signal.wav"}));
    fs::remove(recording);
  }
}

}  // namespace
