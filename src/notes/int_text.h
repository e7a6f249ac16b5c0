// Conversions between 32-bit integers and their text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quavix {

// Reads a whole text as a 32-bit integer, or nothing when it is not one. Accepted: leading spaces,
// at most one sign, then decimal digits or one of the hexadecimal prefixes $ x X 0x 0X followed by
// hexadecimal digits, and nothing after the digits. The text ends at its first NUL byte. Decimal
// values must fit in 32 bits; hexadecimal ones may use all 32 bits, read as two's complement.
std::optional<std::int32_t> StrToInt(std::string_view text);

// A short text as one 32-bit word of its first 4 bytes, the first in the lowest bits (those past
// the text may hold anything), and its size.
struct ShortText {
  std::uint32_t word = 0;
  std::size_t size = 0;
};

// The value of a text of 1 to 4 decimal digits and nothing else, or kNoShortDecimal. It is read
// without a step per digit: nearly every number of a command is such a text.
inline constexpr std::uint32_t kNoShortDecimal = 0xFFFF'FFFF;
std::uint32_t ShortDecimal(ShortText text);

// The decimal digits of the value, with "-" before a negative one.
std::string IntToStr(std::int32_t value);

}  // namespace quavix
