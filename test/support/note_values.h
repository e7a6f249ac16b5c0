// The note values as the format has them, written down once for the tests, the fuzzers and the
// benchmark's generator, to check the program against a reading of their own: each value's name
// and its length in ticks, 3840 to the whole note, from the longest down. A dot adds half the
// length, two dots three quarters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quavix::test_support {

struct NoteValue {
  std::string_view name;
  std::int64_t ticks;
};

inline constexpr std::array<NoteValue, 7> kNoteValues = {{
    {"1", 3840},
    {"2", 1920},
    {"4", 960},
    {"8", 480},
    {"16", 240},
    {"32", 120},
    {"64", 60},
}};

// The length of a note value of `ticks` written with `dots` dots, none to two.
constexpr std::int64_t DottedTicks(std::int64_t ticks, std::size_t dots) {
  return dots == 0 ? ticks : dots == 1 ? ticks + ticks / 2 : ticks + ticks / 2 + ticks / 4;
}

// Whether `ch` ends an input line: the line feed, and Ctrl-Z where that rule holds.
constexpr bool IsLineEnd(char ch, bool ctrl_z) { return ch == '\n' || (ctrl_z && ch == '\x1a'); }

}  // namespace quavix::test_support
