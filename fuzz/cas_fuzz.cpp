// Any bytes as a CAS image: realignment, header search, reading to the end and past it,
// and the SYSTEM and listing writers fed with them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "devices/cassette.h"
#include "formats/cas.h"
#include "fuzz_support.h"
#include "machine/media.h"
#include "machine/traps.h"

namespace {

// The fuzz machine with the cassette traps in its ROM.
Machine& tape_machine() {
  static Machine& machine = []() -> Machine& {
    tape_install_traps(fuzz_machine());
    return fuzz_machine();
  }();
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Machine& m = tape_machine();
  fuzz_rig().host.status.messages.clear();

  const uint8_t shift = cas_alignment_shift(bytes);
  check(shift <= 7);
  tape_insert_cas(m, std::vector<uint8_t>(bytes.begin(), bytes.end()), "fuzz.cas");
  check(m.cassette.shift == shift);

  char name_char = 0;
  const int kind = tape_find_header(m.cassette, name_char);
  check(kind >= kTapeNoHeader && kind <= kTapeSystem);
  check(m.cassette.position == 0);
  for (size_t i = 0; i < size; ++i) tape_read_byte(m.cassette);
  tape_read_byte(m.cassette);  // realigned, the first byte past the end still holds bits of the last one
  for (int i = 0; i < 4; ++i) check(tape_read_byte(m.cassette) == 0xFF);
  tape_rewind(m.cassette);
  check(m.cassette.position == 0);
  tape_detach(m.cassette);
  check(tape_read_byte(m.cassette) == 0x00);

  const std::vector<uint8_t> listing_tape = cas_from_listing(bytes, 'F');
  check(listing_tape.size() == (is_tokenized_listing(bytes) ? 256 + 5 + size : 256 + 5));

  const uint16_t from = size >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0x4000;
  const std::vector<uint8_t> system_tape = cas_system_image(cas_system_name("/f/fuzz.cas"), from, bytes, from);
  check(system_tape.size() == 256 + 2 + 6 + size + (size + 255) / 256 * 5 + 3);
  return 0;
}
