// The columns a code point takes at a terminal, from the program's own table (no locale).
#pragma once

namespace quavix {

// The width of a code point that is shown as its code (controls, unassigned code points).
inline constexpr int kNoWidth = -1;

// 0, 1 or 2 columns, or kNoWidth.
int CharWidth(char32_t code);

}  // namespace quavix
