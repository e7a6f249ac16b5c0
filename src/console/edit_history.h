// The lines typed so far, for Up, Down and Ctrl-R: the last kHistoryLines of them, and of those
// no more than kHistoryBytes, counting each line as (characters + 1) * 4 bytes; the oldest go
// first. Blank lines, a line equal to the newest and lines longer than kHistoryLineChars are not
// kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavix {

inline constexpr std::size_t kHistoryLines = 1000;
inline constexpr std::size_t kHistoryBytes = std::size_t{1} << 20;
inline constexpr std::size_t kHistoryLineChars = 2048;

struct EditHistory {
  struct Entry {
    std::string text;
    std::size_t cost = 0;  // (characters + 1) * 4
  };
  // Oldest first. A vector, which takes no memory until the first line: the editor's state is
  // made before main, where a failed allocation could not be reported.
  std::vector<Entry> lines;
  std::size_t bytes = 0;  // the sum of the costs
};

// Keeps `line` if the rules let it in.
void AddToHistory(EditHistory& history, std::string_view line);

// Where a text was found: the line (0 the oldest) and the byte where it starts there.
struct HistoryMatch {
  std::size_t line = 0;
  std::size_t at = 0;
};

// Looks for `text` as typed (bytes compared, no pattern), first in line `line` from byte `from`,
// then in each older line, in time linear in the bytes looked at, which it adds to `looked_at`.
// `table` is room for the search's table of the text.
std::optional<HistoryMatch> FindInHistory(const EditHistory& history, std::string_view text,
                                          std::size_t line, std::size_t from,
                                          std::size_t& looked_at, std::vector<std::size_t>& table);

}  // namespace quavix
