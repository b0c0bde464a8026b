// Lowe LE18 high-resolution board: 384 x 192 pixels as 64 cells of 6 pixels per row,
// addressed through a column and a row register and a data port, at ports ECh-EFh:
//
//   ECh  read: the cell's six pixels (bits 0-5) and the control bit (bit 6); write: pixels
//   EDh  column register (0-63)                 EEh  row register (stored unmasked)
//   EFh  write: control (bit 0 shows the pixels over the text); read: FFh
#pragma once

#include <array>
#include <cstdint>

struct LoweHiresBoard {
  static constexpr int kRows = 256;  // rows 192-255 exist only to keep any row value inside
  static constexpr int kColumns = 64;
  static constexpr int kCellPixels = 6;

  uint8_t hires_col = 0;      // 0-63
  uint8_t hires_row = 0;      // stored unmasked
  uint8_t hires_control = 0;  // 0 or 1
  // One byte per pixel, 00h off or FFh on; cell (row, col) starts at (row * 64 + col) * 6.
  std::array<uint8_t, kRows * kColumns * kCellPixels> hires_pixels{};
};

// Registers selected by port & 3.
uint8_t hires_read(const LoweHiresBoard& board, uint8_t port);
void hires_write(LoweHiresBoard& board, uint8_t port, uint8_t value);
