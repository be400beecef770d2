// The emitter kinds against values worked out by hand from their formulas
// and the non-critical streams seeded with a fixed value.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "effects/particles.h"
#include "base/random.h"
#include "particle_fields.h"
#include "vertex_recording.h"

namespace {

using namespace effectstest;

// Runs n steps with an hour of 0, which the glass and garbage cases show lights colours as at
// midnight. The tick field is left as it was, so tests of tick-driven spawning use stepsFrom
// instead.
void steps(Emitter& e, int n) {
  for (int i = 0; i < n; ++i) e.process(0);
}

// Each expected value depends on the draws that the seed below yields, so changing the seed or the
// order of draws in addParticle changes every number here.
TEST(SmokeEmitter, PuffFromTheStreamAndItsFirstSteps) {
  RandInit(12345);  // draws 1913, 480 of 4096 and 141 of 410
  SmokeEmitter smoke(kZero);
  const int velocity[3] = {5 * 4096, -3 * 4096, 4096};
  smoke.addParticle(velocity, 1);
  ASSERT_EQ(smoke.liveCount, 1u);
  // The fields are checked in the order x, y, z, vx, vy, vz, size, growth, life, alpha, as the
  // step traces below bear out. The velocity trace is 8191 × 204 >> 12 = 407 and -4916 × 204 >> 12
  // = -245, because the shift rounds toward minus infinity.
  const Particle& p = smoke.particles[0];
  // invScale 204; 0.4 of 20480 is 8191, of -12288 is -4916.
  expectFields(p, {-7, -79, 0, 407, -245, 61, 78, 40, 50, 0});
  // With red in the low five bits, as the Colour15 case of 0x204080 shows, 21140 = 20 + 20 × 32 +
  // 20 × 1024, which is 20 in each channel.
  EXPECT_EQ(p.colour, 21140);
  EXPECT_EQ(p.fade, 16);  // the target opacity

  // Each step adds the velocity to the position (-7 + 407 = 400) and the growth to the size (78 +
  // 40 = 118), takes 2 from the life and adds 2 to the alpha while it climbs toward its target of
  // 16. The velocity itself stays the same.
  const Fields after[] = {
      {400, -324, 61, 407, -245, 61, 118, 40, 48, 2},
      {807, -569, 122, 407, -245, 61, 158, 40, 46, 4},
  };
  for (const Fields& f : after) {
    smoke.process(0);
    expectFields(p, f);
  }
}

TEST(SmokeEmitter, OpacityRisesToItsTargetThenFadesOutWithAHeldLife) {
  SmokeEmitter smoke(kZero);
  const int still[3] = {0, 0, 0};
  // A still puff at rest: after five steps the alpha has risen 2 a step to its target of 10.
  smoke.addParticle(still, 0);  // white, target 10
  const Particle& p = smoke.particles[0];
  struct Row {
    int step, life, alpha;
  };
  // From step 16 the alpha falls 1 a step. The life runs out 2 a step until it reaches 6, then
  // sits at 6 or 8 instead of reaching 0. The alpha alone decides when the puff dies.
  const Row rows[] = {{1, 48, 2},  {5, 40, 10}, {15, 20, 10}, {16, 18, 9},
                      {22, 6, 3},  {23, 8, 2},  {24, 6, 1}};
  int done = 0;
  for (const Row& r : rows) {
    steps(smoke, r.step - done);
    done = r.step;
    SCOPED_TRACE("step " + std::to_string(r.step));
    EXPECT_EQ(p.life, r.life);
    EXPECT_EQ(p.alpha, r.alpha);
    EXPECT_EQ(p.alive, 1);
  }
  // The alpha is 1 at step 24, so this step takes it to 0. The particle is then marked dead and
  // liveCount drops at once, in the same step.
  smoke.process(0);  // the alpha reaches 0
  EXPECT_EQ(p.alive, 0);
  EXPECT_EQ(smoke.liveCount, 0u);
}

TEST(FireEmitter, FlameFromTheStreamCoolsAndFadesOut) {
  // The draws listed are the ones this seed gives in the order FireEmitter::addParticle takes
  // them.
  RandInit(12345);  // 3826, 960 of 8192; 1059 of 3072; 2801 of 6144; then 1, 0 of 2
  FireEmitter fire(kZero);
  fire.addParticle();
  const Particle& p = fire.particles[0];
  expectFields(p, {-68, -784, 1536, 0, 0, 1032, 2236, -223, 31, 22});
  EXPECT_EQ(p.spin, -3641);
  EXPECT_EQ(p.mirror, 0);
  EXPECT_EQ(p.colour, 0x7FFF);

  // Red -2, green -4, blue -5 a step while they can.
  const uint16_t colours[] = {27517, 22267, 17017, 11767, 6517};
  // Each step subtracts 2 + 4 × 32 + 5 × 1024 = 5250 from 0x7FFF, so 32767 - 5250 = 27517. After
  // five steps red is 21, green 11 and blue 6, which gives 6517.
  for (uint16_t c : colours) {
    fire.process(0);
    EXPECT_EQ(p.colour, c);
  }
  // Five colour steps plus fifteen more make step 20, where the life has stopped falling but the
  // alpha still falls 1 a step.
  steps(fire, 15);  // step 20: life held by the fade
  EXPECT_EQ(p.life, 3);
  EXPECT_EQ(p.alpha, 2);
  fire.process(0);
  EXPECT_EQ(p.alive, 1);
  EXPECT_EQ(p.alpha, 1);
  fire.process(0);
  EXPECT_EQ(p.alive, 0);
}

TEST(FireEmitter, DriftSlowsDown) {
  FireEmitter fire(kZero);
  Particle p{};
  p.vx = 1000, p.vy = -1000, p.life = 31, p.alpha = 22;
  fire.addFromData(p);
  fire.process(0);
  EXPECT_EQ(fire.particles[0].vx, 949);  // 1000 x 3891 >> 12
  // -1000 × 3891 >> 12 is -949.9, which floors to -950 rather than -949. The drag is therefore not
  // symmetric in sign.
  EXPECT_EQ(fire.particles[0].vy, -950);
}

TEST(PetrolFlameEmitter, EachFlameStartsHigherAndRisesFaster) {
  RandInit(4242);  // 16-bit draws: angle 28253, life 6; angle 4231, life 4
  // 100 becomes the particles' size. Each addParticle reuses the converted height of the previous
  // flame as its own starting height.
  PetrolFlameEmitter petrol(kZero, 100);
  petrol.addParticle();
  petrol.addParticle();
  ASSERT_EQ(petrol.liveCount, 2u);
  // The template keeps its converted height and rise: (0 + 2048) / 4, then
  // (512 + 2048) / 4.
  expectFields(petrol.particles[0], {0, 0, 512, 0, 0, 102, 100, -512, 31, 0});
  // The second flame is 128 units higher than the first, and its life is 2 shorter (29 against
  // 31).
  expectFields(petrol.particles[1], {0, 0, 640, 0, 0, 128, 100, -512, 29, 0});
  EXPECT_EQ(petrol.particles[0].angle, 28253);
  EXPECT_EQ(petrol.particles[1].angle, 4231);
  EXPECT_EQ(petrol.particles[0].colour, 32074);
  EXPECT_EQ(petrol.particles[0].fade, 3);
}

TEST(PetrolFlameEmitter, FlameBrightensThenFadesAndDiesWithItsSize) {
  PetrolFlameEmitter petrol(kZero, 2048);
  petrol.addParticle();
  const Particle& p = petrol.particles[0];
  ASSERT_EQ(p.size, 2048);
  struct Row {
    int alpha, fade, size;
  };
  // Each step takes 512 from the size and adds 3 to the alpha. At alpha 9 the fade turns to -2.
  const Row rows[] = {{3, 3, 1536}, {6, 3, 1024}, {9, -2, 512}};
  for (const Row& r : rows) {
    petrol.process(0);
    EXPECT_EQ(p.alpha, r.alpha);
    EXPECT_EQ(p.fade, r.fade);
    EXPECT_EQ(p.size, r.size);
  }
  // 512 - 512 reaches size 0, which kills the flame whatever its alpha.
  petrol.process(0);  // size 0
  EXPECT_EQ(p.alive, 0);
  EXPECT_EQ(petrol.liveCount, 0u);
}

TEST(SparksEmitter, SparkFromTheStreamFliesAlongItsDirectionAndWhitens) {
  RandInit(99);  // jitter 455, -213; 16-bit channel draws 2, 3, 0
  SparksEmitter sparks(kZero);
  const int at[3] = {10 * 4096, 0, 5 * 4096};
  const int16_t dir[3] = {0, 4096, 0};
  // The arguments are position, direction, 20, a turn flag, a turn amount, a jitter-and-spread
  // flag, two colour words and a brightness of 4096. The second call below changes the flags and
  // halves the brightness.
  sparks.addParticle(at, dir, 20, false, 0, true, 0x0010, 0x0C63, 4096);
  // Position (10, 0, 5) units × 36 = (360, 0, 180). Velocity 455 × 36 >> 12 = 3 and 3883 × 36 >>
  // 12 = 34.
  const Particle& p = sparks.particles[0];
  // Velocity (455, 3883, 0): heading atan2(-455, 3883) = -1216, turned
  // about by half a turn.
  expectFields(p, {360, 0, 180, 3, 34, 0, 15, 0, 20, 31});
  EXPECT_EQ(p.angle, 31552);
  EXPECT_EQ(p.colour, 114);  // red 16 | 2, green 3
  EXPECT_EQ(p.fade, -2);
  sparks.process(0);
  EXPECT_EQ(p.colour, 1171);  // every channel one brighter
  sparks.process(0);
  // 2228 = 20 + 5 × 32 + 2 × 1024, so each channel has gained 1 again.
  EXPECT_EQ(p.colour, 2228);

  // Turned, without jitter or spread, at half brightness.
  sparks.addParticle(at, dir, 20, true, 0x1000, false, 0x7FFF, 0, 2048);
  EXPECT_EQ(sparks.particles[1].angle, 0x8000 - 0x1000);
  EXPECT_EQ(sparks.particles[1].alpha, 16);
  const int far[3] = {800 * 4096, 0, 0};
  // A spark 800 units from the origin is refused, so the count stays at the two added before.
  sparks.addParticle(far, dir, 20, false, 0, false, 0, 0, 4096);
  EXPECT_EQ(sparks.liveCount, 2u);
}

TEST(BloodEmitter, DropFromTheStreamLivesTenTicks) {
  RandInit(12345);  // 383, 96 of 820; 56 of 164; then 2436 of 4096
  BloodEmitter blood(kZero);
  const int at[3] = {5 * 4096, -2 * 4096, 4096};
  blood.addParticle(at);
  // Position (5, -2, 1) units × 36 gives (180, -72, 36).
  const Particle& p = blood.particles[0];
  // invScale 36.
  expectFields(p, {180, -72, 36, -1, -3, 1, 7, 0, 20, 29});
  EXPECT_EQ(p.spin, 388);
  EXPECT_EQ(p.angle, 388);
  EXPECT_EQ(p.colour, 0x040D);
  // The life starts at 20 and loses 2 a step, so the drop is still alive after nine steps and dies
  // on the tenth.
  steps(blood, 9);
  EXPECT_EQ(p.alive, 1);
  blood.process(0);
  EXPECT_EQ(p.alive, 0);
}

TEST(BloodEmitter, DropsOutsideTheWindowAreNotAddedAndDrawNothing) {
  struct Case {
    int x;  // whole world units from the origin
    bool added;
  };
  // The accepted range is not symmetric about the origin: +770 is kept but -710 is dropped.
  const Case cases[] = {{770, true}, {780, false}, {-700, true}, {-710, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    RandInit(12345);
    BloodEmitter blood(kZero);
    const int at[3] = {c.x * 4096, 0, 0};
    blood.addParticle(at);
    // The stream is reseeded for each case so that the draw checked next can tell whether
    // addParticle drew anything. 383 is the first draw of 820 for this seed, which shows that a
    // refused drop makes no draws at all.
    EXPECT_EQ(blood.liveCount, c.added ? 1u : 0u);
    // A dropped drop leaves the stream alone.
    EXPECT_EQ(Rand32NonCritical(820), c.added ? 373u : 383u);
  }
}

TEST(SkidSmokeEmitter, PuffAtAPointDriftingAndOutOfRange) {
  SkidSmokeEmitter smoke(kZero);
  const int16_t drift[3] = {4096, -2048, 100};
  const int at[3] = {5 * 4096, -2 * 4096, 4096};
  smoke.addParticle(at, drift, true);
  const Particle& p = smoke.particles[0];
  // No stream is used. The position is (5, -2, 1) × 36, and the drift is 4096 × 36 >> 12 = 36 and
  // -2048 × 36 >> 12 = -18.
  expectFields(p, {180, -72, 36, 36, -18, 0, 18, 1, 15, 31});
  EXPECT_EQ(p.colour, 21140);
  EXPECT_EQ(p.fade, 0);
  smoke.addParticle(at, drift, false);
  // With the flag false the puff is 25 in each channel (25 + 800 + 25600 = 26425) instead of 20.
  EXPECT_EQ(smoke.particles[1].colour, 26425);

  // 910 × 36 = 32760 fits below 32767, but 911 × 36 = 32796 does not, so only the nearer point is
  // added.
  const int justIn[3] = {910 * 4096, 0, 0}, justOut[3] = {911 * 4096, 0, 0};
  SkidSmokeEmitter edge(kZero);
  edge.addParticle(justOut, drift, false);
  EXPECT_EQ(edge.liveCount, 0u);
  edge.addParticle(justIn, drift, false);
  EXPECT_EQ(edge.liveCount, 1u);
  EXPECT_EQ(edge.particles[0].x, 32760);
}

TEST(RainEmitter, StreaksRunDownTheSpritesCentreLine) {
  const int origin[3] = {100 * 4096, 200 * 4096, 10 * 4096};
  RainEmitter rain(origin);
  rain.colour = 0xFF302010;
  Particle p{};
  p.x = 4096, p.z = 2048, p.size = 144, p.life = 30;
  p.angle = 0x4000;  // a quarter turn: the width runs along y
  rain.addFromData(p);
  EffectSheet sheet;
  sheet.texture = 7;
  // The sheet rectangle is x, y, width, height in texels of a 256-texel texture, as the s and t
  // checks below show.
  sheet.rect[0] = 64, sheet.rect[1] = 32, sheet.rect[2] = 16, sheet.rect[3] = 64;
  VertexRecording rec;
  rain.emitStreaks(rec, sheet);
  ASSERT_EQ(rec.primitives.size(), 1u);
  const auto& v = rec.primitives[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  // One local unit is 112 world units; the streak is 144/4096 of it long.
  const float top = 10 + 56, bottom = top - 144 / 4096.0f * 112, half = 0x147 / 4096.0f;
  // x = 100 + (4096 / 4096) × 112 = 212. The top is 10 + (2048 / 4096) × 112 = 66, and the bottom
  // lies size / 4096 units below it.
  const float expected[4][3] = {{212, 200 - half, top}, {212, 200 + half, top}, {212, 200 + half, bottom},
                                {212, 200 - half, bottom}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[i].x, expected[i][0], 1e-3);
    EXPECT_NEAR(v[i].y, expected[i][1], 1e-3);
    EXPECT_NEAR(v[i].z, expected[i][2], 1e-3);
    // s is the rectangle's centre column, (64 + 16 / 2) / 256. t runs from the rectangle's bottom,
    // (32 + 64) / 256, for the top pair to its top, 32 / 256, for the lower pair.
    EXPECT_FLOAT_EQ(v[i].s, 72 / 256.0f);
    EXPECT_FLOAT_EQ(v[i].t, i < 2 ? 96 / 256.0f : 32 / 256.0f);
    EXPECT_EQ(v[i].rgba, (std::array<uint8_t, 4>{0x10, 0x20, 0x30, 112}));
  }
}

TEST(SteamEmitter, VentPuffAndCloudFromTheStream) {
  RandInit(4242);  // 16 of 205, 441 of 819, 98 of 123, 79722728 of 2^27
  SteamEmitter steam(kZero);
  steam.addParticle();
  const Particle& p = steam.particles[0];
  // A vent puff stays at the origin and moves only in z. It starts with life 200 and alpha 20.
  expectFields(p, {0, 0, 0, 0, 0, 1, 21, 1, 200, 20});
  EXPECT_EQ(p.angle, 3079);
  EXPECT_EQ(p.colour, 0x7FFF);

  // The same draws in the cloud's order: size, growth, rise, angle.
  RandInit(4242);
  // Reseeding gives the cloud the same four draws as the puff, which is why both have angle 3079.
  // Its other fields differ because the cloud uses the draws differently.
  const int at[3] = {10 * 4096, 0, 0};
  steam.addCloud(at, 0x1234, 8192);
  const Particle& c = steam.particles[1];
  // At 10 units the cloud starts at 10 × 36 = 360 local units.
  expectFields(c, {360, 0, 0, 0, 0, 3, 37, 3, 200, 30});
  EXPECT_EQ(c.colour, 0x1234);
  EXPECT_EQ(c.angle, 3079);

  const int far[3] = {800 * 4096, 0, 0};
  // A cloud 800 units out is refused, so the count stays at 2.
  steam.addCloud(far, 0x1234, 8192);
  EXPECT_EQ(steam.liveCount, 2u);
}

TEST(SteamEmitter, PuffThinsEveryEighthLife) {
  SteamEmitter steam(kZero);
  steam.addParticle();
  const Particle& p = steam.particles[0];
  // The life falls 2 a step from 200. The alpha drops by 1 only when the life reaches a multiple
  // of 8: first at 192, then at 184.
  steps(steam, 3);  // life 194
  EXPECT_EQ(p.alpha, 20);
  steam.process(0);  // life 192
  EXPECT_EQ(p.alpha, 19);
  steps(steam, 4);  // life 184
  EXPECT_EQ(p.alpha, 18);
}

TEST(RainEmitter, DropsFromTheStreamFallSlantedByTheYaw) {
  RandInit(777);
  RainEmitter rain(kZero);
  // A count of 0 adds nothing, so liveCount stays at 0 before the three drops below.
  rain.addDrops(0, 0x1000);
  EXPECT_EQ(rain.liveCount, 0u);
  rain.addDrops(3, 0x1000);
  ASSERT_EQ(rain.liveCount, 3u);
  const int xy[3][2] = {{473, -236}, {2, -70}, {-2, 362}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    expectFields(rain.particles[i], {xy[i][0], xy[i][1], 900, 0, 0, -72, 144, 0, 30, 15});
    // A yaw of 0x1000 gives the angle 0x10000 - 0x1000 = 0xF000, the streak's slant.
    EXPECT_EQ(rain.particles[i].angle, 0xF000);
    EXPECT_EQ(rain.particles[i].colour, 0x7FFF);
  }
  rain.addDrops(5, 0);
  EXPECT_EQ(rain.particles[3].vz, -108);  // heavier rain falls faster
}

TEST(RainEmitter, DropsWrapAroundAndDieAtTheOriginsHeight) {
  RainEmitter rain(kZero);
  Particle p{};
  p.x = 0x37F0, p.vx = 0x20;
  p.y = -0x37F0, p.vy = -0x20;
  p.z = 900, p.vz = -72;
  p.life = 30;
  rain.addFromData(p);
  // x moves 0x37F0 + 0x20 = 0x3810, past the box, and is pulled back by 0x7000. y mirrors this on
  // the other side.
  rain.process(0);
  const Particle& d = rain.particles[0];
  EXPECT_EQ(d.x, 0x3810 - 0x7000);
  EXPECT_EQ(d.y, -0x3810 + 0x7000);
  // 900 - 72 = 828. The life has dropped from 30 to 6, and it holds there while the drop falls.
  EXPECT_EQ(d.z, 828);
  EXPECT_EQ(d.life, 6);
  // 828 - 11 × 72 = 36. One more step would take z below the origin's height of 0.
  steps(rain, 11);
  EXPECT_EQ(d.z, 36);
  EXPECT_EQ(d.life, 6);
  // That step zeroes the life but leaves the drop alive for one more step. It is removed only on
  // the step after.
  rain.process(0);
  EXPECT_EQ(d.life, 0);
  EXPECT_EQ(d.alive, 1);
  rain.process(0);
  EXPECT_EQ(d.alive, 0);
}

TEST(CloudsEmitter, BankFillsItsPoolWithPuffsSteppingDown) {
  RandInit(5);
  // sCurrZOffset is static and shared by every CloudsEmitter, so it must be set before
  // construction. The value it holds after one emitter carries over to the next.
  CloudsEmitter::sCurrZOffset = 2458;
  const int16_t dir[3] = {2048, 0, 0};
  CloudsEmitter clouds(kZero, dir);
  // The constructor fills all twenty slots, lowering each puff's height by 204 and wrapping back
  // to the top after 10.
  ASSERT_EQ(clouds.liveCount, 20u);
  struct Row {
    int slot, x, y, z, size, angle;
  };
  // Heights 2458 down by 204 to 10, then from the top again.
  const Row rows[] = {{0, -1537, 5212, 2458, 3457, 10967},
                      {1, 1005, 827, 2254, 4468, 6868},
                      {12, -11917, -5597, 10, 4753, 10872},
                      {13, 4146, 9454, 2458, 3557, 4781},
                      {19, -12145, 9055, 1234, 4115, 14140}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.slot);
    expectFields(clouds.particles[r.slot], {r.x, r.y, r.z, 55, 0, 0, r.size, 0, 4096, 20});
    EXPECT_EQ(clouds.particles[r.slot].angle, r.angle);
  }
  // 1234 - 204 = 1030. The static now holds the height for the next puff, which the added puff
  // below takes.
  EXPECT_EQ(CloudsEmitter::sCurrZOffset, 1030);

  // One more behind the travel: back 9557 (2.33 units), aside 2570.
  clouds.particles[0].alive = 0;
  // Slot 0 is freed by hand, with liveCount kept in step and nextSlot pointed back at it, so
  // addParticle refills that slot.
  --clouds.liveCount;
  clouds.nextSlot = 0;
  clouds.addParticle(dir, false);
  expectFields(clouds.particles[0], {-9557, -2570, 1030, 55, 0, 0, 4503, 0, 4096, 20});
  EXPECT_EQ(clouds.particles[0].angle, 12931);
}

TEST(CloudsEmitter, PuffsDriftWithoutAgeingAndDieLeavingTheirBox) {
  CloudsEmitter clouds(kZero, std::array<int16_t, 3>{0, 0, 0}.data());
  // The constructor's twenty puffs are cleared so that the single particle added next lands in
  // slot 0.
  for (Particle& p : clouds.particles) p.alive = 0;
  clouds.liveCount = 0;
  Particle p{};
  p.x = 0x2FF0, p.vx = 0x10, p.life = 4096, p.size = 100;
  clouds.addFromData(p);
  clouds.process(0);
  // 0x2FF0 + 0x10 = 0x3000 is still kept. The life is unchanged, because clouds do not age.
  EXPECT_EQ(clouds.particles[0].x, 0x3000);
  EXPECT_EQ(clouds.particles[0].life, 4096);
  clouds.process(0);
  // The next step reaches 0x3010, outside the box, so the puff dies.
  EXPECT_EQ(clouds.particles[0].alive, 0);
  EXPECT_EQ(clouds.liveCount, 0u);
}

TEST(WakeEmitter, PuffsFromTheStream) {
  RandInit(5);
  WakeEmitter wake(kZero);
  const int16_t dir[3] = {2048, -4096, 0};
  // The direction (2048, -4096, 0) × 273 >> 12 gives the velocity (136, -273, 0) seen below.
  wake.addParticle(dir);
  wake.addParticle(dir);
  // invScale 273.
  expectFields(wake.particles[0], {-64, 0, 409, 136, -273, 0, 491, 5, 150, 30});
  EXPECT_EQ(wake.particles[0].angle, 50949);
  EXPECT_EQ(wake.particles[1].x, 34);
  EXPECT_EQ(wake.particles[1].angle, 9294);
  wake.process(0);
  // After one step, x = -64 + 136 and y = 0 - 273, the size grows by 5 to 496, and the life drops
  // by 2.
  expectFields(wake.particles[0], {72, -273, 409, 136, -273, 0, 496, 5, 148, 30});
}

// Steps an emitter as the registry does, stamping the tick.
void stepsFrom(Emitter& e, unsigned firstTick, int n) {
  // Stamps tick firstTick + i before each step, so the water-splash timing that reads the tick
  // sees a running count.
  for (int i = 0; i < n; ++i) {
    e.tick = firstTick + i;
    e.process(0);
  }
}

TEST(WaterSplashEmitter, RepeatedJetSpawnsEveryFourTicksUntilFourLive) {
  RandInit(3);  // angle draw 229 of the low byte
  const int16_t dir[3] = {4096, 0, 4096};
  WaterSplashEmitter jet(kZero, dir, 2000, 1, true, 0x7FFF);
  EXPECT_EQ(jet.origin[2], 409);
  EXPECT_EQ(jet.finished, 1);
  EXPECT_EQ(jet.sheet, 15);
  ASSERT_EQ(jet.liveCount, 1u);
  // The origin's z of 409 is the same 409 used in the size: 1000 × 409 >> 12 = 99.
  const Particle& p = jet.particles[0];
  // vz = (2048 + 4915) >> 2; size = growth = 1000 x 409 >> 12.
  expectFields(p, {0, 0, 0, 1228, 0, 1740, 99, 99, 80, 30});
  EXPECT_EQ(p.angle, 229);
  EXPECT_EQ(p.fade, -1);

  struct Row {
    unsigned tick;
    unsigned live;
    bool spawning;
    Fields first;
  };
  // In the first row x = 0 + 1228, z = 0 + 1740 and size = 99 + 99, moved by the old velocity,
  // which then shrinks (1228 becomes 1105). New particles appear at ticks 1, 5 and 9, and spawning
  // stops by tick 13.
  const Row rows[] = {
      {1, 2, true, {1228, 0, 1740, 1105, 0, 1499, 198, 99, 78, 29}},
      {2, 2, true, {2333, 0, 3239, 994, 0, 1282, 297, 99, 76, 27}},
      {5, 3, true, {5025, 0, 6520, 723, 0, 754, 594, 99, 70, 23}},
      {9, 4, true, {7507, 0, 8739, 472, 0, 266, 990, 99, 62, 17}},
      {12, 4, true, {8784, 0, 9267, 342, 0, 14, 1287, 99, 56, 12}},
      {13, 4, false, {9126, 0, 9281, 307, 0, -54, 1386, 99, 54, 11}},
  };
  unsigned done = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE("tick " + std::to_string(r.tick));
    stepsFrom(jet, done + 1, int(r.tick - done));
    done = r.tick;
    EXPECT_EQ(jet.liveCount, r.live);
    EXPECT_EQ(jet.spawning, r.spawning);
    expectFields(p, r.first);
  }

