// The explosion effects and the contrail against values worked out by hand
// from their formulas and the non-critical streams seeded with a fixed
// value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/particles.h"
#include "effects/trails.h"
#include "base/random.h"
#include "particle_fields.h"

namespace {

using namespace effectstest;

// One world unit in fixed point: 4096, a shift of 12. Origins and foci are written as N x kUnit,
// so 160 units is 655360.
constexpr int kUnit = 4096;

// Steps an emitter as the registry does, with the tick stamped.
void stepAt(Emitter& e, unsigned tick) {
  // The tick is stamped before process because the effects branch on it: puffs hold life on odd
  // ticks, twirls skip multiples of 8, and the wake puffs every fourth tick.
  e.tick = tick;
  e.process(0);
}

// Leaves the global registry and trails empty around a test.
class GlobalEffects : public ::testing::Test {
 protected:
  // Clearing on both sides keeps emitters and trail owners from one test out of the next. Trails
  // keep a pointer to their owning emitter, so a stale owner would leave slots taken.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    // Emptying the registry destroys its emitters, which releases their trails (see
    // DeletedDebrisFreesTheSlotAndItsTrails). The reset then clears trails still held by emitters
    // that live outside the registry.
    TheParticles().emitters.clear();
    TheTrails()->reset();
  }
};

// --- cloud ------------------------------------------------------------------

TEST(ExplosionCloud, PuffsOfBallRingAndSingleFromTheStream) {
  // One construction per case; puffs lists the expected fields of each live puff in order.
  struct Case {
    std::string name;
    int type;
    unsigned size;
    int16_t spread;
    int vx, vy;
    unsigned count;
    std::vector<Fields> puffs;
  };
  // invScale 1024: converted is a quarter. Each puff sits half its height
  // above the one before (z = (previous z + h / 2) / 4).
  const Case cases[] = {
      {"single", 0, 0, 4096, 8192, -4096, 3, {{0, 0, 0, 2048, -1024, 1024, 6144, 0, 60, 28}}},
      {"ball of type 0",
       0,
       5,
       4096,
       0,
       0,
       3,
       {{0, 0, 1889, 488, 32, 226, 3778, 36, 60, 28},
        {0, 0, 2374, 552, 802, 116, 3804, 47, 60, 28},
        {0, 0, 2501, 817, 798, 114, 3815, 48, 60, 28}}},
      {"narrower ball",
       3,
       5,
       8192,
       0,
       0,
       2,
       {{0, 0, 3778, 611, 40, 452, 7556, 72, 60, 28}, {0, 0, 4749, 691, 1003, 233, 7609, 94, 60, 28}}},
      // Growth (3 x 4096 / 10) x 409 >> 12 = 122, converted 30.
      {"pushed ring",
       6,
       3,
       4096,
       1000,
       -2000,
       3,
       {{0, 0, 1996, 798, -28, 665, 3992, 30, 60, 28},
        {0, 0, 2424, 680, -1082, 665, 3850, 30, 60, 28},
        {0, 0, 2495, -363, -887, 665, 3778, 30, 60, 28}}},
      // 50 x 4096 / 10 = 20480 is -12288 in 15 bits: the ring shrinks.
      {"ring of a large size", 7, 50, 4096, 0, 0, 1, {{0, 0, 1996, 548, 472, 665, 3992, -307, 60, 28}}},
  };
  // Each case reseeds the stream, seed 1 for "single" and 9 for the rest, because every puff table
  // was worked out from those exact draws.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandInit(c.name == "single" ? 1 : 9);
    const ExplosionCloud cloud(kZero, c.type, c.size, c.spread, c.vx, c.vy, c.count);
    // The particle array is sized by count, but only the listed puffs are live. "single" asks for
    // 3 and keeps one, so size and liveCount are checked apart.
    EXPECT_EQ(cloud.particles.size(), c.count);
    EXPECT_EQ(cloud.sheet, 7);
    EXPECT_TRUE(cloud.faceCamera);
    EXPECT_TRUE(cloud.additive);
    EXPECT_EQ(cloud.finished, 1);
    // This is an ASSERT so the loop below never indexes past puffs when the live count is off.
    ASSERT_EQ(cloud.liveCount, c.puffs.size());
    for (size_t i = 0; i < c.puffs.size(); ++i) {
      SCOPED_TRACE(i);
      expectFields(cloud.particles[i], c.puffs[i]);
      EXPECT_EQ(cloud.particles[i].colour, 0x7FFF);
      EXPECT_EQ(cloud.particles[i].fade, -1);
    }
  }
}

