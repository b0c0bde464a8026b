// Any file as a BASIC listing to turn into a tape: read from disk, converted, read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devices/cassette.h"
#include "formats/cas.h"
#include "fuzz_support.h"
#include "session/tapes.h"

namespace {

const std::string& listing_path() {
  static const ScratchFile file("listing.bas");
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = fuzz_machine();
  Session& session = fuzz_rig().session;
  fuzz_rig().host.status.messages.clear();
  std::ofstream(listing_path(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const bool tokenized = is_tokenized_listing_file(listing_path());
  check(tokenized == (size > 0 && data[0] == 0xFF));
  check(tape_from_listing(session, listing_path()));
  check(m.cassette.image.size() == (tokenized ? 256 + 5 + size : 256 + 5));
  char name_char = 0;
  check(tape_find_header(m.cassette, name_char) == kTapeBasic);
  for (size_t i = 0; i < 256; ++i) check(tape_read_byte(m.cassette) == 0x00);
  check(tape_read_byte(m.cassette) == kCasSyncByte);
  for (int i = 0; i < 3; ++i) check(tape_read_byte(m.cassette) == kCasBasicHeaderByte);
  check(tape_read_byte(m.cassette) == 'V');
  for (size_t i = 1; tokenized && i < size; ++i) check(tape_read_byte(m.cassette) == data[i]);
  if (tokenized) check(tape_read_byte(m.cassette) == 0x1A);
  check(tape_read_byte(m.cassette) == 0xFF);
  return 0;
}
