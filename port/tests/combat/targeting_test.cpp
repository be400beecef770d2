// The player's automatic aim in small scenes: the player stands at the
// origin facing +y.
#include "combat/targeting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "combat/weapons.h"
#include "game/game.h"

namespace {

// Tests PlayerTargeting::handleAiming in small scenes built in the shared TheGame() state, where
// world positions are fixed point and kUnit (4096) is one unit. The fixture clears peds, vehicles,
// the player's vehicle and weapons before and after each test. Its helpers place pedestrians and
// vehicles at whole-unit coordinates under fresh keys. Each test calls handleAiming once per
// simulated tick, then checks the chosen target, the lock, the aim vector or targetInfo. Where an
// earlier tick would already have picked a target, a test presets aim.target to play that role.
constexpr int32_t kUnit = 4096;

class Targeting : public ::testing::Test {
 protected:
  // Also called between table cases, so each case starts with no peds, no vehicles, no weapon and
  // the player on foot (playerVehicle -1) at the origin.
  void SetUp() override {
    game.peds.peds.clear();
    game.vehicles.clear();
    game.playerVehicle = -1;
    game.player = Player();
    game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
    game.weapons.reset();
    aim.reset();
  }
  // TheGame() is shared by every test in the binary, so the scene is cleared again on exit to keep
  // it out of later tests.
  void TearDown() override { SetUp(); }

  // Adds a pedestrian on the ground at (x, y) units and returns its key; the table below uses type
  // 1 for a citizen and type 10 for police.
  uint32_t ped(double x, double y, int type = 1) {
    Pedestrians::Ped p;
    p.key = nextKey++;
    p.type = type;
    // The conversion truncates toward zero, so 2.5 units becomes 10240 exactly and fractional
    // units round down in magnitude.
    p.body.pos[0] = int32_t(x * kUnit);
    p.body.pos[1] = int32_t(y * kUnit);
    p.body.pos[2] = 0;
    game.peds.peds.push_back(p);
    return p.key;
  }

  uint32_t vehicle(double x, double y) {
    Vehicle v;
    v.id = nextKey++;
    v.pos[0] = int32_t(x * kUnit);
    v.pos[1] = int32_t(y * kUnit);
    v.orient[4] = 4096;
    game.vehicles.push_back(v);
    return v.id;
  }

  // Creates the weapon in the slot and makes that slot current, so it is the weapon handleAiming
  // sees.
  void arm(int slot, int type) {
    game.weapons.create(slot, type, 10);
    game.weapons.currentSlot = uint8_t(slot);
  }

  static PlayerTargeting::Ref pedRef(uint32_t key) { return {PlayerTargeting::kPed, key}; }

