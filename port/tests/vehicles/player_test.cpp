// The walking body's control tick: gaits from the input, turning, the
// velocity along the ground, the animation pair chosen for each weapon and
// state, phase-keeping switches, one-shot pairs, and the plug-in record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "testkit/ped_sprites_writer.h"
#include "vehicles/player.h"
#include "world/pedsprites.h"

namespace {

using testkit::PedAnimationRecord;

// Animation indices are laid out in one block of kBase per body model, so relative animation n of
// model m is m × kBase + n; relA and relB below undo this.
constexpr int kBase = 275;  // body model 1

// Every animation has 8 frames at rate 256 (a position step of 8 at speed
// 8); the walk pair has 10 frames, the door push is a two-frame one-shot
// and relative 300 / 301 a fast one-shot pair.
const PedSprites& sprites() {
  // Built once on first use and shared by every test, so no test may change it.
  static const PedSprites loaded = [] {
    std::map<int, PedAnimationRecord> anims;
    // Every one of the kAnimations records starts as the 8-frame, rate-256, non-one-shot default
    // before the per-model overrides below.
    for (int n = 0; n < PedSprites::kAnimations; ++n) anims[n] = PedAnimationRecord::simple(8, 256, false);
    // Both body models get the same overrides, so a test's results do not depend on which model
    // the Player has.
    for (int model : {0, 1}) {
      const int base = model * kBase;
      // The 10-frame walk pair gives SwitchingKeepsTheStridePhase a frame count that differs from
      // the 8-frame run.
      anims[base + 2] = anims[base + 3] = PedAnimationRecord::simple(10, 256, false);
      // Rate 256 × 32 is 32 times the default, whose step at speed 8 is 8, so each tick adds 256,
      // one whole frame; two frames end after two steps, at 512.
      anims[base + 245] = PedAnimationRecord::simple(2, 256 * 32, true);  // +256 a tick
      // Three frames span 768 positions and relative 251's two frames span 512, so in the one-shot
      // test the B half finishes a tick before the A half.
      anims[base + 250] = PedAnimationRecord::simple(3, 256 * 32, true);
      anims[base + 251] = PedAnimationRecord::simple(2, 256 * 32, true);
      // A single frame, for the 1-frame phase switch and for the pose phase that stays 0 when
      // there is nothing to play through.
      anims[base + 30] = PedAnimationRecord::simple(1, 256, false);
    }
    PedSprites s;
    s.animTable = testkit::ped_anim_table(anims);
    return s;
  }();
  return loaded;
}

// An animA of -1 with model 1 reads as -1 - kBase here.
int relA(const Player& p) { return p.animA - static_cast<int>(p.model) * kBase; }
int relB(const Player& p) { return p.animB - static_cast<int>(p.model) * kBase; }

// Heading 0 means straight ahead along the current facing; skipAnimate is set because the gait,
// turning and velocity tests call act without sprites.
Player::Input ahead(bool sprint = false, uint8_t speedClass = 3) {
  Player::Input in;
  in.move = true;
  in.heading = 0;
  in.sprint = sprint;
  in.speedClass = speedClass;
  in.skipAnimate = true;
  return in;
}

// ---------------------------------------------------------------------------
// Gait

struct GaitCase {
  const char* name;
  bool sprint;
  uint8_t speedClass;
  // Gait after ticks 2, 3, 11, 12, 20, 21, 30.
  int gaits[7];
};

TEST(PlayerGait, HoldingMoveFromRest) {
  const GaitCase cases[] = {
      {"run", false, 3, {0, 1, 1, 2, 2, 2, 2}},
      {"sprint held", true, 3, {0, 1, 1, 2, 2, 3, 3}},
      {"walk only", false, 1, {0, 1, 1, 1, 1, 1, 1}},
      {"scope aimed", true, 0, {0, 0, 0, 0, 0, 0, 0}},
  };
  // next moves on only when a sampled tick is reached; tick 30, the last listed, is also the last
  // loop pass, so at[7] is never read.
  const int at[7] = {2, 3, 11, 12, 20, 21, 30};
  for (const GaitCase& c : cases) {
    Player p;
    int next = 0;
    for (int tick = 1; tick <= 30; ++tick) {
      p.act(ahead(c.sprint, c.speedClass), nullptr);
      // Ticks not listed still run act, so the gait keeps evolving between samples.
      if (tick != at[next]) continue;
      EXPECT_EQ(p.gait, c.gaits[next++]) << c.name << " tick " << tick;
    }
  }
}

// Releasing sprint keeps the sprint while the timer counts 20 down to 11.
TEST(PlayerGait, SprintOutlastsTheReleaseByTenTicks) {
  Player p;
  // By tick 21 the sprint gait 3 has been reached, as the "sprint held" case shows, so after 25
  // ticks it is certain.
  for (int tick = 1; tick <= 25; ++tick) p.act(ahead(true), nullptr);
  ASSERT_EQ(p.gait, 3);
  Player::Input released = ahead(false);
  // The release is a one-tick event; it sets sprintTimer to 20 rather than ending the sprint.
  released.sprintReleased = true;
  p.act(released, nullptr);
  EXPECT_EQ(p.sprintTimer, 20);
  // Nine ticks, 27 to 35, bring the timer from 20 down to 11 while the gait stays 3.
  for (int tick = 27; tick <= 35; ++tick) {
    p.act(ahead(false), nullptr);
    EXPECT_EQ(p.gait, 3) << tick;
  }
  EXPECT_EQ(p.sprintTimer, 11);
  // From 11 the timer does not step to 10 but is cleared at once, and the gait drops one level to
  // the run.
  p.act(ahead(false), nullptr);
  EXPECT_EQ(p.sprintTimer, 0);
  EXPECT_EQ(p.gait, 2);
}

// Slowing steps are never capped; speeding-up steps are.
TEST(PlayerGait, SpeedClassCapsOnlyTheNextSpeedingUpStep) {
  Player p;
  p.gait = 3;
  p.sprintTimer = 15;  // wide turn limit, and the sprint lasts
  p.slowing = 1;
  Player::Input none;
  // Speed class 1 caps the gait at walking, as in the "walk only" case.
  none.speedClass = 1;
  none.skipAnimate = true;
  p.updateSpeed(none);  // a slowing step: gaitTicks 0 -> 1, gait stays
  EXPECT_EQ(p.gait, 3);
  p.slowing = 0;
  p.sprintTimer = 12;
  p.updateSpeed(none);  // not moving, sprint timer above 10: speeding up
  // The cap applies even when it lowers the gait: 3 becomes 1 in one speeding-up step.
  EXPECT_EQ(p.gait, 1);
}

TEST(PlayerGait, StopsAndLetsGoWhenNothingIsHeld) {
  Player p;
  p.gait = 2;
  Player::Input none;
  none.skipAnimate = true;
  // The first empty tick only marks the body as slowing; the gait changes on later ticks.
  p.act(none, nullptr);
  EXPECT_EQ(p.slowing, 1);
  EXPECT_EQ(p.gait, 2);
  for (int i = 0; i < 3; ++i) p.act(none, nullptr);  // gaitTicks 1 -> 2 -> 3, then drop
  EXPECT_EQ(p.gait, 1);
  // The walk-to-stand drop takes four further ticks.
  for (int i = 0; i < 4; ++i) p.act(none, nullptr);
  EXPECT_EQ(p.gait, 0);
  // Once standing, the next empty tick clears slowing.
  p.act(none, nullptr);
  EXPECT_EQ(p.slowing, 0);
}

// ---------------------------------------------------------------------------
// Turning and velocity

struct TurnCase {
  const char* name;
  int16_t target;
  bool sprint;
  int gait;  // after the tick, from rest with gaitTicks 2
  int16_t facing[2];
};

// Turns larger than 4000 are cut to 4000 a tick; when not sprinting a sharp turn from rest leaves
// gait 0, so the body stands and turns, while sprinting keeps it walking.
TEST(PlayerTurn, TurnsAtMost4000AndStopsOnSharpTurns) {
  const TurnCase cases[] = {
      // sin and cos of 4000 / 65536 of a turn, times 4096, truncated.
      {"wide right", 10000, false, 1, {1532, 3798}},
      {"small", 1000, false, 1, {}},
      {"sharp: stands and turns", 20000, false, 0, {1532, 3798}},
      {"sharp while sprinting", 20000, true, 1, {1532, 3798}},
      {"behind, left", -30000, true, 1, {-1532, 3798}},
  };
  for (const TurnCase& c : cases) {
    Player p;
    // gaitTicks 2 lets a tick from rest step to the walk, as the gait column shows.
    p.gaitTicks = 2;
    Player::Input in = ahead(c.sprint);
    in.heading = c.target;
    p.act(in, nullptr);
    EXPECT_EQ(p.gait, c.gait) << c.name;
    // A small turn reaches its target in one tick; the tolerance of 2 allows for reading the
    // heading back from the truncated facing.
    if (c.target == 1000) {
      EXPECT_NEAR(p.heading(), 1000, 2) << c.name;
    } else {
      EXPECT_EQ(p.facing[0], c.facing[0]) << c.name;
      EXPECT_EQ(p.facing[1], c.facing[1]) << c.name;
    }
    // Turning keeps the facing flat in every case.
    EXPECT_EQ(p.facing[2], 0);
  }
}

// The facing is (sin, cos) of the heading times 4096, truncated toward zero, and its z is cleared
// even though it starts at 5 here.
TEST(PlayerTurn, SetHeadingTruncatesTheFacing) {
  const struct {
    int16_t h;
    int16_t x, y;
  } cases[] = {{0, 0, 4096}, {16384, 4096, 0}, {-16384, -4096, 0}, {4000, 1532, 3798}, {-32768, 0, -4096}};
  for (const auto& c : cases) {
    Player p;
    p.facing[2] = 5;
    p.setHeading(c.h);
    EXPECT_EQ(p.facing[0], c.x) << c.h;
    EXPECT_EQ(p.facing[1], c.y) << c.h;
    EXPECT_EQ(p.facing[2], 0);
  }
}

// Velocity is laid along the facing held at the start of the tick, so a request for heading 8000
// still moves straight along +y while the facing turns.
TEST(PlayerTurn, VelocityFollowsTheFacingBeforeTheTurn) {
  Player p;
  p.gaitTicks = 2;
  Player::Input in = ahead();
  in.heading = 8000;
  p.act(in, nullptr);
  EXPECT_EQ(p.vel[0], 0);
  EXPECT_EQ(p.vel[1], 24570);  // walking: 819 × 30
  EXPECT_EQ(p.vel[2], 0);
  EXPECT_NE(p.facing[0], 0);
}

// Each gait level adds 24570 at the level multiplier, and the swim multiplier gives two thirds of
// that; walk rates grow by about 50 a level.
TEST(PlayerMove, GaitSpeedsAndWalkRates) {
  Player p;
  EXPECT_EQ(p.gaitSpeed(1, Player::kLevelMul), 24570);
  EXPECT_EQ(p.gaitSpeed(2, Player::kLevelMul), 49140);
  EXPECT_EQ(p.gaitSpeed(3, Player::kLevelMul), 73710);
  EXPECT_EQ(p.gaitSpeed(3, Player::kSwimMul), 49140);
  EXPECT_EQ(p.walkRate(1), 50);
  EXPECT_EQ(p.walkRate(2), 101);
  EXPECT_EQ(p.walkRate(3), 152);
  // speedScale multiplies the ground speed: half of 24570 is 12285.
  p.speedScale = 0.5f;
  p.gait = 1;
  p.gaitTicks = 0;
  Player::Input in = ahead();
  p.act(in, nullptr);
  EXPECT_EQ(p.vel[1], 12285);
}

// On the tilted ground normal the velocity is projected along the slope and rescaled, so (0,
// 23802, 6082) keeps a length of about the walking speed 24570.
TEST(PlayerMove, SlopeLaysTheVelocityAlongTheGround) {
  Player p;
  p.gait = 1;
  p.groundNormal[1] = -1024;
  p.groundNormal[2] = 3966;
  p.act(ahead(), nullptr);
  // p = -6143, k = -6084, v = (0, 23049, 5891), then rescaled to the speed.
  EXPECT_EQ(p.vel[0], 0);
  EXPECT_EQ(p.vel[1], 23802);
  EXPECT_EQ(p.vel[2], 6082);
}

// On flat ground only the horizontal part is set, so a fall of -5000 carries on; off the ground
// act leaves all three components untouched.
TEST(PlayerMove, FlatGroundCarriesTheFallAndTheAirKeepsEverything) {
  Player p;
  p.gait = 1;
  p.vel[2] = -5000;
  p.act(ahead(), nullptr);
  EXPECT_EQ(p.vel[1], 24570);
  EXPECT_EQ(p.vel[2], -5000);
  Player air;
  air.onGround = 0;
  air.vel[0] = 7;
  air.vel[1] = 8;
  air.vel[2] = -9;
  air.act(ahead(), nullptr);
  EXPECT_EQ(air.vel[0], 7);
  EXPECT_EQ(air.vel[1], 8);
  EXPECT_EQ(air.vel[2], -9);
}

// ---------------------------------------------------------------------------
// Animation choice

struct PoseCase {
  const char* name;
  int gait;
  uint32_t kind, state, flags;
  uint8_t aiming = 0;
  uint8_t fightIdleTicks = 0;
  uint8_t punchSide = 0;
  // Only isPlayer defaults to 1, so the cases are player poses unless they say otherwise.
  uint8_t isPlayer = 1;
  int a, b;
};

TEST(PlayerAnimate, PairForGaitWeaponAndState) {
  const PoseCase cases[] = {
      {"stand", 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
      {"walk", 1, 0, 0, 0, 0, 0, 0, 1, 2, 3},
      {"run", 2, 0, 0, 0, 0, 0, 0, 1, 4, 5},
      {"sprint", 3, 0, 0, 0, 0, 0, 0, 1, 160, 161},
      {"ped sprint", 3, 0, 0, 0, 0, 0, 0, 0, 162, 163},
      {"ped ignores its weapon", 0, 1, 1, 0, 0, 0, 0, 0, 0, 1},
      {"punch from side 0", 0, 0, 1, 0, 0, 0, 0, 1, 243, 1},
      {"punch from side 1", 0, 0, 1, 0, 0, 0, 1, 1, 233, 1},
      {"punch by flag, side 255", 1, 0, 0, 2, 0, 0, 255, 1, 233, 3},
      {"unarmed held state, side 1", 0, 0, 3, 0, 0, 0, 1, 1, 243, 1},
      {"unarmed held state, bit 0 keeps A", 0, 0, 3, 1, 0, 0, 1, 1, 0, 1},
      {"fight idle standing", 0, 0, 0, 0, 0, 5, 0, 1, 104, 105},
      {"fight idle walking", 1, 0, 0, 0, 0, 5, 0, 1, 104, 3},
      {"fight idle ends at sprint", 3, 0, 0, 0, 0, 5, 0, 1, 160, 161},
      {"aiming kind 5", 0, 5, 0, 0, 1, 0, 0, 1, 234, 1},
      {"aiming kind 9 walking", 1, 9, 0, 0, 1, 0, 0, 1, 239, 3},
      {"aiming kind 6", 0, 6, 0, 0, 1, 0, 0, 1, 231, 1},
      {"pistol held", 0, 1, 0, 0, 0, 0, 0, 1, 257, 1},
      {"pistol firing", 0, 1, 1, 0, 0, 0, 0, 1, 256, 1},
      {"pistol state 4 bit 0", 0, 1, 4, 1, 0, 0, 0, 1, 257, 1},
      {"kind 3 standing", 0, 3, 0, 0, 0, 0, 0, 1, 214, 1},
      {"kind 3 walking", 1, 3, 0, 0, 0, 0, 0, 1, 240, 3},
      {"kind 3 firing", 2, 3, 1, 0, 0, 0, 0, 1, 232, 5},
      {"kind 4 state 3", 0, 4, 3, 0, 0, 0, 0, 1, 230, 1},
      {"kind 4 firing bit 0", 0, 4, 1, 1, 0, 0, 0, 1, 229, 1},
      {"kind 7 state 2 set", 0, 7, 2, 0, 0, 0, 0, 1, 234, 1},
      {"kind 19 bit 4", 0, 19, 0, 16, 0, 0, 0, 1, 220, 1},
      {"kind 6 plain keeps the gait's", 1, 6, 0, 0, 0, 0, 0, 1, 2, 3},
      {"kind 6 bit 4", 0, 6, 0, 16, 0, 0, 0, 1, 221, 1},
      {"kind 8 bit 2 set", 0, 8, 0, 4, 0, 0, 0, 1, 239, 1},
      {"kind 11 plain", 0, 11, 0, 0, 0, 0, 0, 1, 236, 1},
      {"kind 12 firing", 0, 12, 1, 0, 0, 0, 0, 1, 238, 1},
      {"kind 13 set", 0, 13, 2, 0, 0, 0, 0, 1, 237, 1},
      {"kind 14 bit 4", 0, 14, 0, 16, 0, 0, 0, 1, 222, 1},
      {"kind 15 plain", 0, 15, 0, 0, 0, 0, 0, 1, 241, 1},
      {"kind 15 firing", 0, 15, 1, 0, 0, 0, 0, 1, 242, 1},
      {"kind 16 plain", 0, 16, 0, 0, 0, 0, 0, 1, 228, 1},
      {"kind 16 set without R", 0, 16, 2, 0, 0, 0, 0, 1, 228, 1},
      {"kind 17 bit 1 forced R in state 4", 0, 17, 4, 2, 0, 0, 0, 1, 224, 1},
      {"kind 17 firing", 0, 17, 1, 0, 0, 0, 0, 1, 227, 1},
      {"kind 18 bit 4", 0, 18, 0, 16, 0, 0, 0, 1, 235, 1},
      {"kind 18 state 4", 0, 18, 4, 0, 0, 0, 0, 1, 235, 1},
      {"kind 13 state 4", 0, 13, 4, 0, 0, 0, 0, 1, 222, 1},
      {"kind 15 state 4", 0, 15, 4, 0, 0, 0, 0, 1, 223, 1},
      {"kind 5 state 4", 0, 5, 4, 0, 0, 0, 0, 1, 220, 1},
      {"unknown kind", 0, 30, 1, 0, 0, 0, 0, 1, 0, 1},
  };
  // A fresh Player per case; in most weapon poses B stays the gait's own half (1 standing, 3
  // walking, 5 running) and only A is replaced.
  for (const PoseCase& c : cases) {
    Player p;
    p.gait = static_cast<uint8_t>(c.gait);
    p.weaponKind = c.kind;
    p.weaponState = c.state;
    p.weaponFlags = c.flags;
    p.aiming = c.aiming;
    p.fightIdleTicks = c.fightIdleTicks;
    p.punchSide = c.punchSide;
    p.isPlayer = c.isPlayer;
    p.animate(&sprites());
    EXPECT_EQ(relA(p), c.a) << c.name;
    EXPECT_EQ(relB(p), c.b) << c.name;
  }
}

// Each punch uses the side's arm and flips the side: side 0 gives 243 and side 1 gives 233; a
// punch sets the fight-idle count to 90 and each idle tick lowers it.
TEST(PlayerAnimate, PunchAlternatesAndStartsTheFightIdle) {
  Player p;
  p.weaponState = 1;
  p.animate(&sprites());
  EXPECT_EQ(relA(p), 243);
  EXPECT_EQ(p.punchSide, 1);
  EXPECT_EQ(p.fightIdleTicks, 90);
  p.animate(&sprites());
  EXPECT_EQ(relA(p), 233);
  EXPECT_EQ(p.punchSide, 0);
  p.weaponState = 0;
  p.animate(&sprites());
  EXPECT_EQ(relA(p), 104);
  EXPECT_EQ(p.fightIdleTicks, 89);
}

// doorPush counts down each tick while relative 245 plays; the tick whose trial step reaches 512
// sets animDone without leaving the pose, and the next tick clears doorPush and returns to
// standing.
TEST(PlayerAnimate, DoorPushPlaysToItsEndThenLetsGo) {
  Player p;
  p.doorPush = 202;
  p.animate(&sprites());
  EXPECT_EQ(p.doorPush, 201);
  EXPECT_EQ(relA(p), 245);
  EXPECT_EQ(p.animDone, 0);
  EXPECT_EQ(p.posA, 256);  // stepped at speed 8: +256 a tick
  p.animate(&sprites());   // the trial step reaches the end
  EXPECT_EQ(p.animDone, 1);
  EXPECT_EQ(relA(p), 245);
  p.animate(&sprites());
  EXPECT_EQ(p.doorPush, 0);
  EXPECT_EQ(relA(p), 0);
}

// Swimming uses its own pairs per gait; each tick steps 8 at rate 256.
TEST(PlayerAnimate, SwimmingPairs) {
  Player p;
  p.swimming = 1;
  p.animate(&sprites());
  EXPECT_EQ(relA(p), 218);
  EXPECT_EQ(relB(p), 219);
  EXPECT_EQ(p.posA, 8);
  p.gait = 2;
  p.animate(&sprites());
  EXPECT_EQ(relA(p), 38);
  EXPECT_EQ(relB(p), 39);
  // 218 and 38 both have 8 frames, so the switch keeps posA at 8 and the step brings it to 16.
  EXPECT_EQ(p.posA, 16);  // 8 frames to 8 frames: phase kept, then stepped
}

// Paced poses stand still and follow the walk cycle; pinned ones stay at
// their first frame; others play at speed 8.
TEST(PlayerAnimate, PinnedAndPacedStepping) {
  struct Case {
    const char* name;
    int gait;
    uint32_t kind, state;
    int posAfterTwo;
  } cases[] = {
      {"paced standing", 0, 1, 0, 0},
      {"paced walking", 1, 1, 0, 100},
      {"pinned standing", 0, 1, 1, 8},  // back to 0, then one step
      {"pinned walking", 1, 1, 1, 0},
      {"plain standing", 0, 15, 1, 16},
      {"plain running", 2, 15, 1, 16},
      {"gait pose standing stays", 0, 0, 0, 0},
      {"gait pose walking", 1, 0, 0, 100},
  };
  for (const Case& c : cases) {
    Player p;
    p.gait = static_cast<uint8_t>(c.gait);
    p.weaponKind = c.kind;
    p.weaponState = c.state;
    p.animate(&sprites());
    p.animate(&sprites());
    EXPECT_EQ(p.posA, c.posAfterTwo) << c.name;
  }
}

// Both a null pointer and an empty PedSprites leave the pair unset; lastFrameA is posA >> 8, (5 ×
// 256 + 7) >> 8 = 5.
TEST(PlayerAnimate, WithoutSpritesOnlyTheBookkeeping) {
  Player p;
  p.posA = 5 * 256 + 7;
  p.facingTurn = 3;
  p.oneShotTicks = 12;
  p.mirrored = 1;
  p.animate(nullptr);
  PedSprites empty;
  p.animate(&empty);
  EXPECT_EQ(p.lastFrameA, 5);
  EXPECT_EQ(p.facingTurn, 0);
  EXPECT_EQ(p.oneShotTicks, 0u);
  EXPECT_EQ(p.mirrored, 1);
  EXPECT_EQ(p.animA, -1);
}

// Half of the 10-frame walk is half of the 8-frame run.
TEST(PlayerAnimate, SwitchingKeepsTheStridePhase) {
  // posA 5 × 256 is half of the 10-frame walk's 2560; half of the 8-frame run's 2048 is 4 × 256.
  Player p;
  p.animA = kBase + 2;
  p.animB = kBase + 3;
  p.posA = 5 * 256;
  p.posB = 5 * 256 + 128;
  p.switchPairKeepingPhase(kBase + 4, kBase + 5, sprites());
  EXPECT_EQ(p.posA, 4 * 256);
  EXPECT_EQ(p.posB, 4 * 256);  // same frame count as A: takes A's
  // From posA 1024 of 2048, the 1-frame A becomes 1024 × 1 × 16 / 8 >> 4 = 128 and the 10-frame B
  // 1280.
  p.switchPairKeepingPhase(kBase + 30, kBase + 2, sprites());  // 1 frame, 10 frames
  EXPECT_EQ(p.posA, 1024 * 1 * 16 / 8 >> 4);
  EXPECT_EQ(p.posB, 1024 * 10 * 16 / 8 >> 4);
  // With no pair yet there is no phase to keep, so both positions start at 0.
  Player fresh;
  fresh.switchPairKeepingPhase(kBase + 4, kBase + 5, sprites());
  EXPECT_EQ(fresh.posA, 0);
  EXPECT_EQ(fresh.posB, 0);
}

// ---------------------------------------------------------------------------
// One-shot pairs and riding

TEST(PlayerOneShot, TrueOneTickAfterBothHalvesFinished) {
  // With the (true, false) arguments playOneShot clears the gait and sets mirrored; the (false,
  // true) call below keeps gait 2.
  Player p;
  p.gait = 2;
  p.playOneShot(250, 251, true, false);
  EXPECT_EQ(p.gait, 0);
  EXPECT_EQ(p.mirrored, 1);
  EXPECT_EQ(p.animA, kBase + 250);
  EXPECT_FALSE(p.stepOneShot(&sprites()));  // A 256 of 768, B 256 of 512
  EXPECT_EQ(p.doneB, 0);
  EXPECT_FALSE(p.stepOneShot(&sprites()));  // A 512, B reaches its end
  EXPECT_EQ(p.doneB, 1);
  EXPECT_EQ(p.doneA, 0);
  EXPECT_FALSE(p.stepOneShot(&sprites()));  // A reaches its end
  EXPECT_EQ(p.doneA, 1);
  EXPECT_EQ(p.posA, 512);
  // The return turns true only on the tick after both halves are done; posA stays at 512 and
  // oneShotTicks has counted the four ticks.
  EXPECT_TRUE(p.stepOneShot(&sprites()));
  EXPECT_EQ(p.oneShotTicks, 4u);

  Player keep;
  keep.gait = 2;
  keep.playOneShot(250, 251, false, true);
  EXPECT_EQ(keep.gait, 2);
  // At its maximum the tick count does not wrap, and with null sprites the shot counts as
  // finished.
  keep.oneShotTicks = 0xFFFFFFFFu;
  EXPECT_TRUE(keep.stepOneShot(nullptr));
  EXPECT_EQ(keep.oneShotTicks, 0xFFFFFFFFu);
}

// ride clears mirrored and the one-shot count; calling it again with the same pair steps on from 8
// to 16 rather than restarting.
TEST(PlayerRide, KeepsTheRidingPairAndStepsIt) {
  Player p;
  p.mirrored = 1;
  p.oneShotTicks = 9;
  p.ride(166, 167, &sprites());
  EXPECT_EQ(relA(p), 166);
  EXPECT_EQ(relB(p), 167);
  EXPECT_EQ(p.posA, 8);
  EXPECT_EQ(p.mirrored, 0);
  EXPECT_EQ(p.oneShotTicks, 0u);
  p.ride(166, 167, &sprites());
  EXPECT_EQ(p.posA, 16);
}

// With a reaction running act leaves the gait, chooses no pair and sets no velocity, even with
// sprites given.
TEST(PlayerAct, ReactionRunsAloneAndLeavesTheGait) {
  Player p;
  p.reaction = 1;
  p.gait = 2;
  p.facing[0] = 0;
  p.act(ahead(), &sprites());
  EXPECT_EQ(p.gait, 2);
  EXPECT_EQ(p.animA, -1);
  EXPECT_EQ(p.vel[1], 0);
}

// ---------------------------------------------------------------------------
// The plug-in record

template <typename T>
T at(const ZoqCharacterPose& pose, size_t offset) {
  // memcpy reads the field at any byte offset without alignment or aliasing concerns.
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&pose) + offset, sizeof v);
  return v;
}