  // The spawn template is recomputed from a direction given in int, and it matches the first
  // particle's velocity.
  jet.direction(std::array<int, 3>{4096, 0, 4096}.data());
  EXPECT_EQ(jet.spawn.vx, 1228);
  EXPECT_EQ(jet.spawn.vz, 1740);  // the lift is added before scaling
}

TEST(WaterSplashEmitter, PuffAndSprayModes) {
  const int16_t dir[3] = {0, 0, 0};
  WaterSplashEmitter puff(kZero, dir, 4096, 0, false, 0x1234);
  EXPECT_EQ(puff.sheet, 14);
  // Puff mode starts at rest with size 2867, growth 409, life 40 and alpha 15, on sheet 14.
  expectFields(puff.particles[0], {0, 0, 0, 0, 0, 0, 2867, 409, 40, 15});
  stepsFrom(puff, 1, 1);
  EXPECT_EQ(puff.particles[0].size, 3276);
  EXPECT_EQ(puff.particles[0].growth, 327);  // 409 x 819 >> 10
  EXPECT_EQ(puff.particles[0].alpha, 15);
  // Ticks 2 to 4 leave one puff. Its alpha drops by 1 only on tick 4.
  stepsFrom(puff, 2, 3);
  EXPECT_EQ(puff.particles[0].alpha, 14);  // tick 4
  EXPECT_EQ(puff.liveCount, 1u);

  RandInit(3);  // angles 45168, 42098; colour draws 0, 1
  // Spray mode draws a random angle and picks its colour between 0 and the given colour, so the
  // second particle gets 0x1234.
  WaterSplashEmitter spray(kZero, dir, 4096, 2, true, 0x1234);
  EXPECT_EQ(spray.sheet, 8);
  expectFields(spray.particles[0], {0, 0, 0, 0, 0, 0, 1638, 122, 50, 8});
  EXPECT_EQ(spray.particles[0].angle, 45168);
  EXPECT_EQ(spray.particles[0].colour, 0);
  stepsFrom(spray, 1, 1);
  EXPECT_EQ(spray.liveCount, 2u);
  EXPECT_EQ(spray.particles[1].angle, 42098);
  EXPECT_EQ(spray.particles[1].colour, 0x1234);
  stepsFrom(spray, 2, 1);
  EXPECT_EQ(spray.liveCount, 2u);
  stepsFrom(spray, 3, 1);
  EXPECT_EQ(spray.liveCount, 3u);  // every second tick
}

