// The reading of a 32-bit integer from its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quavix {

// Reads a whole text as a 32-bit integer, or nothing when it is not one. Accepted: leading spaces,
// at most one sign, then decimal digits or one of the hexadecimal prefixes $ x X 0x 0X followed by
// hexadecimal digits, and nothing after the digits. The text ends at its first NUL byte. Decimal
// values must fit in 32 bits; hexadecimal ones may use all 32 bits, read as two's complement.
std::optional<std::int32_t> StrToInt(std::string_view text);

}  // namespace quavix
