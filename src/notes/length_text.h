// A tick count written as note-length text: "4 + 8 + 16", "1*2 + i30", "-4 - 8".
#pragma once

#include <cstdint>
#include <string>

namespace quavix {

// The greedy sum of note values from the whole note down to the sixty-fourth, each shorter value
// at most once, then "i" and the 0 to 59 ticks left over; "0" for no length. A negative length is
// written as "-" and the text of its magnitude, with every " + " written " - ".
std::string LengthText(std::int32_t ticks);

}  // namespace quavix
