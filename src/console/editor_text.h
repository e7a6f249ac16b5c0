// The text of the line editor: bytes typed, as the wide characters the editor works on, and back.
// A byte that is no part of a valid UTF-8 character travels as a code point that no valid text
// holds, so that every byte typed reaches the calculator as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quavix {

// How many bytes the UTF-8 sequence that `lead` starts has: 1 to 4, or 0 when it starts none.
int Utf8Length(unsigned char lead);

// The character of one whole UTF-8 sequence, or nothing when it is no valid one: a byte that
// does not continue it, an overlong form, a surrogate or a code point beyond U+10FFFF.
std::optional<wchar_t> DecodeUtf8(std::string_view sequence);

// The stand-in for a byte that is no part of a valid character, and for the NUL byte, which the
// editor would take for the end of its text: U+DC00 to U+DCFF.
wchar_t RawByteChar(unsigned char byte);

// Appends the bytes of edited text: each character in UTF-8, each stand-in as its byte.
void AppendBytes(std::wstring_view text, std::string& bytes);

}  // namespace quavix
