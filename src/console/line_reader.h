// Line input: standard input is read in large blocks, and the lines are handed out where they
// stand in the block wherever they can be.
#pragma once

#include <cstddef>
#include <cstdint>

#include "notes/text_rooms.h"

namespace quavix {

// Every line that the command loop parses may be read past its end. The sizes that this rests on,
// each at most the next:
//   kCommandPadding (4, notes/text_rooms.h): ParseCommand reads a number as one word of 4 bytes
//     from where it starts, so up to 4 bytes past the end of its text.
//   kLinePadding (8): the bytes past every line that ReadLine hands out which may be read: the
//     joined line has them appended, RemoveBlanks leaves as many in its room, and a line in the
//     input block has at least kLineMarksWidth bytes of the block after it.
//   kLineMarksWidth (64, line_marks.h): the bytes that MarkLineBytes marks at once, also from a
//     line at the end of the bytes read; the input block has that many bytes past the part that
//     reads fill, and they are the padding of a line that ends there (line_reader.cc).
inline constexpr std::size_t kLinePadding = 8;
static_assert(kCommandPadding <= kLinePadding,
              "the parser reads further past a line than line input pads it");

// The most bytes of a line (carriage returns counted) that ReadLine holds and hands out as they
// are; of a longer line it hands out the condensed text (console/condensed_line.h), which holds no
// blank and has the line's answer, so that a line of any length takes no more memory than this.
inline constexpr std::size_t kLongestHeldLine = 4096;

// What ReadLine found: a line, the end of input, or a request to end that stopped it.
enum class LineResult : std::uint8_t { kLine, kEnd, kStopped };

// Reads the next line of standard input, without its line end and without any carriage return
// (of a line longer than kLongestHeldLine, its condensed text), and points `line` at it until the
// next call; `has_blank` tells whether it holds a space or a tab. A last line without a line end is
// still delivered at the end of input, but not where a request to end stopped the reading. At
// least kLinePadding bytes past the end of the line may be read, whatever they hold. The streams
// are prepared first, by InitConsole().
LineResult ReadLine(PaddedText& line, bool& has_blank);

// Forgets the input left and any end of input seen, so that the next ReadLine reads anew: for a
// test that reads several inputs in turn, each to its end.
void RestartLineReader();

}  // namespace quavix
