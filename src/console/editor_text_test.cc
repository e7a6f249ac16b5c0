#include "console/editor_text.h"

#include <gtest/gtest.h>

namespace quavix {
namespace {

TEST(Utf8Length, FromTheLeadByte) {
  const std::pair<unsigned char, int> cases[] = {
      {0x00, 1}, {'4', 1},  {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 0}, {0xC1, 0}, {0xC2, 2},
      {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0},
  };
  for (const auto& [lead, length] : cases) EXPECT_EQ(Utf8Length(lead), length) << int{lead};
}

TEST(DecodeUtf8, GivesTheCharacterOfAValidSequence) {
  const std::pair<std::string_view, wchar_t> cases[] = {
      {"4", L'4'},
      {"\xc2\xbd", 0xBD},
      {"\xc3\xa9", 0xE9},
      {"\xe2\x82\xac", 0x20AC},
      {"\xed\x9f\xbf", 0xD7FF},
      {"\xee\x80\x80", 0xE000},
      {"\xf0\x9d\x85\x9f", 0x1D15F},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF},
  };
  for (const auto& [bytes, ch] : cases) {
    EXPECT_EQ(DecodeUtf8(bytes), ch) << testing::PrintToString(bytes);
    std::string back;
    AppendBytes(std::wstring(1, ch), back);
    EXPECT_EQ(back, bytes);
  }
}

TEST(DecodeUtf8, RejectsWhatIsNoCharacter) {
  const std::string_view cases[] = {
      "",
      "\x80",
      "\xff",
      "\xc3",              // cut short
      "\xc3\x41",          // not continued
      "\xc3\xa9\xa9",      // too long
      "\xc0\xaf",          // overlong
      "\xe0\x80\xaf",      // overlong
      "\xf0\x80\x80\xaf",  // overlong
      "\xed\xa0\x80",      // a surrogate
      "\xed\xb2\x80",      // a surrogate, the one that stands for the byte 0x80
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
  };
  for (const std::string_view bytes : cases) {
    EXPECT_EQ(DecodeUtf8(bytes), std::nullopt) << testing::PrintToString(bytes);
  }
}

// Every byte that is no part of a character, and the NUL byte, comes back as itself, beside real
// characters.
TEST(AppendBytes, GivesEveryRawByteBack) {
  for (int byte = 0x00; byte <= 0xFF; byte = byte == 0 ? 0x80 : byte + 1) {
    const std::wstring text = {L'i', RawByteChar(static_cast<unsigned char>(byte)), 0xE9};
    std::string bytes;
    AppendBytes(text, bytes);
    EXPECT_EQ(bytes, std::string("i") + static_cast<char>(byte) + "\xc3\xa9") << byte;
  }
}

}  // namespace
}  // namespace quavix
