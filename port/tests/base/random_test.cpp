// The four random streams: known sequences from seed 0, bounds, n == 0, and
// independence of the streams.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/random.h"

namespace {

using Draw = unsigned (*)(unsigned);
constexpr std::array<Draw, 4> kStreams = {Rand32Critical, Rand32NonCritical, Rand16Critical, Rand16NonCritical};

TEST(Random, SeedZeroGivesTheKnownRawStates) {
  RandInit(0);
  for (Draw wide : {Rand32Critical, Rand32NonCritical}) {
    EXPECT_EQ(wide(0), 0x269EC3u);
    EXPECT_EQ(wide(0), 0x55AE9CB2u);  // low half of 0x7188D00C55AE9CB2
  }
  for (Draw narrow : {Rand16Critical, Rand16NonCritical}) {
    EXPECT_EQ(narrow(0), 0x269EC3u);
    EXPECT_EQ(narrow(0), 0x719F22B2u);
  }
}

TEST(Random, BoundedDrawsScaleTheLowBits) {
  RandInit(0);
  EXPECT_EQ(Rand16Critical(100), 62u);  // (0x9EC3 × 100) >> 16
  EXPECT_EQ(Rand16Critical(65536), 0x22B2u);  // the low 16 bits of 0x719F22B2
  // The 64-bit streams scale their low 32 bits: 0x269EC3, then 0x55AE9CB2.
  EXPECT_EQ(Rand32Critical(7), (uint64_t{0x269EC3} * 7) >> 32);
  EXPECT_EQ(Rand32Critical(1000), (uint64_t{0x55AE9CB2} * 1000) >> 32);
}

TEST(Random, ReseedingRestartsEveryStream) {
  RandInit(12345);
  std::vector<unsigned> first;
  for (Draw d : kStreams)
    for (int i = 0; i < 5; ++i) first.push_back(d(0));
  RandInit(12345);
  std::vector<unsigned> again;
  for (Draw d : kStreams)
    for (int i = 0; i < 5; ++i) again.push_back(d(0));
  EXPECT_EQ(first, again);
}

TEST(Random, DrawsStayBelowTheBoundAndAlwaysAdvance) {
  for (Draw d : kStreams) {
    RandInit(7);
    for (int i = 0; i < 1000; ++i) {
      EXPECT_EQ(d(1), 0u);
      EXPECT_LT(d(3), 3u);
      EXPECT_LT(d(255), 255u);
    }
  }
  // A draw of 1 still moves the stream: the next raw value is the second.
  RandInit(0);
  Rand32Critical(1);
  Rand16Critical(1);
  EXPECT_EQ(Rand32Critical(0), 0x55AE9CB2u);
  EXPECT_EQ(Rand16Critical(0), 0x719F22B2u);
}

TEST(Random, ADrawOnOneStreamLeavesTheOthersAlone) {
  for (size_t busy = 0; busy < kStreams.size(); ++busy) {
    RandInit(0);
    for (int i = 0; i < 17; ++i) kStreams[busy](100);
    for (size_t other = 0; other < kStreams.size(); ++other) {
      if (other == busy) continue;
      EXPECT_EQ(kStreams[other](0), 0x269EC3u) << busy << " disturbed " << other;
    }
  }
}

}  // namespace
