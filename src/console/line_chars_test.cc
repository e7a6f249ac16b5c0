#include "console/line_chars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavix {
namespace {

// The characters of a text as their byte sizes, read forward and backward.
std::vector<std::size_t> Forward(std::string_view text) {
  std::vector<std::size_t> sizes;
  for (std::size_t at = 0; at < text.size(); at = NextChar(text, at)) {
    sizes.push_back(CharAt(text, at).size);
  }
  return sizes;
}

std::vector<std::size_t> Backward(std::string_view text) {
  std::vector<std::size_t> sizes;
  for (std::size_t end = text.size(); end > 0;) {
    const std::size_t start = CharStartBefore(text, end);
    sizes.insert(sizes.begin(), end - start);
    end = start;
  }
  return sizes;
}

TEST(LineChars, CharactersReadTheSameBothWays) {
  const std::string many_marks = "a" + [] {
    std::string marks;
    for (int i = 0; i < kMaxMarks + 2; ++i) marks += "\xcc\x81";
    return marks;
  }();
  std::vector<std::size_t> many_sizes{1 + 2 * kMaxMarks, 2, 2};
  const struct {
    std::string text;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"abc", {1, 1, 1}},
      {"e\xcc\x81x", {3, 1}},                  // e and a combining acute: one character
      {"\xe4\xb8\xad\xef\xbc\xa1", {3, 3}},    // wide ones
      {"\xc3", {1}},                           // a lead byte alone
      {"\xc3\xc3\xa9", {1, 2}},                // a raw byte before a valid character
      {"\xe2\x82", {1, 1}},                    // a cut-off sequence: two raw bytes
      {"\xed\xa0\x80", {1, 1, 1}},             // a surrogate is no character
      {"\xc0\xaf", {1, 1}},                    // an overlong form
      {"\xf4\x90\x80\x80", {1, 1, 1, 1}},      // beyond U+10FFFF
      {"\t\xcc\x81", {1, 2}},                  // a mark after a tab stands alone
      {"\xcc\x81\xcc\x81", {2, 2}},            // marks with no base
      {std::string("\0\xcc\x81", 3), {1, 2}},  // after NUL, shown as its code
      {"\xf0\x9f\x98\x80\xe2\x80\x8d", {7}},   // an emoji and ZWJ
      {"\xff\x80", {1, 1}},
      {many_marks, many_sizes},  // marks beyond the most a character takes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Forward(c.text), c.sizes) << c.text;
    EXPECT_EQ(Backward(c.text), c.sizes) << c.text;
  }
}

TEST(LineChars, HowTheyShow) {
  const struct {
    std::string text;
    Show show;
    int width;
  } cases[] = {
      {"a", Show::kGlyph, 1},       {"\xe4\xb8\xad", Show::kGlyph, 2},
      {"\t", Show::kTab, 1},        {"\x01", Show::kCaret, 2},
      {"\x7f", Show::kCaret, 2},    {std::string(1, '\0'), Show::kCode, 7},
      {"\xff", Show::kCode, 7},     {"\xc2\x85", Show::kCode, 7},
      {"\xcd\xb8", Show::kCode, 7}, {"\xf3\xb0\x80\x80", Show::kGlyph, 1},
      {"\xcc\x81", Show::kCode, 7}, {"\xf0\x9f\x98\x80", Show::kGlyph, 2},
  };
  for (const auto& c : cases) {
    const CharInfo info = CharAt(c.text, 0);
    EXPECT_EQ(info.show, c.show) << c.text;
    EXPECT_EQ(info.width, c.width) << c.text;
  }
}

TEST(LineChars, CountsUnitsAndWords) {
  EXPECT_EQ(CountUnits("a\xc3\xa9\xff\xe4\xb8\xad"), 4u);
  EXPECT_TRUE(IsWordChar('a', false));
  EXPECT_TRUE(IsWordChar('.', false));
  EXPECT_TRUE(IsWordChar(U'é', false));
  EXPECT_FALSE(IsWordChar(' ', false));
  EXPECT_FALSE(IsWordChar('+', false));
  EXPECT_FALSE(IsWordChar(0xDCFF, true));
}

}  // namespace
}  // namespace quavix
