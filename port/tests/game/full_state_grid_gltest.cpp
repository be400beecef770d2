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
  // Cars appear only on links the local area keeps, at most 48: the loops
  // have no more, so that cars appear on every loop.
  size_t links = 0;
  for (size_t n = 0; n < game.roads.nodes.size(); ++n) links += size_t(game.roads.linkCount(int(n)));
  EXPECT_EQ(game.localArea.roadLinks.size(), links);
  // Every bin was under simulation at once; the car cap (56) with their
  // drivers and 23 walkers, the bins still loose.
  EXPECT_EQ(mostMoving, testkit::FullCity::kLooseProps);
  EXPECT_EQ(s.vehicles, 56u);
  EXPECT_EQ(s.peds, 79u);
  EXPECT_EQ(s.drivers, 56u);
  EXPECT_EQ(s.loose, size_t(testkit::FullCity::kLooseProps));
  EXPECT_EQ(s.digest, 0xB5C984BB195EBCBFull);
  game.shutdown();
}

}  // namespace
