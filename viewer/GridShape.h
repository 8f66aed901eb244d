#pragma once
// Which pages a page grid holds and how they are arranged: page
// `firstPage` (-1 for the blank cell before page 0 of the cover mode) in
// the top-left cell, then row by row.
#include <cstdint>

namespace viewer {

struct GridShape {
  int32_t pageCount = 0;
  int32_t firstPage = 0;
  int32_t columns = 1;
  int32_t rows = 1;
};

}  // namespace viewer
