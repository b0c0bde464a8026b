// CMD records, the autostart by extension, and a snapshot that carries a running program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/cassette.h"
#include "devices/keyboard.h"
#include "formats/cas.h"
#include "formats/disk_image.h"
#include "formats/screen_text.h"
#include "host/headless.h"
#include "machine/configure.h"
#include "machine/machine.h"
#include "machine/media.h"
#include "machine/traps.h"
#include "session/files.h"
#include "session/loaders.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/tapes.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// A second machine in a session of its own, as the fixture builds its machine.
struct OtherMachine {
  HeadlessHost host;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Machine& m = *machine;
  Session session{m, host.services()};
};

struct LoadersTest : MachineTest {
  void SetUp() override { config_init(m); }
  std::string queued() { return std::string(m.keyboard.queue.begin(), m.keyboard.queue.end()); }
};

TEST_F(LoadersTest, CmdRecords) {
  std::vector<uint8_t> block256 = {0x01, 0x02, 0x00, 0x70};
  block256.resize(4 + 256, 0xAB);
  std::vector<uint8_t> block254 = {0x01, 0x00, 0x00, 0x74};
  block254.resize(4 + 254, 0xCD);
  block254.push_back(0xEE);  // would be the 255th byte: the next record's type
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int result;
    uint16_t entry;
    uint16_t check_address;
    uint8_t check_value;
  };
  const Case cases[] = {
      {"load and transfer", {0x01, 0x05, 0x00, 0x70, 0x11, 0x22, 0x33, 0x02, 0x02, 0x00, 0x70}, 1, 0x7000, 0x7002, 0x33},
      {"length 02h carries 256 bytes", block256, 0, 0, 0x70FF, 0xAB},
      {"length 00h carries 254 bytes", block254, 0, 0, 0x74FD, 0xCD},
      {"skipped record type", {0x05, 0x03, 1, 2, 3, 0x01, 0x03, 0x00, 0x71, 0x44, 0x02, 0x02, 0x34, 0x12}, 1, 0x1234, 0x7100, 0x44},
      {"ROM is not written, loading goes on", {0x01, 0x03, 0x00, 0x20, 0x99, 0x01, 0x03, 0x00, 0x72, 0x55}, 0, 0, 0x7200, 0x55},
      {"ends inside a block", {0x01, 0x05, 0x00, 0x73, 0x66}, 1, 0, 0x7300, 0x66},
      {"ends inside a transfer record", {0x02, 0x02, 0x00}, 1, 0, 0, 0},
      {"malformed transfer record", {0x02, 0x03, 0x00, 0x70}, 0, 0, 0, 0},
      {"empty", {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t entry = 0xFFFF;
    EXPECT_EQ(cmd_load(m, c.file, entry), c.result) << c.what;
    EXPECT_EQ(entry, c.entry) << c.what;
    if (c.check_address) {
      EXPECT_EQ(m.memory[c.check_address], c.check_value) << c.what;
    }
  }
  EXPECT_EQ(m.memory[0x2000], m.basic_image[0x2000]);
  EXPECT_EQ(m.memory[0x74FE], 0x00);  // the 254-byte block stopped short of it
  ASSERT_FALSE(traces.empty());
  EXPECT_EQ(traces[0], "Block #01, type 1: \n");
  EXPECT_EQ(traces[1], "load from address 7000h, 3 bytes.\n");
}

TEST_F(LoadersTest, CmdAutostartRunsOrOnlyLoads) {
  const std::string with_entry = write_file("PROG.CMD", {0x01, 0x03, 0x00, 0x70, 0x76, 0x02, 0x02, 0x00, 0x70});
  const std::string without_entry = write_file("data.cmd", {0x01, 0x03, 0x00, 0x71, 0x42});
  m.cpu.pc = 0x1234;
  autostart(session, with_entry);
  EXPECT_EQ(m.cpu.pc, 0x7000);
  EXPECT_EQ(host.status.messages.back(), "Autoloaded: " + with_entry);
  autostart(session, without_entry);
  EXPECT_EQ(m.cpu.pc, 0x0000);  // no transfer record: the ROM restarts

  session.media.autostart_run = 0;
  m.cpu.pc = 0x1234;
  m.memory[0x7000] = 0;
  autostart(session, with_entry);
  EXPECT_EQ(m.memory[0x7000], 0x76);
  EXPECT_EQ(m.cpu.pc, 0x1234);
}

TEST_F(LoadersTest, ExtensionChoosesTheWay) {
  // A SYSTEM tape named GAME, and a listing that is not tokenized.
  const std::vector<uint8_t> data = {0x76};
  const std::vector<uint8_t> system_tape =
      cas_system_image(cas_system_name("GAME"), 0x7000, data, 0x7000);
  const std::string upper = write_file("GAME.CAS", system_tape);
  const std::string lower = write_file("game.cas", system_tape);
  const std::string text = write_file("game.cas.txt", {'1', '0', ' ', 'E', 'N', 'D', '\n'});
  const std::string unknown = write_file("notes.doc", {'x'});
  const std::string no_dot = write_file("README", {'x'});

  for (const std::string& cas : {upper, lower}) {
    kbd_queue_discard(m.keyboard);
    autostart(session, cas);
    EXPECT_EQ(queued(), "\r\r\r\rSYSTEM\r\rG\r\r/\r") << cas;
    EXPECT_EQ(m.cpu.nmi_request, 1);  // the machine's reset was pressed after the warm-up
  }
  autostart(session, text);
  EXPECT_EQ(queued(), "10 END\r\n");
  EXPECT_EQ(m.memory[0x2B], 0xED);  // the typing hook

  // Nothing taken in is never reported as loaded.
  const std::string short_snapshot = write_file("short.vts", {1, 2, 3});
  const std::string junk_disk = write_file("junk.dsk", {1, 2, 3});
  for (const std::string& path : {unknown, no_dot, short_snapshot, junk_disk, dir.file("missing.cmd").string(),
                                  dir.file("missing.cas").string(), dir.file("missing.bas").string()}) {
    kbd_queue_discard(m.keyboard);
    EXPECT_FALSE(autostart(session, path)) << path;
    EXPECT_TRUE(m.keyboard.queue.empty());
    EXPECT_EQ(host.status.messages.back().rfind("Autoloaded", 0), std::string::npos)
        << host.status.messages.back();
  }
  // Without autorun a cassette is attached but nothing is typed, and no message shows.
  session.media.autostart_run = 0;
  kbd_queue_discard(m.keyboard);
  const size_t messages = host.status.messages.size();
  autostart(session, upper);
  EXPECT_TRUE(m.keyboard.queue.empty());
  EXPECT_EQ(host.status.messages.size(), messages);
}

TEST_F(LoadersTest, DiskAndSnapshotAutostart) {
  std::vector<uint8_t> disk(89600, 0);
  disk[2] = 17;
  const std::string dsk = write_file("boot.dsk", disk);
  m.cpu.pc = 0x4444;
  autostart(session, dsk);
  EXPECT_TRUE(disk_present(m.fdc.drives[0]));
  EXPECT_EQ(m.cpu.pc, 0x4444);
  host.keyboard.press(host_key::kControl);  // Control held: restart and boot
  autostart(session, dsk);
  EXPECT_EQ(m.cpu.pc, 0x0000);
  host.keyboard.release(host_key::kControl);

  m.memory[0x5000] = 0x99;
  m.cpu.pc = 0x5000;
  const std::string vts = dir.file("state.vts").string();
  ASSERT_TRUE(snapshot_save(session, vts));
  m.memory[0x5000] = 0;
  m.cpu.pc = 0;
  m.video_dirty = 0;
  autostart(session, vts);
  EXPECT_EQ(m.memory[0x5000], 0x99);
  EXPECT_EQ(m.cpu.pc, 0x5000);
  EXPECT_EQ(m.video_dirty, 1);
}

TEST_F(LoadersTest, TokenizedListingBecomesATape) {
  // A tokenized BASIC file starts with FFh; the tape then holds D3 D3 D3 and the name.
  const std::string bas = write_file("hello.bas", {0xFF, 0xE9, 0x42, 0x0A, 0x00, 0xB2, 0x00, 0x00, 0x00});
  autostart(session, bas);
  EXPECT_EQ(queued(), "\r\r\r\rCLOAD\r\rRUN\r");
  char name = 0;
  EXPECT_EQ(tape_find_header(m.cassette, name), kTapeBasic);
  load_or_type_basic(session, bas);
  EXPECT_EQ(queued(), "\r\r\r\rCLOAD\r\r");
}

// Memory saved as a CAS file autostarts on the built-in ROM: SYSTEM is typed, the tape
// loads through the cassette traps and the program runs.
TEST_F(LoadersTest, MemorySavedAsCasAutostartsAndRuns) {
  // 7000: LD HL,3C00h; LD (HL),'S'; LD DE,3C01h; LD BC,03FFh; LDIR; JR $
  const uint8_t program[] = {0x21, 0x00, 0x3C, 0x36, 'S', 0x11, 0x01, 0x3C,
                             0x01, 0xFF, 0x03, 0xED, 0xB0, 0x18, 0xFE};
  std::copy(std::begin(program), std::end(program), m.memory.begin() + 0x7000);
  const std::string cas = dir.file("fill.cas").string();
  ASSERT_TRUE(save_memory_as_cas(session, cas, 0x7000, 0x7000 + sizeof program - 1, 0x7000));

  OtherMachine fresh;
  Machine& other = fresh.m;
  config_init(other);
  fresh.session.roms.dir.clear();
  tape_install_traps(other);
  step_frames(fresh.session, 100);
  autostart(fresh.session, cas);
  step_frames(fresh.session, 300);
  EXPECT_EQ(screen_text(video_ram(other), "\n").substr(0, 64), std::string(64, 'S'))
      << screen_text(video_ram(other), "\n");
  EXPECT_TRUE(std::equal(std::begin(program), std::end(program), other.memory.begin() + 0x7000));
}

// A program that counts on the screen is saved mid-run; a fresh machine that loads the
// snapshot shows what the first one shows after the same number of frames.
TEST_F(LoadersTest, SnapshotTakenMidRunContinuesToTheSameScreen) {
  // 5000: LD HL,3C00h; loop: INC (HL); INC L; JR loop
  const uint8_t program[] = {0x21, 0x00, 0x3C, 0x34, 0x2C, 0x18, 0xFC};
  auto start = [&](Machine& target) {
    std::copy(std::begin(program), std::end(program), target.memory.begin() + 0x5000);
    target.cpu.pc = 0x5000;
  };
  start(m);
  step_frames(session, 7);
  const std::string vts = dir.file("mid.vts").string();
  ASSERT_TRUE(snapshot_save(session, vts));

  OtherMachine other;
  config_init(other.m);
  ASSERT_TRUE(snapshot_load(other.session, vts));
  other.m.run.owed = m.run.owed;  // the same point inside the instruction stream
  step_frames(session, 5);
  step_frames(other.session, 5);
  EXPECT_EQ(screen_text(video_ram(m), "\n"), screen_text(video_ram(other.m), "\n"));
  EXPECT_NE(screen_text(video_ram(m), "\n"), std::string(16 * 65, ' '));
}

}  // namespace
