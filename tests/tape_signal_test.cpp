// Tapes at signal level, as a tape deck plays them into the cassette input: recordings made
// here by an encoder of the 500-baud format of our own (not the machine's recorder), clean
// and degraded in the ways real recordings are, read byte-exact by a Z80 bit reader written
// from the description of the input latch (tests/tape_bit_reader.asm) and by the built-in
// ROM; the tape standing still while the motor is off; and what the ROM records read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "devices/keyboard.h"
#include "formats/cas.h"
#include "formats/screen_text.h"
#include "host/headless.h"
#include "machine/configure.h"
#include "machine/frame.h"
#include "machine/machine.h"
#include "machine/traps.h"
#include "session/scheduler.h"
#include "session/session.h"
#include "session/setup.h"
#include "session/tapes.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace test_support;

// ---------------------------------------------------------------------------------------
// The encoder

// How a tape was recorded, and what happened to the signal on the way.
struct Recording {
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint16_t channels = 1;
  int signal_channel = 0;  // stereo: the channel with the signal; the other holds a faint hiss
  double amplitude = 0.5;  // the pulses' peak, of full scale
  bool inverted = false;
  double dc_offset = 0;    // of full scale
  double noise = 0;        // the peak of white noise, of full scale
  double hum = 0;          // the peak of a 50 Hz hum, of full scale
  double speed = 1;        // 1.04: the tape ran 4 % fast, every bit cell 4 % shorter
};

constexpr double kCellSeconds = 2e-3;       // 500 baud
constexpr double kDataPulseAt = 1e-3;       // a 1's second pulse, after the clock pulse
constexpr double kHalfPulseSeconds = 125e-6;
constexpr double kSilenceSeconds = 0.25;    // before the leader and after the last bit
constexpr int kLeaderBytes = 256;

// A WAV file of the tape: a leader of 256 00h bytes, the sync byte A5h and the bytes, most
// significant bit first. Every 2 ms cell starts with a clock pulse, and a 1 has a data pulse
// 1 ms later; a pulse is 125 us positive and 125 us negative.
Bytes encode_tape(const Bytes& bytes, const Recording& r) {
  std::vector<bool> cells(kLeaderBytes * 8, false);
  Bytes sent = {0xA5};
  sent.insert(sent.end(), bytes.begin(), bytes.end());
  for (uint8_t byte : sent)
    for (int bit = 7; bit >= 0; --bit) cells.push_back(byte >> bit & 1);

  const double tape_seconds = 2 * kSilenceSeconds + static_cast<double>(cells.size()) * kCellSeconds;
  const auto frames = static_cast<size_t>(std::ceil(tape_seconds / r.speed * r.rate));
  uint32_t seed = 0x9E3779B9;
  const auto white = [&seed] {  // xorshift: -1 to 1
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed / 2147483648.0 - 1.0;
  };
  const auto put = [&r](Bytes& out, double value) {
    value = std::clamp(value, -1.0, 1.0);
    if (r.bits == 8) out.push_back(static_cast<uint8_t>(std::lround(128 + 127 * value)));
    else append_le16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767 * value))));
  };

  Bytes samples;
  samples.reserve(frames * r.channels * r.bits / 8);
  for (size_t k = 0; k < frames; ++k) {
    const double now = static_cast<double>(k) / r.rate;
    const double t = now * r.speed - kSilenceSeconds;  // where the tape is
    double pulse = 0;
    if (t >= 0 && t < static_cast<double>(cells.size()) * kCellSeconds) {
      const auto cell = static_cast<size_t>(t / kCellSeconds);
      double since = t - static_cast<double>(cell) * kCellSeconds;
      if (cells[cell] && since >= kDataPulseAt) since -= kDataPulseAt;
      pulse = since < kHalfPulseSeconds ? 1 : since < 2 * kHalfPulseSeconds ? -1 : 0;
    }
    const double signal = (r.inverted ? -r.amplitude : r.amplitude) * pulse + r.dc_offset +
                          r.hum * std::sin(2 * std::numbers::pi * 50 * now) + r.noise * white();
    for (int channel = 0; channel < r.channels; ++channel)
      put(samples, channel == r.signal_channel ? signal : 0.02 * white());
  }

  const uint16_t frame_bytes = static_cast<uint16_t>(r.channels * r.bits / 8);
  Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  append_le32(file, 16);
  append_le16(file, 1);  // PCM
  append_le16(file, r.channels);
  append_le32(file, r.rate);
  append_le32(file, r.rate * frame_bytes);
  append_le16(file, frame_bytes);
  append_le16(file, r.bits);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  append_le32(file, static_cast<uint32_t>(samples.size()));
  file.insert(file.end(), samples.begin(), samples.end());
  store_le32(&file[4], static_cast<uint32_t>(file.size() - 8));
  return file;
}

