// Door damage, flapping openings, panels knocked off and tumbling, their
// drawing pose, and the visible state as the other players receive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drive_fixture.h"
#include "engine/model.h"
#include "base/random.h"
#include "include/zoq_host_api.h"
#include "vehicles/vehicle.h"

namespace {

using drivetest::DrivingTest;

// Tolerance for float comparisons of matrix entries; comparisons where fixed-point rounding adds
// more error set their own looser bound inline.
constexpr float kEps = 1e-3f;

// Puts the nine rotation values in m[0..8] and the translation in m[9..11], then sets the parent
// index; value-initialising first leaves any other fields at zero.
NodeMatrix node(std::array<float, 9> r, std::array<float, 3> t, int32_t parent) {
  NodeMatrix n{};
  for (int i = 0; i < 9; ++i) n.m[i] = r[size_t(i)];
  for (int i = 0; i < 3; ++i) n.m[9 + i] = t[size_t(i)];
  n.parent = parent;
  return n;
}

// A root and one panel node at (1, 1, 0.3), turned 90 degrees about z.
Model panelModel() {
  Model m;
  m.nodes = {node({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 0), node({0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 1, 0.3f}, 1)};
  // worldNodes is set equal to nodes, so the panel's world pose equals its local pose; the drawing
  // test compares debrisNode output against worldNodes[1].
  m.worldNodes = m.nodes;
  return m;
}

// The first seed whose door-damage draws pass the first test and pick an
// opening in [lo, hi] of the hundred.
unsigned seedPicking(unsigned lo, unsigned hi) {
  // Replays the draws damageDoors is expected to make: a Rand16Critical(16) result of 6 or less
  // ends the hit, so that seed is skipped; otherwise the next Rand16Critical(100) picks the
  // opening. The loop has no bound and ends at the first seed whose pick lands in [lo, hi].
  for (unsigned seed = 1;; ++seed) {
    RandInit(seed);
    if (Rand16Critical(16) <= 6) continue;
    const unsigned a = Rand16Critical(100);
    if (a >= lo && a <= hi) return seed;
  }
}

// The fixture gives each opening a door, so every one of the five panels (four doors and the hatch
// at index 4) can flap or come off.
class DebrisTest : public DrivingTest {
 protected:
  Vehicle car() {
    Vehicle v = saloon();
    for (int i = 0; i < 5; ++i) v.hasDoor[i] = 1;
    return v;
  }
};

TEST_F(DebrisTest, SmallHitsMakeNoDrawAndBigOnesDrawOnceOrTwice) {
  Vehicle v = car();
  // Reseeding and reading one Rand16Critical(0) before and after shows that damage 6 consumes no
  // draws at all.
  RandInit(5);
  v.damageDoors(6);
  const unsigned untouched = Rand16Critical(0);
  RandInit(5);
  EXPECT_EQ(Rand16Critical(0), untouched);
  EXPECT_EQ(v.flapping, 0);

  // A first draw of 6 or less ends it after one draw.
  for (unsigned seed = 1; seed < 40; ++seed) {
    // Predicts the draw count for each seed: one when the first draw is 6 or less, two otherwise.
    // The next value after damageDoors(7) must match, and flapping is set only when the first draw
    // passes.
    RandInit(seed);
    const bool passes = Rand16Critical(16) > 6;
    if (passes) Rand16Critical(100);
    const unsigned expected = Rand16Critical(0);
    RandInit(seed);
    Vehicle w = car();
    w.damageDoors(7);
    EXPECT_EQ(Rand16Critical(0), expected) << seed;
    EXPECT_EQ(w.flapping != 0, passes) << seed;
  }
}

TEST_F(DebrisTest, ASecondHitKnocksAFlappingDoorOffInTheNextTickAndItTumbles) {
  const Model model = panelModel();
  Vehicle v = car();
  // A pick in 0–24 selects door 0.
  const unsigned door0 = seedPicking(0, 24);

  RandInit(door0);
  v.damageDoors(7);
  EXPECT_EQ(v.flapping, 1);
  EXPECT_FALSE(v.debris[0].detached);

  // The same seed makes the 50-damage hit pick door 0 again; since it is already flapping, the hit
  // only queues a detach strength of 16384.
  RandInit(door0);
  v.damageDoors(50);
  EXPECT_EQ(v.detachStrength[0], 16384);
  EXPECT_FALSE(v.debris[0].detached) << "not at once";

  // The next processDebris with a model consumes the pending strength, detaches the panel and
  // zeroes the strength.
  v.processDebris(&model);
  const Vehicle::Panel& p = v.debris[0];
  ASSERT_TRUE(p.detached);
  EXPECT_EQ(v.detachStrength[0], 0);
  EXPECT_EQ(v.flapping, 1) << "the bit stays for the destruction word";
  // The panel starts at its node: (1, 1, 0.3) from the body origin.
  EXPECT_EQ((std::array<int, 3>{p.pos[0] - v.pos[0], p.pos[1] - v.pos[1], p.pos[2] - v.pos[2]}),
            (std::array<int, 3>{4096, 4096, 1229}));

  // Height and orientation at the moment of detaching are the baselines for the rise, fall and
  // tumble checks.
  const int32_t z0 = p.pos[2];
  const std::array<int32_t, 4> q0 = {p.quat[0], p.quat[1], p.quat[2], p.quat[3]};
  // Kicked up, it rises, then falls past where it started.
  int32_t top = z0;
  // Over a hundred ticks the upward kick peaks and the panel then drops below its start; top keeps
  // the highest z seen.
  for (int t = 0; t < 100; ++t) {
    v.processDebris(&model);
    top = std::max(top, p.pos[2]);
  }
  EXPECT_GT(top, z0);
  EXPECT_LT(p.pos[2], z0) << "it falls";
  EXPECT_NE((std::array<int32_t, 4>{p.quat[0], p.quat[1], p.quat[2], p.quat[3]}), q0) << "it tumbles";
  // The quaternion uses 4096 as one, so after many integration steps its length must still be
  // close to 4096; the 3-unit slack allows for rounding.
  const double len = std::sqrt(double(p.quat[0]) * p.quat[0] + double(p.quat[1]) * p.quat[1] +
                               double(p.quat[2]) * p.quat[2] + double(p.quat[3]) * p.quat[3]);
  EXPECT_NEAR(len, 4096.0, 3.0);

  // A detached panel takes no more damage; without a model a pending
  // strength waits.
  Vehicle w = car();
  // Flapping and a pending strength are set by hand. With a null model, processDebris leaves the
  // panel attached and the strength pending.
  w.flapping = 1;
  w.detachStrength[0] = 16384;
  w.processDebris(nullptr);
  EXPECT_FALSE(w.debris[0].detached);
  EXPECT_EQ(w.detachStrength[0], 16384);
}

TEST_F(DebrisTest, DoorsZeroAndOneFlapTogetherOnlyInThatOrder) {
  // The three bands of the opening draw pick door 0 (0–24), door 1 (25–49) and the hatch (60–99).
  const unsigned door0 = seedPicking(0, 24), door1 = seedPicking(25, 49), hatch = seedPicking(60, 99);
  Vehicle a = car();
  // With door 1 already flapping (bit 2), a hit on door 0 adds nothing and flapping stays 2.
  a.flapping = 2;
  RandInit(door0);
  a.damageDoors(7);
  EXPECT_EQ(a.flapping, 2);

  Vehicle b = car();
  // With door 0 flapping (bit 1), a hit on door 1 adds bit 2, giving 3.
  b.flapping = 1;
  RandInit(door1);
  b.damageDoors(7);
  EXPECT_EQ(b.flapping, 3);

  // The hatch flaps whatever the doors do.
  Vehicle c = car();
  // The hatch bit 0x10 joins door 1's bit 2 and gives 0x12.
  c.flapping = 2;
  RandInit(hatch);
  c.damageDoors(7);
  EXPECT_EQ(c.flapping, 0x12);
}

TEST_F(DebrisTest, DetachingDrawsTheKickAndSpinInOrderAndSwapsTheHatchSpin) {
  const Model model = panelModel();
  for (int panel : {0, 4}) {
    Vehicle v = car();
    // Draws the six values createDebris is expected to use, in this order: the x, y and z kick,
    // where z has range 122880, then the x, y and z spin, where y has range 8192. Reseeding hands
    // createDebris the same sequence.
    RandInit(11);
    int64_t r[6];
    for (int i = 0; i < 6; ++i) r[i] = Rand32NonCritical(i == 2 ? 122880 : i == 4 ? 8192 : 81920);
    RandInit(11);
    ASSERT_TRUE(v.createDebris(panel, 16384, model));
    const Vehicle::Panel& p = v.debris[panel];
    // Outward along (1, 1): 2896 × 2 × 16384 >> 12 = 23168; k = 1640.
    EXPECT_EQ(p.vel[0], 23168 + int32_t(((r[0] - 40960) * 1640) >> 12));
    EXPECT_EQ(p.vel[1], 23168 + int32_t(((r[1] - 40960) * 1640) >> 12));
    // 122880 is added to the vertical draw instead of a centre being subtracted, so with k = 1640
    // the vertical kick is never negative.
    EXPECT_EQ(p.vel[2], int32_t(((r[2] + 122880) * 1640) >> 12));
    // Each spin is centred by subtracting half its range: 40960 of 81920, and 4096 of 8192.
    const int32_t sx = int32_t(r[3]) - 40960, sy = int32_t(r[4]) - 4096, sz = int32_t(r[5]) - 40960;
    EXPECT_EQ(p.angVel[0], sx);
    // For the hatch (panel 4) the y and z spins trade places.
    EXPECT_EQ(p.angVel[1], panel == 4 ? sz : sy);
    EXPECT_EQ(p.angVel[2], panel == 4 ? sy : sz);
    // Detaching also sets the panel's own flapping bit, 1 << panel.
    EXPECT_EQ(v.flapping, 1 << panel);
    // Turned 90 degrees about z: (0, 0, sin 45, cos 45).
    EXPECT_EQ((std::array<int32_t, 4>{p.quat[0], p.quat[1], p.quat[2], p.quat[3]}),
              (std::array<int32_t, 4>{0, 0, 2896, 2896}));
    EXPECT_FALSE(v.createDebris(panel, 16384, model)) << "already off";
  }
  Vehicle v = car();
  v.hasDoor[2] = 2;  // past the model's nodes
  v.hasDoor[3] = 0;
  // Opening 2 names a node the two-node model lacks, hasDoor 0 means no opening, and panel 5 is
  // past the five panels. Each call returns false and sets no flapping bit.
  EXPECT_FALSE(v.createDebris(2, 16384, model));
  EXPECT_FALSE(v.createDebris(3, 16384, model));
  EXPECT_FALSE(v.createDebris(5, 16384, model));
  EXPECT_EQ(v.flapping, 0);
}

TEST_F(DebrisTest, AnExplosionAlwaysDrawsFiveTimes) {
  const Model model = panelModel();
  Vehicle v = car();
  // Every panel is already off, so nothing new is created. The five Rand16Critical draws are still
  // consumed, which is checked against five draws of range 255 from the same seed.
  for (Vehicle::Panel& p : v.debris) p.detached = 1;
  RandInit(3);
  for (int i = 0; i < 5; ++i) Rand16Critical(255);
  const unsigned after = Rand16Critical(0);
  RandInit(3);
  v.explosionDebris(&model);
  EXPECT_EQ(Rand16Critical(0), after);
  RandInit(3);
  const unsigned fresh = Rand16Critical(0);
  RandInit(3);
  v.explosionDebris(nullptr);
  EXPECT_EQ(Rand16Critical(0), fresh) << "no draw without a model";
}

TEST_F(DebrisTest, FlappingStepsByHand) {
  Vehicle v = car();
  // 0x11 marks door 0 and the hatch as flapping.
  v.flapping = 0x11;
  v.hatch.angle = 5;
  v.flapDoors();
  // Door at angle 0: 40 × 1228 >> 12 = 11. Hatch at 5: C = min(−35 × 1228, 0)
  // = −42980, set to angle 0, speed −(−42980 >> 12) = 11.
  EXPECT_EQ(v.doors[0].speed, 11);
  EXPECT_EQ(v.hatch.angle, 0);
  EXPECT_EQ(v.hatch.speed, 11);

  // The first step after a pause takes the old velocity: a car now moving
  // forward at 10 units/s kicks the door back.
  Vehicle w = car();
  w.flapping = 1;
  w.doors[0].angle = 50;
  w.vel[1] = 40960;
  w.flapDoors();
  // e.y = −40960 − 4090 = −45050, o >> 12 = −45050; speed −45050 >> 12 = −11.
  EXPECT_EQ(w.doors[0].speed, -11);
  // After the step the current velocity is stored, so the next step sees only the change from
  // here.
  EXPECT_EQ(w.flapPrevVel[1], 40960);

  // Nothing active: the stored velocity stays.
  Vehicle x = car();
  x.flapping = 1;
  // Door 0's panel is off, so no opening is active. flapDoors then leaves flapPrevVel at 0 even
  // though vel[0] changed.
  x.debris[0].detached = 1;
  x.vel[0] = 999;
  x.flapDoors();
  EXPECT_EQ(x.flapPrevVel[0], 0);
  EXPECT_EQ(x.doors[0].speed, 0);
}

TEST_F(DebrisTest, ParkedPanelsStayAndMovingOnesFallByHand) {
  Vehicle v = car();
  for (int i : {0, 1}) {
    v.debris[i].detached = 1;
    v.debris[i].quat[3] = 4096;
  }
  // Panel 0 sits at the parked height of -81920 with no motion and must not move. Panel 1 starts
  // one step above it and has a spin, so it is still integrated.
  v.debris[0].pos[2] = -81920;
  v.debris[1].pos[2] = -81919;
  v.debris[1].angVel[0] = 8192;
  v.processDebris(nullptr);
  EXPECT_EQ(v.debris[0].pos[2], -81920);
  EXPECT_EQ(v.debris[0].vel[2], 0);
  // t = −3944; vel.z = −3944 + 197 = −3747; pos.z += −63699 >> 9 = −125.
  EXPECT_EQ(v.debris[1].vel[2], -3747);
  EXPECT_EQ(v.debris[1].pos[2], -81919 - 125);
  // h.x = 4096: dx = 4096, x += 136; normalised to (136, 0, 0, 4093).
  EXPECT_EQ((std::array<int32_t, 4>{v.debris[1].quat[0], v.debris[1].quat[1], v.debris[1].quat[2],
                                    v.debris[1].quat[3]}),
            (std::array<int32_t, 4>{136, 0, 0, 4093}));
}

TEST_F(DebrisTest, AFreshPanelIsDrawnWhereItSatOnTheBody) {
  const Model model = panelModel();
  // Three headings, including a negative one, show that the drawn pose does not depend on the
  // body's orientation.
  for (short heading : {short(0), short(0x2000), short(-0x3000)}) {
    Vehicle v = saloon({40960, -8192, 0}, heading);
    v.hasDoor[1] = 1;
    RandInit(1);
    ASSERT_TRUE(v.createDebris(1, 40960, model));
    // The body's model matrix: the axes as columns, the position in units.
    float mm[16] = {};
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 3; ++i) mm[4 * a + i] = float(v.orient[3 * a + i]) / 4096.0f;
    // Positions and orientation entries are divided by 4096 to turn fixed point into units.
    for (int i = 0; i < 3; ++i) mm[12 + i] = float(v.pos[i]) / 4096.0f;
    mm[15] = 1;
    NodeMatrix out{};
    ASSERT_TRUE(v.debrisNode(1, mm, out));
    // A panel that has just come off, drawn relative to the body matrix, must reproduce its node's
    // world matrix within 2e-3, with parent set to 0.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(out.m[i], model.worldNodes[1].m[i], 2e-3f) << heading << " " << i;
    EXPECT_EQ(out.parent, 0);

    // Filled with 9s so it is visible that a failed call writes nothing. debrisNode's first
    // argument is an opening number matched against hasDoor, and none has opening 0.
    NodeMatrix untouched = node({9, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9}, 7);
    EXPECT_FALSE(v.debrisNode(0, mm, untouched));
    EXPECT_EQ(untouched.m[0], 9.0f);
  }

  // A scaled model matrix (the bike's 1.3) divides by the squared axis length.
  Vehicle b = saloon();
  b.hasDoor[0] = 3;
  b.debris[0].detached = 1;
  b.debris[0].quat[3] = 4096;
  b.debris[0].pos[0] = 12 * 4096;
  float mm[16] = {1.3f, 0, 0, 0, 0, 1.3f, 0, 0, 0, 0, 1.3f, 0, 10, 0, 0, 1};
  NodeMatrix out{};
  ASSERT_TRUE(b.debrisNode(3, mm, out));
  // 1/1.3 is the axis length 1.3 divided by its square, 1.69. The translation (12 − 10) / 1.3 is
  // the panel's offset from the body mapped back through the scale.
  EXPECT_NEAR(out.m[0], 1 / 1.3f, kEps);
  EXPECT_NEAR(out.m[9], 2 / 1.3f, kEps);
}

TEST_F(DebrisTest, APanelWithoutAnOpeningNeverTakesANode) {
  // A replicated word marks panel 2 off although the model has no opening
  // for it (number 0): node 0, the body, must stay the body's.
  for (int8_t opening : {int8_t(0), int8_t(-1)}) {
    Vehicle v = car();
    v.hasDoor[2] = opening;
    // Bit 16 is panel 2's detach bit (detach bits start at 14), and the word detaches the panel
    // although hasDoor[2] is 0 or -1.
    v.setReplicatedDestruction(1u << 16, nullptr);
    ASSERT_TRUE(v.debris[2].detached);
    const float mm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    NodeMatrix out{};
    EXPECT_FALSE(v.debrisNode(opening, mm, out)) << int(opening);
  }
}

TEST_F(DebrisTest, TheBodyDrawsALoosePanelAtItsOwnPoseAndItsOpenDoorTurnsNoMore) {
  const Model model = panelModel();
  Vehicle v = car();
  v.doors[0].angle = 256;
  v.debris[0].detached = 1;
  v.debris[0].quat[3] = 4096;
  float mm[16];
  v.modelMatrix(mm);
  // Places the loose panel 5 units along each axis from the body origin, at 4096 fixed-point steps
  // per unit.
  for (int i = 0; i < 3; ++i) v.debris[0].pos[i] = int32_t(std::lround((mm[12 + i] + 5.0f) * 4096.0f));
  std::vector<NodeMatrix> nodes;
  v.nodeMatrices(model, nodes);
  ASSERT_EQ(nodes.size(), 2u);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Node 1 takes the panel's own identity orientation, not door 0's opened rotation, and its
  // offset is relative to the body.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(nodes[1].m[i], identity[i], kEps) << i;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(nodes[1].m[9 + i], 5.0f, 2e-2f) << i;
  EXPECT_EQ(nodes[1].parent, 0);
}

TEST_F(DebrisTest, TheDestructionWordRoundTrips) {
  struct Case {
    const char* what;
    uint8_t flapping;
    uint8_t detached;  // bit i: panel i off
    uint8_t frontBurst, rearBurst;
    uint16_t smokeTimer;
    uint32_t word;
  };
  // The words lay out flapping in bits 9–13, detached in 14–18, front and rear burst in 19 and 20,
  // and the smoke timer from bit 21. The timer is clamped to 1023, and 0xFFFF encodes as 0.
  const Case cases[] = {
      {"intact", 0, 0, 0, 0, 480, 480u << 21},
      {"door 0 flapping", 1, 0, 0, 0, 0, 1u << 9},
      {"hatch off and flapping", 0x10, 0x10, 0, 0, 100, (0x10u << 9) | (0x10u << 14) | (100u << 21)},
      {"both tyres burst", 0, 0, 1, 1, 0, (1u << 19) | (1u << 20)},
      {"smoke clamped to 1023", 3, 0x1F, 0, 1, 2000, (3u << 9) | (0x1Fu << 14) | (1u << 20) | (1023u << 21)},
      {"a negative timer carries 0", 0, 0, 1, 0, 0xFFFF, 1u << 19},
  };
  for (const Case& c : cases) {
    Vehicle v = car();
    v.flapping = c.flapping;
    for (int i = 0; i < 5; ++i) v.debris[i].detached = (c.detached >> i) & 1;
    v.tyres[0].burst = c.frontBurst;
    v.tyres[1].burst = c.rearBurst;
    v.smokeTimer = c.smokeTimer;
    EXPECT_EQ(v.destructionState(), c.word) << c.what;

    // Decoding onto a fresh car and re-encoding must give back the same word. With no model, every
    // detached panel is parked at z = -81920.
    Vehicle copy = car();
    copy.setReplicatedDestruction(c.word, nullptr);
    EXPECT_EQ(copy.destructionState(), c.word) << c.what;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(copy.debris[i].detached, (c.detached >> i) & 1) << c.what << " " << i;
      if (copy.debris[i].detached) { EXPECT_EQ(copy.debris[i].pos[2], -81920) << "parked without a model"; }
    }
  }
}

