// CMD files of any content: records loaded through the bus, never out of bounds, always
// ending.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "machine/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t entry = 0;
  cmd_load(fuzz_machine(), std::span<const uint8_t>(data, size), entry);
  return 0;
}