// The single puff from the "single" case is followed tick by tick. Life falls by 2 a tick from 60,
// so it is 58 at tick 1 and 2 at tick 39.
TEST(ExplosionCloud, PuffSlowsCoolsThinsAndIsHeldOnOddTicks) {
  ExplosionCloud cloud(kZero, 0, 0, 4096, 8192, -4096, 1);
  const Particle& p = cloud.particles[0];
  struct Row {
    unsigned tick;
    Fields f;
    uint16_t colour;
  };
  // Velocity less 409/4096 of itself a tick; every channel cools by one
  // down to 1; from life 4 even ticks take 5 of the alpha and odd ticks
  // hold the life until the alpha is 1.
  const Row rows[] = {
      {1, {2048, -1024, 1024, 1844, -921, 922, 6144, 0, 58, 28}, 31710},
      {2, {3892, -1945, 1946, 1660, -829, 830, 6144, 0, 56, 28}, 30653},
      {27, {19386, -9570, 9741, 124, -56, 65, 6144, 0, 6, 28}, 4228},
      {28, {19510, -9626, 9806, 112, -50, 59, 6144, 0, 4, 23}, 3171},
      {29, {19622, -9676, 9865, 101, -45, 54, 6144, 0, 6, 23}, 2114},
      {31, {19814, -9761, 9968, 82, -36, 45, 6144, 0, 6, 18}, 1057},
      {38, {20249, -9940, 10210, 42, -15, 24, 6144, 0, 4, 1}, 1057},
      {39, {20291, -9955, 10234, 38, -13, 22, 6144, 0, 2, 1}, 1057},
  };
  unsigned tick = 0;
  for (const Row& r : rows) {
    while (tick < r.tick) stepAt(cloud, ++tick);
    SCOPED_TRACE("tick " + std::to_string(r.tick));
    expectFields(p, r.f);
    EXPECT_EQ(p.colour, r.colour);
  }
  // After tick 39 the puff has life 2 and alpha 1, so one more step ends it and the live count
  // drops to 0.
  stepAt(cloud, 40);
  EXPECT_EQ(cloud.liveCount, 0u);
}

// Life 60 less 2 a tick reaches 24 on tick 18, the handover point, so ticks 1 to 17 must leave
// handOver empty.
TEST(ExplosionCloud, PuffAtLife24IsHandedOverAroundTheFocus) {
  const int origin[3] = {100 * kUnit, 50 * kUnit, 0};
  ExplosionCloud cloud(origin, 0, 0, 4096, 8192, -4096, 1);
  const int focus[3] = {90 * kUnit, 52 * kUnit, 4 * kUnit};
  // The focus is written straight into the cloud here; in
  // HandedOverPuffsBecomeSmokeThatOutlivesTheCloud the registry's update supplies it instead.
  std::copy(focus, focus + 3, cloud.focus);
  for (unsigned tick = 1; tick < 18; ++tick) {
    stepAt(cloud, tick);
    EXPECT_TRUE(cloud.handOver.empty());
  }
  stepAt(cloud, 18);
  ASSERT_EQ(cloud.handOver.size(), 1u);
  // x: (10 units in local 4.12 = 10240) x 819 >> 12 plus the puff's 17463
  // x 819 >> 12; growth (4096 x 0x33300000 >> 32) x 819 >> 13.
  const Particle& r = cloud.handOver[0];
  expectFields(r, {5538, -2142, 931, 31, -15, 15, 1228, 81, 20, 30});
  EXPECT_EQ(r.colour, 13741);
  EXPECT_EQ(r.fade, -1);
  EXPECT_EQ(cloud.particles[0].life, 24);  // the cloud keeps its puff
  // handOver only holds the puffs of the latest step, so its consumer must take them in the same
  // tick.
  stepAt(cloud, 19);
  EXPECT_TRUE(cloud.handOver.empty());
}

