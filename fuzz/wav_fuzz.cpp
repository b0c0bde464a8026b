// Any bytes as a WAV recording: the chunk reader, then the file attached and played at
// poll intervals taken from the input; and a recording written from the input's levels,
// which must read back as a canonical file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "devices/cassette.h"
#include "formats/wav.h"
#include "fuzz_support.h"
#include "session/tapes.h"

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Machine& m = fuzz_machine();
  Session& session = fuzz_rig().session;
  fuzz_rig().host.status.messages.clear();

  const WavParseResult parsed = wav_parse(bytes);
  if (parsed.ok) {
    const WavFormat& f = parsed.format;
    check(f.bits_per_sample == 8 || f.bits_per_sample == 16);
    check(f.channels > 0 && f.sample_rate > 0);
    check(f.frame_bytes == f.channels * f.bits_per_sample / 8);
    check(f.data_offset <= size && f.data_size <= size - f.data_offset);
  }

  static const ScratchFile play_file("play.wav");
  const std::string& play_path = play_file.path;
  std::ofstream(play_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  check(wav_attach(session, play_path) == parsed.ok);
  wav_set_running(session, true);
  uint64_t cycle = m.cpu.cycle_count;
  for (size_t i = 0; i < size && i < 4096; ++i) {
    cycle += static_cast<uint64_t>(data[i]) << (data[i] % 8 * 3);  // from a few cycles to minutes
    const int bit = tape_input_bit(m.cassette, cycle);
    check(bit == 0 || bit == 1);
    if (i % 64 == 63) tapes_before_frame(session);  // the read-ahead between frames
  }
  wav_rewind(session);
  wav_close(session);

  static const ScratchFile record_file("record.wav");
  const std::string& record_path = record_file.path;
  check(wav_create(session, record_path));
  wav_set_running(session, true);
  cycle = m.cpu.cycle_count;
  for (size_t i = 0; i < size && i < 256; ++i) {
    cycle += static_cast<uint64_t>(data[i]) * 13;
    tape_output_level(m.cassette, data[i] & 3, data[i] >> 4 & 3, cycle);
    if (i % 64 == 63) tapes_after_frame(session);  // the samples written between frames
  }
  wav_close(session);
  const std::vector<uint8_t> recorded = read_all(record_path);
  const WavParseResult reread = wav_parse(recorded);
  check(reread.ok && reread.format.data_offset == 44 && reread.format.data_size == recorded.size() - 44);
  return 0;
}
