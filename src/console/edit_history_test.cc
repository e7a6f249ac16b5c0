/*
 * Adds lines to an edit history and checks which of them stay, what they cost and where a search
 * finds text. The first test drives one history past its limits on line length and line count,
 * step upon step, and a fresh one past its limit in bytes. The second runs a table of searches
 * over four fixed lines.
 */
#include "console/edit_history.h"

#include <gtest/gtest.h>

#include <string>

namespace quavix {
namespace {

std::string Newest(const EditHistory& history) {
  return history.lines.empty() ? "" : history.lines.back().text;
}

TEST(EditHistory, KeepsLinesWithinItsBounds) {
  EditHistory history;
  // The second "4" repeats the newest line, since the blank lines between were not kept; the last
  // "4" stays because "+8" came between.
  for (const char* line : {"4", "", "  \t", "4", "+8", "4"}) AddToHistory(history, line);
  ASSERT_EQ(history.lines.size(), 3u);  // no blank line, no repeat of the newest
  EXPECT_EQ(history.lines[0].text, "4");
  EXPECT_EQ(history.lines[2].text, "4");

  // One character over the limit, the line is refused whole, not cut: "4" is still the newest.
  AddToHistory(history, std::string(kHistoryLineChars + 1, 'x'));
  EXPECT_EQ(Newest(history), "4");
  AddToHistory(history, std::string(kHistoryLineChars, 'x'));
  EXPECT_EQ(history.lines.back().cost, (kHistoryLineChars + 1) * 4);
  // 2048 wide characters, 6144 bytes: characters count, not bytes.
  std::string wide;
  for (std::size_t i = 0; i < kHistoryLineChars; ++i) wide += "\xe4\xb8\xad";
  AddToHistory(history, wide);
  EXPECT_EQ(Newest(history), wide);

  // Of 0 to 1499 the oldest go first: with "500" in front, the newest 1000 are left.
  for (int i = 0; i < 1500; ++i) AddToHistory(history, std::to_string(i));
  EXPECT_EQ(history.lines.size(), kHistoryLines);
  EXPECT_EQ(history.lines.front().text, "500");

  // In bytes: 2048-character lines cost 8196 bytes; 127 of them fit in 1 MiB.
  EditHistory full;
  for (int i = 0; i < 200; ++i) {
    std::string line = std::to_string(i);
    line.resize(kHistoryLineChars, '.');
    AddToHistory(full, line);
  }
  EXPECT_EQ(full.lines.size(), kHistoryBytes / ((kHistoryLineChars + 1) * 4));
  EXPECT_LE(full.bytes, kHistoryBytes);
  EXPECT_EQ(full.lines.back().text.substr(0, 3), "199");
}

TEST(EditHistory, FindsTextAsTypedNewestFirst) {
  EditHistory history;
  for (const char* line : {"a.b abc", "x*2", "aab aab", "ABC"}) AddToHistory(history, line);
  std::vector<std::size_t> table;
  std::size_t looked_at = 0;
  const struct {
    std::string text;
    std::size_t line, from;
    bool found;
    std::size_t match_line, match_at;
  } cases[] = {
      {"ab", 3, 0, true, 2, 1},                                // case counts: not "ABC"
      {"ab", 2, 2, true, 2, 5},                                // from a byte of a line on
      {"ab", 1, 0, true, 0, 4},    {"a.b", 3, 0, true, 0, 0},  // no patterns
      {"*", 3, 0, true, 1, 1},     {"aab", 3, 0, true, 2, 0},
      {"abab", 3, 0, false, 0, 0}, {"c", 3, 7, true, 0, 6},
  };
  for (const auto& c : cases) {
    const auto match = FindInHistory(history, c.text, c.line, c.from, looked_at, table);
    ASSERT_EQ(match.has_value(), c.found) << c.text;
    if (!match) continue;
    EXPECT_EQ(match->line, c.match_line) << c.text;
    EXPECT_EQ(match->at, c.match_at) << c.text;
  }
}

}  // namespace
}  // namespace quavix