TEST(WaterSplashEmitter, ParticleLeavingItsBoxDies) {
  const int16_t dir[3] = {0, 0, 0};
  WaterSplashEmitter puff(kZero, dir, 0, 0, false, 0);
  Particle p{};
  // z = -20481 is just beyond -5 × 4096, outside the box.
  p.z = -20481, p.life = 40, p.alpha = 15;
  puff.particles[0] = p;
  puff.particles[0].alive = 1;
  // The first step zeroes the life without moving the particle. It is removed on the next step.
  stepsFrom(puff, 1, 1);
  EXPECT_EQ(puff.particles[0].life, 0);
  EXPECT_EQ(puff.particles[0].z, -20481);
  stepsFrom(puff, 2, 1);
  EXPECT_EQ(puff.liveCount, 0u);
}

TEST(WaterSplashEmitter, HoseJetIsLeftToItsOwner) {
  const int dir[3] = {4096, -4096, 8192};
  WaterSplashEmitter hose(kZero, dir, 0x2222);
  EXPECT_EQ(hose.finished, 0);
  EXPECT_TRUE(hose.spawning);
  // No stream is used. The y velocity from -4096 comes out as -1229, one more in size than the x
  // velocity of 1228 from +4096, because the scaling floors.
  expectFields(hose.particles[0], {0, 0, 0, 1228, -1229, 2457, 122, 122, 80, 30});
  EXPECT_EQ(hose.particles[0].colour, 0x2222);
}

