// Splitting a text into lines across reads through TakeLinePart, as line input puts together the
// lines that the marks cannot hand out where they stand; the line-marks test and the line-splitter
// fuzzer both split this way.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_marks.h"
#include "note_values.h"

namespace quavix {

struct SplitLines {
  std::vector<std::string> lines;
  // What was wrong with a count that TakeLinePart gave, or nullptr.
  const char* fault = nullptr;
};

// The lines of `stream` from reads of `sizes` bytes, used in turn (none: reads of one byte; not
// all of them 0), with Ctrl-Z as a line end or not. A last line without a line end counts if it
// holds any byte.
inline SplitLines SplitInReads(std::string_view stream, std::span<const std::size_t> sizes,
                               bool ctrl_z) {
  auto is_line_end = [ctrl_z](char ch) { return test_support::IsLineEnd(ch, ctrl_z); };
  SplitLines split;
  std::string line;
  bool open = false;  // bytes of a line without its end have been taken
  std::size_t read = 0;
  while (!stream.empty()) {
    const std::size_t size = sizes.empty() ? 1 : sizes[read];
    read = sizes.empty() ? 0 : (read + 1) % sizes.size();
    std::string_view chunk = stream.substr(0, size);
    stream.remove_prefix(chunk.size());
    if (chunk.empty() && TakeLinePart(chunk, ctrl_z, line) != std::string_view::npos) {
      split.fault = "an empty read ends a line";
      return split;
    }
    while (!chunk.empty()) {
      open = true;
      const std::size_t used = TakeLinePart(chunk, ctrl_z, line);
      if (used == std::string_view::npos) break;
      if (used == 0 || used > chunk.size() || !is_line_end(chunk[used - 1])) {
        split.fault = "TakeLinePart reports a count that does not end at a line end";
        return split;
      }
      split.lines.push_back(line);
      line.clear();
      open = false;
      chunk.remove_prefix(used);
    }
  }
  if (open) split.lines.push_back(line);
  return split;
}

}  // namespace quavix
