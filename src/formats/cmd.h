// CMD machine-code programs: a sequence of records, type, length, payload.
//
//   01h  load block: address (low, high), then length - 2 data bytes (a result of 0 or
//        less has 256 added: length 02h carries 256 bytes, 00h 254, 01h 255)
//   02h  transfer record: length 02h, the entry address; ends the file
//   else skipped: length bytes (00h means 256)
//
// cmd_parse walks the records of a file; the loader (machine/media.h) stores the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct CmdRecord {
  enum class Kind {
    load,      // data goes to address (cut short when the file ends inside it)
    transfer,  // address is the entry point
    skipped,   // a record of another type: skip bytes at offset (the payload's start)
    cut,       // the file ends inside the record's type, length or address bytes
  };
  Kind kind = Kind::cut;
  int type = 0;
  uint16_t address = 0;
  std::span<const uint8_t> data;  // load: the bytes the file holds of the block
  int skip = 0;
  size_t offset = 0;
};

struct CmdProgram {
  std::vector<CmdRecord> records;  // in file order
  // 1 after a transfer record or when the data ends inside a record; 0 when it ends
  // between records or the transfer record is malformed.
  int complete = 0;
  uint16_t entry = 0;  // the transfer address, 0 when none was read
};

CmdProgram cmd_parse(std::span<const uint8_t> file);

// A CMD program has at least one whole load record: without one a file is not a program,
// whatever its first bytes happen to be.
bool cmd_has_load_block(const CmdProgram& program);
