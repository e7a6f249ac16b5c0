#include "console/line_layout.h"

#include <gtest/gtest.h>

namespace quavix {
namespace {

CharInfo Info(Show show, int width) {
  CharInfo info;
  info.size = 1;
  info.show = show;
  info.width = static_cast<std::uint8_t>(width);
  return info;
}

TEST(LineLayout, WhereACharacterShowsAndWhereTheNextStarts) {
  const struct {
    CharInfo info;
    Pos at;
    int columns;
    Pos start, next;
  } cases[] = {
      {Info(Show::kGlyph, 1), {0, 0}, 10, {0, 0}, {0, 1}},
      {Info(Show::kGlyph, 1), {3, 9}, 10, {3, 9}, {4, 0}},  // the row's end: the next row
      {Info(Show::kGlyph, 2), {0, 8}, 10, {0, 8}, {1, 0}},
      {Info(Show::kGlyph, 2), {0, 9}, 10, {1, 0}, {1, 2}},  // does not fit: starts the next row
      {Info(Show::kGlyph, 2), {5, 0}, 1, {5, 0}, {6, 0}},   // one placeholder column
      {Info(Show::kTab, 1), {0, 1}, 80, {0, 1}, {0, 8}},
      {Info(Show::kTab, 1), {0, 8}, 80, {0, 8}, {0, 16}},
      {Info(Show::kTab, 1), {0, 8}, 10, {0, 8}, {1, 0}},    // no further than the row's end
      {Info(Show::kCaret, 2), {0, 9}, 10, {0, 9}, {1, 1}},  // ^X over two rows
      {Info(Show::kCode, 7), {0, 5}, 10, {0, 5}, {1, 2}},
      {Info(Show::kCode, 7), {0, 0}, 3, {0, 0}, {2, 1}},
      {Info(Show::kCode, 7), {0, 0}, 1, {0, 0}, {7, 0}},
  };
  for (const auto& c : cases) {
    const Placed placed = Place(c.info, c.at, c.columns);
    EXPECT_EQ(placed.start, c.start) << c.at.row << "," << c.at.column << " of " << c.columns;
    EXPECT_EQ(placed.next, c.next) << c.at.row << "," << c.at.column << " of " << c.columns;
  }
}

}  // namespace
}  // namespace quavix
