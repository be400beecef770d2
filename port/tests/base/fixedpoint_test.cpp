// The square roots of the fixed-point helpers: the exact root holds over the
// whole 64-bit range, and the truncated double-precision root stays apart
// from it where the double rounds up to the next integer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/fixedpoint.h"

namespace {

TEST(FixedPoint, ExactAndTruncatedRootsDifferWhereTheDoubleRoundsUp) {
  struct Case {
    int64_t n;
    int64_t exact;      // ⌊√n⌋
    int64_t truncated;  // trunc of the double root
  };
  constexpr int64_t kTop = 3037000499;  // ⌊√(2^63 − 1)⌋
  const Case cases[] = {
      {-5, 0, 0},
      {0, 0, 0},
      {15, 3, 3},
      {16, 4, 4},
      {(int64_t{1} << 52) + (int64_t{1} << 27), 67108864, 67108865},  // (2^26 + 1)² − 1
      {kTop * kTop - 1, kTop - 1, kTop},
      {kTop * kTop, kTop, kTop},
      {std::numeric_limits<int64_t>::max(), kTop, kTop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixedpoint::isqrt64(c.n), c.exact) << c.n;
    EXPECT_EQ(fixedpoint::sqrtTrunc(c.n), c.truncated) << c.n;
  }
}

}  // namespace