// ---------------------------------------------------------------------------------------
// The tapes

constexpr uint16_t kLoadAddress = 0x7000;

// 384 bytes, every value among them: two blocks of a machine-code tape.
Bytes machine_code() {
  Bytes data(384);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 73 + 29);
  return data;
}

// What a CAS image holds after its leader and sync byte.
Bytes after_sync(const Bytes& image) {
  const auto sync = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0x00; });
  EXPECT_TRUE(sync != image.end() && *sync == kCasSyncByte) << "a CAS image starts with its leader and A5h";
  return sync == image.end() ? Bytes{} : Bytes(sync + 1, image.end());
}

// The SYSTEM tape SIGNAL: 55h, the name, blocks of 3Ch, count, address, data and checksum,
// 78h and the entry address.
Bytes system_payload() {
  return after_sync(cas_system_image(cas_system_name("signal.cas"), kLoadAddress, machine_code(), kLoadAddress));
}

constexpr uint16_t kProgramText = 0x42E9;
constexpr uint16_t kProgramStart = 0x40A4;
constexpr uint16_t kProgramEnd = 0x40F9;

// A BASIC program of two lines as it lies in memory at 42E9h, and its null link.
Bytes basic_program() {
  const uint16_t second = kProgramText + 11, end = second + 6;
  return {static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8), 10, 0x00, 0xB2, ' ', '"', 'H', 'I',
          '"', 0x00, static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8), 20, 0x00, 0x80, 0x00, 0x00, 0x00};
}

// The BASIC tape P: D3h D3h D3h, the name, the program.
Bytes basic_payload(const Bytes& program) {
  Bytes payload(4 + program.size(), kCasBasicHeaderByte);
  payload[3] = 'P';
  std::copy(program.begin(), program.end(), payload.begin() + 4);
  return payload;
}

// ---------------------------------------------------------------------------------------
// The machine

struct StandardConfig {
  int index;
  const char* name;
};
constexpr StandardConfig kConfigs[] = {{0, "VG-I/VT1"}, {1, "VT2"}, {2, "VT3/64"}, {3, "Trs-80/MI"}};

// A standard configuration on the built-in ROMs, booted to the prompt, without the cassette
// traps (as the ROM tests run it).
class Bench {
 public:
  explicit Bench(int config) {
    m.trace = [](std::string_view) {};  // the WAV details every attach prints
    config_init(m);
    session.roms.dir.clear();
    session_select_config(session, config);
    step_frames(session, 100);
  }
  int frames_per_second() const { return static_cast<int>(m.cpu_clock / machine_frame_budget(m)); }

  void play(const ScratchDir& dir, const Bytes& file) {
    const std::string path = dir.file("tape" + std::to_string(++files_) + ".wav").string();
    ASSERT_TRUE(write_file(path, file));
    ASSERT_TRUE(wav_attach(session, path)) << host.status.messages.back();
    wav_set_running(session, true);
  }

  void type(std::string_view text) {
    kbd_hook_install(m);
    kbd_type_text(m.keyboard, text);
  }
  std::string screen() const {
    std::string text;
    for (int row = 0; row < 16; ++row) {
      std::string line = screen_text(video_ram(m), "\n").substr(static_cast<size_t>(row) * 65, 64);
      text += line.erase(line.find_last_not_of(' ') + 1) + "\n";
    }
    return text;
  }
  bool run_until(std::string_view text, int max_frames) {
    for (int frame = 0; frame < max_frames; ++frame) {
      if (screen().find(text) != std::string::npos) return true;
      step_frames(session, 1);
    }
    return screen().find(text) != std::string::npos;
  }
  Bytes bytes(uint16_t from, size_t count) const {
    return Bytes(m.memory.begin() + from, m.memory.begin() + from + static_cast<ptrdiff_t>(count));
  }
  uint16_t word(uint16_t address) const {
    return static_cast<uint16_t>(m.memory[address] | m.memory[address + 1] << 8);
  }

  HeadlessHost host;  // before the session, which keeps pointers to its services
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Machine& m = *machine;
  Session session{m, host.services()};

 private:
  int files_ = 0;
};

// tests/tape_bit_reader.asm, at 6000h.
constexpr uint16_t kReaderStart = 0x6000;
constexpr uint16_t kReaderDone = 0x6003;
constexpr uint16_t kReaderCount = 0x6005;
constexpr uint16_t kReaderLeader = 0x6007;
constexpr uint16_t kReaderSynced = 0x6009;
constexpr uint16_t kReaderData = 0x6200;

struct Reading {
  bool done = false;
  Bytes bytes;
  int leader_bits = 0;         // 0 bits in a row before the sync byte
  double payload_seconds = 0;  // from the sync byte to the last bit, within a frame either end
};

