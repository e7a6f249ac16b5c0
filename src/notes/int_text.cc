#include "notes/int_text.h"

#include <array>
#include <charconv>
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

std::uint32_t ShortDecimal(ShortText text) {
  const std::size_t size = text.size;
  if (size - 1 >= 4) return kNoShortDecimal;
  constexpr std::uint32_t kEveryByte = 0x0101'0101u;
  const std::uint32_t bytes = 0xFFFF'FFFFu >> (8 * (4 - size));
  // Each digit to its value; a byte is a digit exactly when that gives 9 or less. Adding 0x76 to
  // such a value leaves the top bit clear; any other value has it set, before or after, and a
  // carry into the next byte comes only from a byte that is no digit and is already caught.
  const std::uint32_t values = (text.word ^ (kEveryByte * '0')) & bytes;
  if ((((values + kEveryByte * 0x76) | values) & (kEveryByte << 7)) != 0) {
    return kNoShortDecimal;
  }
  // Moved up to the top of the word, the digits read as a number of 4 digits with leading zeros:
  // neighbouring digits are joined by one multiplication, then the two pairs.
  std::uint32_t v = values << (8 * (4 - size));
  v = v * 10 + (v >> 8);
  return (v & 0xFF) * 100 + ((v >> 16) & 0xFF);
}

std::string IntToStr(std::int32_t value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace quavix
