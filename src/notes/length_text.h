// A tick count written as note-length text: "4 + 8 + 16", "1*2 + i30", "-4 - 8".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notes/text_rooms.h"

namespace quavix {

// The longest length text, "-1*559240 - 2 - 4 - 8 - 16 - 32 - 64 - i59". The text is written for
// every command, so it goes into a room that the caller gives instead of the heap.
inline constexpr std::size_t kLongestLengthText = 42;
static_assert(kLongestLengthText <= kLengthTextRoom,
              "kLengthTextRoom must hold the longest length text");

// The greedy sum of note values from the whole note down to the sixty-fourth, each shorter value
// at most once, then "i" and the 0 to 59 ticks left over; "0" for no length. A negative length is
// written as "-" and the text of its magnitude, with every " + " written " - ". The text is
// written at the start of `room`, whose bytes past the text it may overwrite too, and stays valid
// as long as the room is not reused.
std::string_view LengthText(std::int32_t ticks, TextRoom<kLengthTextRoom> room);

}  // namespace quavix