TEST(Debris, DaylightAndColours) {
  struct Light {
    unsigned hour;
    int factor;
  };
  // The factor holds at 1638 until hour 5 and at 4096 from hour 9 to hour 18, ramps between these
  // on both sides, and is back near 1638 by hour 22.
  const Light light[] = {{0, 1638}, {5, 1638}, {7, 2866}, {9, 4096}, {12, 4096}, {18, 4096}, {20, 2868}, {22, 1639}};
  for (const Light& l : light) EXPECT_EQ(DaylightFactor(l.hour * 4096), l.factor) << l.hour;
  // Just past hour 22 the factor is the full night value.
  EXPECT_EQ(DaylightFactor(22 * 4096 + 1), 1638);

  EXPECT_EQ(Colour15(0x204080), 4368);  // red 16, green 8, blue 4
  EXPECT_EQ(Colour15Tinted(0x000000, 0xFFFFFF), 20083);  // 19 in each channel
  EXPECT_EQ(Colour15Tinted(0xF8F8F8, 0x000000), 12684);  // 12 in each channel
}

TEST(GlassEmitter, TwoShardsOnTheFirstStepLitByTheHour) {
  RandInit(11);
  GlassEmitter glass(kZero);
  EXPECT_EQ(glass.finished, 1);
  // The argument 12 × 4096 is noon. The shards appear on this first process call and not at
  // construction, and they are stepped once before the check.
  glass.process(12 * 4096);
  ASSERT_EQ(glass.liveCount, 2u);
  // Thrown and stepped once.
  expectFields(glass.particles[0], {150, 316, 2628, -141, 192, 131, 1188, -40, 58, 22});
  EXPECT_EQ(glass.particles[0].angle, 43259);  // 39962 + spin 3297
  EXPECT_EQ(glass.particles[0].colour, 0x7F55);
  EXPECT_EQ(glass.particles[1].spin, 4670);
  glass.process(12 * 4096);
  EXPECT_EQ(glass.liveCount, 2u);  // no more shards

  GlassEmitter night(kZero);
  // The same shard at hour 0 comes out dimmer, 0x3148 against 0x7F55.
  night.process(0);
  EXPECT_EQ(night.particles[0].colour, 0x3148);
}

