// The hold-to-skip rule of the intro movie, checked 30 times a second.
#include <gtest/gtest.h>

#include <vector>

#include "audio/intro.h"

namespace {

// Checks come about 33 ms apart, one per 1/30 s, and each case runs them in order through one hold
// state, so an expected skip depends on the whole sequence.
TEST(IntroSkip, OnlyAHoldOfMoreThanASecondSkips) {
  struct Check {
    bool held;
    unsigned now;
    bool skip;
  };
  const struct {
    const char* name;
    std::vector<Check> checks;
  } cases[] = {
      {"a hold of exactly 1000 ms does not skip; the next check does",
       {{true, 5000, false}, {true, 5500, false}, {true, 6000, false}, {true, 6033, true}}},
      {"tapping never skips", {{true, 100, false}, {false, 133, false}, {true, 900, false}, {false, 933, false},
                               {true, 1800, false}, {false, 1833, false}, {true, 2700, false}}},
      {"a hold starting at time 0 counts from 1", {{true, 0, false}, {true, 1001, false}, {true, 1002, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so no hold carries over, then carried from one check to the next by
    // skipHeld.
    unsigned holdStart = 0;
    for (const Check& check : c.checks) {
      EXPECT_EQ(IntroMovie::skipHeld(check.held, check.now, holdStart), check.skip) << check.now;
    }
  }
}

}  // namespace
