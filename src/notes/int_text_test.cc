/*
 * Checks the integer readers and the writer against literal tables, then ShortDecimal against
 * StrToInt for every value below 10000. ShortDecimal takes a packed word, so its tests go through
 * ShortDecimalOf, which packs a text and sets the bytes past it. The StrToInt tables must hold
 * before its use as the reference means anything.
 */
#include "notes/int_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace quavix {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(StrToInt, ReadsIntegers) {
  // In the row -$80000000 the sign negates 0x80000000 modulo 2^32, which gives the same bits,
  // hence kMin.
  const std::pair<std::string, std::int32_t> cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"  12", 12},
      {"2147483647", kMax},
      {"999999999", 999999999},
      {"1000000000", 1000000000},
      {"000000009", 9},
      {"-2147483648", kMin},
      {"00000000000000000002147483647", kMax},
      {"$10", 16},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1f", 31},
      {"0XaBc", 0xabc},
      {"-$10", -16},
      {"+0x10", 16},
      {"$0", 0},
      {"$7FFFFFFF", kMax},
      {"$80000000", kMin},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", kMin},
      {"$00000000000FFFFFFFF", -1},
      {std::string("12\0garbage", 10), 12},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << text;
}

TEST(StrToInt, RejectsWhatIsNoInteger) {
  // The NUL and the 5 are separate literals because "\05" would be a single octal escape. Slash
  // and colon are the neighbours of 0 and 9 in ASCII.
  const std::string cases[] = {
      "",
      "+",
      "-",
      "$",
      "0x",
      "x",
      "-0x",
      "+-1",
      "--1",
      "1-",
      "1 ",
      "1x",
      "12a",
      "1/",
      "1:",
      "/",
      ":",
      "9\x80",
      "a",
      "$G",
      "0x1g",
      "$-1",
      "0$1",
      "00x1",
      "1.0",
      " ",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      "$100000000",
      "0x123456789",
      std::string("\0"
                  "5",
                  2),
      std::string("-\0"
                  "5",
                  3),
      "\t1",
      "\xef\xbc\x91",
  };
  for (const std::string& text : cases) EXPECT_EQ(StrToInt(text), std::nullopt) << text;
}

// ShortDecimal of a text, from the word of its first 4 bytes, with every kind of byte past it.
std::uint32_t ShortDecimalOf(std::string_view text, char past) {
  std::string padded(text);
  // Four extra bytes keep the reads below in bounds even for an empty text.
  padded.resize(text.size() + 4, past);
  std::uint32_t word = 0;
  // Runs from byte 3 down so that the first character ends in the lowest bits: "12" before '9'
  // gives 0x39393231.
  for (std::size_t i = 4; i-- > 0;) word = (word << 8) | static_cast<unsigned char>(padded[i]);
  return ShortDecimal({word, text.size()});
}

TEST(ShortDecimal, ReadsOneToFourDigitsAsStrToInt) {
  for (int value = 0; value < 10000; ++value) {
    for (const char* format : {"%d", "%02d", "%03d", "%04d"}) {
      char text[8];
      ASSERT_GT(std::snprintf(text, sizeof text, format, value), 0);
      if (std::string_view(text).size() > 4) continue;
      for (const char past : {'\0', '9', 'x', '\xff'}) {
        ASSERT_EQ(ShortDecimalOf(text, past), static_cast<std::uint32_t>(*StrToInt(text)))
            << text << " before " << int{past};
      }
    }
  }
}

TEST(ShortDecimal, LeavesEverythingElseToStrToInt) {
  // Size 0 is refused because size - 1 wraps around to the largest std::size_t.
  EXPECT_EQ(ShortDecimalOf("", '5'), kNoShortDecimal);
  EXPECT_EQ(ShortDecimalOf("12345", '5'), kNoShortDecimal);
  // Every byte that is no digit, at every place of texts of every size.
  for (std::size_t size = 1; size <= 4; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int code = 0; code < 256; ++code) {
        if (code >= '0' && code <= '9') continue;
        // The nines around the bad byte are the tightest neighbours: 9 + 0x76 is 0x7F, just short
        // of the top bit, while ':' gives 0x0A + 0x76 = 0x80 and is caught.
        std::string text(size, '9');
        text[at] = static_cast<char>(code);
        EXPECT_EQ(ShortDecimalOf(text, '5'), kNoShortDecimal) << testing::PrintToString(text);
      }
    }
  }
}

TEST(IntToStr, WritesDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(42), "42");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(kMax), "2147483647");
  EXPECT_EQ(IntToStr(kMin), "-2147483648");
}

}  // namespace
}  // namespace quavix
