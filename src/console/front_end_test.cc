/*
 * Checks the blank and quit-word helpers on their own, without running the loop that uses them.
 */
#include "console/front_end.h"

#include <gtest/gtest.h>

namespace quavix {
namespace {

TEST(IsBlank, OnlySpaceAndTab) {
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int ch = 0; ch < 256; ++ch) {
    EXPECT_EQ(IsBlank(static_cast<char>(ch)), ch == ' ' || ch == '\t') << ch;
  }
}

TEST(RemoveBlanks, DropsSpacesAndTabsEverywhere) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t \t", ""},
      {"+ 8 .", "+8."},
      {"\t-i 3 0 ", "-i30"},
      {"e x\ti t", "exit"},
      {"exit now", "exitnow"},
      {"4\v\f", "4\v\f"},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(RemoveBlanks(text), kept) << text;
}

TEST(IsQuitCommand, ExactWordsOnly) {
  for (std::string_view word : {"exit", "quit", "q"}) EXPECT_TRUE(IsQuitCommand(word)) << word;
  // "q." and "qq" make sure that a word which merely begins like a quit word is refused.
  for (std::string_view word : {"", "Q", "Exit", "QUIT", "qq", "exitnow", "qui", "q.", " q"}) {
    EXPECT_FALSE(IsQuitCommand(word)) << word;
  }
}

}  // namespace
}  // namespace quavix
