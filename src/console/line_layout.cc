/*
 * Places one character from its position and the window's width alone; passing each next back as
 * at lays out a line.
 */
#include "console/line_layout.h"

#include <algorithm>

namespace quavix {

Placed Place(const CharInfo& info, Pos at, int columns) {
  Placed placed{at, at, info.width};
  switch (info.show) {
    case Show::kGlyph:
      placed.cells = std::min<int>(info.width, columns);
      if (at.column + placed.cells > columns) placed.start = Pos{at.row + 1, 0};
      placed.next = Pos{placed.start.row, placed.start.column + placed.cells};
      break;
    case Show::kTab:
      // At column 8 of 10, the 8 columns to the next stop are cut to 2.
      placed.cells = std::min(8 - at.column % 8, columns - at.column);
      placed.next.column += placed.cells;
      break;
    case Show::kCaret:
    case Show::kCode: {
      // Division carries over several rows, so columns must not be 0: width 7 from column 0 of 3
      // ends 2 rows down, column 1.
      const std::int64_t column = std::int64_t{at.column} + placed.cells;
      placed.next = Pos{at.row + column / columns, static_cast<int>(column % columns)};
      return placed;
    }
  }
  if (placed.next.column >= columns) placed.next = Pos{placed.next.row + 1, 0};
  return placed;
}

}  // namespace quavix
