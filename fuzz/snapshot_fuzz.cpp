// Snapshot records of any size and content: refused when short, loaded otherwise, never
// reading or writing out of bounds. Short inputs are also repeated to a whole record, so
// the fuzzer's small inputs reach the loading path too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/snapshot.h"
#include "fuzz_support.h"
#include "machine/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& machine = fuzz_machine();
  snapshot_decode(machine, std::span<const uint8_t>(data, size));
  if (size > 0 && size < kSnapshotSize) {
    std::vector<uint8_t> record(kSnapshotSize + size % 7);
    for (size_t i = 0; i < record.size(); ++i) record[i] = data[i % size];
    snapshot_decode(machine, record);
    snapshot_encode(machine);
  }
  return 0;
}
