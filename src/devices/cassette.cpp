#include "devices/cassette.h"

#include <algorithm>
#include <cmath>

#include "formats/cas.h"

namespace {

// The front end reads a recording in blocks of at least this size, so a file is not read
// a few bytes at a time; and never more than this per frame, so a recording with absurd
// rates cannot make it hold gigabytes. Samples beyond the window read as the end of tape.
constexpr size_t kReadAheadMin = 256 * 1024;
constexpr size_t kReadAheadMax = 64u << 20;

void seek_to_start(CassetteDeck& deck) {
  deck.position = 0;
  deck.prev_byte = 0;  // so a realigned tape reads the same after a rewind as after attaching
}

void forget_written(CassetteDeck& deck) {
  deck.written = WrittenTape{};
  std::vector<WrittenTape>().swap(deck.finished);
}

// The first channel's sample of the frame at offset, as the input bit it gives; 0 (a high
// sample) when the window does not hold it.
int read_input_bit(const WavTape& wav, uint64_t offset) {
  const size_t sample_bytes = wav.format.bits_per_sample / 8u;
  if (offset < wav.window_start || offset - wav.window_start + sample_bytes > wav.window.size()) return 0;
  return wav_input_bit(wav.window.data() + (offset - wav.window_start), wav.format.bits_per_sample);
}

}  // namespace

// --- CAS ---

uint8_t tape_read_byte(CassetteDeck& deck) {
  if (deck.writing) return 0xFF;
  if (!deck.loaded) return 0x00;
  const uint8_t raw = deck.position < deck.image.size() ? deck.image[deck.position++] : 0xFF;
  if (deck.shift == 0) return raw;
  const uint8_t byte = cas_realign(deck.prev_byte, raw, deck.shift);
  deck.prev_byte = raw;
  return byte;
}

void tape_begin_save(CassetteDeck& deck, char name_char) {
  WrittenTape& last = deck.written;
  if (deck.writing && (last.file_wanted || last.changed || last.overflow)) deck.finished.push_back(std::move(last));
  deck.written = WrittenTape{};
  deck.written.name_char = name_char;
  deck.writing = true;
}

void tape_write_byte(CassetteDeck& deck, uint8_t value) {
  if (!deck.writing) return;
  WrittenTape& tape = deck.written;
  if (tape.bytes.size() >= kTapeFileMaxBytes) {
    tape.overflow = true;
    return;
  }
  tape.bytes.push_back(value);
  tape.changed = true;
}

void tape_unload(CassetteDeck& deck) {
  std::vector<uint8_t>().swap(deck.image);
  deck.position = 0;
  deck.loaded = false;
  deck.path.clear();
}

void tape_save_cancelled(CassetteDeck& deck) {
  deck.written = WrittenTape{};
  deck.writing = false;
  deck.path.clear();
}

void tape_insert(CassetteDeck& deck, std::vector<uint8_t> image, std::string_view path) {
  tape_detach(deck);
  deck.image = std::move(image);
  deck.loaded = true;
  deck.path = path;
  deck.shift = cas_alignment_shift(deck.image);
  seek_to_start(deck);
}

void tape_detach(CassetteDeck& deck) {
  std::vector<uint8_t>().swap(deck.image);
  deck.position = 0;
  deck.loaded = false;
  deck.path.clear();
  deck.writing = false;
  forget_written(deck);
  deck.wav.input_bit = 0;
}

void tape_rewind(CassetteDeck& deck) {
  if (deck.loaded) seek_to_start(deck);
}

int tape_find_header(CassetteDeck& deck, char& name_char) {
  if (!deck.loaded || deck.writing) return kTapeNoHeader;
  int kind = kTapeNoHeader;
  while (deck.position < deck.image.size()) {
    if (tape_read_byte(deck) != kCasSyncByte) continue;
    if (tape_read_byte(deck) == kCasBasicHeaderByte) {
      kind = kTapeBasic;
    } else {  // any other byte counts as the 55h of a SYSTEM tape
      name_char = static_cast<char>(tape_read_byte(deck));
      kind = kTapeSystem;
    }
    break;
  }
  seek_to_start(deck);
  return kind;
}

// --- WAV ---

void wav_play(CassetteDeck& deck, const WavFormat& format, uint64_t now) {
  wav_stop(deck);
  WavTape& wav = deck.wav;
  wav.mode = WavTape::Mode::playing;
  wav.format = format;
  wav.play_position = format.data_offset;
  // The tape starts playing from now, not from whenever the last recording was read.
  wav.last_read_cycle = now;
  wav.sample_phase = 0;
  wav.samples_per_cycle = deck.cpu_clock ? static_cast<double>(format.sample_rate) / deck.cpu_clock : 0.0;
}

void wav_record(CassetteDeck& deck) {
  wav_stop(deck);
  deck.wav.mode = WavTape::Mode::recording;
}

