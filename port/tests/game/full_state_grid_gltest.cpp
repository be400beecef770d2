// The whole tick on the loops that keep the car cap flowing, with
// the 100 bins shoved loose every 30 ticks so that they move, 600 ticks
// from the start against a digest of the state recorded once. Beside the
// sample city's run (full_state_gltest.cpp), as the game's caches keep the
// first data folder of a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "game/game.h"
#include "testkit/full_city.h"
#include "testkit/state_digest.h"

namespace {

using testkit::Summary;

TEST(FullPopulationTick, SixHundredTicksOnTheLoopsWithMovingBinsLeaveTheRecordedState) {
  testkit::FullCity city(testkit::FullCity::Roads::Loops);
  ASSERT_TRUE(city.ready());
  Game& game = TheGame();
  int mostMoving = 0;
  for (int i = 0; i < 600; ++i) {
    if (i % 30 == 0) city.shove(game);
    game.tick();
    int moving = 0;
    for (const PropDynamics::Loose& l : game.propDynamics.loose) moving += l.body.physics ? 1 : 0;
    mostMoving = std::max(mostMoving, moving);
  }
  const Summary s = testkit::summary(game);
  testkit::print(s, 600);
  // Every bin was under simulation at once; 54 cars with their drivers and
  // 25 walkers, the bins still loose.
  EXPECT_EQ(mostMoving, testkit::FullCity::kLooseProps);
  EXPECT_EQ(s.vehicles, 54u);
  EXPECT_EQ(s.peds, 79u);
  EXPECT_EQ(s.drivers, 54u);
  EXPECT_EQ(s.loose, size_t(testkit::FullCity::kLooseProps));
  EXPECT_EQ(s.digest, 0x2D85D7BBAC996D19ull);
  game.shutdown();
}

}  // namespace
