#include "notes/running_total.h"

namespace quavix {

void ApplyOperation(std::int32_t& total, TOperation operation, std::int32_t operand) {
  // Division truncates toward zero; it is the one operation done apart.
  if (operation == TOperation::opDivide) {
    total /= operand;
    return;
  }
  // The wrap-around is part of the arithmetic, so it is done on unsigned values, where it is
  // defined, and read back as two's complement. The operation is as good as random from one
  // command to the next, so the result is put together without a jump: setting adds the operand
  // to 0, subtracting adds its negative, multiplying takes the product instead.
  const auto a = static_cast<std::uint32_t>(total);
  const auto b = static_cast<std::uint32_t>(operand);
  const std::uint32_t base = operation == TOperation::opSet ? 0u : a;
  const std::uint32_t term = operation == TOperation::opSubtract ? 0u - b : b;
  const std::uint32_t result = operation == TOperation::opMultiply ? a * b : base + term;
  total = static_cast<std::int32_t>(result);
}

}  // namespace quavix
