// What the loaders and the media commands do to the machine, given the bytes: CMD programs
// into memory, snapshots in and out, a CAS tape into the deck with the traps. The files
// themselves are the front end's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct Machine;

// Loads CMD records through mem_write (so ROM stays ROM), tracing each record. entry is
// the transfer address, 0 when none was read. Returns 1 after a transfer record or when the
// data ends inside a record, 0 when it ends between records or the transfer record is
// malformed.
int cmd_load(Machine& machine, std::span<const uint8_t> file, uint16_t& entry);

// The snapshot record for the machine as it stands (reads the joystick twice).
std::vector<uint8_t> snapshot_encode(Machine& machine);
// Restores registers and memory from a record, straight into memory past the bus (video
// RAM, RAM and the ROM areas all take the stored bytes); false, with nothing changed,
// when it is shorter than a snapshot.
bool snapshot_decode(Machine& machine, std::span<const uint8_t> record);

// Puts bytes in as the CAS tape to read, with the cassette traps: an image file's bytes,
// or a converted listing with an empty path. A WAV recording must be closed first.
void tape_insert_cas(Machine& machine, std::vector<uint8_t> image, std::string_view path);
