#include "formats/cas.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace {

constexpr int kLeaderBytes = 256;
constexpr uint8_t kSystemBlockByte = 0x3C;
constexpr uint8_t kSystemEntryByte = 0x78;
constexpr uint8_t kListingEndByte = 0x1A;

// The part of a path after its last separator (the host's own path rules, no file touched).
std::string file_name_of(std::string_view path) {
  return std::filesystem::path(std::string(path)).filename().string();
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void append(std::vector<uint8_t>& tape, std::initializer_list<uint8_t> bytes) {
  for (uint8_t byte : bytes) tape.push_back(byte);
}

// 256 leader bytes and the sync byte, with room for what follows.
std::vector<uint8_t> leader_and_sync(size_t capacity) {
  std::vector<uint8_t> tape;
  tape.reserve(capacity);
  tape.assign(kLeaderBytes, 0x00);
  tape.push_back(kCasSyncByte);
  return tape;
}

}  // namespace

uint8_t cas_alignment_shift(std::span<const uint8_t> image) {
  size_t i = 0;
  while (i < image.size() && image[i] != 0x00) ++i;  // to the leader
  while (i < image.size() && image[i] == 0x00) ++i;  // over it
  if (i >= image.size()) return 0;
  const uint8_t first = image[i];
  if (first == kCasSyncByte) return 0;
  const uint8_t second = i + 1 < image.size() ? image[i + 1] : 0xFF;  // as read past the end
  for (uint8_t shift = 1; shift <= 7; ++shift)
    if (cas_realign(first, second, shift) == kCasSyncByte) return shift;
  return 0;
}

bool is_tokenized_listing(std::span<const uint8_t> file_start) {
  return !file_start.empty() && file_start[0] == 0xFF;
}

char listing_name_char(std::string_view path) {
  std::string name = file_name_of(path);
  name = name.substr(0, name.find_last_of('.'));
  return name.empty() ? '\0' : upper_ascii(name[0]);
}

std::vector<uint8_t> cas_from_listing(std::span<const uint8_t> listing, char name_char) {
  std::vector<uint8_t> tape = leader_and_sync(kLeaderBytes + 6 + listing.size());
  append(tape, {kCasBasicHeaderByte, kCasBasicHeaderByte, kCasBasicHeaderByte, static_cast<uint8_t>(name_char)});
  if (is_tokenized_listing(listing)) {
    tape.insert(tape.end(), listing.begin() + 1, listing.end());
    tape.push_back(kListingEndByte);
  }
  return tape;
}

std::array<uint8_t, 6> cas_system_name(std::string_view path) {
  std::array<uint8_t, 6> name;
  name.fill(' ');
  const std::string file_name = file_name_of(path);
  for (size_t i = 0; i < name.size() && i < file_name.size() && file_name[i] != '.'; ++i)
    name[i] = static_cast<uint8_t>(upper_ascii(file_name[i]));
  return name;
}

uint8_t cas_block_checksum(uint16_t address, std::span<const uint8_t> data) {
  unsigned sum = (address & 0xFF) + (address >> 8);
  for (uint8_t byte : data) sum += byte;
  return static_cast<uint8_t>(sum);
}

std::vector<uint8_t> cas_system_image(const std::array<uint8_t, 6>& name, uint16_t from,
                                      std::span<const uint8_t> data, uint16_t entry) {
  std::vector<uint8_t> tape = leader_and_sync(kLeaderBytes + 8 + data.size() + (data.size() / 256 + 1) * 5 + 3);
  tape.push_back(kCasSystemHeaderByte);
  tape.insert(tape.end(), name.begin(), name.end());
  uint16_t address = from;
  for (size_t done = 0; done < data.size();) {
    const size_t count = std::min<size_t>(256, data.size() - done);
    const std::span<const uint8_t> block = data.subspan(done, count);
    append(tape, {kSystemBlockByte, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(address & 0xFF),
                  static_cast<uint8_t>(address >> 8)});
    tape.insert(tape.end(), block.begin(), block.end());
    tape.push_back(cas_block_checksum(address, block));
    address = static_cast<uint16_t>(address + count);
    done += count;
  }
  append(tape, {kSystemEntryByte, static_cast<uint8_t>(entry & 0xFF), static_cast<uint8_t>(entry >> 8)});
  return tape;
}
