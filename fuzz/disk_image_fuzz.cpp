// Disk images are hostile input: any bytes must parse to an image or a refusal, and every
// sector access and controller command on an accepted image must stay inside its data.
//
// Input: byte 0 picks how the image is made. Even: the input itself is the image. Odd: the
// input is repeated to fill a size the formats know (or a sector map of any size), so that
// the large layouts are reached from small inputs. The first bytes also drive the
// controller's registers once the image is in drive 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/disk_image.h"
#include "fuzz_support.h"
#include "machine/bus.h"
#include "session/disks.h"

namespace {

constexpr uint32_t kSizes[] = {46080, 89600, 98304, 102400, 111104, 174080, 200448, 204800, 213504, 375296};

std::vector<uint8_t> make_image(const uint8_t* data, size_t size) {
  if (size < 3 || !(data[0] & 1)) return {data, data + size};
  const uint8_t choice = data[1];
  const size_t length = choice < 200 ? kSizes[choice % std::size(kSizes)] : kSectorMapBytes + data[2] * 97u;
  std::vector<uint8_t> bytes(length, 0);
  const size_t pattern = std::min(size - 3, length);
  std::copy_n(data + 3, pattern, bytes.begin());
  for (size_t filled = pattern; filled && filled < length; filled *= 2)
    std::copy_n(bytes.begin(), std::min(filled, length - filled), bytes.begin() + static_cast<std::ptrdiff_t>(filled));
  return bytes;
}

void probe_sectors(DiskImage& image) {
  std::array<uint8_t, 1024> buffer{};
  const int tracks[] = {0, 17, 39, 82, 255, -1};
  const int sectors[] = {0, 9, 10, 63, 255};
  for (int track : tracks)
    for (int sector : sectors) {
      const int read = disk_image_read_sector(image, track, sector, buffer);
      const int written = disk_image_write_sector(image, track, sector, buffer);
      if (read != written || read < 0 || read > 1024) __builtin_trap();
    }
}

// Register accesses from the input: two bytes each, the first choosing the register,
// read or write, and how much time passes.
void drive_controller(Machine& m, const uint8_t* data, size_t size) {
  static constexpr uint16_t kRegisters[] = {0x37EC, 0x37ED, 0x37EE, 0x37EF};
  const size_t steps = std::min<size_t>(size / 2, 96);
  for (size_t i = 0; i < steps; ++i) {
    const uint8_t how = data[2 * i];
    const uint8_t value = data[2 * i + 1];
    m.cpu.cycle_count += static_cast<uint64_t>(how >> 4) * 4099;
    const uint16_t address = kRegisters[how & 3];
    if ((how & 0x0C) == 0x0C) mem_write(m, 0x37E1, value);
    else if (how & 4) mem_write(m, address, value);
    else mem_read(m, address);
    mem_read(m, 0x37E0);
  }
  // A long transfer: as many data reads and writes as the largest sector.
  for (int i = 0; i < 520; ++i) {
    mem_read(m, 0x37EF);
    mem_write(m, 0x37EF, static_cast<uint8_t>(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = make_image(data, size);
  const DiskParseResult parsed = disk_parse(bytes);
  DiskImage image;
  const DiskParseError error = disk_image_from_bytes(std::move(bytes), image);
  if (error != parsed.error) __builtin_trap();
  if (error != DiskParseError::none) return 0;
  if (image.data_offset > image.file_size) __builtin_trap();
  probe_sectors(image);

  FuzzRig& rig = fuzz_rig();
  Machine& m = *rig.machine;
  rig.host.dialogs.answer_yes = false;  // nothing is ever written to a file
  if (!disk_insert(rig.session, 0, std::move(image))) __builtin_trap();
  drive_controller(m, data, size);
  disk_detach(rig.session, 0);
  rig.host.status.messages.clear();
  rig.host.dialogs.questions.clear();
  return 0;
}
