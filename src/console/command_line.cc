#include "console/command_line.h"

namespace quavix {
namespace {

bool IsSeparator(char ch) { return static_cast<unsigned char>(ch) <= ' '; }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  const std::size_t end = command_line.size();
  while (true) {
    // Separators and empty quotes before a word are both passed over, so that "" is no word.
    while (pos < end && IsSeparator(command_line[pos])) ++pos;
    if (command_line.substr(pos, 2) == "\"\"") {
      pos += 2;
      continue;
    }
    if (pos == end) return words;

    std::string word;
    bool quoted = false;
    for (; pos < end && (quoted || !IsSeparator(command_line[pos])); ++pos) {
      if (command_line[pos] == '"') {
        quoted = !quoted;
      } else {
        word.push_back(command_line[pos]);
      }
    }
    words.push_back(std::move(word));
  }
}

}  // namespace quavix
