// The keyboard matrix as the processor reads it in both mappings, and the typing queue
// through the real ED 06 trap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "machine/bus.h"
#include "machine/frame.h"
#include "machine/machine.h"
#include "machine/traps.h"
#include "session/files.h"
#include "test_support.h"

namespace {

using namespace host_key;
using namespace test_support;

struct KeyboardTest : MachineTest {
  HeadlessKeyboard& keys = host.keyboard;  // the session wired it to the machine

  void hold(std::initializer_list<int> held) {
    keys.clear_state();
    for (int key : held) keys.press(key);
  }

  // Rows 0-7 read one after the other, as the ROM scans them (row 7 last).
  std::array<uint8_t, 8> scan() {
    std::array<uint8_t, 8> rows{};
    for (int row = 0; row < 8; ++row) rows[static_cast<size_t>(row)] = mem_read(m, static_cast<uint16_t>(0x3800 | (1 << row)));
    return rows;
  }

  std::string drain_queue() {
    std::string typed;
    for (KeyboardQueueChar next = kbd_queue_next(m.keyboard); !next.exhausted; next = kbd_queue_next(m.keyboard))
      typed += static_cast<char>(next.character);
    return typed;
  }
};

std::string hex(const std::array<uint8_t, 8>& rows) {
  std::string text;
  char cell[4];
  for (uint8_t row : rows) {
    std::snprintf(cell, sizeof cell, "%02X ", row);
    text += cell;
  }
  return text;
}

TEST_F(KeyboardTest, PositionalReads) {
  m.keyboard.key_mapping = 0;
  struct Case {
    std::initializer_list<int> held;
    uint16_t address;
    uint8_t expected;
  };
  const Case cases[] = {
      {{'A'}, 0x3801, 0x02},
      {{'A', 'H'}, 0x3803, 0x02},  // rows 0 and 1 selected: row 0 alone answers
      {{'H'}, 0x3803, 0x00},
      {{'A'}, 0x3800, 0x00},
      {{'A'}, 0x3B01, 0x02},  // the window repeats every 256 bytes
      {{kLeftBracket}, 0x3801, 0x01},
      {{'Z'}, 0x3808, 0x04},
      {{'7', '0'}, 0x3810, 0x81},
      {{kApostrophe, kSemicolon}, 0x3820, 0x0C},
      {{kSlash}, 0x3820, 0x80},
      {{kReturn, kSpace}, 0x3840, 0x81},
      {{kHome, kTab}, 0x3840, 0x06},
      {{kBackspace}, 0x3840, 0x20},
      {{kLeft, kBackspace}, 0x3840, 0x20},
      {{kShift}, 0x3880, 0x01},
      {{kShift, 'A'}, 0x3801, 0x02},  // host Shift is only the machine's SHIFT
      {{kAlt, 'A'}, 0x3801, 0x00},
      {{kAlt, kShift}, 0x3880, 0x00},
      {{kControl, 'A'}, 0x3801, 0x02},
  };
  for (const Case& c : cases) {
    hold(c.held);
    EXPECT_EQ(mem_read(m, c.address), c.expected) << std::hex << "address " << c.address << " first key "
                                                  << *c.held.begin();
  }
}

// Symbolic rows are read in ROM order so that row 7 shows the SHIFT the characters need.
TEST_F(KeyboardTest, SymbolicScansOnUsLayout) {
  kbd_build_tables(m.keyboard);
  struct Case {
    const char* what;
    std::initializer_list<int> held;
    std::array<uint8_t, 8> rows;
  };
  const Case cases[] = {
      {"a", {'A'}, {0x02, 0, 0, 0, 0, 0, 0, 0}},
      {"A needs SHIFT", {kShift, 'A'}, {0x02, 0, 0, 0, 0, 0, 0, 0x01}},
      {"@ is Shift+2: @ without SHIFT", {kShift, '2'}, {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"! is SHIFT 1", {kShift, '1'}, {0, 0, 0, 0, 0x02, 0, 0, 0x01}},
      {"\" is SHIFT 2", {kShift, kApostrophe}, {0, 0, 0, 0, 0x04, 0, 0, 0x01}},
      {"` is SHIFT @", {kBackquote}, {0x01, 0, 0, 0, 0, 0, 0, 0x01}},
      {": without SHIFT", {kShift, kSemicolon}, {0, 0, 0, 0, 0, 0x04, 0, 0}},
      {"+ is SHIFT ;", {kShift, kEquals}, {0, 0, 0, 0, 0, 0x08, 0, 0x01}},
      {"^ has no key", {kShift, '6'}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Ctrl alone is ignored", {kControl, 'A'}, {0x02, 0, 0, 0, 0, 0, 0, 0}},
      {"Alt blocks", {kAlt, 'A'}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Shift alone", {kShift}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"ENTER and SPACE", {kReturn, kSpace}, {0, 0, 0, 0, 0, 0, 0x81, 0}},
      {"Backspace is LEFT", {kBackspace}, {0, 0, 0, 0, 0, 0, 0x20, 0}},
      {"the Left key is not", {kLeft}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Shift+ENTER", {kShift, kReturn}, {0, 0, 0, 0, 0, 0, 0x01, 0x01}},
      {"Shift+1+2: ! is found last and keeps SHIFT", {kShift, '1', '2'}, {0x01, 0, 0, 0, 0x02, 0, 0, 0x01}},
      {"unmapped key with every modifier", {0xFF, kShift, kControl, kAlt}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    hold(c.held);
    m.keyboard.shift_needed = 0;
    EXPECT_EQ(hex(scan()), hex(c.rows)) << c.what;
  }
}

TEST_F(KeyboardTest, SymbolicLayoutWhereShift2TypesAQuote) {
  keys.set_layout_char('"', '2' | kWithShift);
  keys.set_layout_char('@', 'Q' | kWithControl | kWithAlt);  // AltGr+Q
  keys.set_layout_char('`', kNoKey);
  kbd_build_tables(m.keyboard);

  hold({kShift, '2'});
  EXPECT_EQ(hex(scan()), hex({0, 0, 0, 0, 0x04, 0, 0, 0x01}));
  hold({kControl, kAlt, 'Q'});
  EXPECT_EQ(hex(scan()), hex({0x01, 0, 0, 0, 0, 0, 0, 0}));
  hold({'Q'});
  EXPECT_EQ(hex(scan()), hex({0, 0x00, 0x02, 0, 0, 0, 0, 0}));
}

TEST_F(KeyboardTest, RowSevenTakesTheNeededShiftOnce) {
  kbd_build_tables(m.keyboard);
  hold({kShift, '1'});
  EXPECT_EQ(mem_read(m, 0x3810), 0x02);
  EXPECT_EQ(mem_read(m, 0x3880), 0x01);
  EXPECT_EQ(mem_read(m, 0x3880), 0x00);

  // An unshifted match afterwards withdraws it.
  EXPECT_EQ(mem_read(m, 0x3810), 0x02);
  hold({'A'});
  EXPECT_EQ(mem_read(m, 0x3801), 0x02);
  EXPECT_EQ(mem_read(m, 0x3880), 0x00);
}

TEST_F(KeyboardTest, BuildingTablesAndClearingForgetHeldKeys) {
  hold({'A'});
  m.keyboard.shift_needed = 1;
  m.keyboard.key_mapping = 0;
  kbd_build_tables(m.keyboard);
  EXPECT_FALSE(keys.key_down('A'));
  EXPECT_EQ(m.keyboard.shift_needed, 0);
  EXPECT_EQ(m.keyboard.key_mapping, 0);

  hold({kShift});
  m.keyboard.shift_needed = 1;
  kbd_clear_host_state(m.keyboard);
  EXPECT_FALSE(keys.key_down(kShift));
  EXPECT_EQ(m.keyboard.shift_needed, 0);
}

TEST_F(KeyboardTest, QueueTranslation) {
  struct Case {
    std::string queued, typed;
  };
  const Case cases[] = {
      {"10 PRINT^2\r\n", "10 PRINT[2\r"},
      {"A\rBC", "A\rC"},  // a carriage return always takes the next byte along
      {"\r\rCLOAD\r\rRUN\r", "\rCLOAD\rRUN\r"},
      {"A\nB", "A\nB"},
      {"A\r", "A\r"},
      {"`'", "''"},
      {std::string("\xC1\x00\x7F", 3), std::string("\xC1\x00\x7F", 3)},
      {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kbd_queue_text(m.keyboard, c.queued));
    EXPECT_EQ(drain_queue(), c.typed) << c.queued;
    EXPECT_TRUE(kbd_queue_next(m.keyboard).exhausted);
  }
}

// Text typed from the host: each of its line ends, whichever host wrote it, is one ENTER; a
// queued carriage return would otherwise take the next line's first character along.
TEST_F(KeyboardTest, TypedTextLineEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::string bytes;  // kbd_typed_bytes
    std::string typed;  // drained from kbd_type_text
  };
  const Case cases[] = {
      {"CR LF", "10 A\r\n20 B\r\n", "10 A\r\n20 B\r\n", "10 A\r20 B\r"},
      {"lone LF", "10 A\n20 B\n", "10 A\r\n20 B\r\n", "10 A\r20 B\r"},
      {"lone CR", "10 A\r20 B\r", "10 A\r\n20 B\r\n", "10 A\r20 B\r"},
      {"lone CR at the end", "A\r", "A\r\n", "A\r"},
      {"blank lines", "\n\n", "\r\n\r\n", "\r\r"},
      {"two lone CRs", "\r\r", "\r\n\r\n", "\r\r"},
      {"lone CR then CR LF", "\r\r\n", "\r\n\r\n", "\r\r"},
      {"LF CR is two line ends", "\n\r", "\r\n\r\n", "\r\r"},
      {"other bytes unchanged", std::string("\x00\x7F\xC1\x0C ^`", 7), std::string("\x00\x7F\xC1\x0C ^`", 7),
       std::string("\x00\x7F\xC1\x0C ['", 7)},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> expected(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(kbd_typed_bytes(c.text), expected);
    const std::vector<uint8_t> raw(c.text.begin(), c.text.end());
    EXPECT_EQ(kbd_typed_bytes(raw), expected);
    ASSERT_TRUE(kbd_type_text(m.keyboard, c.text));
    EXPECT_EQ(drain_queue(), c.typed);
  }
}

TEST_F(KeyboardTest, QueuingReplacesAndDiscardEmpties) {
  EXPECT_TRUE(kbd_queue_next(m.keyboard).exhausted);
  kbd_queue_text(m.keyboard, "OLD");
  kbd_queue_next(m.keyboard);
  kbd_queue_text(m.keyboard, "NEW");
  EXPECT_EQ(drain_queue(), "NEW");
  kbd_queue_text(m.keyboard, "GONE");
  kbd_queue_discard(m.keyboard);
  EXPECT_TRUE(kbd_queue_next(m.keyboard).exhausted);
  EXPECT_EQ(kbd_queue_next(m.keyboard).character, 0);
}

// Text added after what is still queued is typed once that is done, and a carriage return
// left last in the queue (as the loaders' commands end) keeps its Enter without taking
// the first added character along.
TEST_F(KeyboardTest, TypedTextAppendedAfterTheQueue) {
  struct Case {
    const char* what;
    std::string queued;
    int already_typed;
    std::string added;
    std::string typed;  // what follows the characters already typed
  };
  const Case cases[] = {
      {"after a lone CR", "\r\rCLOAD\r\rRUN\r", 0, "LIST\n", "\rCLOAD\rRUN\rLIST\r"},
      {"after CR LF", "10 A\r\n", 0, "LIST\n", "10 A\rLIST\r"},
      {"after CR pairs only", "\r\r\r\r", 0, "X", "\r\rX"},
      {"partly typed", "ABC", 2, "D\r\n", "CD\r"},
      {"typed to the end", "AB", 2, "C", "C"},
      {"empty queue", "", 0, "C\rD", "C\rD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kbd_queue_text(m.keyboard, c.queued));
    for (int i = 0; i < c.already_typed; ++i) kbd_queue_next(m.keyboard);
    ASSERT_TRUE(kbd_append_typed_text(m.keyboard, c.added));
    EXPECT_EQ(drain_queue(), c.typed);
  }
}

TEST_F(KeyboardTest, QueueFile) {
  // Longer than one read chunk, with every byte value but the line ends.
  std::vector<uint8_t> content(40000);
  for (size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<uint8_t>(i * 7);
    if (content[i] == 0x0A || content[i] == 0x0D) content[i] = 'X';
  }
  const std::filesystem::path listing = dir.file("listing.bas");
  test_support::write_file(listing, content);
  ASSERT_TRUE(kbd_queue_file(session, listing.string()));
  EXPECT_EQ(m.keyboard.queue, content);
  EXPECT_EQ(m.keyboard.queue_position, 0u);

  // Every host's line ends type one ENTER per line and keep every character.
  for (const std::string& text : {std::string("10 A\r\n20 B\r\n"), std::string("10 A\n20 B\n"),
                                  std::string("10 A\r20 B\r")}) {
    test_support::write_file(listing, text);
    ASSERT_TRUE(kbd_queue_file(session, listing.string()));
    EXPECT_EQ(drain_queue(), "10 A\r20 B\r");
  }

  const std::filesystem::path empty = dir.file("empty.txt");
  test_support::write_file(empty, "");
  EXPECT_TRUE(kbd_queue_file(session, empty.string()));
  EXPECT_TRUE(kbd_queue_next(m.keyboard).exhausted);

  for (const std::filesystem::path& unreadable : {dir.file("missing.bas"), dir.path()}) {
    kbd_queue_text(m.keyboard, "PENDING");
    EXPECT_FALSE(kbd_queue_file(session, unreadable.string())) << unreadable;
    EXPECT_TRUE(kbd_queue_next(m.keyboard).exhausted) << unreadable;
  }
}

TEST_F(KeyboardTest, HookInstall) {
  kbd_hook_install(m);
  const std::vector<uint8_t> hook(m.memory.begin() + 0x2B, m.memory.begin() + 0x30);
  EXPECT_EQ(hook, (std::vector<uint8_t>{0xED, 0x06, 0x00, 0x00, 0xC9}));
}

// A program calls the ROM keyboard routine at 002Bh until it returns 0, then once more,
// storing every A. The routine's own bytes (in the BASIC image) are two NOPs and a jump to
// a routine that counts its calls and returns 0, so that the restored code shows it ran.
TEST_F(KeyboardTest, TypingThroughTheKeyboardTrap) {
  const std::array<uint8_t, 5> rom_routine = {0x00, 0x00, 0xC3, 0x00, 0x51};  // NOP NOP JP 5100h
  std::copy(rom_routine.begin(), rom_routine.end(), m.basic_image.begin() + 0x2B);
  std::copy(rom_routine.begin(), rom_routine.end(), m.memory.begin() + 0x2B);
  const uint8_t program[] = {
      0x21, 0x00, 0x60,  // 5000h  LD HL,6000h
      0xCD, 0x2B, 0x00,  // 5003h  CALL 002Bh
      0x77,              //        LD (HL),A
      0x23,              //        INC HL
      0xB7,              //        OR A
      0x20, 0xF8,        //        JR NZ,5003h
      0xCD, 0x2B, 0x00,  //        CALL 002Bh
      0x77,              //        LD (HL),A
      0x76,              //        HALT
  };
  const uint8_t counting_routine[] = {
      0x3A, 0x00, 0x61,  // 5100h  LD A,(6100h)
      0x3C,              //        INC A
      0x32, 0x00, 0x61,  //        LD (6100h),A
      0xAF,              //        XOR A
      0xC9,              //        RET
  };
  std::copy(std::begin(program), std::end(program), m.memory.begin() + 0x5000);
  std::copy(std::begin(counting_routine), std::end(counting_routine), m.memory.begin() + 0x5100);
  std::fill_n(m.memory.begin() + 0x6000, 32, 0xEE);

  kbd_hook_install(m);
  ASSERT_TRUE(kbd_queue_text(m.keyboard, "10 PRINT^2\r\n`"));
  z80_reset(m.cpu);
  m.cpu.pc = 0x5000;
  m.cpu.sp = 0x7F00;
  z80_run(m, 20000);

  const std::string expected = std::string("10 PRINT[2\r'") + '\0' + '\0' + '\xEE';
  EXPECT_EQ(std::string(m.memory.begin() + 0x6000, m.memory.begin() + 0x6000 + expected.size()), expected);
  EXPECT_EQ(m.memory[0x6100], 2) << "the restored routine runs on from 002Dh, then on its own";
  EXPECT_TRUE(std::equal(rom_routine.begin(), rom_routine.end(), m.memory.begin() + 0x2B));
  EXPECT_TRUE(m.keyboard.queue.empty());
}

}  // namespace
