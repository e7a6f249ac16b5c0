// The layout of a line over the rows of a window: where each character starts and how many
// columns it takes. Characters flow from row to row; a wide character that does not fit in what
// is left of a row starts the next one, and a code or ^X shown in several columns may break over
// two rows. The end of a full row is the start of the next.
#pragma once

#include <cstdint>

#include "console/line_chars.h"

namespace quavix {

struct Pos {
  std::int64_t row = 0;
  int column = 0;  // always below the window's width
  friend bool operator==(const Pos&, const Pos&) = default;
  friend auto operator<=>(const Pos&, const Pos&) = default;  // NOLINT(modernize-use-nullptr)
};

struct Placed {
  Pos start;  // where the character shows
  Pos next;   // where the next one may start
  int cells;  // columns it shows in (a wide one in a window of 1 column shows as one placeholder)
};

Placed Place(const CharInfo& info, Pos at, int columns);

}  // namespace quavix