// Runs the bit reader for count bytes, frame by frame as the emulator runs, for at most
// max_seconds of emulated time.
Reading read_with_bit_reader(Bench& bench, size_t count, int max_seconds) {
  Machine& m = bench.m;
  const Bytes program = read_file(std::string(VANTREL_TEST_PROGRAM_DIR) + "/tape_bit_reader.bin");
  EXPECT_FALSE(program.empty()) << "tape_bit_reader.bin not built";
  std::copy(program.begin(), program.end(), m.memory.begin() + kReaderStart);
  m.memory[kReaderCount] = static_cast<uint8_t>(count);
  m.memory[kReaderCount + 1] = static_cast<uint8_t>(count >> 8);
  std::fill_n(m.memory.begin() + kReaderData, count, 0xEE);
  m.cpu.pc = kReaderStart;
  m.cpu.iff1 = m.cpu.iff2 = 0;

  Reading reading;
  uint64_t synced_at = 0;
  for (int frame = 0; frame < max_seconds * bench.frames_per_second(); ++frame) {
    step_frames(bench.session, 1);
    if (!synced_at && m.memory[kReaderSynced]) synced_at = m.cpu.cycle_count;
    if (m.cpu.pc == kReaderDone) {
      reading.done = true;
      reading.payload_seconds = static_cast<double>(m.cpu.cycle_count - synced_at) / m.cpu_clock;
      break;
    }
  }
  reading.bytes = bench.bytes(kReaderData, count);
  reading.leader_bits = bench.word(kReaderLeader);
  return reading;
}

// The nominal time of count bytes at 500 baud.
double nominal_seconds(size_t count) { return static_cast<double>(count) * 8 * kCellSeconds; }

// Lost at the start of the leader while the reader's input settles, at most.
constexpr int kLeaderBitsLost = 16;

// Loads the SYSTEM tape SIGNAL through the built-in ROM and checks its bytes in memory.
void expect_system_load(Bench& bench) {
  bench.type("SYSTEM\rSIGNAL\r");
  ASSERT_TRUE(bench.run_until("*? SIGNAL\n*? _", 40 * bench.frames_per_second())) << bench.screen();
  EXPECT_EQ(bench.bytes(kLoadAddress, machine_code().size()), machine_code());
  EXPECT_EQ(bench.m.port_latch[0xFF] & 0x04, 0) << "the motor stops";
}

// ---------------------------------------------------------------------------------------
// The tests

TEST(TapeSignal, TheBitReaderReadsACleanRecordingOnEveryConfiguration) {
  ScratchDir dir;
  const Bytes payload = system_payload();
  const Bytes file = encode_tape(payload, {});
  for (const StandardConfig& config : kConfigs) {
    SCOPED_TRACE(config.name);
    Bench bench(config.index);
    bench.play(dir, file);
    const Reading reading = read_with_bit_reader(bench, payload.size(), 30);
    ASSERT_TRUE(reading.done) << "no sync byte, or bytes missing; leader " << reading.leader_bits << " bits";
    EXPECT_EQ(reading.bytes, payload);
    EXPECT_GE(reading.leader_bits, kLeaderBytes * 8 - kLeaderBitsLost);
    EXPECT_LE(reading.leader_bits, kLeaderBytes * 8);
    EXPECT_EQ(bench.m.port_latch[0xFF] & 0x04, 0);
  }
}

TEST(TapeSignal, DegradedRecordingsReadByteExact) {
  const struct {
    const char* what;
    Recording recording;
    bool through_rom;  // loaded by the built-in ROM as well
  } variants[] = {
      {"clean", {}, true},
      {"quiet: pulses at 3 % of full scale", {.amplitude = 0.03}, true},
      {"white noise at 12 % of full scale", {.noise = 0.12}, true},
      {"a DC offset of 35 %", {.dc_offset = 0.35}, false},
      {"50 Hz hum at 25 %", {.hum = 0.25}, false},
      {"inverted", {.inverted = true}, true},
      {"8-bit at 22,050 Hz", {.rate = 22050, .bits = 8}, true},
      {"8-bit at 8,000 Hz", {.rate = 8000, .bits = 8}, true},
      {"stereo at 48 kHz, the signal in the first channel", {.rate = 48000, .channels = 2}, false},
      {"stereo at 48 kHz, the signal in the louder second channel",
       {.rate = 48000, .channels = 2, .signal_channel = 1},
       false},
      {"4 % slow", {.speed = 0.96}, true},
      {"4 % fast", {.speed = 1.04}, false},
  };
  ScratchDir dir;
  const Bytes payload = system_payload();
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.what);
    const Bytes file = encode_tape(payload, variant.recording);
    {
      Bench bench(0);
      bench.play(dir, file);
      const Reading reading = read_with_bit_reader(bench, payload.size(), 30);
      ASSERT_TRUE(reading.done) << "no sync byte, or bytes missing; leader " << reading.leader_bits << " bits";
      EXPECT_EQ(reading.bytes, payload);
      EXPECT_GE(reading.leader_bits, kLeaderBytes * 8 - kLeaderBitsLost);
      // Off-speed tapes are played at the nominal speed once their leader is measured; the
      // reader would read them either way, so the time tells.
      EXPECT_NEAR(reading.payload_seconds / nominal_seconds(payload.size()), 1.0, 0.015)
          << reading.payload_seconds << " s for " << payload.size() << " bytes";
    }
    if (variant.through_rom) {
      Bench bench(0);
      bench.play(dir, file);
      expect_system_load(bench);
    }
  }
}