TEST_F(DebrisTest, AppliedWordsDetachReattachAndStopFlapping) {
  const Model model = panelModel();
  Vehicle v = car();
  v.dead = 1;
  v.flapping = 1;
  v.openDoors = 1;
  v.doors[0] = {30, 5, 2};
  v.detachStrength[1] = 16384;
  RandInit(2);
  // The word sets bit 10 (door 1 flapping) and bit 15 (panel 1 off). Applying it clears openDoors
  // and door 0's motion, detaches panel 1 at its node using the model, and consumes its queued
  // strength.
  v.setReplicatedDestruction((1u << 15) | (1u << 10), &model);
  EXPECT_EQ(v.openDoors, 0);
  EXPECT_EQ(v.doors[0].angle, 0);
  EXPECT_EQ(v.doors[0].speed, 0);
  EXPECT_TRUE(v.debris[1].detached);
  EXPECT_GT(v.debris[1].pos[2], -81920) << "came off at its node, not parked";
  EXPECT_EQ(v.detachStrength[1], 0);
  EXPECT_EQ(v.flapping, 2);
  EXPECT_EQ(v.smokeLife, 0) << "a dead vehicle's smoke follows the timer";

  // Word 0 reattaches the panel with an identity quaternion (4096) and clears flapping.
  v.setReplicatedDestruction(0, &model);
  EXPECT_FALSE(v.debris[1].detached);
  EXPECT_EQ(v.debris[1].quat[3], 4096);
  EXPECT_EQ(v.flapping, 0);
}