TEST(WoodEmitter, PiecesByAmountFromTheStream) {
  const struct {
    int amount;
    unsigned pieces;
  } counts[] = {{1023, 0}, {2048, 2}, {13311, 12}, {13312, 12}, {40000, 12}};
  for (const auto& c : counts) {
    WoodEmitter wood(kZero, 0, 0, c.amount, 0, 0, false, 0);
    EXPECT_EQ(wood.liveCount, c.pieces) << c.amount;
    EXPECT_EQ(wood.finished, 1);
  }

  RandInit(11);
  WoodEmitter wood(kZero, 1000, 0, 2048, 0x204080, 0xFFFFFF, false, 0);
  expectFields(wood.particles[0], {-588, 806, 2048, 1023, 9, 425, 1228, -40, 120, 31});
  EXPECT_EQ(wood.particles[0].colour, 0x7FFF);
  EXPECT_EQ(wood.particles[0].angle, 21253);
  expectFields(wood.particles[1], {598, 992, 2048, 1078, 35, 511, 1228, -40, 120, 31});
  EXPECT_EQ(wood.particles[1].colour, 4368);
  // One step: x = -588 + 1023 = 435, z = 2048 + 425 = 2473, and vz falls by 40 to 385. The size
  // takes its growth of -40, vx slows from 1023 to 971, and the angle gains its spin of 3000.
  wood.process(0);
  // Thrown sideways: the drift slows.
  expectFields(wood.particles[0], {435, 815, 2473, 971, 8, 385, 1188, -40, 118, 31});
  EXPECT_EQ(wood.particles[0].angle, 24253);
}

