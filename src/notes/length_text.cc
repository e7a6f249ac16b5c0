#include "notes/length_text.h"

#include <cstddef>
#include <string_view>

#include "notes/int_text.h"
#include "notes/note_tables.h"

namespace quavix {

std::string LengthText(std::int32_t ticks) {
  const bool negative = ticks < 0;
  const std::string_view separator = negative ? " - " : " + ";
  // The magnitude of the most negative total does not fit in 32 signed bits.
  std::uint32_t rest = negative ? 0u - static_cast<std::uint32_t>(ticks)
                                : static_cast<std::uint32_t>(ticks);

  std::string text = negative ? "-" : "";
  bool empty = true;
  auto start_part = [&] {
    if (!empty) text += separator;
    empty = false;
  };

  // Entry 7 (no note, 0 ticks) is no divisor.
  for (std::size_t k = 0; k < 7; ++k) {
    const auto note = static_cast<std::uint32_t>(NoteTicks[k]);
    const std::uint32_t count = rest / note;
    rest %= note;
    if (count == 0) continue;
    start_part();
    text += NoteNames[k];
    // Only whole notes can occur more than once.
    if (count > 1) {
      text += '*';
      text += IntToStr(static_cast<std::int32_t>(count));
    }
  }
  if (rest > 0) {
    start_part();
    text += 'i';
    text += IntToStr(static_cast<std::int32_t>(rest));
  }
  return empty ? "0" : text;
}

}  // namespace quavix
