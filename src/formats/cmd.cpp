#include "formats/cmd.h"

#include <algorithm>

CmdProgram cmd_parse(std::span<const uint8_t> file) {
  CmdProgram program;
  size_t position = 0;
  auto next = [&](int& value) {
    if (position >= file.size()) return false;
    value = file[position++];
    return true;
  };
  for (;;) {
    int type = 0, length = 0, low = 0, high = 0;
    if (!next(type)) return program;
    CmdRecord& record = program.records.emplace_back();
    record.type = type;
    const bool have_length = next(length);
    if (type == 0x01) {
      if (!have_length || !next(low) || !next(high)) {
        program.complete = 1;
        return program;
      }
      int count = length - 2;
      if (count <= 0) count += 256;
      record.kind = CmdRecord::Kind::load;
      record.address = static_cast<uint16_t>(low | (high << 8));
      const size_t available = std::min(static_cast<size_t>(count), file.size() - position);
      record.data = file.subspan(position, available);
      record.skip = count;
      position += available;
      if (available < static_cast<size_t>(count)) {
        program.complete = 1;
        return program;
      }
    } else if (type == 0x02) {
      if (!have_length || length != 0x02) return program;
      if (!next(low) || !next(high)) {
        program.complete = 1;
        return program;
      }
      record.kind = CmdRecord::Kind::transfer;
      record.address = static_cast<uint16_t>(low | (high << 8));
      program.entry = record.address;
      program.complete = 1;
      return program;
    } else {
      if (!have_length) return program;  // the file ended: nothing more to load
      record.kind = CmdRecord::Kind::skipped;
      record.skip = length ? length : 256;
      record.offset = position;
      position += static_cast<size_t>(record.skip);
    }
  }
}

bool cmd_has_load_block(const CmdProgram& program) {
  for (const CmdRecord& record : program.records)
    if (record.kind == CmdRecord::Kind::load && record.data.size() == static_cast<size_t>(record.skip)) return true;
  return false;
}
