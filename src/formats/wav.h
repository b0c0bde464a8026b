// WAV recordings: the RIFF chunks of a recording read ("fmt " and "data"; LIST and any other
// chunk skipped) and the canonical header of the recordings we write. Pure functions; the
// cassette deck plays and records with them and the front end moves the bytes between the
// deck and the file.
//
// Recordings are read as 8- or 16-bit PCM, any number of channels (the cassette deck reads
// the louder of the first two), sample rates up to 384 kHz, and a data chunk the file holds
// whole (or one whose size was never filled in). Recordings we write are mono, 8 bits,
// 44,100 Hz.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The sample layout of a recording, as its chunks describe it.
struct WavFormat {
  uint16_t channels = 1;
  uint32_t sample_rate = 44100;
  uint16_t bits_per_sample = 8;  // 8: unsigned samples; 16: signed little-endian
  uint32_t frame_bytes = 1;      // one sample of every channel (up to 65535 x 2 bytes)
  uint64_t data_offset = 44;     // file position of the first sample
  uint64_t data_size = 0;        // bytes of samples
};

struct WavParseResult {
  bool ok = false;
  WavFormat format;
  std::string error;  // why the file cannot be played, for the status message
};

// Reads up to out.size() bytes at a file offset; returns how many it got.
using WavByteReader = std::function<size_t(uint64_t offset, std::span<uint8_t> out)>;

// Walks the RIFF chunks of a file of file_size bytes.
WavParseResult wav_parse(uint64_t file_size, const WavByteReader& read_at);
// The same over a whole file in memory.
WavParseResult wav_parse(std::span<const uint8_t> file);

inline constexpr uint32_t kWavRecordRate = 44100;
inline constexpr int kWavHeaderBytes = 44;
// The canonical header of mono PCM samples at rate, 8- or 16-bit: data_size is the length of
// the samples (the file's length - 44); the RIFF size follows from it.
std::array<uint8_t, kWavHeaderBytes> wav_pcm_header(uint32_t rate, uint16_t bits, uint32_t data_size);
// The header of 8-bit mono 44,100 Hz samples as a cassette recording starts it: riff_size is
// the file length - 8, data_size the length - 44 (both 0 while it is being written).
std::array<uint8_t, kWavHeaderBytes> wav_canonical_header(uint32_t riff_size, uint32_t data_size);

// The sample byte written for each cassette output level (port FFh bits 0-1).
inline constexpr std::array<uint8_t, 4> kWavOutputLevels = {0x46, 0x80, 0xBA, 0x80};
// A recording ends with this much silence (the midpoint sample), so that a player does not
// cut its last bit.
inline constexpr int kWavClosingSilenceSamples = 32;
inline constexpr uint8_t kWavSilenceSample = 0x80;
// A level change records the time since the previous one, but at most this many samples:
// one second. The machine stops the motor between recordings, and a deck's tape stands
// still then; a second of steady level keeps two recordings apart without filling the file
// with the whole pause.
inline constexpr uint64_t kWavMaxGapSamples = kWavRecordRate;
