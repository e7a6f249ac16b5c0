#include "notes/running_total.h"

#include <array>

namespace quavix {
namespace {

// Setting, adding, subtracting and multiplying are all total * k + operand * m, modulo 2^32:
// k is 0, 1, 1 or the operand, and m is 1, 1, -1 or 0.
constexpr std::array<std::uint32_t, 5> kTotalFactor = {0, 1, 1, 0, 1};
constexpr std::array<std::uint32_t, 5> kOperandFactor = {1, 1, 0u - 1u, 0, 0};

}  // namespace

void ApplyOperation(std::int32_t& total, TOperation operation, std::int32_t operand) {
  // Division truncates toward zero; it is the one operation done apart.
  if (operation == TOperation::opDivide) {
    total /= operand;
    return;
  }
  // The wrap-around is part of the arithmetic, so it is done on unsigned values, where it is
  // defined, and read back as two's complement. The operation is as good as random from one
  // command to the next, so it picks factors from tables rather than a branch, which would be
  // guessed wrong.
  const auto code = static_cast<std::size_t>(operation);
  const auto b = static_cast<std::uint32_t>(operand);
  const std::uint32_t k = operation == TOperation::opMultiply ? b : kTotalFactor[code];
  total =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(total) * k + b * kOperandFactor[code]);
}

}  // namespace quavix
