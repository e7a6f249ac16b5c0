// A tick count written as note-length text: "4 + 8 + 16", "1*2 + i30", "-4 - 8".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notes/text_rooms.h"

namespace quavix {

// The longest length text, "-1*559240 - 2 - 4 - 8 - 16 - 32 - 64 - i59", and the bytes of a line
// room that LengthText writes: the text and the fixed-size blocks that it copies past its end. The
// text is written for every command, so it goes into the output's room for a line instead of the
// heap.
inline constexpr std::size_t kLongestLengthText = 42;
inline constexpr std::size_t kLengthTextRoom = 48;

// A room for a line of its own, for a length text written anywhere but in the output.
class LengthBuffer {
 public:
  LineRoom Room() { return LineRoom::Within(bytes, 0); }

 private:
  std::array<char, kLineSpaceSize> bytes;
};

// The greedy sum of note values from the whole note down to the sixty-fourth, each shorter value
// at most once, then "i" and the 0 to 59 ticks left over; "0" for no length. A negative length is
// written as "-" and the text of its magnitude, with every " + " written " - ". The text is
// written at the start of `room`, of which it uses the first kLengthTextRoom bytes, and stays valid
// as long as the room is not reused.
std::string_view LengthText(std::int32_t ticks, LineRoom room);

}  // namespace quavix
