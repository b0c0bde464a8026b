// A page of text for a fixed-pitch font: what the monitor shows in place of the picture.
#pragma once

#include <string>
#include <vector>

// How many rows and columns of characters a window's picture area holds.
struct TextGrid {
  int rows = 0;
  int cols = 0;
};

// The grid of the default window: its 520 x 392 picture area in a font of 8 x 12 pixels
// (the size of the classic fixed-pitch system font).
inline constexpr TextGrid kDefaultTextGrid{32, 65};

struct TextView {
  std::vector<std::string> rows;  // from the top; printable ASCII, at most the grid's width
  int rule_below_row = -1;        // a one-pixel line across the bottom of this row; -1: none
};