TEST(WoodEmitter, FallIsLimitedAndTheGroundHolds) {
  WoodEmitter wood(kZero, 0, 0, 0, 0, 0, false, 0);
  struct Case {
    int z, vz, zAfter, vzAfter;
  };
  // z moves by the old vz before gravity adds -40, and vz stops at -2048. In the third case z goes
  // from -0x6000 to -0x6800 and still moves.
  const Case cases[] = {{0, -2000, -2000, -2040}, {0, -2040, -2040, -2048}, {-0x6000, -2048, -0x6800, -2048}};
  for (const Case& c : cases) {
    Particle p{};
    p.z = int16_t(c.z), p.vz = int16_t(c.vz), p.life = 100, p.size = 1228, p.growth = -1300;
    p.alive = 1;
    wood.particles[0] = p;
    wood.liveCount = 1;
    wood.process(0);
    EXPECT_EQ(wood.particles[0].z, c.zAfter);
    EXPECT_EQ(wood.particles[0].vz, c.vzAfter);
    // A growth of -1300 on a size of 1228 would go negative, but the size stops at 0.
    EXPECT_EQ(wood.particles[0].size, 0);
  }
}

TEST(PaperEmitter, TintedPiecesOnTheFirstStepFlutterDown) {
  RandInit(11);
  PaperEmitter paper(kZero, 2, 500, 0x204080, 0xFFFFFF, true, 0x0080FF);
  EXPECT_EQ(paper.sheet, 9);
  // Paper is thrown on the first process call, not at construction.
  EXPECT_EQ(paper.liveCount, 0u);
  paper.process(0);
  ASSERT_EQ(paper.liveCount, 2u);
  expectFields(paper.particles[0], {-472, 855, 2682, 116, 49, 553, 500, 0, 118, 31});
  EXPECT_EQ(paper.particles[0].colour, 13023);
  EXPECT_EQ(paper.particles[1].colour, 1433);
  EXPECT_EQ(paper.particles[0].angle, 23253);

  PaperEmitter plain(kZero, 1, 500, 0, 0, false, 0);
  plain.process(0);
  EXPECT_EQ(plain.sheet, 255);
  EXPECT_EQ(plain.particles[0].alpha, 15);
  // Each step adds -81 to vz, down to a floor of -409: -300 becomes -381, but -329 stops at -409.
  const int fall[][2] = {{-300, -381}, {-328, -409}, {-329, -409}};
  for (const auto& f : fall) {
    plain.particles[0].vz = int16_t(f[0]);
    plain.particles[0].z = 0;
    plain.process(0);
    EXPECT_EQ(plain.particles[0].vz, f[1]) << f[0];
  }
}

TEST(GarbageEmitter, BurstFromTheStreamDimmedAtNight) {
  RandInit(21);  // entry 0 (80, 115, 135) twice
  GarbageEmitter burst(kZero, 600, false);
  EXPECT_EQ(burst.finished, 1);
  // Noon light leaves the colour undimmed: 10 + 14 × 32 + 16 × 1024 = 16842.
  burst.process(12 * 4096);
  ASSERT_EQ(burst.liveCount, 8u);
  expectFields(burst.particles[0], {-67, 1138, 2521, 177, 130, 392, 684, -8, 28, 31});
  EXPECT_EQ(burst.particles[0].angle, 47415);
  EXPECT_EQ(burst.particles[0].colour, 16842);  // red 10, green 14, blue 16
  EXPECT_EQ(burst.particles[1].x, 751 - 70);

  RandInit(21);
  GarbageEmitter night(kZero, 600, false);
  night.process(0);
  // The same draws at hour 0 give 3 + 5 × 32 + 6 × 1024 = 6307.
  EXPECT_EQ(night.particles[0].colour, 6307);  // red 3, green 5, blue 6
  burst.process(0);
  // A burst spawns only on its first process call, so a second call adds none.
  EXPECT_EQ(burst.liveCount, 8u);
}

