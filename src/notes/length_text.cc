#include "notes/length_text.h"

#include <algorithm>
#include <cstddef>

#include "notes/int_text.h"
#include "notes/note_tables.h"

namespace quavix {
namespace {

constexpr auto kWholeNote = static_cast<std::uint32_t>(NoteTicks[0]);
constexpr auto kSixtyFourth = static_cast<std::uint32_t>(NoteTicks[6]);

// Every note value is half the one before it, from the whole note down to the sixty-fourth.
static_assert([] {
  for (std::size_t k = 1; k < 7; ++k) {
    if (NoteTicks[k - 1] != 2 * NoteTicks[k]) return false;
  }
  return true;
}());

}  // namespace

std::string_view LengthText(std::int32_t ticks, TLengthBuffer& buffer) {
  const bool negative = ticks < 0;
  const char sign = negative ? '-' : '+';
  // The magnitude of the most negative total does not fit in 32 signed bits.
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(ticks) : static_cast<std::uint32_t>(ticks);

  // Which notes a total holds is as good as random from one command to the next, and branches on
  // it would be guessed wrong half of the time. So every part is written, as the separator " + "
  // (" - " for a negative length) and its text, and the end moves past it by its length times its
  // count, 0 or 1: arithmetic, free of branches. The first separator is dropped at the end.
  char* const begin = buffer.data();
  char* end = begin;
  auto write_part = [&](std::string_view text) {
    end[0] = ' ';
    end[1] = sign;
    end[2] = ' ';
    return std::copy(text.begin(), text.end(), end + 3);
  };
  auto keep_part = [&](std::uint32_t count, const char* part_end) {
    end += count * static_cast<std::size_t>(part_end - end);
  };

  // Only whole notes can occur more than once.
  const std::uint32_t wholes = magnitude / kWholeNote;
  char* part = write_part(NoteNames[0]);
  if (wholes > 1) {
    *part++ = '*';
    const std::string count = IntToStr(static_cast<std::int32_t>(wholes));  // short: no heap
    part = std::copy(count.begin(), count.end(), part);
  }
  keep_part(wholes > 0 ? 1 : 0, part);

  // Below a whole note, note k is the sixty-fourth times 2 to the power 6 - k, so the greedy sum
  // holds it exactly when bit 6 - k of the count of sixty-fourths is set. Entry 7 (no note, 0
  // ticks) is not part of the sum.
  const std::uint32_t below_whole = magnitude % kWholeNote;
  const std::uint32_t sixty_fourths = below_whole / kSixtyFourth;
  for (std::size_t k = 1; k < 7; ++k) {
    keep_part((sixty_fourths >> (6 - k)) & 1u, write_part(NoteNames[k]));
  }

  // The 0 to 59 ticks left over: "i" and their one or two digits.
  const std::uint32_t left = below_whole % kSixtyFourth;
  const std::uint32_t tens = left / 10;
  part = write_part("i");
  part[0] = static_cast<char>('0' + tens);
  part[tens > 0 ? 1 : 0] = static_cast<char>('0' + left % 10);
  part += tens > 0 ? 2 : 1;
  keep_part(left > 0 ? 1 : 0, part);

  if (end == begin) {
    *end++ = '0';
    return {begin, end};
  }
  // The text starts after the first separator; a negative one at the minus sign that replaces the
  // separator's last space.
  if (negative) begin[2] = '-';
  return {begin + (negative ? 2 : 3), end};
}

}  // namespace quavix
