// The sizes that line input and output rest on, and why each follows from the next.
//
// Input: every line that the command loop parses may be read past its end.
//   kCommandPadding (4, notes/text_rooms.h): ParseCommand reads a number as one word of 4 bytes
//     from where it starts, so up to 4 bytes past the end of its text.
//   <= kLinePadding (8): the bytes past every line that ReadLine hands out which may be read: the
//     joined line has them appended, RemoveBlanks leaves as many in its room, and a line in the
//     input block has at least kLineMarksWidth bytes of the block after it.
//   <= kLineMarksWidth (64): the bytes that MarkLineBytes marks at once, also from a line at the
//     end of the bytes read; the input block has that many bytes past the part that reads fill, and
//     they are the padding of a line that ends there.
//
// Output: the answer to a command is written in place, in the room for a line past the buffered
// output.
//   kLongestLengthText (42, notes/length_text.h): "-1*559240 - 2 - 4 - 8 - 16 - 32 - 64 - i59".
//   <= kLengthTextRoom (48): LengthText copies its pieces as fixed-size blocks, which reach past
//     the end of the text.
//   <= kLineSpaceSize (64, notes/text_rooms.h): the room for a line that LineSpace() hands out;
//     WriteLine sends every line of at most this length through it.
//   < os::kOutputBlockSize (128): the output buffer holds less than a block between lines, and
//     once a line in the room makes it a block or more, one block is written out: what is left
//     must again be less than a block. Past the buffered output lies the room for a line and its
//     line break, kLineSpaceSize + 2 bytes (output_buffer.cc).
#pragma once

#include <cstddef>

#include "console/system_interface.h"
#include "notes/length_text.h"
#include "notes/text_rooms.h"

namespace quavix {

inline constexpr std::size_t kLinePadding = 8;
inline constexpr std::size_t kLineMarksWidth = 64;

static_assert(kCommandPadding <= kLinePadding,
              "the parser reads further past a line than line input pads it");
static_assert(kLinePadding <= kLineMarksWidth,
              "the padding of a line at the end of the bytes read is the marks' width");
static_assert(kLongestLengthText <= kLengthTextRoom,
              "kLengthTextRoom must hold the longest length text");
static_assert(kLengthTextRoom <= kLineSpaceSize,
              "LengthText writes kLengthTextRoom bytes into the room for a line");
static_assert(kLineSpaceSize < os::kOutputBlockSize,
              "a line in the room past less than a block must leave less than a block once one "
              "block is written out");

}  // namespace quavix
