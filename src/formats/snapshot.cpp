#include "formats/snapshot.h"

#include <algorithm>

#include "common/text.h"

namespace {

constexpr size_t kMemoryOffset = 38;

// The stored register pairs, in file order from offset 4.
struct StoredPair {
  size_t offset;
  uint16_t Z80State::*plain;
  RegisterPair Z80State::*pair;
};
constexpr StoredPair kPairs[] = {
    {4, nullptr, &Z80State::bc},         {6, nullptr, &Z80State::de},
    {8, nullptr, &Z80State::hl},         {10, nullptr, &Z80State::af},
    {12, &Z80State::bc_alt, nullptr},    {14, &Z80State::de_alt, nullptr},
    {16, &Z80State::hl_alt, nullptr},    {18, &Z80State::af_alt, nullptr},
    {20, &Z80State::pc, nullptr},        {22, &Z80State::sp, nullptr},
    {26, nullptr, &Z80State::ix},        {28, nullptr, &Z80State::iy},
};

uint16_t pair_in(const Z80State& cpu, const StoredPair& stored) {
  return stored.plain ? cpu.*stored.plain : (cpu.*stored.pair).word;
}

uint16_t& pair_in(Z80State& cpu, const StoredPair& stored) {
  return stored.plain ? cpu.*stored.plain : (cpu.*stored.pair).word;
}

}  // namespace

bool snapshot_is_valid(std::span<const uint8_t> file) {
  return file.size() == kSnapshotSize && std::equal(file.begin(), file.begin() + 4, "VS01");
}

std::vector<uint8_t> snapshot_encode(const Z80State& cpu, uint8_t port_c0, std::array<uint8_t, 2> joystick,
                                     std::span<const uint8_t, kSnapshotMemorySize> memory) {
  std::vector<uint8_t> record(kSnapshotSize, 0);
  std::copy_n("VS01", 4, record.begin());
  for (const StoredPair& stored : kPairs) store_le16(&record[stored.offset], pair_in(cpu, stored));
  record[30] = port_c0;
  record[34] = joystick[0];
  record[35] = joystick[1];
  record[36] = record[37] = 0xFF;
  std::copy(memory.begin(), memory.end(), record.begin() + kMemoryOffset);
  return record;
}

bool snapshot_decode(std::span<const uint8_t> record, Z80State& cpu,
                     std::span<uint8_t, kSnapshotMemorySize> memory) {
  if (record.size() < kSnapshotSize) return false;
  for (const StoredPair& stored : kPairs) pair_in(cpu, stored) = load_le16(&record[stored.offset]);
  std::copy_n(record.begin() + kMemoryOffset, kSnapshotMemorySize, memory.begin());
  return true;
}
