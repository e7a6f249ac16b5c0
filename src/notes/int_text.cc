#include "notes/int_text.h"

#include <array>
#include <cstddef>

namespace quavix {
namespace {

constexpr std::uint8_t kNoDigit = 0xFF;

// The value of every character as a hexadecimal digit, or kNoDigit.
constexpr auto kHexDigitValue = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNoDigit);
  for (std::uint8_t d = 0; d < 10; ++d) values['0' + d] = d;
  for (std::uint8_t d = 0; d < 6; ++d) {
    values['a' + d] = static_cast<std::uint8_t>(10 + d);
    values['A' + d] = static_cast<std::uint8_t>(10 + d);
  }
  return values;
}();

// Moves `p` past a hexadecimal prefix ($ x X 0x 0X) and says whether there was one.
bool SkipHexPrefix(const char*& p, const char* end) {
  if (p != end && (*p == '$' || *p == 'x' || *p == 'X')) {
    ++p;
    return true;
  }
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::int32_t> StrToInt(std::string_view text) {
  // One pass over the text, which ends at its end or at its first NUL byte. A NUL byte fails
  // every test of a sign, a prefix or a digit, so it needs a test of its own only where one fails.
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && *p == ' ') ++p;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;

  const bool hex = SkipHexPrefix(p, end);
  if (p == end || *p == '\0') return std::nullopt;

  // Accumulate in 64 bits and stop as soon as the value can no longer fit, so that any number of
  // digits is safe. Decimal allows 2^31 for the negative limit; hexadecimal all of 32 bits.
  const std::uint64_t base = hex ? 16 : 10;
  const std::uint64_t limit = hex ? 0xFFFF'FFFFu : (negative ? 0x8000'0000u : 0x7FFF'FFFFu);
  std::uint64_t value = 0;
  for (; p != end; ++p) {
    const std::uint8_t digit = kHexDigitValue[static_cast<unsigned char>(*p)];
    if (digit >= base) {
      if (*p == '\0') break;
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }

  // Two's complement: a hexadecimal value of 2^31 or more is negative, and a sign negates it.
  auto bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

}  // namespace quavix
