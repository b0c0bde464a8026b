#include "devices/hires.h"

#include <cstddef>

namespace {

size_t cell_start(const LoweHiresBoard& board) {
  return static_cast<size_t>(board.hires_row * LoweHiresBoard::kColumns + board.hires_col) *
         LoweHiresBoard::kCellPixels;
}

}  // namespace

uint8_t hires_read(const LoweHiresBoard& board, uint8_t port) {
  switch (port & 3) {
    case 0: {
      const uint8_t* cell = &board.hires_pixels[cell_start(board)];
      uint8_t value = static_cast<uint8_t>(board.hires_control << 6);
      for (int i = 0; i < LoweHiresBoard::kCellPixels; ++i)
        if (cell[i] == 0xFF) value = static_cast<uint8_t>(value | (1 << i));
      return value;
    }
    case 1:
      return board.hires_col;
    case 2:
      return board.hires_row;
    default:
      return 0xFF;  // EFh has no readable register; the data lines float high
  }
}

void hires_write(LoweHiresBoard& board, uint8_t port, uint8_t value) {
  switch (port & 3) {
    case 0: {
      uint8_t* cell = &board.hires_pixels[cell_start(board)];
      for (int i = 0; i < LoweHiresBoard::kCellPixels; ++i) cell[i] = (value >> i) & 1 ? 0xFF : 0x00;
      break;
    }
    case 1:
      board.hires_col = value & 0x3F;
      break;
    case 2:
      board.hires_row = value;
      break;
    default:
      board.hires_control = value & 1;
      break;
  }
}
