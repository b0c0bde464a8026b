#include "formats/gif.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/text.h"

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstCodeSize = 9;
constexpr int kLargestCodeSize = 12;  // the format's limit: codes up to 4095

constexpr int kHashSlots = 5003;  // a prime, about 1.5 times the strings a table holds
constexpr int kLongestString = 96;
// The table is cleared once a new code would pass 4093, more than 3335 strings are stored
// or the store passes 15379 bytes.
constexpr int kLastCode = 4093;
constexpr int kMostStrings = 3335;
constexpr size_t kStoreLimit = 15379;
// A stored entry: its code (16 bits, low byte first), its length, its bytes.
constexpr size_t kEntryHeader = 3;
// The largest string stored is one longer than kLongestString: the one that no longer fits.
constexpr size_t kStoreSize = kStoreLimit + kEntryHeader + kLongestString + 2;

// A data block is written once 251 bytes are packed; the bits already packed beyond them
// start the next block.
constexpr int kBlockFull = 251;

// Packs codes least significant bit first into the image's data sub-blocks.
class CodePacker {
 public:
  explicit CodePacker(std::vector<uint8_t>& out) : out_(out) {}

  void put(int code, int size) {
    uint32_t bits = static_cast<uint32_t>(code);
    while (size > 0) {
      const int taken = std::min(size, 8 - bit_);
      block_[byte_] |= static_cast<uint8_t>((bits & ((1u << taken) - 1)) << bit_);
      bits >>= taken;
      size -= taken;
      bit_ += taken;
      if (bit_ == 8) {
        bit_ = 0;
        ++byte_;
      }
    }
    if (byte_ >= kBlockFull) write_block(byte_);
  }

  // After the end code: the last partial byte counts as a whole one.
  void finish() {
    const int length = byte_ + (bit_ > 0 ? 1 : 0);
    bit_ = 0;
    if (length > 0) write_block(length);
  }

 private:
  void write_block(int length) {
    out_.push_back(static_cast<uint8_t>(length));
    out_.insert(out_.end(), block_.begin(), block_.begin() + length);
    const uint8_t carried = block_[static_cast<size_t>(length)];
    block_.fill(0);
    block_[0] = carried;
    byte_ = 0;
  }

  std::vector<uint8_t>& out_;
  std::array<uint8_t, 256> block_{};  // a put from byte 250 ends in byte 252 at most
  int byte_ = 0;
  int bit_ = 0;
};

class LzwEncoder {
 public:
  explicit LzwEncoder(std::vector<uint8_t>& out) : packer_(out), store_(kStoreSize) {}

  void start() {
    emit(kClearCode);
    clear_table();
  }

  void add(uint8_t pixel) {
    current_[static_cast<size_t>(length_++)] = pixel;
    if (length_ == 1) {
      code_ = pixel;
      return;
    }
    if (length_ == 2) seed_ = static_cast<uint16_t>((current_[0] + 1) * 301);
    seed_ = static_cast<uint16_t>((length_ + pixel) * seed_ + 1);

    int empty_slot = -1;
    size_t found = 0;
    int slot = seed_ % kHashSlots;
    for (int tries = 0; tries < kHashSlots; ++tries) {
      slot = (slot + 1) % kHashSlots;
      const uint16_t at = slots_[static_cast<size_t>(slot)];
      if (at == 0) {
        empty_slot = slot;
        break;
      }
      if (store_[at + 2] == length_ && std::memcmp(&store_[at + kEntryHeader], current_.data(), length_) == 0) {
        found = at;
        break;
      }
    }
    if (found != 0 && length_ <= kLongestString) {
      code_ = load_le16(&store_[found]);
      return;
    }

    emit(code_);
    ++added_;
    if (empty_slot >= 0) store(empty_slot, 257 + added_);
    length_ = 1;
    current_[0] = pixel;
    code_ = pixel;
    grow_if_full();
    if (257 + added_ > kLastCode || strings_ > kMostStrings || store_end_ > kStoreLimit) {
      emit_counted(pixel);
      emit(kClearCode);
      clear_table();
    }
  }

  void finish() {
    if (length_ > 0) emit_counted(code_);  // empty only when the last pixel cleared the table
    emit(kEndCode);
    packer_.finish();
  }

 private:
  void emit(int code) { packer_.put(code, code_size_); }

  // A code the reader adds a table entry for without the encoder storing one (the pixel
  // before a clear, the last code): the reader widens its codes after it when its table
  // reaches the next power of two, so the code that follows must be written as wide.
  void emit_counted(int code) {
    emit(code);
    ++added_;
    grow_if_full();
  }

  void grow_if_full() {
    if (257 + added_ == (1 << code_size_) && code_size_ < kLargestCodeSize) ++code_size_;
  }

  void store(int slot, int code) {
    uint8_t* entry = &store_[store_end_];
    store_le16(entry, static_cast<uint32_t>(code));
    entry[2] = static_cast<uint8_t>(length_);
    std::memcpy(entry + kEntryHeader, current_.data(), static_cast<size_t>(length_));
    slots_[static_cast<size_t>(slot)] = static_cast<uint16_t>(store_end_);
    store_end_ += kEntryHeader + static_cast<size_t>(length_);
    ++strings_;
  }

  void clear_table() {
    slots_.fill(0);
    store_end_ = 1;  // position 0 marks an empty slot
    added_ = 0;
    strings_ = 0;
    code_size_ = kFirstCodeSize;
    length_ = 0;
  }

  CodePacker packer_;
  std::array<uint16_t, kHashSlots> slots_{};  // store positions of the entries, 0 = empty
  std::vector<uint8_t> store_;
  size_t store_end_ = 1;
  int added_ = 0;    // codes emitted since the last clear: the newest string is 257 + added_
  int strings_ = 0;  // strings stored since the last clear
  int code_size_ = kFirstCodeSize;
  std::array<uint8_t, kLongestString + 1> current_{};
  int length_ = 0;
  int code_ = 0;  // the current string's code
  uint16_t seed_ = 0;
};

}  // namespace

std::vector<uint8_t> gif_encode(const FrameBuffer& frame) {
  if (frame.bits_per_pixel != 8 || frame.palette.size() != 256) return {};
  if (frame.width <= 0 || frame.height <= 0 || frame.width > 0xFFFF || frame.height > 0xFFFF) return {};
  if (frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) return {};

  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '7', 'a'};
  append_le16(file, static_cast<uint32_t>(frame.width));
  append_le16(file, static_cast<uint32_t>(frame.height));
  file.push_back(0xF7);  // a global table of 256 entries, 8 bits of colour resolution
  file.push_back(0);     // background colour
  file.push_back(0);     // pixel aspect ratio: not given
  for (const auto& entry : frame.palette) {  // the frame's blue, green, red as red, green, blue
    file.push_back(entry[2]);
    file.push_back(entry[1]);
    file.push_back(entry[0]);
  }
  file.push_back(0x2C);
  append_le16(file, 0);  // left
  append_le16(file, 0);  // top
  append_le16(file, static_cast<uint32_t>(frame.width));
  append_le16(file, static_cast<uint32_t>(frame.height));
  file.push_back(0x00);  // no local table, not interlaced
  file.push_back(8);     // LZW minimum code size

  LzwEncoder encoder(file);
  encoder.start();
  for (const uint8_t pixel : frame.pixels) encoder.add(pixel);
  encoder.finish();
  file.push_back(0x00);  // block terminator
  file.push_back(0x3B);  // trailer
  return file;
}
