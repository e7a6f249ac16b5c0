// The five operations on the running total.
#pragma once

#include <cstdint>

#include "notes/note_tables.h"

namespace quavix {

// Applies one parsed command to the total. Sums, differences and products wrap around modulo
// 2^32; division truncates toward zero. The divisor is 1 or more, as the parser guarantees.
void ApplyOperation(std::int32_t& total, TOperation operation, std::int32_t operand);

}  // namespace quavix
