// What peds look at, and two peds chatting through their roles: the
// partner's approach, the turns, the gestures and the ends of a chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chat_pair.h"

namespace {

using namespace pedcity;
using namespace chatpair;

constexpr uint32_t kLooker = 16;  // (tick 15 + key 16) & 15 = 15: the sensor runs at tick 15

Vehicle car(uint32_t id, double x, double y) {
  Vehicle v;
  v.id = id;
  v.pos[0] = int32_t(x * kUnit);
  v.pos[1] = int32_t(y * kUnit);
  return v;
}

Ped& looker(Game& game) { return *game.peds.find(kLooker); }

void sense(Game& game) {
  game.tickCount = 15;
  game.peds.updateSocialSensor(game, looker(game));
}

TEST(SocialSensor, LooksAtTheNearestPedInSightAndKeepsAPedBeforeAVehicle) {
  struct Case {
    const char* name;
    std::vector<Ped> others;
    std::vector<Vehicle> vehicles;
    uint32_t lookAt;
    uint8_t lookAtVehicle;
  };
  // Seen from 2.5 units behind the looker: 40 units ahead lies 42.5 from
  // that point, 40.1 ahead just beyond.
  const std::vector<Case> cases = {
      {"the nearer of two peds ahead", {citizen(1, 0, 30), citizen(2, 3, 10)}, {}, 2, 0},
      {"42.5 units from the eye point is in reach", {citizen(1, 0, 40)}, {}, 1, 0},
      {"just beyond reach", {citizen(1, 0, 40.1)}, {}, 0, 0},
      {"behind the looker", {citizen(1, 0, -5)}, {}, 0, 0},
      {"beside it, outside the cone", {citizen(1, 10, 0)}, {}, 0, 0},
      {"a dead ped", {[] { Ped p = citizen(1, 0, 10); p.body.dead = 1; return p; }()}, {}, 0, 0},
      {"a car with no ped in sight", {}, {car(7, 0, 20)}, 7, 1},
      {"a nearer car never replaces a ped", {citizen(1, 0, 30)}, {car(7, 0, 5)}, 1, 0},
  };
  for (const Case& c : cases) {
    Game& game = loadCity();
    game.peds.peds = c.others;
    game.peds.peds.push_back(citizen(kLooker, 0, 0));
    game.vehicles = c.vehicles;
    sense(game);
    EXPECT_EQ(looker(game).lookAt, c.lookAt) << c.name;
    EXPECT_EQ(looker(game).lookAtVehicle, c.lookAtVehicle) << c.name;
  }
}

// In the tick's walk a look searches a grid of the crowd filed before the
// walk: it must still pick the nearest ped in sight, the first in the list
// among equals, and see a puppet where its own step has just put it, but
// not where a later step will.
TEST(SocialSensor, TheWalkOfTheTickLooksAtTheNearestPedAsItStandsThen) {
  struct Case {
    const char* name;
    bool puppet;
    bool lookerBeforePuppet;
    bool puppetSeen;
  };
  const Case cases[] = {
      {"of two equally near peds the first in the list", false, false, false},
      {"a puppet its step has put nearer", true, false, true},
      {"a puppet whose step comes after the look", true, true, false},
  };
  for (const Case& c : cases) {
    Game& game = loadCity();
    std::vector<Ped>& peds = game.peds.peds;
    peds = {citizen(1, 3, 10), citizen(2, -3, 10)};
    // A crowd farther off, ahead and behind, 3 units apart.
    uint32_t key = 100;
    for (int gx = -8; gx <= 8; ++gx)
      for (int gy : {14, 17, 20, 23, 26, 29, 32, 35, -6, -9, -12})
        peds.push_back(citizen(key++, gx * 3.0, gy));
    uint32_t puppet = 0;
    const auto addPuppet = [&] {
      // Filed behind the looker, out of sight; its step snaps it to 6 units
      // ahead, level with the looker.
      const int32_t at[3] = {30 * kUnit, -30 * kUnit, 0};
      game.peds.nextKey = 1000;
      puppet = game.peds.spawnPuppet(game, at, 0, 1, 4, 5);
      Ped& p = *game.peds.find(puppet);
      p.drivePosition[0] = 0;
      p.drivePosition[1] = 6 * kUnit;
      p.drivePosition[2] = 0;
    };
    if (c.puppet && !c.lookerBeforePuppet) addPuppet();
    peds.push_back(citizen(kLooker, 0, 0));
    if (c.puppet && c.lookerBeforePuppet) addPuppet();
    // The focus on the crowd, so that the tick's end despawns none of it.
    game.focusOverride = true;
    std::fill_n(game.focusPoint, 3, 0);
    game.tickCount = 15;
    game.peds.update(game);
    ASSERT_NE(game.peds.find(kLooker), nullptr) << c.name;
    EXPECT_EQ(looker(game).lookAt, c.puppetSeen ? puppet : 1u) << c.name;
  }
}

// The walk's look leaves out the cells of its grid that lie outside its
// cone of sight, but never one that holds a ped it sees: a ped just inside
// the cone's edge is seen there, one just outside is not.
TEST(SocialSensor, TheWalkOfTheTickSeesAPedJustInsideTheEdgeOfItsCone) {
  struct Case {
    double degrees;  // from the facing, as the eye 2.5 units behind sees it
    bool seen;
  };
  for (const Case c : {Case{59, true}, Case{61, false}, Case{-59, true}, Case{-61, false}}) {
    Game& game = loadCity();
    const double a = c.degrees * 3.14159265358979 / 180;
    game.peds.peds = {citizen(1, 20 * std::sin(a), 20 * std::cos(a) - 2.5), citizen(kLooker, 0, 0)};
    // A crowd behind the looker, out of its sight, so that the grid has
    // room for the cells of the whole sight range.
    for (uint32_t key = 100; key < 220; ++key)
      game.peds.peds.push_back(citizen(key, int(key % 20) * 3.0 - 30, -30.0 - int(key / 20) * 3.0));
    game.focusOverride = true;
    std::fill_n(game.focusPoint, 3, 0);
    game.tickCount = 15;
    game.peds.update(game);
    ASSERT_NE(game.peds.find(kLooker), nullptr) << c.degrees;
    EXPECT_EQ(looker(game).lookAt, c.seen ? 1u : 0u) << c.degrees;
  }
}

TEST(SocialSensor, RunsEverySixteenTicksDropsLostTargetsAndHonoursIgnores) {
  Game& game = loadCity();
  game.peds.peds = {citizen(1, 0, 10, 1), citizen(kLooker, 0, 0)};
  game.tickCount = 14;
  game.peds.updateSocialSensor(game, looker(game));
  EXPECT_EQ(looker(game).lookAt, 0u);
  sense(game);
  EXPECT_EQ(looker(game).lookAt, 1u);

  // The target walks off 50 units: dropped, and nothing else is in sight.
  game.peds.find(1)->body.pos[1] = 50 * kUnit;
  sense(game);
  EXPECT_EQ(looker(game).lookAt, 0u);

  // Citizens ignore workers (record 1) unless they also notice them.
  game.peds.find(1)->body.pos[1] = 10 * kUnit;
  game.peds.records[0].ignores[0] = 1 << 1;
  sense(game);
  EXPECT_EQ(looker(game).lookAt, 0u);
  game.peds.records[0].notices[0] = 1 << 1;
  sense(game);
  EXPECT_EQ(looker(game).lookAt, 1u);
}

// ---- conversations ---------------------------------------------------------

TEST(Conversation, OneLineEachThenBothEnd) {
  Game& game = twoCitizens();
  // The first 16-bit draw gives 1 + 0 = one line.
  seedFor16({{3, 0}});
  game.peds.startTalk(game.peds.peds[0]);
  Ped& a = game.peds.peds[0];
  Ped& b = game.peds.peds[1];
  EXPECT_EQ(a.chat.linesWanted, 1);
  EXPECT_EQ(a.talkCooldown, 840);

  chatTick(game, a);
  EXPECT_EQ(a.chat.talkState, 1);
  EXPECT_EQ(a.chat.partner, 2u);
  EXPECT_EQ(b.chat.talkRole, 2);
  EXPECT_EQ(b.chat.talkState, 20);
  EXPECT_EQ(b.chat.talkTimer, 60);

  // The states each ped goes through, in order, until both have ended.
  std::vector<int> statesA{1}, statesB{20};
  int ticks = 0;
  while ((a.chat.talkRole != 0 || b.chat.talkRole != 0) && ticks < 10000) {
    auto note = [&] {
      if (a.chat.talkRole != 0 && a.chat.talkState != statesA.back()) statesA.push_back(a.chat.talkState);
      if (b.chat.talkRole != 0 && b.chat.talkState != statesB.back()) statesB.push_back(b.chat.talkState);
    };
    if (b.chat.talkRole != 0) chatTick(game, b);
    note();
    if (a.chat.talkRole != 0) chatTick(game, a);
    note();
    ++ticks;
  }
  EXPECT_LT(ticks, 10000);  // both ended
  EXPECT_EQ(statesA, (std::vector<int>{1, 10, 11, 12}));
  EXPECT_EQ(statesB, (std::vector<int>{20, 21, 11, 10, 21, 12}));
  EXPECT_EQ(a.chat.linesSaid, 0);  // cleared with the block
  EXPECT_EQ(a.walkMode, 0);        // the initiator rejoins the network
  EXPECT_EQ(b.walkMode, 1);
  EXPECT_EQ(b.talkCooldown, 840);  // set when it arrived
  // The partner stood two units beside the initiator (to its right).
  EXPECT_NEAR(double(b.body.pos[0]) / kUnit, 2.0, 1.0);
  EXPECT_NEAR(double(b.body.pos[1]) / kUnit, 0.0, 1.0);
}

TEST(Conversation, TheInitiatorsTurnIsSixtyOneTicksOfGestures) {
  Game& game = twoCitizens();
  Ped& a = game.peds.peds[0];
  Ped& b = game.peds.peds[1];
  game.peds.startTalk(a);
  a.chat.talkState = 10;
  a.chat.talkTimer = 61;
  a.chat.partner = 2;
  a.chat.linesWanted = 2;
  b.chat = {.talkRole = 2, .talkState = 21, .partner = 1, .faceHeading = 0x4000};

  chatTick(game, a);  // the turn starts: the partner listens
  EXPECT_EQ(b.chat.talkState, 11);
  EXPECT_EQ(a.chat.linesSaid, 1);
  EXPECT_EQ(a.chat.talkTimer, 60);
  chatTick(game, a);  // a speaking burst of 59 ticks
  EXPECT_EQ(a.chat.speaking, 1);
  EXPECT_EQ(a.chat.gestureTimer, 59);
  std::vector<uint32_t> gestures;
  for (int t = 0; t < 59; ++t) {
    chatTick(game, a);
    if (a.chat.gesture != 0) gestures.push_back(a.chat.gesture);
  }
  EXPECT_EQ(a.chat.talkState, 10);
  EXPECT_EQ(a.chat.talkTimer, 0);
  ASSERT_FALSE(gestures.empty());
  for (uint32_t g : gestures) EXPECT_TRUE(g == 266 || g == 267) << g;
  chatTick(game, a);  // the turn ends: the partner's turn
  EXPECT_EQ(a.chat.talkState, 11);
  EXPECT_EQ(b.chat.talkState, 10);
  EXPECT_EQ(a.chat.speaking, 0);
}

TEST(Conversation, AVehicleTargetOrABusyPedGivesNoPartner) {
  {
    Game& game = twoCitizens();
    Ped& a = game.peds.peds[0];
    a.lookAtVehicle = 1;
    a.walkMode = 2;
    game.peds.startTalk(a);
    chatTick(game, a);
    EXPECT_EQ(a.chat.talkRole, 0);
    EXPECT_EQ(a.walkMode, 0);
    EXPECT_EQ(game.peds.peds[1].chat.talkRole, 0);
  }
  {
    Game& game = twoCitizens();
    game.peds.peds[1].talkCooldown = 5;
    game.peds.startTalk(game.peds.peds[0]);
    chatTick(game, game.peds.peds[0]);
    EXPECT_EQ(game.peds.peds[0].chat.talkRole, 0);
  }
}

TEST(Conversation, APartnerThatIsHitFleesOrGetsInACarEndsTheChatForBoth) {
  struct Case {
    const char* name;
    void (*upset)(Ped&);
  };
  const Case cases[] = {
      {"hit", [](Ped& p) { p.body.reaction = 0; }},
      {"fleeing", [](Ped& p) { p.fleeing = 1; }},
      {"in a car", [](Ped& p) { p.vehicle = 9; }},
      {"rolling", [](Ped& p) { p.rollTicks = 0; }},
  };
  for (const Case& c : cases) {
    Game& game = twoCitizens();
    Ped& a = game.peds.peds[0];
    Ped& b = game.peds.peds[1];
    game.peds.startTalk(a);
    chatTick(game, a);
    ASSERT_EQ(b.chat.talkRole, 2) << c.name;
    c.upset(b);
    // The ped loop ends the partner's part; the initiator ends on its step.
    game.peds.update(game);
    EXPECT_EQ(b.chat.talkRole, 0) << c.name;
    if (a.chat.talkRole != 0) game.peds.talk(game, a);
    EXPECT_EQ(a.chat.talkRole, 0) << c.name;
    EXPECT_EQ(a.walkMode, 0) << c.name;
  }
}

TEST(Conversation, OnlyFreeCitizensOnFootMayTalk) {
  Game& game = loadCity();
  struct Case {
    const char* name;
    void (*change)(Ped&);
    bool may;
  };
  const Case cases[] = {
      {"a citizen", [](Ped&) {}, true},
      {"a cop", [](Ped& p) { p.type = 10; }, false},
      {"no talking", [](Ped& p) { p.noTalk = 1; }, false},
      {"cooling down", [](Ped& p) { p.talkCooldown = 1; }, false},
      {"seated", [](Ped& p) { p.body.seated = 1; }, false},
      {"in a chat", [](Ped& p) { p.chat.talkRole = 2; }, false},
      {"dead", [](Ped& p) { p.body.dead = 1; }, false},
  };
  for (const Case& c : cases) {
    Ped ped = citizen(1, 0, 0);
    c.change(ped);
    EXPECT_EQ(game.peds.canTalk(ped), c.may) << c.name;
  }
}

}  // namespace
