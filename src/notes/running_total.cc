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
  // command to the next, so the result is put together with masks rather than jumps, which would
  // be guessed wrong: setting adds the operand to 0, subtracting adds its negative, multiplying
  // takes the product instead of the sum.
  const auto a = static_cast<std::uint32_t>(total);
  const auto b = static_cast<std::uint32_t>(operand);
  auto all_if = [](bool condition) { return 0u - static_cast<std::uint32_t>(condition); };
  const std::uint32_t negate = all_if(operation == TOperation::opSubtract);
  const std::uint32_t sum = (a & ~all_if(operation == TOperation::opSet)) + ((b ^ negate) - negate);
  const std::uint32_t product = all_if(operation == TOperation::opMultiply);
  total = static_cast<std::int32_t>(((a * b) & product) | (sum & ~product));
}

}  // namespace quavix