TEST(GarbageEmitter, ContinuousTrickleWhileTheBinIsFast) {
  GarbageEmitter bin(kZero, 600, true);
  EXPECT_EQ(bin.finished, 0);
  EXPECT_EQ(bin.particles.size(), 12u);
  // An intensity just above 0x4000000 keeps the bin trickling. The count rises by 1 every second
  // step, from the 4 of the first call.
  bin.intensity = 0x4000001;
  const unsigned live[] = {4, 4, 5, 5, 6};
  for (unsigned expected : live) {
    bin.process(0);
    EXPECT_EQ(bin.liveCount, expected);
  }
  // An intensity of exactly 0x4000000 adds nothing, so the count stays at 6.
  bin.intensity = 0x4000000;
  bin.process(0);
  bin.process(0);
  EXPECT_EQ(bin.liveCount, 6u);
  // ticks counts every process call, seven in all, whether or not that call spawned.
  EXPECT_EQ(bin.ticks, 7);
}

TEST(ExplosionFlash, BlueFlashGrowsMoreSlowlyEveryStep) {
  ExplosionFlash flash(kZero, 2, 4096);
  EXPECT_EQ(flash.sheet, 5);
  EXPECT_TRUE(flash.additive);
  EXPECT_EQ(flash.finished, 1);
  ASSERT_EQ(flash.liveCount, 2u);
  const Particle& p = flash.particles[0];
  // No stream is used. The flash starts with size 204 and growth 2560, and its life is 4 and alpha
  // 10.
  expectFields(p, {0, 0, 512, 4096, 0, 0, 204, 2560, 48, 10});
  EXPECT_EQ(p.colour, 0x7C00);
  EXPECT_EQ(flash.particles[1].angle, 0x8000);
  EXPECT_EQ(flash.particles[1].spin, -2048);
  struct Row {
    int size, growth, alpha;
  };
  // Size adds the growth first (204 + 2560 = 2764), and then the growth shrinks by about 0.9,
  // floored (2560, 2303, 2072, 1864). The alpha falls by 1 a step.
  const Row rows[] = {{2764, 2303, 9}, {5067, 2072, 8}, {7139, 1864, 7}};
  for (const Row& r : rows) {
    flash.process(0);
    EXPECT_EQ(p.size, r.size);
    EXPECT_EQ(p.growth, r.growth);
    EXPECT_EQ(p.alpha, r.alpha);
    EXPECT_EQ(p.life, 4);
    EXPECT_EQ(p.x, 0);  // no motion
  }
  EXPECT_EQ(flash.particles[1].angle, 0x8000 - 3 * 2048);
  // 7 - 6 = 1. The life is zeroed, but the flash is removed only on the next step.
  steps(flash, 6);  // the alpha reaches 1
  EXPECT_EQ(p.life, 0);
  EXPECT_EQ(p.alive, 1);
  flash.process(0);
  EXPECT_EQ(flash.liveCount, 0u);
}

TEST(ExplosionFlash, OtherFlashesKeepTheirGrowth) {
  ExplosionFlash orange(kZero, 0, 4096);
  const Particle& p = orange.particles[0];
  expectFields(p, {0, 0, 512, 0, 0, 0, 204, 5120, 24, 15});
  EXPECT_EQ(p.colour, 895);
  // 204 + 5120 = 5324, then 5120 more each step, with the growth unchanged.
  const int sizes[] = {5324, 10444, 15564};
  for (int size : sizes) {
    orange.process(0);
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.growth, 5120);
  }
  // The alpha falls 2 a step: 15 - 3 × 2 = 9.
  EXPECT_EQ(p.alpha, 9);

  const ExplosionFlash white(kZero, 5, 4096);
  EXPECT_EQ(white.sheet, 14);
  EXPECT_EQ(white.particles[0].colour, 0x7FFF);
}

// Slats: a prop at (10, 20, 0) units pushed along (3, 4, 0); segment A runs
// 2 units along x, segment B (-0.5, -1.5) units. invScale is 36; the unit
// push is (2458, 3277); A has length 8192, spin range 3072 and angle 16383,
// B length 6476, spin range 3286 and angle 36126.
const int kSlatsPos[3] = {10 * 4096, 20 * 4096, 0};
const int kSlatsDir[3] = {3 * 4096, 4 * 4096, 0};
const int kSlatsEndA[3] = {12 * 4096, 20 * 4096, 0};
const int kSlatsEndB[3] = {10 * 4096 - 2048, 20 * 4096 - 6144, 0};
constexpr uint32_t kOak = 0xFF8040, kPine = 0x204060, kGreenTint = 0x00FF00;  // tinted: 13091, 1732

// Builds a slats emitter over the shared prop, segments and colours, with only the textured and
// small flags varying.
SlatsEmitter slats(bool textured, bool small) {
  return SlatsEmitter(kSlatsPos, kSlatsDir, kSlatsEndA, kSlatsEndB, kOak, kPine, textured, small, kGreenTint);
}

