#include "console/editor_text.h"

#include <cstdint>
#include <string>

namespace quavix {
namespace {

constexpr std::uint32_t kRawByteBase = 0xDC00;

}  // namespace

// 0xC0 and 0xC1 could start only overlong forms, and 0xF5 and above only values past U+10FFFF, so
// they give 0 like continuation bytes.
int Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::optional<wchar_t> DecodeUtf8(std::string_view sequence) {
  if (sequence.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(sequence[0]);
  const int length = Utf8Length(lead);
  if (length == 0 || sequence.size() != static_cast<std::size_t>(length)) return std::nullopt;
  if (length == 1) return static_cast<wchar_t>(lead);
  // Keeps the lead's value bits: for E2 82 AC the mask is 0x0F, leaving 2, and the loop goes on to
  // 0x82 and 0x20AC.
  std::uint32_t value = lead & (0x7Fu >> length);
  for (const char ch : sequence.substr(1)) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return static_cast<wchar_t>(value);
}

wchar_t RawByteChar(unsigned char byte) { return static_cast<wchar_t>(kRawByteBase + byte); }

void AppendBytes(std::wstring_view text, std::string& bytes) {
  for (const wchar_t ch : text) {
    const auto c = static_cast<std::uint32_t>(std::char_traits<wchar_t>::to_int_type(ch));
    if (c >= kRawByteBase && c <= kRawByteBase + 0xFF) {
      bytes.push_back(static_cast<char>(c - kRawByteBase));
    } else if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace quavix
