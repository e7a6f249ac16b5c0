#include "console/condensed_line.h"

#include <bit>

#include "console/line_marks.h"

namespace quavix {
namespace {

constexpr bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Takes one byte of the line that is neither a blank, a carriage return nor a line end.
void Keep(char ch, CondensedLine& line) {
  if (line.Full()) return;
  if (ch == '0' && !line.after_digit) {
    if (line.leading_zeros == 2) return;
    ++line.leading_zeros;
  } else {
    line.leading_zeros = 0;
    line.after_digit = IsHexDigit(ch);
  }
  line.bytes[line.size++] = ch;
}

}  // namespace

std::size_t CondenseLinePart(std::string_view chunk, bool ctrl_z_ends_line, CondensedLine& line) {
  const char* const begin = chunk.data();
  const char* const end = begin + chunk.size();
  const char* at = begin;
  // The bytes of the line, kLineMarksWidth at a time where that many are left: only those that are
  // no blank or carriage return are looked at, and none once the condensed text is full.
  while (static_cast<std::size_t>(end - at) >= kLineMarksWidth) {
    const LineMarks marks = MarkLineBytes(at, ctrl_z_ends_line);
    // The bytes before the first line end, or all of them.
    const std::uint64_t in_line = (marks.line_ends & (0 - marks.line_ends)) - 1;
    for (std::uint64_t kept = in_line & ~marks.blanks_and_crs; kept != 0 && !line.Full();
         kept &= kept - 1) {
      Keep(at[std::countr_zero(kept)], line);
    }
    if (marks.line_ends != 0) {
      return static_cast<std::size_t>(at - begin) +
             static_cast<std::size_t>(std::countr_zero(marks.line_ends)) + 1;
    }
    at += kLineMarksWidth;
  }
  for (; at != end; ++at) {
    const char ch = *at;
    if (ch == '\n' || (ch == '\x1a' && ctrl_z_ends_line)) {
      return static_cast<std::size_t>(at - begin) + 1;
    }
    if (ch != ' ' && ch != '\t' && ch != '\r') Keep(ch, line);
  }
  return std::string_view::npos;
}

}  // namespace quavix