TEST_F(DebrisTest, TheVisualRecordRoundTrips) {
  struct Case {
    const char* what;
    uint8_t engineOn, sirenOn, lightBits, lightsForced, brakeLightHold;
    uint16_t gearFlags;
    uint8_t fs, fp, fg, rs, rp, rg;
    uint8_t burnout;
    int32_t steer, lean, pitch, foot;
    uint8_t openDoors;
    std::array<uint16_t, 5> angles;
    int32_t lightPhase;
  };
  const Case cases[] = {
      {"parked", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0}, 0},
      {"police chase", 1, 1, 3, 1, 1, 0x106, 1, 0, 1, 1, 1, 0, 3, -300, 0, 0, 0, 0, {0, 0, 0, 0, 0}, 77},
      {"bike wheelie", 1, 0, 1, 0, 0, 0x100, 0, 1, 0, 1, 0, 1, 1, 120, -2000, 2916, 2292, 0, {0, 0, 0, 0, 0}, 5},
      {"doors open", 0, 0, 2, 0, 0, 0x002, 0, 0, 1, 0, 0, 1, 2, 0, 0, -3686, 0, 0x1B, {100, 40, 0, 65535, 60}, 0},
  };
  for (const Case& c : cases) {
    Vehicle v = car();
    v.id = 42;
    v.engineOn = c.engineOn, v.sirenOn = c.sirenOn, v.lightBits = c.lightBits;
    v.lightsForced = c.lightsForced, v.brakeLightHold = c.brakeLightHold;
    // Bit 0x80 is set on the sender but never appears in drive_flags. On the receiver, setVisual
    // keeps its own 0x40 and takes only the sent bits.
    v.gearFlags = uint16_t(c.gearFlags | 0x80);
    v.tyres[0].skidding = c.fs, v.tyres[0].popped = c.fp, v.tyres[0].onGround = c.fg;
    v.tyres[1].skidding = c.rs, v.tyres[1].popped = c.rp, v.tyres[1].onGround = c.rg;
    v.burnoutState = c.burnout;
    v.steerAngle = c.steer, v.lean = c.lean, v.bikePitch = c.pitch, v.footDown = c.foot;
    v.openDoors = c.openDoors;
    for (int i = 0; i < 4; ++i) v.doors[i].angle = c.angles[size_t(i)];
    v.hatch.angle = c.angles[4];
    // An offset of 9 at tick 1000 gives light_phase 1009, and setVisual at the same tick recovers
    // the 9.
    v.lightTickOffset = 9;
    v.lightPhase = c.lightPhase;

    ZoqVehicleVisual rec;
    v.getVisual(rec, 1000);
    EXPECT_EQ(rec.size, 68u) << c.what;
    EXPECT_EQ(rec.drive_flags, c.gearFlags) << c.what;
    EXPECT_EQ(rec.light_phase, 1009u) << c.what;
    // The light seed is lightPhase when nonzero, otherwise the vehicle id (42).
    EXPECT_EQ(rec.light_seed, c.lightPhase ? uint32_t(c.lightPhase) : 42u) << c.what;

    Vehicle copy = car();
    // The copy's id is 1 here and is set to 42 before re-encoding, so the seed fallback matches
    // and the second record is byte-identical to the first.
    copy.id = 1;
    copy.gearFlags = 0x40;
    copy.setVisual(rec, 1000, -1);
    EXPECT_EQ(copy.engineOn, c.engineOn) << c.what;
    EXPECT_EQ(copy.sirenOn, c.sirenOn) << c.what;
    EXPECT_EQ(copy.lightBits, c.lightBits) << c.what;
    EXPECT_EQ(copy.lightsForced, c.lightsForced) << c.what;
    EXPECT_EQ(copy.brakeLightHold, c.brakeLightHold) << c.what;
    EXPECT_EQ(copy.gearFlags, c.gearFlags | 0x40) << c.what;
    EXPECT_EQ((std::array<int, 6>{copy.tyres[0].skidding, copy.tyres[0].popped, copy.tyres[0].onGround,
                                  copy.tyres[1].skidding, copy.tyres[1].popped, copy.tyres[1].onGround}),
              (std::array<int, 6>{c.fs, c.fp, c.fg, c.rs, c.rp, c.rg}))
        << c.what;
    EXPECT_EQ(copy.burnoutState, c.burnout) << c.what;
    EXPECT_EQ((std::array<int32_t, 4>{copy.steerAngle, copy.lean, copy.bikePitch, copy.footDown}),
              (std::array<int32_t, 4>{c.steer, c.lean, c.pitch, c.foot}))
        << c.what;
    EXPECT_EQ(copy.openDoors, c.openDoors) << c.what;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(i == 4 ? copy.hatch.angle : copy.doors[i].angle, c.angles[size_t(i)]) << c.what << " " << i;
    EXPECT_EQ(copy.lightTickOffset, 9) << c.what;
    EXPECT_EQ(copy.lightPhase, c.lightPhase ? c.lightPhase : 42) << c.what;

    ZoqVehicleVisual again;
    copy.id = 42;
    copy.getVisual(again, 1000);
    EXPECT_EQ(std::memcmp(&again, &rec, sizeof rec), 0) << c.what;
  }
}