  Game& game = TheGame();
  PlayerTargeting aim;
  // SetUp does not reset this counter, so keys keep rising across table cases and no two entities
  // ever share a key.
  uint32_t nextKey = 500;
};

TEST_F(Targeting, PicksAPedAheadAndKeepsItWhenItWalksBehind) {
  // A ped 4 units behind is never newly chosen, so the first tick returns false and leaves no
  // target.
  const uint32_t behind = ped(0, -4);
  EXPECT_FALSE(aim.handleAiming(game, false));
  EXPECT_EQ(aim.target.kind, PlayerTargeting::kNone);  // never newly chosen behind

  const uint32_t ahead = ped(0, 10);
  EXPECT_TRUE(aim.handleAiming(game, false));
  EXPECT_EQ(aim.target, pedRef(ahead));

  game.peds.find(behind)->deathTicks = 0;  // out of the way
  // The apex of the fire cone is 2.5 units behind the player (see coneOf below), so y = -4 lies
  // only 1.5 units from it.
  game.peds.find(ahead)->body.pos[1] = -4 * kUnit;
  aim.handleAiming(game, false);
  EXPECT_EQ(aim.target, pedRef(ahead));  // close to the player and the apex

  // A dead target is dropped, so handleAiming returns false and the target kind goes back to
  // kNone.
  game.peds.find(ahead)->body.dead = 1;
  EXPECT_FALSE(aim.handleAiming(game, false));
  EXPECT_EQ(aim.target.kind, PlayerTargeting::kNone);
}

TEST_F(Targeting, PriorityAndBandRules) {
  struct Case {
    const char* what;
    double targetY;
    int targetType;
    double otherX, otherY;
    int otherType;
    bool trigger;
    bool switches;
  };
  // Each case holds a ped straight ahead at targetY and adds a rival at (otherX, otherY). A single
  // tick runs with or without the trigger, and switches says whether the rival ends up as the
  // target.
  const Case cases[] = {
      {"a police target gives way to a citizen", 10, 10, 1, 12, 1, false, true},
      {"a citizen in band 0 is kept", 10, 1, 1, 12, 1, false, false},
      {"a nearer band takes over an equal far target", 30, 1, 0, 10, 1, false, true},
      {"a lock holds against the nearer band", 30, 1, 0, 10, 1, true, false},
      {"fire held: a strictly better candidate wins", 10, 10, 1, 12, 1, true, true},
      {"fire held: the police never replace a citizen", 10, 1, 1, 12, 10, true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    const uint32_t held = ped(0, c.targetY, c.targetType);
    const uint32_t other = ped(c.otherX, c.otherY, c.otherType);
    // Presetting the target makes the held ped current, so the tick decides between keeping it and
    // replacing it rather than making a first choice.
    aim.target = pedRef(held);
    aim.handleAiming(game, c.trigger);
    EXPECT_EQ(aim.target, pedRef(c.switches ? other : held)) << c.what;
    // With the trigger held, the lock must equal whatever target the tick settled on, including a
    // rival that just took over.
    if (c.trigger) { EXPECT_EQ(aim.lock, aim.target) << c.what; }
  }
}

TEST_F(Targeting, VehiclesOnlyWithAHeavierWeapon) {
  // The car is 12 units ahead. Unarmed, and with weapon type 1 in slot 1, it is not a candidate;
  // type 7 in slot 3 makes it one.
  const uint32_t car = vehicle(0, 12);
  aim.handleAiming(game, false);
  EXPECT_EQ(aim.target.kind, PlayerTargeting::kNone);  // unarmed: pedestrians only
  arm(1, 1);
  aim.handleAiming(game, false);
  EXPECT_EQ(aim.target.kind, PlayerTargeting::kNone);
  arm(3, 7);
  EXPECT_TRUE(aim.handleAiming(game, false));
  EXPECT_EQ(aim.target, (PlayerTargeting::Ref{PlayerTargeting::kVehicle, car}));

  // An empty car (9) gives way to a pedestrian (5); the player's own car is
  // never a candidate.
  const uint32_t walker = ped(2, 14);
  aim.handleAiming(game, false);
  EXPECT_EQ(aim.target, pedRef(walker));
  game.peds.find(walker)->deathTicks = 0;
  // The car is the only entry in game.vehicles, so index 0 makes it the player's own. The walker
  // is already gone through deathTicks = 0, which leaves no candidate at all.
  game.playerVehicle = 0;
  aim.handleAiming(game, false);
  EXPECT_EQ(aim.target.kind, PlayerTargeting::kNone);
}

TEST_F(Targeting, TheRocketLauncherNeverLocksAndAimsAlongTheFacing) {
  ped(3, 10);
  // With type 17 in slot 6 and the trigger held, there is no target and no lock even with a ped
  // near the axis, and the aim is the facing copied over.
  arm(6, 17);
  EXPECT_FALSE(aim.handleAiming(game, true));
  EXPECT_EQ(aim.lock.kind, PlayerTargeting::kNone);
  EXPECT_EQ(game.player.aim[0], game.player.facing[0]);
  EXPECT_EQ(game.player.aim[1], game.player.facing[1]);
}

TEST_F(Targeting, TheAimTurnsByQuartersAndSnapsBackToTheFacing) {
  const uint32_t key = ped(4, 10);
  // Gives the aim's heading on the same scale as wanted, so both can be compared with one
  // tolerance. x is negated, so a target on the +x side gives a negative angle.
  auto heading = [&] { return std::atan2(-double(game.player.aim[0]), double(game.player.aim[1])) * 10430.0; };
  const double wanted = std::atan2(-4.0, 10.0) * 10430.0;
  ASSERT_TRUE(aim.handleAiming(game, false));
  EXPECT_NEAR(heading(), wanted / 4, 40);  // a quarter of the way
  // Each tick leaves three quarters of the remaining angle, so after 31 ticks only 0.75^31 (about
  // 0.0001) of it is left, well inside the tolerance.
  for (int i = 0; i < 30; ++i) aim.handleAiming(game, false);
  EXPECT_NEAR(heading(), wanted, 40);
  // turning stays true while the aim keeps tracking a live target.
  EXPECT_TRUE(aim.turning);

  // The target goes: three quarters of the angle remain after each tick
  // until it is within about 2 degrees, then the aim is the facing again.
  game.peds.find(key)->body.dead = 1;
  // Counts ticks until the aim equals the facing exactly. It fails past 19 ticks, needs the
  // heading to shrink or hold on every tick, and needs more than 3 ticks so that a sudden snap
  // fails.
  int ticks = 0;
  double last = std::abs(heading());
  while (game.player.aim[0] != game.player.facing[0] || game.player.aim[1] != game.player.facing[1]) {
    ASSERT_LT(++ticks, 20);
    EXPECT_FALSE(aim.handleAiming(game, false));
    EXPECT_LE(std::abs(heading()), last);
    last = std::abs(heading());
  }
  EXPECT_GT(ticks, 3);
  EXPECT_FALSE(aim.turning);
}

TEST_F(Targeting, TheFireConeAndTargetInfo) {
  const PlayerTargeting::Cone cone = PlayerTargeting::coneOf(game);
  // The player is at the origin facing +y, so the apex lies 2.5 units behind: -10240 = -2.5 *
  // 4096.
  EXPECT_EQ(cone.apex[1], -10240);
  struct Case {
    double x, y;
    bool wide, narrow;
  };
  // wide and narrow are inFireCone's results with its last argument true and false. (0, 41) lies
  // 43.5 units from the apex, past the 42.5 limit for both.
  const Case cases[] = {
      {0, 20, true, true},      // straight ahead
      {20, 14, true, false},    // about 50 degrees from the axis
      {30, 5, false, false},    // well off the axis
      {-3, -2.5, true, true},   // within 5 units of the apex
      {0, 41, false, false},    // beyond 42.5 units of the apex
  };
  for (const Case& c : cases) {
    PlayerTargeting::Ent e;
    e.pos[0] = int32_t(c.x * kUnit);
    e.pos[1] = int32_t(c.y * kUnit);
    EXPECT_EQ(PlayerTargeting::inFireCone(cone, e, true), c.wide) << c.x << "," << c.y;
    EXPECT_EQ(PlayerTargeting::inFireCone(cone, e, false), c.narrow) << c.x << "," << c.y;
  }

  // With no target, targetInfo returns false. Once the ped 8 units ahead is chosen, it reports
  // that ped's position and health.
  int32_t pos[3];
  int health = 0;
  EXPECT_FALSE(aim.targetInfo(game, pos, health));
  const uint32_t key = ped(0, 8);
  game.peds.find(key)->body.health = 90;
  aim.handleAiming(game, false);
  ASSERT_TRUE(aim.targetInfo(game, pos, health));
  EXPECT_EQ(pos[1], 8 * kUnit);
  EXPECT_EQ(health, 90);
}

}  // namespace
