/*
 * Runs ApplyOperation over tables of a total, an operation, an operand and the expected total,
 * first for ordinary results and then for those that wrap. Both tables go through ExpectApplied,
 * and each row starts from its own total.
 */
#include "notes/running_total.h"

#include <gtest/gtest.h>

#include <limits>

namespace quavix {
namespace {

using enum TOperation;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Case {
  std::int32_t total;
  TOperation operation;
  std::int32_t operand;
  std::int32_t expected;
};

void ExpectApplied(const Case& c) {
  // ApplyOperation changes its argument in place, so it gets a copy and the message can still show
  // the starting total.
  std::int32_t total = c.total;
  ApplyOperation(total, c.operation, c.operand);
  EXPECT_EQ(total, c.expected) << c.total << " op " << static_cast<int>(c.operation) << " "
                               << c.operand;
}

TEST(ApplyOperation, ChangesTheTotal) {
  // -7 / 2 gives -3 because division truncates toward zero; rounding down would give -4.
  const Case cases[] = {
      {960, opSet, 480, 480},        {960, opSet, 0, 0},
      {960, opAdd, 720, 1680},       {960, opSubtract, 1680, -720},
      {1680, opMultiply, 2, 3360},   {-7, opMultiply, 0, 0},
      {kMax, opMultiply, 0, 0},      {1120, opDivide, 3, 373},
      {-7, opDivide, 2, -3},         {kMin, opDivide, 1, kMin},
      {kMin, opDivide, 2, kMin / 2},
  };
  for (const Case& c : cases) ExpectApplied(c);
}

// Out of range, a result wraps modulo 2^32, with no message and no undefined behaviour.
TEST(ApplyOperation, WrapsAroundAt32Bits) {
  // 3840 * 600000 is 2304000000, and less 2^32 that is -1990967296. kMax squared is 2^62 - 2^32 +
  // 1, which leaves 1.
  const Case cases[] = {
      {3840, opMultiply, 600000, -1990967296},
      {kMax, opAdd, 1, kMin},
      {kMin, opSubtract, 1, kMax},
      {kMin, opMultiply, -1, kMin},
      {kMax, opMultiply, kMax, 1},
      {-3840, opSubtract, kMax, 2147479809},
  };
  for (const Case& c : cases) ExpectApplied(c);
}

}  // namespace
}  // namespace quavix
