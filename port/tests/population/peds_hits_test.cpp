// Reactions, flight, dive rolls and hits of peds on foot, with the draws
// each makes from the critical streams.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ped_city.h"

namespace {

using namespace pedcity;
using Ped = Pedestrians::Ped;

constexpr int32_t kUnit = 4096;

// A citizen (rules {50, 1, any}, {100, 2, 3}) standing at a point.
Ped citizen(int32_t x, int32_t y, int subType = 0) {
  Ped ped;
  ped.key = 77;
  ped.type = 1;
  ped.subType = subType;
  ped.body.pos[0] = x;
  ped.body.pos[1] = y;
  ped.body.pos[2] = 0;
  return ped;
}

// How many draws each critical stream made since seeding: the next raw
// values are compared with those after that many draws.
void expectDraws(unsigned seed, int draws32, int draws16) {
  const unsigned next32 = Rand32Critical(0), next16 = Rand16Critical(0);
  RandInit(seed);
  for (int i = 0; i < draws32; ++i) Rand32Critical(0);
  for (int i = 0; i < draws16; ++i) Rand16Critical(0);
  EXPECT_EQ(next32, Rand32Critical(0)) << "32-bit critical draws, wanted " << draws32;
  EXPECT_EQ(next16, Rand16Critical(0)) << "16-bit critical draws, wanted " << draws16;
}

TEST(PedReactions, RulesChanceTypeAndModelDecideTheReaction) {
  struct Case {
    const char* name;
    int recordIndex;  // into the city's records: 0 citizen, 1 worker, 2 cop
    std::vector<Pedestrians::ReactionRule> rules;  // empty: the record's own
    uint8_t variantA;
    uint32_t model;
    uint32_t vehicle;
    int seat;
    int stimulus;
    bool byPlayer;
    unsigned roll;  // the first 32-bit draw, 0..99
    int want;
  };
  const std::vector<Case> cases = {
      {"a roll up to the chance flees", 0, {}, 0, 1, 0, -1, 0, false, 50, 1},
      {"a roll above the chance stays calm", 0, {}, 0, 1, 0, -1, 4, false, 51, 0},
      {"a cop hit by the player ignores a blow", 2, {}, 0, 1, 0, -1, 0, true, 0, 0},
      {"a cop hit by the player answers a car", 2, {}, 0, 1, 0, -1, 3, true, 0, 4},
      {"a model-0 body flees instead of rolling", 0, {{100, 5, 9}}, 0, 0, 0, -1, 2, false, 0, 1},
      {"a modelled body rolls", 0, {{100, 5, 9}}, 0, 1, 0, -1, 2, false, 0, 5},
      {"code 3 on foot flees", 0, {{100, 3, 9}}, 0, 1, 0, -1, 2, false, 0, 1},
      {"code 3 with variant A flees as 2", 0, {{100, 3, 9}}, 1, 1, 0, -1, 2, false, 0, 2},
      {"code 3 drives a driver away", 0, {{100, 3, 9}}, 0, 1, 9, 0, 2, false, 0, 3},
      {"code 3 leaves a passenger calm", 0, {{100, 3, 9}}, 0, 1, 9, 1, 2, false, 0, 0},
      {"code 1 of a seated ped at a crash flees", 0, {{100, 1, 9}}, 0, 1, 9, 0, 3, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = loadCity();
    Pedestrians::Record& record = game.peds.records[size_t(c.recordIndex)];
    if (!c.rules.empty()) record.reactions = c.rules;
    record.variantA = c.variantA;
    Ped ped = citizen(0, 0, record.subType);
    ped.type = record.type;
    ped.body.model = c.model;
    ped.vehicle = c.vehicle;
    ped.seat = c.seat;
    seedFor32(100, c.roll);
    EXPECT_EQ(game.peds.reactionFor(ped, c.stimulus, c.byPlayer), c.want);
  }
}

TEST(PedReactions, ASeatedPedFleesABlowOnlyOnASecondDrawBelow11) {
  for (unsigned second : {10u, 11u}) {
    Game& game = loadCity();
    game.peds.records[1].reactions = {{100, 1, 0}};
    Ped ped = citizen(0, 0, 1);
    ped.vehicle = 9;
    ped.seat = 0;
    const unsigned seed = seedFor16({{100, int(second)}});
    EXPECT_EQ(game.peds.reactionFor(ped, 0, false), second < 11 ? 1 : 0) << second;
    expectDraws(seed, 1, 1);
  }
}

TEST(PedReactions, FleeingHeadsForTheNodeAwayFromTheThreat) {
  Game& game = loadCity();
  Ped ped = citizen(-30 * kUnit, 20 * kUnit);
  ped.from = west(0);  // (-40, 20)
  ped.to = west(1);    // (-20, 20)
  const int32_t threatEast[3] = {-10 * kUnit, 20 * kUnit, 0};
  game.peds.react(game, ped, -1, threatEast, 0, false);
  EXPECT_EQ(ped.fleeing, 1);
  EXPECT_EQ(ped.fleeFree, 0);
  EXPECT_TRUE(same(ped.to, west(0)));
  EXPECT_TRUE(same(ped.from, west(1)));
  EXPECT_EQ(ped.target[0], -40 * kUnit);
  EXPECT_EQ(ped.target[1], 20 * kUnit);

  // A threat from the west keeps the pair.
  Ped other = citizen(-30 * kUnit, 20 * kUnit);
  other.from = west(0);
  other.to = west(1);
  const int32_t threatWest[3] = {-50 * kUnit, 20 * kUnit, 0};
  game.peds.react(game, other, -1, threatWest, 0, false);
  EXPECT_TRUE(same(other.to, west(1)));
  EXPECT_EQ(other.target[0], -20 * kUnit);
}

TEST(PedReactions, WithoutANodeBehindAPedRunsStraightAwayAndRenewsItsAim) {
  Game& game = loadCity();
  Ped ped = citizen(0, 0);
  const int32_t threat[3] = {0, -10 * kUnit, 0};
  game.peds.react(game, ped, -1, threat, 0, false);
  ASSERT_EQ(ped.fleeFree, 1);
  game.peds.fleeStep(game, ped);
  EXPECT_EQ(ped.fleeAim[0], 0);
  EXPECT_EQ(ped.fleeAim[1], 200 * kUnit);
  EXPECT_EQ(ped.target[1], 200 * kUnit);
  EXPECT_EQ(ped.acted, 1);
  // Still far from the aim: kept; within 2 units of it: 200 units further.
  ped.body.pos[1] = 197 * kUnit;
  game.peds.fleeStep(game, ped);
  EXPECT_EQ(ped.fleeAim[1], 200 * kUnit);
  ped.body.pos[1] = 198 * kUnit;
  game.peds.fleeStep(game, ped);
  EXPECT_EQ(ped.fleeAim[1], 398 * kUnit);
}

TEST(PedReactions, NoReactionWhileLyingRollingFleeingOrAsAPuppet) {
  Game& game = loadCity();
  const int32_t threat[3] = {0, 0, 0};
  for (int state = 0; state < 3; ++state) {
    Ped ped = citizen(kUnit, 0);
    if (state == 0) ped.deathTicks = 0;
    if (state == 1) ped.rollTicks = 0;
    if (state == 2) ped.puppet = 1;
    RandInit(5);
    game.peds.react(game, ped, 0, threat, 0, false);
    EXPECT_EQ(ped.fleeing, 0) << state;
    expectDraws(5, 0, 0);
  }
}

TEST(PedDiveRoll, TheKindFollowsTheDirectionAgainstTheFacing) {
  struct Case {
    int32_t dx, dy;
    uint8_t kind;
  };
  // The body faces +y.
  const Case cases[] = {{0, 4096, 0}, {0, -4096, 3}, {4096, 0, 1}, {-4096, 0, 2}, {4096, 1000, 1}};
  for (const Case& c : cases) {
    Ped ped = citizen(0, 0);
    ped.body.vel[0] = 5000;
    const int32_t d[2] = {c.dx, c.dy};
    Pedestrians::startRoll(ped, d);
    EXPECT_EQ(ped.body.rollDirection, c.kind) << c.dx << "," << c.dy;
    EXPECT_EQ(ped.body.vel[0], 0);
    EXPECT_EQ(ped.rollTicks, 0);
    // 20 units a second along the dive.
    const double length = std::hypot(double(ped.rollVelocity[0]), double(ped.rollVelocity[1]));
    EXPECT_NEAR(length, 20.0 * 4096, 60.0);
    EXPECT_GT(double(ped.rollVelocity[0]) * c.dx + double(ped.rollVelocity[1]) * c.dy, 0.0);
  }
}

TEST(PedDiveRoll, TheRollSlowsByItsDragAndStopsBelowHalfAUnit) {
  Game& game = loadCity();
  Ped ped = citizen(0, 0);
  ped.rollTicks = 0;
  ped.rollVelocity[0] = 81920;  // 20 units/s: drag ((81920² >> 12) × 17 >> 9) × 5 >> 9 = 531
  EXPECT_TRUE(game.peds.roll(game, ped));
  EXPECT_EQ(ped.rollVelocity[0], 71300);
  EXPECT_EQ(ped.body.vel[0], 71300);
  EXPECT_EQ(ped.acted, 1);
  ped.rollTicks = 0;
  ped.rollVelocity[0] = 2047;
  game.peds.roll(game, ped);
  EXPECT_EQ(ped.rollVelocity[0], 0);
  ped.rollTicks = -1;
  EXPECT_FALSE(game.peds.roll(game, ped));
}

TEST(PedHits, BlowsAndBulletsDamageKillAndMakeTheirDraws) {
  struct Case {
    const char* name;
    bool bullet;
    int damage;
    int attackKind;
    int health;
    bool byPlayer;
    int wantHealth;
    bool wantDead;
    int draws32, draws16;
  };
  // The citizen's first rule draws once for a stimulus 0; a blow of kind 0
  // drops a 16-bit draw for its blood and a 32-bit draw after the reaction
  // or the death. Bullets drop nothing.
  const std::vector<Case> cases = {
      {"a punch", false, 10, 0, 127, true, 117, false, 2, 1},
      {"a killing punch", false, 10, 0, 8, true, 0, true, 1, 1},
      {"a killing punch by another", false, 10, 0, 8, false, 0, true, 1, 1},
      {"a bat", false, 20, 11, 127, false, 107, false, 1, 0},
      {"a negative blow counts as 1", false, -5, 11, 127, false, 126, false, 1, 0},
      {"a bullet", true, 3, 1, 127, true, 124, false, 1, 0},
      {"a killing bullet", true, 30, 1, 20, true, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = loadCity();
    Ped ped = citizen(0, 0);
    ped.body.health = c.health;
    const int32_t from[3] = {0, -kUnit, 0};
    const unsigned seed = seedFor32(100, 99);  // the citizen stays calm
    if (c.bullet) {
      game.peds.bulletHit(game, ped, c.damage, ped.body.pos, 0, from, c.attackKind, c.byPlayer);
    } else {
      game.peds.meleeHit(game, ped, c.damage, c.attackKind, from, 0, c.byPlayer);
    }
    EXPECT_EQ(ped.body.health, c.wantHealth);
    EXPECT_EQ(ped.body.dead != 0, c.wantDead);
    EXPECT_EQ(ped.deathTicks, c.wantDead ? 0 : -1);
    EXPECT_EQ(ped.fleeing, 0);
    expectDraws(seed, c.draws32, c.draws16);
  }
}

TEST(PedHits, AHitThatLeavesThePedUpMakesItReact) {
  Game& game = loadCity();
  Ped ped = citizen(0, 0);
  const int32_t from[3] = {0, -kUnit, 0};
  seedFor32(100, 10);
  game.peds.meleeHit(game, ped, 5, 11, from, 0, false);
  EXPECT_EQ(ped.fleeing, 1);
  EXPECT_EQ(ped.fleeFrom[1], -kUnit);
  // Fire reacts as a hit by the player.
  Ped burnt = citizen(0, 0);
  seedFor32(100, 10);
  game.peds.fireHit(game, burnt, -3, from);
  EXPECT_EQ(burnt.body.health, 126);
  EXPECT_EQ(burnt.fleeing, 1);
}

TEST(PedHits, SeatedLyingAndPuppetPedsTakeNoDamage) {
  Game& game = loadCity();
  const int32_t from[3] = {};
  Ped seated = citizen(0, 0);
  seated.vehicle = 4;
  Ped lying = citizen(0, 0);
  lying.deathTicks = 3;
  for (Ped* ped : {&seated, &lying}) {
    game.peds.meleeHit(game, *ped, 50, 11, from, 0, true);
    game.peds.bulletHit(game, *ped, 50, from, 0, from, 1, true);
    game.peds.fireHit(game, *ped, 50, from);
    EXPECT_EQ(ped->body.health, 127);
  }

  // A puppet only counts the damage for the network.
  Ped puppet = citizen(0, 0);
  puppet.puppet = 1;
  game.peds.meleeHit(game, puppet, 12, 11, from, 0, true);
  game.peds.bulletHit(game, puppet, 8, from, 0, from, 1, true);
  game.peds.fireHit(game, puppet, 50, from);
  EXPECT_EQ(puppet.body.health, 127);
  EXPECT_EQ(puppet.damageByPlayer, 20);
  // Others' hits on a local puppet count on a host only, up to 65535.
  game.peds.meleeHit(game, puppet, 10, 11, from, 0, false);
  EXPECT_EQ(puppet.damageByOthers, 0);
  game.multiplayer.role = MultiplayerWorld::Host;
  puppet.damageByOthers = 65530;
  game.peds.meleeHit(game, puppet, 10, 11, from, 0, false);
  game.peds.meleeHit(game, puppet, 0, 11, from, 0, false);
  EXPECT_EQ(puppet.damageByOthers, 65535);
  puppet.remote = 1;
  puppet.damageByOthers = 0;
  game.peds.meleeHit(game, puppet, 10, 11, from, 0, false);
  EXPECT_EQ(puppet.damageByOthers, 0);
  game.multiplayer.role = MultiplayerWorld::Off;
}

TEST(PedHits, AKnockedOffRiderLandsAtTheBikeAndFallsOrFlees) {
  // A rider thrown off falls and lies; one already in a reaction does not
  // fall again and flees from the bike instead.
  for (const bool alreadyReacting : {false, true}) {
    SCOPED_TRACE(alreadyReacting ? "already reacting" : "thrown off");
    Game& game = loadCity();
    Vehicle bike;
    bike.id = 12;
    bike.pos[0] = 5 * kUnit;
    bike.pos[1] = 20 * kUnit;
    Ped rider = citizen(0, 0);
    rider.vehicle = 12;
    rider.seat = 0;
    rider.body.seated = rider.body.hidden = 1;
    if (alreadyReacting) rider.body.reaction = 1;
    bike.occupants[0] = int32_t(rider.key);
    game.peds.peds.push_back(rider);
    seedFor32(100, 0);
    game.peds.knockOffDriver(game, bike, bike.pos);
    const Ped& ped = game.peds.peds.back();
    EXPECT_EQ(bike.occupants[0], -1);
    EXPECT_EQ(ped.vehicle, 0u);
    EXPECT_EQ(ped.seat, -1);
    EXPECT_EQ(ped.body.seated, 0);
    EXPECT_EQ(ped.body.hidden, 0);
    EXPECT_EQ(ped.body.pos[0], 5 * kUnit);
    EXPECT_EQ(ped.deathTicks, alreadyReacting ? -1 : 0);
    EXPECT_EQ(ped.fleeing, alreadyReacting ? 1 : 0);
    if (!alreadyReacting) { EXPECT_EQ(ped.body.reaction, 6) << "knocked over"; }
  }
}

}  // namespace

namespace {

// A ped in the path of the player's car dives aside when the traffic
// avoidance predicts the contact soon enough; a slow car, one coming from
// behind, one reversing away from it or a contact too far off only hurries
// it.
TEST(PedHits, APedDivesOutOfThePlayersCarWhenAContactIsPredicted) {
  struct Case {
    const char* what;
    int32_t carY;   // the car's distance north of the ped (who faces north), units
    int32_t speed;  // southward, 20.12 units a second
    int16_t facing; // the car's forward y axis (-4096 south, toward the ped)
    bool dives;
  };
  const Case cases[] = {
      {"fast, close and ahead", 10, 10 * kUnit, -4096, true},
      {"too slow", 10, 25600, -4096, false},
      {"the ped is behind the car", 10, 10 * kUnit, 4096, false},
      {"the contact is too far off", 24, 10 * kUnit, -4096, false},
      {"the car reverses away", 10, -10 * kUnit, -4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = loadCity();
    game.vehicles.clear();
    game.peds.peds.clear();
    game.traffic.avoidance.reset();
    game.localArea.pavementRebuilt = true;
    game.localArea.idleTick = false;
    Vehicle car;
    car.id = 6;
    const int16_t axes[9] = {4096, 0, 0, 0, c.facing, 0, 0, 0, 4096};
    std::copy(axes, axes + 9, car.orient);
    car.halfExt[0] = kUnit;
    car.halfExt[1] = 2 * kUnit;
    car.halfExt[2] = kUnit;
    car.pos[1] = c.carY * kUnit;
    car.vel[1] = -c.speed;
    game.vehicles.push_back(car);
    game.playerVehicle = 0;
    std::copy_n(car.pos, 3, game.player.pos);
    Ped ped = citizen(0, 0);
    ped.body.pos[0] = ped.body.pos[1] = ped.body.pos[2] = 0;
    game.peds.peds.push_back(ped);
    game.traffic.avoidance.update(game);

    Ped& walker = game.peds.peds.back();
    EXPECT_EQ(game.peds.evade(game, walker), 1);
    EXPECT_EQ(walker.rollTicks >= 0, c.dives);
    EXPECT_EQ(walker.evaded, c.dives ? 1 : 0);
    game.playerVehicle = -1;
  }
}

}  // namespace
