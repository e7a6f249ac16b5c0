/*
 * Checks the blank and quit-word routines that the command loop calls on its lines. One table of
 * texts feeds both RemoveBlanks tests, first with a fresh string for each case, then with one
 * string for them all.
 */
#include "console/command_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace quavix {
namespace {

TEST(IsBlank, OnlySpaceAndTab) {
  for (int ch = 0; ch < 256; ++ch) {
    EXPECT_EQ(IsBlank(static_cast<char>(ch)), ch == ' ' || ch == '\t') << ch;
  }
}

const std::pair<std::string_view, std::string_view> kBlankCases[] = {
    {"", ""},
    {" \t \t", ""},
    {"+ 8 .", "+8."},
    {"\t-i 3 0 ", "-i30"},
    {"e x\ti t", "exit"},
    {"exit now", "exitnow"},
    {"4\v\f", "4\v\f"},
};

TEST(RemoveBlanks, DropsSpacesAndTabsEverywhere) {
  for (const auto& [text, kept] : kBlankCases) {
    std::string room;
    EXPECT_EQ(RemoveBlanks(text, room), kept) << text;
  }
}

// The same string serves for line after line, longer and shorter ones, and keeps nothing of the
// line before.
TEST(RemoveBlanks, IntoAStringThatServesAgain) {
  // At 30 bytes this is longer than any case, so RemoveBlanks never resizes it and old bytes stay
  // behind the new text. Only the returned size keeps them out of the result.
  std::string kept = "what a line before left behind";
  for (int round = 0; round < 2; ++round) {
    for (const auto& [text, expected] : kBlankCases) {
      EXPECT_EQ(RemoveBlanks(text, kept), expected) << text;
    }
  }
}

TEST(IsQuitCommand, ExactWordsOnly) {
  for (std::string_view word : {"exit", "quit", "q"}) EXPECT_TRUE(IsQuitCommand(word)) << word;
  // Blanks are not removed here, so " q" fails.
  for (std::string_view word : {"", "Q", "Exit", "QUIT", "qq", "exitnow", "qui", "q.", " q"}) {
    EXPECT_FALSE(IsQuitCommand(word)) << word;
  }
}

}  // namespace
}  // namespace quavix
