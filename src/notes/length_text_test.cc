/*
 * Checks LengthText against texts written out by hand, then against PlainLengthText, which finds
 * the same sum by repeated division instead of tables. Each test reuses one buffer, so a returned
 * text must be compared before the next call overwrites it.
 */
#include "notes/length_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "length_buffer.h"
#include "note_values.h"

namespace quavix {
namespace {

TEST(LengthText, WritesTheGreedySumOfNoteValues) {
  // For the largest total, 559240 whole notes take 2147481600 ticks and leave 2047, which is 1920
  // + 120 + 7.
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
  test_support::LengthBuffer buffer;
  for (const auto& [ticks, text] : cases)
    EXPECT_EQ(LengthText(ticks, buffer.Room()), text) << ticks;
}

TEST(LengthText, WritesANegativeLengthAsMinusItsMagnitude) {
  // The lowest total has a magnitude one above the largest positive value, hence i8 where its
  // neighbour has i7.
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
  test_support::LengthBuffer buffer;
  for (const auto& [ticks, text] : cases)
    EXPECT_EQ(LengthText(ticks, buffer.Room()), text) << ticks;
}

// The greedy sum written the plain way, one note value after the other, as a second reading of
// every text the tables can give.
std::string PlainLengthText(std::int64_t ticks) {
  const char* separator = ticks < 0 ? " - " : " + ";
  // Negating in 64 bits keeps the lowest 32-bit total from overflowing.
  std::int64_t rest = ticks < 0 ? -ticks : ticks;
  std::string text;
  // The sum is greedy only if the values run from the longest down, and none may be zero, as each
  // is a divisor.
  for (const auto& [name, value] : test_support::kNoteValues) {
    const std::int64_t count = rest / value;
    rest %= value;
    if (count == 0) continue;
    if (!text.empty()) text += separator;
    text += name;
    if (count > 1) text += "*" + std::to_string(count);
  }
  if (rest > 0) {
    if (!text.empty()) text += separator;
    text += "i" + std::to_string(rest);
  }
  if (text.empty()) return "0";
  return ticks < 0 ? "-" + text : text;
}

// Every remainder below a whole note, alone and after one, two and the most whole notes, of
// either sign.
TEST(LengthText, EveryRemainderBelowAWholeNoteAsThePlainGreedySum) {
  // The counts 999 and 1000 lie on either side of kTabledWholes, where LengthText changes from its
  // table to std::to_chars. With 559239 every remainder still fits in 32 bits; one more whole note
  // would overflow at the larger ones.
  test_support::LengthBuffer buffer;
  for (const std::int64_t wholes : {0, 1, 2, 9, 10, 99, 100, 999, 1000, 559239}) {
    for (std::int64_t below = 0; below < 3840; ++below) {
      for (const std::int64_t sign : {1, -1}) {
        const std::int64_t ticks = sign * (wholes * 3840 + below);
        ASSERT_EQ(LengthText(static_cast<std::int32_t>(ticks), buffer.Room()),
                  PlainLengthText(ticks))
            << ticks;
      }
    }
  }
}

}  // namespace
}  // namespace quavix
