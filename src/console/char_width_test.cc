/*
 * Checks CharWidth against fixed code points that cover its four answers: 0, 1, 2 and kNoWidth.
 */
#include "console/char_width.h"

#include <gtest/gtest.h>

namespace quavix {
namespace {

TEST(CharWidth, ByTheProgramsOwnTable) {
  // 0x110000 is one past the last code point, 0x10FFFF: input out of range must give kNoWidth too.
  const struct {
    char32_t code;
    int width;
  } cases[] = {
      {U'a', 1},          {U'~', 1},
      {0x7F, kNoWidth},   {0x01, kNoWidth},
      {0x85, kNoWidth},   {U'é', 1},
      {0x0301, 0},        {0x200B, 0},
      {0x200D, 0},        {0xFE0F, 0},
      {0x1160, 0},        {U'中', 2},
      {0x3000, 2},        {0xFF21, 2},
      {0x1F600, 2},       {0xAC00, 2},
      {0x20000, 2},       {0x0378, kNoWidth},
      {0xE000, 1},        {0x10FFFF, kNoWidth},
      {0x2028, kNoWidth}, {0x110000, kNoWidth},
      {0x00AD, 1},
  };
  for (const auto& c : cases) {
    // A mismatch does not stop the loop, so one run reports every wrong code, in hex.
    EXPECT_EQ(CharWidth(c.code), c.width) << std::hex << static_cast<unsigned>(c.code);
  }
}

}  // namespace
}  // namespace quavix
