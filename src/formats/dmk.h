// DMK images: the disk's tracks as the head reads them, bytes and address marks included.
//
// A 16-byte header (0 write protect FFh; 1 tracks; 2-3 track length, little-endian, table
// included; 4 options: bit 4 single-sided, bit 6 single density only, bit 7 ignore
// density; 12-15 zero for an image file), then the tracks, the sides of a cylinder next to
// each other. Each track opens with 64 little-endian pointers to its ID address marks,
// counted from the track's start, bit 15 set for a double-density mark, a zero ending the
// list; the raw bytes follow. Single-density bytes are stored twice unless an option says
// every byte is stored once.
//
// Pure functions over the file's bytes, so they can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr uint32_t kDmkHeaderBytes = 16;
inline constexpr uint32_t kDmkPointerBytes = 128;  // 64 pointers of 2 bytes
inline constexpr int kDmkMaxTracks = 96;

enum class DmkError { none, not_dmk, track_count, track_length, pointer_order, pointer_outside_track };

// What a DMK header says, once its tables were checked.
struct DmkLayout {
  bool write_protected = false;
  uint32_t tracks = 0;        // cylinders
  int sides = 2;
  uint32_t track_length = 0;  // bytes per track, its pointer table included
  bool single_bytes = false;  // single-density bytes stored once
  uint32_t complete_tracks = 0;  // tracks (both sides counted) wholly in the file
};

struct DmkParseResult {
  DmkError error = DmkError::not_dmk;
  DmkLayout layout;
};

// The layout of a DMK file, or why it is not one: not_dmk when the header does not look
// like one; otherwise the first fault found. Tracks cut off by the end of the file are
// not faults: the sectors on them are not found.
DmkParseResult dmk_parse(std::span<const uint8_t> bytes);

// CRC-16 CCITT (polynomial 1021h, preset FFFFh) as the controller computes it over an
// address mark and the field after it.
uint16_t dmk_crc(std::span<const uint8_t> bytes, uint16_t crc = 0xFFFF);

// A sector found on a track by its ID field, as a single-density controller finds it.
struct DmkSector {
  size_t data_offset = 0;  // the first data byte in the file
  int step = 2;            // bytes in the file per byte on the disk
  int size = 0;
  uint8_t data_mark = 0xFB;
  bool crc_error = false;  // the data field's
};

// The first single-density ID field on the track (cylinder, side 0) with a good CRC that
// names this track and sector and is followed by a data field wholly on the track.
std::optional<DmkSector> dmk_find_sector(std::span<const uint8_t> bytes, const DmkLayout& layout, int track,
                                         int sector);