// Numbers from the call appear at offsets 4, 8 and 12; the third one is ORed into the flags with
// bits set from the Player's state.
TEST(PlayerPose, FillsTheRecordAtItsOffsets) {
  Player p;
  p.pos[0] = 10 * 4096 + 2048;
  p.pos[1] = -3 * 4096;
  p.pos[2] = 1024;
  p.facing[0] = -4096;  // heading -16383
  p.facing[1] = 0;
  p.gait = 2;
  p.animA = kBase + 2;  // 10 frames
  p.animB = kBase + 3;
  // Past the end of the 10 frames, A's phase is held at 1; B's 3 × 256 gives 3 / 9, the last frame
  // being 9.
  p.posA = 9 * 256 * 2;  // past the end: held at 1
  p.posB = 3 * 256;
  p.atVehicle = 1;
  p.mirrored = 1;
  p.reaction = 7;
  p.fallForward = 1;
  p.oneShotTicks = 4;
  p.hitTicks = 1;
  p.recoverTicks = 0;
  const ZoqCharacterPose pose = p.renderPose(&sprites(), 77, 5, 9, 0.5f);
  EXPECT_EQ(sizeof pose, 124u);
  EXPECT_EQ(at<uint32_t>(pose, 0), 124u);
  EXPECT_EQ(at<uint32_t>(pose, 4), 77u);
  EXPECT_EQ(at<uint32_t>(pose, 8), 9u | 2u | 16u | 64u | 128u);
  EXPECT_EQ(at<int32_t>(pose, 12), 5);
  EXPECT_EQ(at<uint32_t>(pose, 16), 1u);
  EXPECT_EQ(at<uint32_t>(pose, 20), 2u);
  EXPECT_EQ(at<int32_t>(pose, 24), 2);
  EXPECT_EQ(at<int32_t>(pose, 28), 3);
  // Positions are divided by 4096: 10 × 4096 + 2048 gives 10.5 and 1024 gives 0.25.
  EXPECT_EQ(at<float>(pose, 32), 10.5f);
  EXPECT_EQ(at<float>(pose, 36), -3.0f);
  EXPECT_EQ(at<float>(pose, 40), 0.25f);
  EXPECT_FLOAT_EQ(at<float>(pose, 44), 16383.0f * 360.0f / 65536.0f);
  EXPECT_EQ(at<float>(pose, 48), 1.0f);
  EXPECT_FLOAT_EQ(at<float>(pose, 52), 3.0f / 9.0f);
  // Times are (ticks − 1 + t) / 30 seconds: 4 one-shot ticks at t 0.5 give 3.5 / 30, one hit tick
  // gives 0.5 / 30.
  EXPECT_FLOAT_EQ(at<float>(pose, 56), 3.5f / 30.0f);
  // Bytes 60 to 107 are left zero.
  for (size_t o = 60; o < 108; ++o) EXPECT_EQ(reinterpret_cast<const uint8_t*>(&pose)[o], 0) << o;
  EXPECT_EQ(at<int32_t>(pose, 108), 7);
  EXPECT_FLOAT_EQ(at<float>(pose, 112), 0.5f / 30.0f);
  EXPECT_EQ(at<float>(pose, 116), 0.0f);
  EXPECT_EQ(at<uint32_t>(pose, 120), 0u);
}

