// The grammar of one command line, from which every space and tab has already been removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notes/note_tables.h"

namespace quavix {

// The operation whose symbol equals the text; opSet when there is none.
TOperation FindOperator(std::string_view text);

// How many characters of the text make up the note name: its leading digits, or the whole text
// when it has no leading digit or is all digits.
std::size_t NotePartLength(std::string_view text);

// The index into NoteNames of the name equal to the text, or kNoNote.
inline constexpr std::size_t kNoNote = NoteNames.size();
std::size_t FindNote(std::string_view text);

// The index into DotSuffixes of the suffix equal to the text, or kNoDot.
inline constexpr std::size_t kNoDot = DotSuffixes.size();
std::size_t FindDot(std::string_view text);

// Reads one command from the text, and no byte past it. On success the operand is a length in ticks
// (set, add, subtract), a factor of 0 or more (multiply) or a divisor of 1 or more (divide). On
// failure neither output means anything.
bool ParseCommand(std::string_view line, TOperation& operation, std::int32_t& operand);

}  // namespace quavix