void wav_stop(CassetteDeck& deck) {
  WavTape& wav = deck.wav;
  wav.mode = WavTape::Mode::none;
  wav.format = WavFormat{};
  wav.input_bit = 0;
  std::vector<uint8_t>().swap(wav.window);
  wav.window_start = 0;
  std::vector<uint8_t>().swap(wav.recorded);
}

void wav_set_running(CassetteDeck& deck, bool on, uint64_t now) {
  if (on) {
    deck.wav.last_read_cycle = now;
    deck.wav.sample_phase = 0;
  }
  deck.wav.running = on;
}

void wav_rewind(CassetteDeck& deck, uint64_t now) {
  WavTape& wav = deck.wav;
  if (wav.mode == WavTape::Mode::playing) wav.play_position = wav.format.data_offset;
  wav.last_read_cycle = now;
  wav.sample_phase = 0;
  wav.running = false;
}

WavReadAhead wav_read_ahead(const CassetteDeck& deck, uint64_t cycles) {
  const WavTape& wav = deck.wav;
  if (wav.mode != WavTape::Mode::playing) return {};
  const WavFormat& format = wav.format;
  const uint64_t data_end = format.data_offset + format.data_size;
  if (wav.play_position >= data_end) return {};
  // The frames the cycles can consume, with a frame of rounding either side.
  const double frames = std::ceil(static_cast<double>(cycles) * wav.samples_per_cycle) + 2;
  const double wanted = std::min(frames * format.frame_bytes, static_cast<double>(kReadAheadMax));
  const uint64_t needed_end = std::min<uint64_t>(data_end, wav.play_position + static_cast<uint64_t>(wanted));
  if (wav.play_position >= wav.window_start && needed_end <= wav.window_start + wav.window.size()) return {};
  const uint64_t count = std::max<uint64_t>(needed_end - wav.play_position, kReadAheadMin);
  return {wav.play_position, static_cast<size_t>(std::min<uint64_t>(count, data_end - wav.play_position))};
}

void wav_fill_window(CassetteDeck& deck, uint64_t offset, std::vector<uint8_t> bytes) {
  deck.wav.window = std::move(bytes);
  deck.wav.window_start = offset;
}

int tape_input_bit(CassetteDeck& deck, uint64_t cycle) {
  WavTape& wav = deck.wav;
  if (wav.mode != WavTape::Mode::playing || !wav.running) return 0;
  const int64_t elapsed = static_cast<int64_t>(cycle - wav.last_read_cycle);
  if (elapsed <= 0) return wav.input_bit;
  // The part of a sample not yet consumed carries over, so the tape keeps its speed however
  // often the port is polled.
  wav.sample_phase += static_cast<double>(elapsed) * wav.samples_per_cycle;
  wav.last_read_cycle = cycle;
  const double due = std::floor(wav.sample_phase + 0.5);
  if (due < 1.0) return wav.input_bit;
  wav.sample_phase -= due;

  const WavFormat& format = wav.format;
  const uint64_t data_end = format.data_offset + format.data_size;
  const uint64_t frames_left =
      wav.play_position < data_end ? (data_end - wav.play_position) / format.frame_bytes : 0;
  const uint64_t frames = due >= static_cast<double>(frames_left) ? frames_left : static_cast<uint64_t>(due);
  int bit = 0;  // past the end a sample counts as high, which reads 0
  if (frames > 0) {
    bit = read_input_bit(wav, wav.play_position + (frames - 1) * format.frame_bytes);
    wav.play_position += frames * format.frame_bytes;
  }
  wav.input_bit = bit;

  // Bit 18 of the cycle count keeps the counter from changing faster than the eye can read.
  if (wav.input_bit != wav.shown_bit && (cycle >> 18 & 1)) {
    if (deck.status && *deck.status)
      (*deck.status)(format_text("Tape count: %lld/%lld so far, bit read: %i",
                                 static_cast<long long>(wav.play_position - format.data_offset),
                                 static_cast<long long>(format.data_size), wav.input_bit));
    wav.shown_bit = wav.input_bit;
  }
  return wav.input_bit;
}

void tape_output_level(CassetteDeck& deck, uint8_t level, uint8_t level_in_force, uint64_t cycle) {
  WavTape& wav = deck.wav;
  wav.output_level = level;
  const uint32_t clock = deck.cpu_clock;
  // Bounded before the multiplication: anything beyond a few seconds is capped anyway.
  const uint64_t elapsed = cycle > wav.last_write_cycle ? std::min<uint64_t>(cycle - wav.last_write_cycle, 1ull << 40) : 0;
  const uint64_t samples = clock ? std::min((elapsed + 20) * kWavRecordRate / clock, kWavMaxGapSamples) : 0;
  wav.last_write_cycle = cycle;
  // The time since the previous change is recorded at the level that was in force then.
  if (wav.mode == WavTape::Mode::recording && wav.running)
    wav.recorded.insert(wav.recorded.end(), samples, kWavOutputLevels[level_in_force & 3]);
}
