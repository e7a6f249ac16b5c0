#include "notes/length_text.h"

#include <charconv>
#include <cstddef>

#include "notes/note_tables.h"

namespace quavix {

std::string_view LengthText(std::int32_t ticks, TLengthBuffer& buffer) {
  const bool negative = ticks < 0;
  const std::string_view separator = negative ? " - " : " + ";
  // The magnitude of the most negative total does not fit in 32 signed bits.
  std::uint32_t rest =
      negative ? 0u - static_cast<std::uint32_t>(ticks) : static_cast<std::uint32_t>(ticks);

  char* const begin = buffer.data();
  char* end = begin;
  auto append = [&end](std::string_view part) {
    for (const char ch : part) *end++ = ch;
  };
  auto append_number = [&end, &buffer](std::uint32_t value) {
    end = std::to_chars(end, buffer.data() + buffer.size(), value).ptr;
  };
  if (negative) append("-");
  const char* const first_part = end;
  auto start_part = [&] {
    if (end != first_part) append(separator);
  };

  // Only whole notes can occur more than once. The divisor is a constant, which the compiler turns
  // into a multiplication.
  constexpr auto kWholeNote = static_cast<std::uint32_t>(NoteTicks[0]);
  const std::uint32_t wholes = rest / kWholeNote;
  rest %= kWholeNote;
  if (wholes > 0) {
    append(NoteNames[0]);
    if (wholes > 1) {
      append("*");
      append_number(wholes);
    }
  }
  // Every shorter note is half the one before, so the rest holds each of them at most once.
  // Entry 7 (no note, 0 ticks) is not part of the sum.
  for (std::size_t k = 1; k < 7; ++k) {
    const auto note = static_cast<std::uint32_t>(NoteTicks[k]);
    if (rest < note) continue;
    rest -= note;
    start_part();
    append(NoteNames[k]);
  }
  if (rest > 0) {
    start_part();
    append("i");
    append_number(rest);
  }
  if (end == begin) append("0");
  return {begin, end};
}

}  // namespace quavix
