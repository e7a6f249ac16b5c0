/*
 * Keeps typed lines within limits on their number and total cost, and searches them from newer to
 * older. AddToHistory turns unwanted lines away before it changes anything, then drops old entries
 * and appends, so that the byte total stays the sum of the stored costs. FindInHistory builds the
 * table of the search text once and uses it for each line it visits.
 */
#include "console/edit_history.h"

#include <algorithm>

#include "console/line_chars.h"

namespace quavix {
namespace {

// An empty line counts as blank too.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Knuth-Morris-Pratt: table[i] is the length of the longest proper prefix of text[0..i] that is
// also its suffix.
void BuildTable(std::string_view text, std::vector<std::size_t>& table) {
  table.assign(text.size(), 0);
  std::size_t length = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    while (length > 0 && text[i] != text[length]) length = table[length - 1];
    if (text[i] == text[length]) ++length;
    // For "abab" the table is 0, 0, 1, 2.
    table[i] = length;
  }
}

// Needs a text that is not empty and the table built from it. A mismatch shortens the match but
// never moves back in the haystack, which keeps the search linear.
std::optional<std::size_t> Find(std::string_view haystack, std::string_view text,
                                const std::vector<std::size_t>& table) {
  std::size_t matched = 0;
  for (std::size_t i = 0; i < haystack.size(); ++i) {
    while (matched > 0 && haystack[i] != text[matched]) matched = table[matched - 1];
    if (haystack[i] == text[matched]) ++matched;
    if (matched == text.size()) return i + 1 - text.size();
  }
  return std::nullopt;
}

}  // namespace

void AddToHistory(EditHistory& history, std::string_view line) {
  if (IsBlank(line)) return;
  if (!history.lines.empty() && history.lines.back().text == line) return;
  // Spares counting the characters of a line over 8192 bytes.
  if (line.size() > kHistoryLineChars * 4) return;
  const std::size_t chars = CountUnits(line);
  if (chars > kHistoryLineChars) return;
  const std::size_t cost = (chars + 1) * 4;
  // The oldest lines that go to make room, all at once.
  std::size_t dropped = 0;
  // Ends at the latest with no lines left, as one line costs at most 2049 * 4 = 8196 bytes, far
  // below kHistoryBytes.
  while (dropped < history.lines.size() && (history.lines.size() - dropped >= kHistoryLines ||
                                            history.bytes + cost > kHistoryBytes)) {
    history.bytes -= history.lines[dropped].cost;
    ++dropped;
  }
  history.lines.erase(history.lines.begin(),
                      history.lines.begin() + static_cast<std::ptrdiff_t>(dropped));
  history.lines.push_back(EditHistory::Entry{std::string(line), cost});
  history.bytes += cost;
}

std::optional<HistoryMatch> FindInHistory(const EditHistory& history, std::string_view text,
                                          std::size_t line, std::size_t from,
                                          std::size_t& looked_at, std::vector<std::size_t>& table) {
  if (text.empty() || line >= history.lines.size()) return std::nullopt;
  BuildTable(text, table);
  for (std::size_t i = line + 1; i-- > 0;) {
    std::string_view haystack = history.lines[i].text;
    // Only the first line starts at `from`, cut to its length because remove_prefix must not go
    // past the end.
    const std::size_t start = i == line ? std::min(from, haystack.size()) : 0;
    haystack.remove_prefix(start);
    looked_at += haystack.size();
    if (const auto at = Find(haystack, text, table)) return HistoryMatch{i, start + *at};
  }
  return std::nullopt;
}

}  // namespace quavix
