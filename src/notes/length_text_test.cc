#include "notes/length_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quavix {
namespace {

TEST(LengthText, WritesTheGreedySumOfNoteValues) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {0, "0"},
      {1, "i1"},
      {30, "i30"},
      {59, "i59"},
      {60, "64"},
      {90, "64 + i30"},
      {105, "64 + i45"},
      {960, "4"},
      {1440, "4 + 8"},
      {1680, "4 + 8 + 16"},
      {3840, "1"},
      {3900, "1 + 64"},
      {5760, "1 + 2"},
      {7620, "1 + 2 + 4 + 8 + 16 + 32 + 64"},
      {7679, "1 + 2 + 4 + 8 + 16 + 32 + 64 + i59"},
      {7680, "1*2"},
      {7710, "1*2 + i30"},
      {11520, "1*3"},
      {std::numeric_limits<std::int32_t>::max(), "1*559240 + 2 + 32 + i7"},
  };
  TLengthBuffer buffer;
  for (const auto& [ticks, text] : cases) EXPECT_EQ(LengthText(ticks, buffer), text) << ticks;
}

TEST(LengthText, WritesANegativeLengthAsMinusItsMagnitude) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {-1, "-i1"},
      {-7, "-i7"},
      {-30, "-i30"},
      {-960, "-4"},
      {-1680, "-4 - 8 - 16"},
      {-7680, "-1*2"},
      {-7710, "-1*2 - i30"},
      {-2147483647, "-1*559240 - 2 - 32 - i7"},
      {std::numeric_limits<std::int32_t>::min(), "-1*559240 - 2 - 32 - i8"},
  };
  TLengthBuffer buffer;
  for (const auto& [ticks, text] : cases) EXPECT_EQ(LengthText(ticks, buffer), text) << ticks;
}

}  // namespace
}  // namespace quavix