// The limit is inclusive and symmetric: 160 units either side is handed over with x clamped to
// plus or minus 32760, and 161 is not.
TEST(ExplosionCloud, PuffBeyond160UnitsFromTheFocusIsNotHandedOver) {
  struct Case {
    int units;
    bool handed;
    int x;
  };
  const Case cases[] = {{160, true, 32760}, {161, false, 0}, {-160, true, -32760}, {-161, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const int origin[3] = {c.units * kUnit, 0, 0};
    // With zero velocity and the focus left unset, only the origin's own distance decides the
    // handover.
    ExplosionCloud cloud(origin, 0, 0, 4096, 0, 0, 1);  // the puff stays at x 0
    for (unsigned tick = 1; tick <= 18; ++tick) stepAt(cloud, tick);
    ASSERT_EQ(cloud.handOver.size(), c.handed ? 1u : 0u);
    if (c.handed) {
      EXPECT_EQ(cloud.handOver[0].x, c.x);
    }
  }
}

TEST(ExplosionCloud, HandedOverPuffsBecomeSmokeThatOutlivesTheCloud) {
  Particles registry;
  const int origin[3] = {100 * kUnit, 50 * kUnit, 0};
  const int focus[3] = {90 * kUnit, 52 * kUnit, 4 * kUnit};
  // append takes ownership, returns the raw pointer, and links the cloud back to the registry.
  auto* cloud = static_cast<ExplosionCloud*>(
      registry.append(std::make_unique<ExplosionCloud>(origin, 0, 0, 4096, 8192, -4096, 1)));
  EXPECT_EQ(cloud->registry, &registry);
  for (unsigned tick = 1; tick <= 17; ++tick) registry.update(tick, 0, focus);
  EXPECT_EQ(registry.emitters.size(), 1u);
  // On tick 18 the handed-over puff becomes a second emitter, a SmokeEmitter appended after the
  // cloud, placed at the focus and carrying the same fields as the handOver particle.
  registry.update(18, 0, focus);
  ASSERT_EQ(registry.emitters.size(), 2u);
  auto* smoke = dynamic_cast<SmokeEmitter*>(registry.emitters[1].get());
  ASSERT_NE(smoke, nullptr);
  EXPECT_TRUE(smoke->follow);
  EXPECT_EQ(smoke->finished, 1);
  EXPECT_EQ(smoke->particles.size(), 1u);
  EXPECT_EQ(smoke->scale, 0x14000);
  EXPECT_EQ(smoke->sheet, 1);
  EXPECT_EQ(std::vector<int>(smoke->origin, smoke->origin + 3), std::vector<int>(focus, focus + 3));
  expectFields(smoke->particles[0], {5538, -2142, 931, 31, -15, 15, 1228, 81, 20, 30});

  // The cloud is dropped once its last puff dies on tick 40, while the smoke it spawned stays
  // registered.
  for (unsigned tick = 19; tick <= 40; ++tick) registry.update(tick, 0, focus);
  EXPECT_FALSE(registry.contains(cloud));  // its puff died on tick 40
  EXPECT_TRUE(registry.contains(smoke));
}

// --- debris -----------------------------------------------------------------

class ExplosionDebrisTest : public GlobalEffects {};

TEST_F(ExplosionDebrisTest, FivePiecesWithTrailsFromTheStream) {
  // Seed 3 fixes the colour draws and also the piece directions, spins and heights in the tables
  // below.
  RandInit(3);  // colour draws 6, 3, 2, 0
  const int origin[3] = {40 * kUnit, -8 * kUnit, 2 * kUnit};
  ExplosionDebris debris(origin, 8);
  EXPECT_EQ(debris.sheet, 19);
  EXPECT_FALSE(debris.faceCamera);
  EXPECT_FALSE(debris.additive);
  EXPECT_EQ(debris.finished, 1);
  // Debris built directly, not through create, does not own the slot.
  EXPECT_FALSE(debris.ownsSlot);
  // vx, vy = 1024 x (2s -+ 2c) >> 12; each piece starts a quarter as high.
  const Fields pieces[] = {
      {0, 0, 1024, 2877, 326, 2048, 714, 0, 31, 31},  {0, 0, 256, -1109, 2675, 2048, 929, 0, 31, 31},
      {0, 0, 64, 2319, -1734, 2048, 712, 0, 31, 31},  {0, 0, 16, 1577, -2429, 2048, 690, 0, 31, 31},
      {0, 0, 4, -2462, 1525, 2048, 888, 0, 31, 31},
  };
  const int spins[] = {1091, 3598, 1105, 3299, 2781};
  ASSERT_EQ(debris.liveCount, 5u);
  Trails& trails = *TheTrails();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Particle& p = debris.particles[i];
    expectFields(p, pieces[i]);
    EXPECT_EQ(p.spin, spins[i]);
    EXPECT_EQ(p.colour, 6409);  // red 6 + 3, green 6 + 2, blue 6 + 0
    EXPECT_EQ(p.fade, i);       // its trail
    EXPECT_EQ(trails.owners[i], &debris);
    const Trails::Trail& t = trails.trails[i];
    EXPECT_EQ(t.colour, 6409);
    EXPECT_EQ(t.width, 1228);
    EXPECT_EQ(t.taper, 1);
    EXPECT_EQ(t.falling, 0);
    EXPECT_EQ(t.drawCount, 12);
    // The trail origin is the debris origin shifted down by 3, and its points are stored relative
    // to it.
    EXPECT_EQ(t.origin[0], 40 * kUnit >> 3);
    EXPECT_EQ(t.origin[1], -8 * kUnit >> 3);
  }

  // While the first debris's five trails are still owned, this one starts at trail slot 5.
  const ExplosionDebris blue(kZero, 2);
  EXPECT_EQ(blue.particles[0].colour, 7566);
  EXPECT_EQ(trails.trails[5].colour, 351);
}

