#include "notes/running_total.h"

#include <cstddef>

namespace quavix {

void ApplyOperation(std::int32_t& total, TOperation operation, std::int32_t operand) {
  // Division truncates toward zero; it is the one operation done apart.
  if (operation == TOperation::opDivide) {
    total /= operand;
    return;
  }
  // The wrap-around is part of the arithmetic, so it is done on unsigned values, where it is
  // defined, and read back as two's complement. The operation is as good as random from one
  // command to the next, so all four results are worked out and the one asked for is picked, where
  // a jump to each would be guessed wrong most of the time.
  const auto a = static_cast<std::uint32_t>(total);
  const auto b = static_cast<std::uint32_t>(operand);
  const std::uint32_t results[] = {b, a + b, a - b, a * b};
  static_assert(static_cast<int>(TOperation::opSet) == 0 &&
                static_cast<int>(TOperation::opAdd) == 1 &&
                static_cast<int>(TOperation::opSubtract) == 2 &&
                static_cast<int>(TOperation::opMultiply) == 3);
  total = static_cast<std::int32_t>(results[static_cast<std::size_t>(operation)]);
}

}  // namespace quavix
