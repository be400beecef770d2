// The whole tick at full population, 600 ticks from the start of a game in
// the synthetic city with 100 loose bins in the crowd, against a digest of
// the state recorded once from a build known to be right. Work on the
// tick's speed must leave every bit of it as it was; a change of the
// simulation itself records the digest anew (the failure prints it).
#include <gtest/gtest.h>

#include <cstddef>

#include "game/game.h"
#include "testkit/full_city.h"
#include "testkit/state_digest.h"

namespace {

using testkit::Summary;

TEST(FullPopulationTick, SixHundredTicksLeaveTheRecordedState) {
  testkit::FullCity city;
  ASSERT_TRUE(city.ready());
  Game& game = TheGame();
  for (int i = 0; i < 600; ++i) game.tick();
  const Summary s = testkit::summary(game);
  testkit::print(s, 600);
  // The crowd is there: cars on their way to the cap, 37 walkers, the bins
  // loose.
  EXPECT_EQ(s.vehicles, 13u);
  EXPECT_EQ(s.peds, 50u);
  EXPECT_EQ(s.drivers, 13u);
  EXPECT_EQ(s.loose, size_t(testkit::FullCity::kLooseProps));
  EXPECT_EQ(s.digest, 0x3864D787EB034959ull);
  game.shutdown();
}

}  // namespace
