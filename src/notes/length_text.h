// A tick count written as note-length text: "4 + 8 + 16", "1*2 + i30", "-4 - 8".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quavix {

// Room for the longest length text, "-1*559240 - 2 - 4 - 8 - 16 - 32 - 64 - i59" (42 characters),
// and for the fixed-size blocks that LengthText copies past its end. The text is written for every
// command, so it goes into the caller's buffer instead of the heap.
inline constexpr std::size_t kLengthTextRoom = 48;
using LengthBuffer = std::array<char, kLengthTextRoom>;

// The greedy sum of note values from the whole note down to the sixty-fourth, each shorter value
// at most once, then "i" and the 0 to 59 ticks left over; "0" for no length. A negative length is
// written as "-" and the text of its magnitude, with every " + " written " - ". The text is
// written at the start of `buffer` and stays valid as long as the buffer is not reused.
// Any kLengthTextRoom bytes serve as the buffer, a LengthBuffer among them.
std::string_view LengthText(std::int32_t ticks, std::span<char, kLengthTextRoom> buffer);

}  // namespace quavix