TEST_F(DebrisTest, ApplyingAVisualRecordSparesLocalDoorChangesAndTheKeptDoor) {
  Vehicle remote = car();
  remote.openDoors = 0x1F;
  for (Vehicle::Door& d : remote.doors) d.angle = 80;
  remote.hatch.angle = 80;
  remote.engineOn = 1;
  ZoqVehicleVisual rec;
  remote.getVisual(rec, 0);

  Vehicle v = car();
  v.dead = 1;
  v.doorChanges = 0x2;
  v.doors[0] = {10, 3, 1};
  v.doors[1] = {20, 4, 2};
  // The last argument names door 0 as kept. Door 0 and door 1, whose bit 2 is in doorChanges, keep
  // their local values, while the others take the record's 80.
  v.setVisual(rec, 0, 0);
  EXPECT_EQ(v.engineOn, 0) << "a dead vehicle's engine stays off";
  EXPECT_EQ(v.doors[0].angle, 10) << "kept door";
  EXPECT_EQ(v.doors[0].speed, 3);
  EXPECT_EQ(v.doors[1].angle, 20) << "local change not yet sent";
  EXPECT_EQ(v.doors[2].angle, 80);
  EXPECT_EQ(v.hatch.angle, 80);
  // The record's 0x1F applies only to doors 2–4. Bits 0 and 1 keep the local 0, giving 0x1C.
  EXPECT_EQ(v.openDoors, 0x1C);
}

}  // namespace
