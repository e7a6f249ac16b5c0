#include "notes/running_total.h"

namespace quavix {

void ApplyOperation(std::int32_t& total, TOperation operation, std::int32_t operand) {
  // The wrap-around is part of the arithmetic, so it is done on unsigned values, where it is
  // defined, and read back as two's complement.
  const auto a = static_cast<std::uint32_t>(total);
  const auto b = static_cast<std::uint32_t>(operand);
  switch (operation) {
    case TOperation::opSet:
      total = operand;
      break;
    case TOperation::opAdd:
      total = static_cast<std::int32_t>(a + b);
      break;
    case TOperation::opSubtract:
      total = static_cast<std::int32_t>(a - b);
      break;
    case TOperation::opMultiply:
      total = static_cast<std::int32_t>(a * b);
      break;
    case TOperation::opDivide:
      total /= operand;
      break;
  }
}

}  // namespace quavix