// t is clamped to [0, 1] before use, and zero ticks give 0 whatever t is.
TEST(PlayerPose, TimesFractionsAndFlagsByCase) {
  struct Case {
    const char* name;
    uint32_t ticks;
    float t;
    float seconds;
  } times[] = {
      {"first tick, t 0", 1, 0.0f, 0.0f},
      {"first tick, t 1", 1, 1.0f, 1.0f / 30},
      {"no ticks", 0, 0.7f, 0.0f},
      {"t above 1 clamps", 2, 3.0f, 2.0f / 30},
      {"t below 0 clamps", 2, -1.0f, 1.0f / 30},
  };
  for (const Case& c : times) {
    Player p;
    p.oneShotTicks = c.ticks;
    EXPECT_FLOAT_EQ(p.renderPose(&sprites(), 0, 13, 1, c.t).anim_time, c.seconds) << c.name;
  }

  // Without a pair the record is still filled: the flags are the passed 4 alone, and anim holds -1
  // less the model block.
  Player idle;  // no pair yet, seated and dead: still a full record
  idle.seated = 1;
  idle.dead = 1;
  const ZoqCharacterPose pose = idle.renderPose(&sprites(), 3, 2, 4, 0.0f);
  EXPECT_EQ(pose.flags, 4u);
  EXPECT_EQ(pose.anim[0], -1 - kBase);
  EXPECT_EQ(pose.phase[0], 0.0f);
  EXPECT_EQ(pose.reaction, -1);
  EXPECT_EQ(pose.heading, 0.0f);

  // A single-frame animation always has phase 0, whatever posA is and with or without sprites.
  Player single;
  single.animA = kBase + 30;  // one frame
  single.posA = 300;
  EXPECT_EQ(single.renderPose(&sprites(), 0, 13, 1, 0).phase[0], 0.0f);
  EXPECT_EQ(single.renderPose(nullptr, 0, 13, 1, 0).phase[0], 0.0f);
}

}  // namespace
