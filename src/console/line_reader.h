// Line input: standard input is read in large blocks, and the lines are handed out where they
// stand in the block wherever they can be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quavix {

// The most bytes of a line (carriage returns counted) that ReadLine holds and hands out as they
// are; of a longer line it hands out the condensed text (console/condensed_line.h), which holds no
// blank and has the line's answer, so that a line of any length takes no more memory than this.
inline constexpr std::size_t kLongestHeldLine = 4096;

// What ReadLine found: a line, the end of input, or a request to end that stopped it.
enum class LineResult : std::uint8_t { kLine, kEnd, kStopped };

// Reads the next line of standard input, without its line end and without any carriage return
// (of a line longer than kLongestHeldLine, its condensed text), and points `line` at it until the
// next call; `has_blank` tells whether it holds a space or a tab. A last line without a line end is
// still delivered at the end of input, but not where a request to end stopped the reading. The end
// of input is handed out once, and a call after it reads standard input anew. The streams are
// prepared first, by InitConsole().
LineResult ReadLine(std::string_view& line, bool& has_blank);

}  // namespace quavix
