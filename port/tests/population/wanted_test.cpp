#include "population/wanted.h"

#include <gtest/gtest.h>

namespace {

TEST(WantedManager, SetLevelClampsAndRespectsOnlyRaise) {
  const struct {
    int start;
    int level;
    bool onlyRaise;
    int result;
  } cases[] = {
      {0, 3, false, 3}, {3, 1, false, 1}, {3, 1, true, 3}, {3, 4, true, 4},
      {0, 9, false, 6},  // a wanted level above six is six, also from the command line
      {2, -4, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    WantedManager w;
    w.level = c.start;
    w.setLevel(c.level, c.onlyRaise, false);
    EXPECT_EQ(w.level, c.result);
  }
}

TEST(WantedManager, ResetClearsEverything) {
  WantedManager w;
  w.level = 4;
  w.rating = 900;
  w.takeDowns = 3;
  w.reset();
  EXPECT_EQ(w.level, 0);
  EXPECT_EQ(w.rating, 0);
  EXPECT_EQ(w.takeDowns, 0);
}

}  // namespace
