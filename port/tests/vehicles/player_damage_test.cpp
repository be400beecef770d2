// Hits on a walking body: the damage percent, armour for the player only,
// and the states that are immune.
#include "vehicles/player.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