TEST_F(ExplosionDebrisTest, PiecesFeedTheirTrailsFallAndEndReleasingThem) {
  RandInit(3);
  const int origin[3] = {40 * kUnit, -8 * kUnit, 2 * kUnit};
  ExplosionDebris debris(origin, 8);
  Trails& trails = *TheTrails();
  const Particle& p = debris.particles[0];

  // Each process takes 2 from the life, so a piece at 31 reaches 5 after 13 steps.
  debris.process(0);
  expectFields(p, {2877, 326, 2663, 2589, 293, 1474, 714, 0, 29, 31});
  // The piece's old place (origin + 4 x offset, jitter 1423 - 2048 on x
  // and y) in 1/512 units from the trail's origin.
  EXPECT_EQ(trails.trails[0].head, 1);
  EXPECT_EQ(trails.trails[0].points[0][0], -31);
  EXPECT_EQ(trails.trails[0].points[0][1], -31);
  EXPECT_EQ(trails.trails[0].points[0][2], 512);

  debris.process(0);
  expectFields(p, {5466, 619, 3728, 2329, 263, 958, 714, 0, 27, 31});
  for (int step = 3; step <= 13; ++step) debris.process(0);
  expectFields(p, {21423, 2395, -5748, 728, 79, -962, 714, 0, 5, 31});
  EXPECT_EQ(trails.owners[0], &debris);

  // The 14th step would bring life to 3; the piece ends instead, with life 0, fade -1 and its
  // trail released. The live count stays 5 until the next step drops the ended pieces.
  debris.process(0);  // life 3: every piece ends
  EXPECT_EQ(p.life, 0);
  EXPECT_EQ(p.fade, -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(trails.owners[i], nullptr) << i;
  EXPECT_EQ(debris.liveCount, 5u);
  debris.process(0);
  EXPECT_EQ(debris.liveCount, 0u);
}

TEST_F(ExplosionDebrisTest, PiecesWithoutAFreeTrailFlyWithoutOne) {
  Trails& trails = *TheTrails();
  const Emitter other(kZero, 1, 0x4000, 1, true);
  // The other emitter holds ten trail slots, leaving only 10 and 11 free. The first two pieces
  // take them and the last three get fade -1 and fly without a trail.
  for (int i = 0; i < 10; ++i) trails.getFree(&other);
  ExplosionDebris debris(kZero, 2);
  const int expected[] = {10, 11, -1, -1, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(debris.particles[i].fade, expected[i]) << i;
  for (int step = 0; step < 15; ++step) debris.process(0);
  EXPECT_EQ(debris.liveCount, 0u);
  // Ending frees only the debris's own trail; the slot held by the other emitter is untouched.
  EXPECT_EQ(trails.owners[10], nullptr);
  EXPECT_EQ(trails.owners[9], &other);
}

TEST_F(ExplosionDebrisTest, DeletedDebrisFreesTheSlotAndItsTrails) {
  // create places the debris in the global registry, marks it as the slot owner and counts it in
  // alive_count_.
  ExplosionDebris* debris = ExplosionDebris::create(kZero, 2);
  ASSERT_NE(debris, nullptr);
  EXPECT_TRUE(debris->ownsSlot);
  EXPECT_EQ(ExplosionDebris::alive_count_, 1);
  { const ExplosionDebris bystander(kZero, 2); }  // not the slot's owner
  EXPECT_EQ(ExplosionDebris::alive_count_, 1);
  // Destroying the registered debris lowers the count and frees its trails. Together with the
  // bystander this leaves every owner null.
  TheParticles().emitters.clear();
  EXPECT_EQ(ExplosionDebris::alive_count_, 0);
  for (const Emitter* owner : TheTrails()->owners) EXPECT_EQ(owner, nullptr);
}

// --- twirls -----------------------------------------------------------------

TEST(ExplosionTwirls, TwirlsComeOneByOneAndCurlBackToTheCentre) {
  RandInit(17);
  // The view axis is static and shared by every twirl, so it is set to 0 again at the end of the
  // test.
  ExplosionTwirls::setViewAxis(0, -4096);
  ExplosionTwirls twirls(kZero, 3);
  EXPECT_EQ(twirls.sheet, 17);
  EXPECT_TRUE(twirls.additive);
  EXPECT_EQ(twirls.finished, 1);
  EXPECT_EQ(twirls.remaining, 5);
  const Particle& first = twirls.particles[0];
  // Size 7 x 1024, growth 1024 x -2867 >> 12, rise 1024 x 3276 >> 12.
  expectFields(first, {-4001, 2263, 2629, 2000, -1132, 819, 7168, -717, 10, 1});
  EXPECT_EQ(first.colour, 1023);
  EXPECT_EQ(first.fade, 5);

  // Tick 7: the first twirl moves, the horizontal speed drops to a
  // quarter; r = 4143 and the view term -2001 turn the next start by 253.
  stepAt(twirls, 7);
  expectFields(first, {-2001, 1131, 3448, 500, -283, 819, 6451, -717, 8, 6});
  EXPECT_EQ(twirls.twirl.angle, 253);
  ASSERT_EQ(twirls.liveCount, 2u);
  expectFields(twirls.particles[1], {5565, -301, -850, -2783, 150, 819, 7168, -717, 10, 1});
  EXPECT_EQ(twirls.particles[1].angle, 253);
  EXPECT_EQ(twirls.remaining, 3);

  stepAt(twirls, 8);  // no twirl on a multiple of 8
  EXPECT_EQ(twirls.liveCount, 2u);

  stepAt(twirls, 9);
  expectFields(first, {-1376, 777, 5086, 31, -18, 819, 5017, -717, 4, 16});
  EXPECT_EQ(first.fade, -4);
  expectFields(twirls.particles[2], {4942, 4609, 2629, -2471, -2305, 819, 7168, -717, 10, 1});
  EXPECT_EQ(twirls.particles[2].angle, 310);
  EXPECT_EQ(twirls.remaining, 0);
  ExplosionTwirls::setViewAxis(0, 0);
}

// added starts at 1 because the constructor already places the first twirl. Each later change of
// remaining marks one more, and 40 ticks are enough for all of them.
TEST(ExplosionTwirls, AnAmountOfNGivesNTwirls) {
  for (int amount : {1, 2, 3, 5, 9}) {
    SCOPED_TRACE(amount);
    ExplosionTwirls twirls(kZero, amount);
    int added = 1;
    for (unsigned tick = 1; tick <= 40; ++tick) {
      const uint8_t before = twirls.remaining;
      stepAt(twirls, tick);
      if (twirls.remaining != before) ++added;
    }
    EXPECT_EQ(added, amount);
    EXPECT_EQ(twirls.remaining, 0);
  }
}

// --- contrail ---------------------------------------------------------------

class ContrailTest : public GlobalEffects {};

TEST_F(ContrailTest, HeadingOfTheDirection) {
  struct Case {
    int dir[3];
    int16_t heading;
  };
  // The heading is a 16-bit turn with north at 0 and east at +16384. South is half a turn, which
  // wraps to -32768.
  const Case cases[] = {{{0, 4096, 0}, 0},
                        {{4096, 0, 0}, 16384},
                        {{-4096, 0, 0}, -16384},
                        {{4096, 4096, 0}, 8192},
                        {{0, -4096, 0}, -32768}};
  for (const Case& c : cases) {
    const Contrail contrail(kZero, c.dir);
    EXPECT_EQ(contrail.heading, c.heading) << c.dir[0] << ", " << c.dir[1];
  }
}

TEST_F(ContrailTest, WakePuffsEveryFourthTickBehindTheHeading) {
  RandInit(31);
  const int pos[3] = {5 * kUnit, 6 * kUnit, 300 * kUnit};
  const int east[3] = {4096, 0, 0};
  // The contrail constructor makes its wake emitter with 30 particle slots at the contrail's
  // position.
  Contrail contrail(pos, east);
  WakeEmitter* wake = contrail.wake.get();
  ASSERT_NE(wake, nullptr);
  EXPECT_EQ(wake->particles.size(), 30u);
  EXPECT_EQ(wake->scale, 0xF000);
  EXPECT_EQ(wake->sheet, 21);
  EXPECT_EQ(wake->origin[2], 300 * kUnit);
  // Processing ticks 0 to 4 emits on ticks 0 and 4 only, giving two live puffs.
  for (unsigned tick = 0; tick <= 4; ++tick) contrail.process(tick);
  ASSERT_EQ(wake->liveCount, 2u);
  // invScale 273: size 7372 -> 491, growth 81 -> 5, speed sin x 2048 -> 136.
  expectFields(wake->particles[0], {-68, 0, 409, 136, 0, 0, 491, 5, 150, 30});
  EXPECT_EQ(wake->particles[0].angle, 24583);
  EXPECT_EQ(wake->particles[1].x, 8);
  EXPECT_EQ(wake->particles[1].angle, 61554);
}

TEST_F(ContrailTest, DroppedWakeIsMadeAgainAndTheLastOneEndsWithTheContrail) {
  const int north[3] = {0, 4096, 0};
  WakeEmitter* last = nullptr;
  {
    Contrail contrail(kZero, north);
    WakeEmitter* first = contrail.wake.get();
    // Removing the wake and updating the registry drops it, and the contrail's handle then reads
    // null instead of pointing at a freed emitter.
    TheParticles().remove(first);
    TheParticles().update(1, 0, nullptr);
    EXPECT_EQ(contrail.wake.get(), nullptr);
    // Processing rebuilds a missing wake, left unfinished while the contrail lives.
    contrail.process(1);
    last = contrail.wake.get();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->finished, 0);
    EXPECT_EQ(last->liveCount, 0u);  // tick 1 adds no puff
  }
  // Once the contrail is destroyed, its last wake stays registered and is marked finished, so it
  // can end on its own.
  ASSERT_EQ(TheParticles().emitters.size(), 1u);
  EXPECT_EQ(TheParticles().emitters[0]->finished, 1);
}

}  // namespace
