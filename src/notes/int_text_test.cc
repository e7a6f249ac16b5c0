/*
 * Runs StrToInt over two tables, one pairing texts with the values expected, the other holding
 * texts that must give nothing. The texts are std::string, so that a NUL byte can lie inside their
 * length. A failed case prints its text and the loop goes on.
 */
#include "notes/int_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quavix {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(StrToInt, ReadsIntegers) {
  // The digits of -$FFFFFFFF fill all 32 bits, and negating them modulo 2^32 leaves 1.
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
  // The characters / and : stand just before 0 and just after 9. The literal "\0" "5" is split
  // because "\05" would be read as one octal escape.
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

}  // namespace
}  // namespace quavix
