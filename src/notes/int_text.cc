#include "notes/int_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace quavix {
namespace {

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The length of the hexadecimal prefix at the start of the text, or 0 when it has none.
std::size_t HexPrefixLength(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) return 2;
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) return 1;
  return 0;
}

}  // namespace

std::optional<std::int32_t> StrToInt(std::string_view text) {
  // The texts are short: a search in place costs less than the call of memchr behind find().
  text = std::string_view(text.begin(), std::find(text.begin(), text.end(), '\0'));
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));

  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);

  const std::size_t prefix = HexPrefixLength(text);
  const bool hex = prefix > 0;
  text.remove_prefix(prefix);
  if (text.empty()) return std::nullopt;

  // Accumulate in 64 bits and stop as soon as the value can no longer fit, so that any number of
  // digits is safe. Decimal allows 2^31 for the negative limit; hexadecimal all of 32 bits.
  const std::uint64_t base = hex ? 16 : 10;
  const std::uint64_t limit = hex ? 0xFFFF'FFFFu : (negative ? 0x8000'0000u : 0x7FFF'FFFFu);
  std::uint64_t value = 0;
  for (const char ch : text) {
    const int digit = hex ? HexDigitValue(ch) : (ch >= '0' && ch <= '9' ? ch - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(digit);
    if (value > limit) return std::nullopt;
  }

  // Two's complement: a hexadecimal value of 2^31 or more is negative, and a sign negates it.
  auto bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::string IntToStr(std::int32_t value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace quavix