TEST(SlatsEmitter, SixSlatsAlongBothSegmentsFromTheStream) {
  struct Case {
    bool small;
    Fields a, b;  // slots 0 (segment A) and 1 (segment B)
  };
  // Push per axis: small (245, 327) plus 409 x (delta >> 8) >> 12, large
  // (1229, 1638) plus 2048 x (delta >> 8) >> 12; then the random share.
  const Case cases[] = {
      {true, {72, 0, 72, 2, 2, -1, 23, 0, 300, 31}, {-18, -54, 72, 2, 2, -1, 21, 0, 300, 31}},
      {false, {72, 0, 72, 13, 14, -1, 23, 0, 300, 31}, {-18, -54, 72, 12, 12, -1, 21, 0, 300, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.small ? "small" : "large");
    RandInit(7);
    const SlatsEmitter e = slats(false, c.small);
    EXPECT_EQ(e.finished, 1);
    EXPECT_EQ(e.sheet, 0);
    EXPECT_EQ(e.liveCount, 6u);
    // Slot 0 sits at A's end, 2 units × 36 = 72 along x. Slot 1 sits at B's end, (-0.5, -1.5) × 36
    // = (-18, -54).
    expectFields(e.particles[0], c.a);
    expectFields(e.particles[1], c.b);
    EXPECT_EQ(e.particles[0].angle, 16383);
    EXPECT_EQ(e.particles[1].angle, 36126);
    EXPECT_EQ(e.particles[0].spin, -4503);  // 1820 + 3597 x 3072 / 4096, negative along A
    EXPECT_EQ(e.particles[1].spin, 2951);
    EXPECT_EQ(e.particles[0].colour, 13091);
    EXPECT_EQ(e.particles[4].colour, 1732);
  }
  // Textured slats switch from sheet 0 to sheet 24.
  EXPECT_EQ(slats(true, true).sheet, 24);
}

TEST(SlatsEmitter, ShortSegmentsThrowNoSlats) {
  struct Case {
    int lengthA, lengthB;
    unsigned slats;
    bool firstAlongA;
  };
  // A segment throws slats when half its length exceeds 81 (1/4096 units).
  const Case cases[] = {{8192, 6144, 6, true}, {8192, 163, 3, true}, {163, 6144, 6, false},
                        {164, 164, 6, true},   {163, 163, 0, false}};
  // A short A leaves all six slats to B, while a short B leaves only A's three. The sign of spin
  // tells which segment slot 0 came from, negative meaning A.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lengthA) + " / " + std::to_string(c.lengthB));
    const int endA[3] = {kSlatsPos[0] + c.lengthA, kSlatsPos[1], 0};
    const int endB[3] = {kSlatsPos[0], kSlatsPos[1] + c.lengthB, 0};
    const SlatsEmitter e(kSlatsPos, kSlatsDir, endA, endB, kOak, kPine, false, true, 0);
    EXPECT_EQ(e.liveCount, c.slats);
    if (c.slats > 0) {
      EXPECT_EQ(e.particles[0].spin < 0, c.firstAlongA);
    }
  }
}

TEST(SlatsEmitter, SlatTumblesDownLiesStillAndFadesOut) {
  RandInit(7);
  SlatsEmitter e = slats(false, true);
  const Particle& p = e.particles[0];
  struct Row {
    int step;
    Fields f;
    int angle, spin, fade;
  };
  // vz x 4505 >> 12 each step falls ever faster; below the ground the slat
  // lies at converted 409.
  const Row rows[] = {
      {1, {74, 2, 71, 1, 1, -2, 23, 0, 298, 31}, 11880, -4053, 0},
      {2, {75, 3, 69, 0, 0, -3, 23, 0, 296, 31}, 7827, -3648, 0},
      {11, {75, 3, 6, 0, 0, -13, 23, 0, 278, 31}, 51010, -1415, 0},
      {12, {75, 3, 3, 0, 0, 0, 23, 0, 276, 31}, 49595, 0, 0},
      {143, {75, 3, 3, 0, 0, 0, 23, 0, 14, 31}, 49595, 0, -3},
      {144, {75, 3, 3, 0, 0, 0, 23, 0, 12, 28}, 49595, 0, -3},
      {149, {75, 3, 3, 0, 0, 0, 23, 0, 6, 13}, 49595, 0, -3},  // held while it fades
  };
  // vz runs -1, -2, -3 and so on until the slat rests at step 12 with no motion or spin. The life
  // keeps falling 2 a step. At step 143 fade becomes -3, and from then on the alpha drops 3 a step
  // (28 - 5 × 3 = 13).
  int done = 0;
  for (const Row& r : rows) {
    steps(e, r.step - done);
    done = r.step;
    SCOPED_TRACE("step " + std::to_string(r.step));
    expectFields(p, r.f);
    EXPECT_EQ(p.angle, r.angle);
    EXPECT_EQ(p.spin, r.spin);
    EXPECT_EQ(p.fade, r.fade);
  }
}

TEST(SlatsEmitter, SlatsAreFlatRectanglesAlongTheirAngle) {
  EffectSheet sheet;
  sheet.texture = 9;
  sheet.rect[0] = 16, sheet.rect[1] = 32, sheet.rect[2] = 64, sheet.rect[3] = 128;
  struct Case {
    bool textured;
    std::array<uint8_t, 4> rgba;
    float s0, s1, t0, t1;
  };
  // Textured: the sprite's width across, 23 x 4096 / 122 / 4096 of its
  // height along. Untextured: the centre texel in the slat's colour.
  const float share = float(23 * 4096 / 122) / 4096.0f;
  // The untextured colour is 13091 = 3 + 25 × 32 + 12 × 1024, with each channel times 8 giving
  // (24, 200, 96). The centre texel is (16 + 64 / 2, 32 + 128 / 2) = (48, 96).
  const Case cases[] = {
      {true, {255, 255, 255, 255}, 16 / 256.0f, 80 / 256.0f, 32 / 256.0f, 32 / 256.0f + share * 128 / 256.0f},
      {false, {24, 200, 96, 255}, 48 / 256.0f, 48 / 256.0f, 96 / 256.0f, 96 / 256.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textured ? "textured" : "untextured");
    RandInit(7);
    const SlatsEmitter e = slats(c.textured, true);
    VertexRecording rec;
    e.emitSlats(rec, sheet);
    ASSERT_EQ(rec.primitives.size(), 1u);
    const auto& v = rec.primitives[0].vertices;
    // Six slats with four corners each make 24 vertices in one primitive. Only slot 0's four
    // corners are checked.
    ASSERT_EQ(v.size(), 24u);
    // Slat 0 lies along x at the end of segment A, 72/4096 local units (of
    // 112 world units) out and up; half length 23/4096 x 112, half width 0.25.
    const float cx = 10 + 72 / 4096.0f * 112, cy = 20, cz = 72 / 4096.0f * 112, half = 23 / 4096.0f * 112;
    const float corners[4][2] = {{cx - half, cy + 0.25f}, {cx - half, cy - 0.25f}, {cx + half, cy - 0.25f},
                                 {cx + half, cy + 0.25f}};
    // The corners go around the rectangle, so s and t follow the same order as the corner
    // positions.
    const float st[4][2] = {{c.s0, c.t0}, {c.s1, c.t0}, {c.s1, c.t1}, {c.s0, c.t1}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(v[i].x, corners[i][0], 1e-3);
      EXPECT_NEAR(v[i].y, corners[i][1], 1e-3);
      EXPECT_NEAR(v[i].z, cz, 1e-4);
      EXPECT_FLOAT_EQ(v[i].s, st[i][0]);
      EXPECT_FLOAT_EQ(v[i].t, st[i][1]);
      EXPECT_EQ(v[i].rgba, c.rgba);
    }
  }
}

}  // namespace