TEST(TapeSignal, TheBuiltInRomLoadsCleanRecordings) {
  ScratchDir dir;
  // SYSTEM on a Video Genie is in the table above; the TRS-80 reads the same latch.
  {
    Bench bench(3);
    bench.play(dir, encode_tape(system_payload(), {}));
    expect_system_load(bench);
  }
  for (const StandardConfig& config : {kConfigs[0], kConfigs[3]}) {
    SCOPED_TRACE(config.name);
    const Bytes program = basic_program();
    Bench bench(config.index);
    bench.play(dir, encode_tape(basic_payload(program), {}));
    bench.type("CLOAD\r");
    ASSERT_TRUE(bench.run_until(">CLOAD\nREADY\n>_", 30 * bench.frames_per_second())) << bench.screen();
    EXPECT_EQ(bench.bytes(kProgramText, program.size()), program);
    EXPECT_EQ(bench.word(kProgramEnd), kProgramText + program.size());
  }
}

TEST(TapeSignal, TheTapeStandsStillWhileTheMotorIsOff) {
  ScratchDir dir;
  const Bytes payload = system_payload();
  Bench bench(0);
  bench.play(dir, encode_tape(payload, {}));
  ASSERT_EQ(bench.m.port_latch[0xFF] & 0x04, 0);
  // Ten seconds with Play on: longer than the leader and the program together.
  step_frames(bench.session, 10 * bench.frames_per_second());
  ASSERT_EQ(bench.m.port_latch[0xFF] & 0x04, 0) << "the ROM left the motor off";
  const Reading reading = read_with_bit_reader(bench, payload.size(), 30);
  ASSERT_TRUE(reading.done) << "leader " << reading.leader_bits << " bits";
  EXPECT_EQ(reading.bytes, payload);
  EXPECT_GE(reading.leader_bits, kLeaderBytes * 8 - kLeaderBitsLost) << "the whole leader is still there";
}

// What CSAVE records at signal level has the standard format: the bit reader, which shares
// nothing with the ROM, reads the bytes the ROM writes through the traps. (RomBasicTape
// loads such a recording back with CLOAD on every configuration.)
TEST(TapeSignal, TheBitReaderReadsWhatCsaveRecordsOnEveryConfiguration) {
  ScratchDir dir;
  const Bytes program = basic_program();
  const Bytes payload = basic_payload(program);
  for (const StandardConfig& config : kConfigs) {
    SCOPED_TRACE(config.name);
    const std::string path = dir.file("csave.wav").string();
    {
      Bench bench(config.index);
      std::copy(program.begin(), program.end(), bench.m.memory.begin() + kProgramText);
      bench.m.memory[kProgramStart] = kProgramText & 0xFF;
      bench.m.memory[kProgramStart + 1] = kProgramText >> 8;
      const uint16_t end = static_cast<uint16_t>(kProgramText + program.size());
      bench.m.memory[kProgramEnd] = end & 0xFF;
      bench.m.memory[kProgramEnd + 1] = end >> 8;
      ASSERT_TRUE(wav_create(bench.session, path));
      wav_set_running(bench.session, true);
      bench.type("CSAVE \"P\"\r");
      ASSERT_TRUE(bench.run_until(">CSAVE \"P\"\nREADY\n>_", 30 * bench.frames_per_second())) << bench.screen();
      wav_close(bench.session);
    }
    Bench bench(config.index);
    bench.play(dir, read_file(path));
    const Reading reading = read_with_bit_reader(bench, payload.size(), 30);
    ASSERT_TRUE(reading.done) << "leader " << reading.leader_bits << " bits";
    EXPECT_EQ(reading.bytes, payload);
    EXPECT_GE(reading.leader_bits, 255 * 8 - kLeaderBitsLost) << "the ROM writes 255 leader bytes";
  }
}

}  // namespace
