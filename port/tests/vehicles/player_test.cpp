#include "vehicles/player.h"

#include <gtest/gtest.h>

namespace {

Player::Input ahead(int16_t heading, uint8_t speedClass = 3) {
  Player::Input in;
  in.move = true;
  in.heading = heading;
  in.speedClass = speedClass;
  return in;
}

// Walking straight ahead from rest: gait 1 on the third tick, gait 2 nine
// ticks later; the velocity follows the facing at the gait's speed (six
// units a second walking, 24,570).
TEST(WalkingBody, GaitRisesWhileMovingAhead) {
  Player body;
  std::vector<int> gaits;
  for (int tick = 0; tick < 12; ++tick) {
    body.act(ahead(body.heading()), nullptr);
    gaits.push_back(body.gait);
  }
  EXPECT_EQ(gaits, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(body.vel[1], 49140);  // running
  EXPECT_EQ(body.vel[0], 0);

  // Walk speed class caps the gait on the next speeding-up step.
  body.act(ahead(body.heading(), 1), nullptr);
  EXPECT_EQ(body.gait, 1);
  EXPECT_EQ(body.vel[1], 24570);
}

TEST(WalkingBody, ASharpTurnStopsTheBodyAndTurnsAtMost4000) {
  Player body;
  body.gait = 1;
  body.act(ahead(20000), nullptr);
  EXPECT_EQ(body.gait, 0);
  EXPECT_EQ(body.vel[1], 0);
  EXPECT_NEAR(body.heading(), 4000, 2);
  // Without move the body slows down and stops.
  body.gait = 1;
  Player::Input stand;
  for (int tick = 0; tick < 4; ++tick) body.act(stand, nullptr);
  EXPECT_EQ(body.gait, 0);
}

TEST(WalkingBody, InTheAirTheVelocityIsKept) {
  Player body;
  body.onGround = 0;
  body.vel[0] = 1234;
  body.gait = 2;
  body.act(ahead(0), nullptr);
  EXPECT_EQ(body.vel[0], 1234);
}

TEST(WalkingBody, DamageOfABodyWithoutPlayerRules) {
  Player body;
  body.isPlayer = 0;
  body.armour = 50;
  EXPECT_FALSE(body.takeDamage(30, false));
  EXPECT_EQ(body.health, 97);
  EXPECT_EQ(body.armour, 50);  // armour counts for the player only
  body.damageScale = 50;
  EXPECT_FALSE(body.takeDamage(1, false));  // below one point still takes 1
  EXPECT_EQ(body.health, 96);
  EXPECT_TRUE(body.takeDamage(300, true));
  EXPECT_EQ(body.health, 0);
  EXPECT_EQ(body.dead, 1);
  EXPECT_EQ(body.reaction, 2);
  EXPECT_FALSE(body.takeDamage(5, false));  // dead: immune

  Player seated;
  seated.seated = 1;
  EXPECT_FALSE(seated.takeDamage(500, true));
  EXPECT_EQ(seated.health, 127);

  Player player;  // player rules: armour absorbs first
  player.armour = 20;
  EXPECT_FALSE(player.takeDamage(30, false));
  EXPECT_EQ(player.armour, 0);
  EXPECT_EQ(player.health, 117);
}

TEST(WalkingBody, OneShotPairsEndTheTickAfterTheirLastFrame) {
  Player body;
  body.gait = 2;
  body.playOneShot(14, 15, true, false);
  EXPECT_EQ(body.animA, 14 + 275);
  EXPECT_EQ(body.animB, 15 + 275);
  EXPECT_EQ(body.mirrored, 1);
  EXPECT_EQ(body.gait, 0);
  EXPECT_TRUE(body.stepOneShot(nullptr));  // no sprite set: ended at once
  EXPECT_EQ(body.oneShotTicks, 1u);
}

}  // namespace
