// Cassette images (CAS): exactly the bytes the ROM's cassette routines write, no header of
// its own.
//
//   BASIC (CSAVE):   255 or 256 x 00h, A5h, D3h D3h D3h, name letter, tokenized program
//   SYSTEM:          256 x 00h, A5h, 55h, six-letter name, blocks of
//                    3Ch count(00h = 256) address-low address-high data... checksum,
//                    then 78h entry-low entry-high
//
// Pure functions over bytes: the cassette deck (devices/cassette.h) reads and writes
// tapes with them, the front end's files hold them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

inline constexpr uint8_t kCasSyncByte = 0xA5;
inline constexpr uint8_t kCasBasicHeaderByte = 0xD3;
inline constexpr uint8_t kCasSystemHeaderByte = 0x55;
// Files above this size are refused: no real tape comes near it (an hour of tape at
// 1500 baud is under 1 MB), and a tape is held in memory.
inline constexpr size_t kTapeFileMaxBytes = 16u << 20;

// The realignment of an image whose sync byte does not start on a byte boundary: skip to
// the leader, skip the leader's 00h bytes, and find the shift n (1-7) that turns the first
// two bytes after it into A5h. 0 when the image is aligned or no shift fits.
uint8_t cas_alignment_shift(std::span<const uint8_t> image);

// One realigned byte from the previous raw byte and the current one.
inline uint8_t cas_realign(uint8_t prev_byte, uint8_t raw, uint8_t shift) {
  return static_cast<uint8_t>(((prev_byte << 8 | raw) >> shift) & 0xFF);
}

// True when a BASIC file is tokenized: its first byte is FFh.
bool is_tokenized_listing(std::span<const uint8_t> file_start);

// The letter a converted listing is named by: the first character of the file's name
// (after the last '/'), upper-cased, once the extension is removed; 0 when nothing is left.
char listing_name_char(std::string_view path);

// A tokenized BASIC file as a BASIC tape: 256 x 00h, A5h, D3h D3h D3h, the name letter,
// then, when the file starts with FFh, every byte after it and a closing 1Ah.
std::vector<uint8_t> cas_from_listing(std::span<const uint8_t> listing, char name_char);

// The six name bytes of a SYSTEM tape saved under path: the file name's characters up to
// its first dot, at most six, letters upper-cased, padded with spaces.
std::array<uint8_t, 6> cas_system_name(std::string_view path);

// A SYSTEM tape of the bytes data loaded at from, starting at entry.
std::vector<uint8_t> cas_system_image(const std::array<uint8_t, 6>& name, uint16_t from,
                                      std::span<const uint8_t> data, uint16_t entry);

// The low 8 bits of the load address's two bytes plus the data bytes.
uint8_t cas_block_checksum(uint16_t address, std::span<const uint8_t> data);
