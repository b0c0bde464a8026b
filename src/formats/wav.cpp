#include "formats/wav.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Real recordings carry a handful of chunks before their samples; a file of thousands of
// tiny chunks is not a recording, and walking it would only cost time.
constexpr int kMaxChunksBeforeData = 4096;
// No recording device goes beyond 384 kHz; a higher rate is a damaged header, and would
// make every poll of the cassette port consume samples by the thousand.
constexpr uint32_t kMaxSampleRate = 384000;
// The data size a writer streaming to a pipe leaves, unable to go back and fill it in.
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;

WavParseResult refused(std::string why) {
  WavParseResult result;
  result.error = std::move(why);
  return result;
}

// Checks a format chunk's body (at least 16 bytes; 40 for the extensible form).
WavParseResult read_format_chunk(std::span<const uint8_t> body) {
  uint16_t tag = load_le16(&body[0]);
  if (tag == kFormatExtensible && body.size() >= 40) tag = load_le16(&body[24]);  // the subformat's first two bytes
  WavParseResult result;
  WavFormat& format = result.format;
  format.channels = load_le16(&body[2]);
  format.sample_rate = load_le32(&body[4]);
  format.bits_per_sample = load_le16(&body[14]);
  if (tag != kFormatPcm) return refused("not PCM samples (format " + std::to_string(tag) + ")");
  if (format.bits_per_sample != 8 && format.bits_per_sample != 16)
    return refused(std::to_string(format.bits_per_sample) + "-bit samples (8 or 16 are played)");
  if (format.channels == 0) return refused("no channels");
  if (format.sample_rate == 0) return refused("a sample rate of 0");
  if (format.sample_rate > kMaxSampleRate)
    return refused("a sample rate of " + std::to_string(format.sample_rate) + " Hz (at most " +
                   std::to_string(kMaxSampleRate) + " are played)");
  format.frame_bytes = static_cast<uint32_t>(format.channels) * (format.bits_per_sample / 8u);
  result.ok = true;
  return result;
}

}  // namespace

WavParseResult wav_parse(uint64_t file_size, const WavByteReader& read_at) {
  uint8_t riff[12];
  if (file_size < sizeof riff || read_at(0, riff) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return refused("not a RIFF WAVE file");
  WavParseResult format_found;
  uint64_t offset = sizeof riff;
  for (int chunk = 0; chunk < kMaxChunksBeforeData && offset + 8 <= file_size; ++chunk) {
    uint8_t header[8];
    if (read_at(offset, header) != sizeof header) break;
    const uint64_t body = offset + 8;
    const uint32_t size = load_le32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (size < 16) return refused("a format chunk of " + std::to_string(size) + " bytes");
      std::array<uint8_t, 40> bytes{};
      const size_t wanted = std::min<size_t>(size, bytes.size());
      if (read_at(body, std::span<uint8_t>(bytes.data(), wanted)) != wanted) return refused("a cut format chunk");
      format_found = read_format_chunk(std::span<const uint8_t>(bytes.data(), wanted));
      if (!format_found.ok) return format_found;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!format_found.ok) return refused("samples before their format chunk");
      WavParseResult result = format_found;
      result.format.data_offset = body;
      const uint64_t available = file_size - body;
      // A recording that was never closed carries a size of 0, a streamed one FFFFFFFFh:
      // their samples run to the end of the file. Any other size beyond the end belongs to a
      // cut or damaged file, which would stop in the middle of its program.
      if (size == 0 || size == kSizeUnknown) {
        result.format.data_size = available;
      } else if (size > available) {
        return refused("a data chunk of " + std::to_string(size) + " bytes with only " + std::to_string(available) +
                       " in the file");
      } else {
        result.format.data_size = size;
      }
      return result;
    }
    offset = body + size + (size & 1);  // chunks are padded to even lengths
  }
  return refused(format_found.ok ? "no data chunk" : "no format chunk");
}

WavParseResult wav_parse(std::span<const uint8_t> file) {
  return wav_parse(file.size(), [file](uint64_t offset, std::span<uint8_t> out) -> size_t {
    if (offset >= file.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), file.size() - offset));
    std::memcpy(out.data(), file.data() + offset, n);
    return n;
  });
}

std::array<uint8_t, kWavHeaderBytes> wav_pcm_header(uint32_t rate, uint16_t bits, uint32_t data_size) {
  const uint16_t block = static_cast<uint16_t>(bits / 8);
  std::array<uint8_t, kWavHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  store_le32(&h[4], data_size > UINT32_MAX - 36 ? UINT32_MAX : data_size + 36);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  store_le32(&h[16], 16);
  store_le16(&h[20], kFormatPcm);
  store_le16(&h[22], 1);
  store_le32(&h[24], rate);
  store_le32(&h[28], rate * block);
  store_le16(&h[32], block);
  store_le16(&h[34], bits);
  std::memcpy(&h[36], "data", 4);
  store_le32(&h[40], data_size);
  return h;
}

std::array<uint8_t, kWavHeaderBytes> wav_canonical_header(uint32_t riff_size, uint32_t data_size) {
  std::array<uint8_t, kWavHeaderBytes> h = wav_pcm_header(kWavRecordRate, 8, data_size);
  store_le32(&h[4], riff_size);
  return h;
}
