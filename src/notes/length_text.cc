#include "notes/length_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "notes/note_tables.h"

namespace quavix {

std::string_view LengthText(std::int32_t ticks, TLengthBuffer& buffer) {
  const bool negative = ticks < 0;
  // The magnitude of the most negative total does not fit in 32 signed bits.
  std::uint32_t rest =
      negative ? 0u - static_cast<std::uint32_t>(ticks) : static_cast<std::uint32_t>(ticks);

  char* const begin = buffer.data();
  char* const limit = buffer.data() + buffer.size();
  char* end = begin;
  if (negative) *end++ = '-';
  const char* const first_part = end;

  // Which notes a total holds is as good as random from one command to the next, and branches on
  // it would be guessed wrong half of the time. So every part is written, after the separator
  // " + " (" - " for a negative length) unless it is the first, and the end of the text moves past
  // it only when the total holds it.
  auto start_part = [&] {
    end[0] = ' ';
    end[1] = negative ? '-' : '+';
    end[2] = ' ';
    return end == first_part ? end : end + 3;
  };
  auto keep_part = [&](bool present, char* part_end) { end = present ? part_end : end; };
  auto append = [](char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
  };

  // Only whole notes can occur more than once. The divisor is a constant, which the compiler turns
  // into a multiplication.
  constexpr auto kWholeNote = static_cast<std::uint32_t>(NoteTicks[0]);
  const std::uint32_t wholes = rest / kWholeNote;
  rest %= kWholeNote;
  char* part = append(start_part(), NoteNames[0]);
  if (wholes > 1) {
    *part++ = '*';
    part = std::to_chars(part, limit, wholes).ptr;
  }
  keep_part(wholes > 0, part);

  // Every shorter note is half the one before, so the rest holds each of them at most once.
  // Entry 7 (no note, 0 ticks) is not part of the sum.
  for (std::size_t k = 1; k < 7; ++k) {
    const auto note = static_cast<std::uint32_t>(NoteTicks[k]);
    const bool present = rest >= note;
    rest -= present ? note : 0;
    keep_part(present, append(start_part(), NoteNames[k]));
  }

  part = start_part();
  *part++ = 'i';
  keep_part(rest > 0, std::to_chars(part, limit, rest).ptr);

  if (end == begin) *end++ = '0';
  return {begin, end};
}

}  // namespace quavix
