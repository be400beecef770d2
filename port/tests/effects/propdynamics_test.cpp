// Loose street props: the contact solver worked out by hand, the force
// thresholds that loosen and smash, the effects of the smash kinds, the
// return to the static set beyond 250 units, and a car that knocks a bin
// loose, in a one-cell street with a small prop library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "combat/explosions.h"
#include "effects/particles.h"
#include "effects/propdynamics.h"
#include "engine/pak.h"
#include "game/game.h"
#include "engine/lookups.h"
#include "testkit/png_writer.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int32_t U = 4096;
using Loose = PropDynamics::Loose;

// ---------------------------------------------------------------- solver

// A body that only carries what the solver reads: mass, velocity and the
// centre of gravity; no rotation, so the impact terms of a head-on contact
// are 0.
RigidBody pointBody(int32_t mass, int32_t cgX, int32_t velX) {
  RigidBody b;
  b.mass = mass;
  b.invMass = 16777216 / mass;
  b.cgPos = {cgX, 0, 0};
  b.vel = {velX, 0, 0};
  return b;
}

TEST(PropContact, HeadOnForcesWorkedOutByHand) {
  // Spheres of half a unit 4000 apart overlap by 96: t = 0, n = (-4096, 0, 0)
  // from b to a, the contact point is a's sphere surface at x = 2048, K =
  // 4096 + 4096, push factor 16384 (both masses at least 2048) gives
  // (96 * 16384) >> 12 = 384.
  struct Case {
    int32_t velA;
    int32_t wantForce;  // on b along x; a gets the opposite
  } cases[] = {
      // vn = -2048: T = 0, j = ((-8151 * 2^19) >> 20) * -2048 >> 12 = 2038,
      // J = (2038 + 384) * 30.
      {2048, 72660},
      // vn = -16384: x = 12288, T = floor(12288 * 3728 / 14) & ~0xFFF =
      // 3268608, j = ((((3268608 - 33386496) << 20) / 8192) >> 20) * -16384
      // >> 12 = 14708, J = (14708 + 384) * 30.
      {16384, 452760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velA);
    const RigidBody a = pointBody(4096, 0, c.velA), b = pointBody(4096, 4000, 0);
    const int sa[4] = {0, 0, 0, 2048}, sb[4] = {4000, 0, 0, 2048};
    int point[3], Fa[3], Fb[3];
    ASSERT_TRUE(PropDynamics::contactForces(a, b, sa, sb, point, Fa, Fb));
    EXPECT_EQ(point[0], 2048);
    EXPECT_EQ(Fb[0], c.wantForce);
    EXPECT_EQ(Fa[0], -c.wantForce);
    EXPECT_EQ(Fa[1], 0);
    EXPECT_EQ(Fb[2], 0);
  }
}

TEST(PropContact, NoContactWhenApartMissingOrSeparating) {
  struct Case {
    const char* what;
    int32_t bX, bY, velA;
  } cases[] = {
      {"overlapping but separating", 4000, 0, -2048},
      {"moving apart", 8192, 0, -4096},
      {"still", 8192, 0, 0},
      {"passes by", 8192, 8192, 32768},
      {"too far for one tick", 20000, 0, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RigidBody a = pointBody(4096, 0, c.velA), b = pointBody(4096, c.bX, 0);
    const int sa[4] = {0, 0, 0, 2048}, sb[4] = {c.bX, c.bY, 0, 2048};
    int point[3], Fa[3], Fb[3];
    EXPECT_FALSE(PropDynamics::contactForces(a, b, sa, sb, point, Fa, Fb));
  }
}

TEST(PropContact, ForceMagnitudeIsAboutAFifteenth) {
  const int just[3] = {122911, 0, 0}, below[3] = {122910, 0, 0};
  EXPECT_EQ(PropDynamics::forceMagnitude(just), 8192u);
  EXPECT_EQ(PropDynamics::forceMagnitude(below), 8191u);
}

TEST(PropDrawing, HalfwayBetweenTheTwoPoses) {
  // From standing at the origin to lying on its side (a quarter turn about
  // x) two units along x: halfway it stands at one unit, turned by 45
  // degrees, its axes still of unit length.
  const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float c[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 2, 0, 0, 1};
  float m[16];
  PropDynamics::interpolatedMatrix(p, c, 0.5f, m);
  const float h = std::sqrt(0.5f);
  const float want[16] = {1, 0, 0, 0, 0, h, h, 0, 0, -h, h, 0, 1, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-6f) << i;
  PropDynamics::interpolatedMatrix(p, c, 1.0f, m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], c[i], 1e-6f) << i;
}

// ---------------------------------------------------------------- street

// Prop types: 0 a bin (smashes at 2 units of force, comes loose at 1), 1 the
// same with a negative loose force, 2 a bench of the smash kind under test,
// 48 an immovable post; the others have no behaviour.
constexpr uint16_t kBin = 0, kStiff = 1, kKind = 2, kPost = 48;

testkit::PropTables streetTables(uint8_t smashKind) {
  testkit::PropTables t;
  t.types.resize(49);
  const auto box = testkit::PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2);
  t.types[kBin] = {.behaviour = 0, .shapes = {box}};
  t.types[kStiff] = {.behaviour = 1, .shapes = {box}};
  t.types[kKind] = {.behaviour = 2, .shapes = {testkit::PropShapeRec::box(0, 0, U / 2, U, U / 4, U / 2)}};
  t.types[kPost] = {.behaviour = 0, .shapes = {box}};
  t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 2 * U, .scaleB = U},
                  {.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 2 * U, .scaleB = -U},
                  {.smashKind = smashKind, .health = 50, .mass = 2048, .scaleA = 2 * U, .scaleB = U}};
  return t;
}

class Street : public ::testing::Test {
 protected:
  void build(uint8_t smashKind, std::vector<testkit::WorldProp> props) {
    testkit::prop_pak(streetTables(smashKind)).write(dir_.path() / "game.pak");
    ASSERT_TRUE(pak_.open((dir_.path() / "game.pak").string()));
    game = std::make_unique<Game>();
    ASSERT_TRUE(game->props.load(pak_));
    testkit::WorldCell cell;
    cell.cx = 70;
    cell.cy = 50;
    cell.ground = testkit::world_ground(1);
    cell.props = std::move(props);
    game->collision.data = testkit::world_bin({cell}, 14000);
    game->collision.propLibrary = &game->props;
    ASSERT_NE(game->collision.cell(70, 50), nullptr);
    game->focusOverride = true;
    std::fill(std::begin(game->focusPoint), std::end(game->focusPoint), 0);
    particlesBefore = TheParticles().emitters.size();
  }
  void TearDown() override {
    for (auto& e : TheParticles().emitters) e->finished = 1;
  }

  PropDynamics& dyn() { return game->propDynamics; }
  const Collision::Prop& staticProp(int k) { return game->collision.props(70, 50)->at(size_t(k)); }
  size_t newEmitters() const { return TheParticles().emitters.size() - particlesBefore; }

  std::unique_ptr<Game> game;
  size_t particlesBefore = 0;

 private:
  testkit::TempDir dir_;
  Pak pak_;
};

testkit::WorldProp propAt(uint16_t type, double x, double y, int16_t kind = 0) {
  return {.type = type, .kind = kind, .x = int32_t(x * U), .y = int32_t(y * U), .z = 0};
}

TEST_F(Street, ForceThresholdsLoosenAndSmash) {
  build(11, {propAt(kBin, 10, 10), propAt(kStiff, 20, 10), propAt(kPost, 30, 10)});
  struct Case {
    const char* what;
    int index;
    int32_t force;  // along x; mag = (force * 273) >> 12
    bool physicsSetting;
    bool loose, smashed;
  } cases[] = {
      {"below the loose force", 0, 61455, false, false, false},   // mag 4095
      {"at the loose force", 0, 61456, false, true, false},       // mag 4096
      {"just below the smash force", 0, 122910, false, true, false},
      {"at the smash force", 0, 122911, false, true, true},
      {"negative loose force, setting off", 1, 122911, false, false, true},
      {"negative loose force, setting on", 1, 122911, true, true, true},
      {"immovable type", 2, 122911, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dyn().propPhysics = c.physicsSetting;
    Loose l = dyn().makeBody(*game, 70, 50, c.index);
    ASSERT_TRUE(l.solid);
    const int F[3] = {c.force, 0, 0};
    dyn().applyForce(*game, l, l.body.pos.data(), F, nullptr, nullptr, false, 8);
    EXPECT_EQ(l.knockedLoose, c.loose);
    EXPECT_EQ(l.body.physics, c.loose);
    EXPECT_EQ(l.smashed, c.smashed);
    EXPECT_EQ(staticProp(c.index).state, (c.loose || c.smashed) ? 1 : 0) << "the static copy is hidden";
    game->collision.setPropState(70, 50, c.index, 0);
    game->collision.setPropSolid(70, 50, c.index, true);
  }
}

TEST_F(Street, SmashKindsMakeTheirEffects) {
  struct Case {
    uint8_t kind;
    size_t emitters;
    bool smashed, solid, fountain, trail;
    int toppleTimer;
  } cases[] = {
      {0, 0, true, false, false, false, 0},    // no broken model: no longer solid
      {7, 0, true, false, false, false, 60},   // starts to topple
      {9, 0, true, false, true, false, 0},     // a water jet
      {10, 6, true, false, false, false, 0},   // six glass bursts
      {11, 1, true, false, false, false, 0},   // wood
      {13, 1, true, false, false, false, 0},   // garbage
      {14, 1, true, false, false, false, 0},   // paper
      {17, 0, false, true, false, false, 0},   // stays whole
      {26, 1, true, false, false, false, 0},   // slats
      {35, 1, true, false, false, true, 0},    // trailing garbage
      {41, 7, true, false, false, false, 0},   // wood and six glass
      {42, 2, true, false, false, false, 0},   // wood and paper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    build(c.kind, {propAt(kKind, 10, 10)});
    Loose l = dyn().makeBody(*game, 70, 50, 0);
    const int F[3] = {200000, 50000, 0};
    dyn().smash(*game, l, l.body.pos.data(), F, nullptr, nullptr, true, 9000);
    EXPECT_EQ(newEmitters(), c.emitters);
    EXPECT_EQ(l.smashed, c.smashed);
    EXPECT_EQ(l.solid, c.solid);
    EXPECT_EQ(l.fountain.has_value(), c.fountain);
    EXPECT_EQ(l.emitter.get() != nullptr, c.trail);
    EXPECT_EQ(l.toppleTimer, c.toppleTimer);
  }
}

TEST_F(Street, ExplodingKindsQueueTheirExplosion) {
  struct Case {
    uint8_t kind;
    bool byVehicle;
    unsigned mag;
    int16_t strength;
  } cases[] = {{23, true, 9000, 2252}, {28, false, 9000, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    build(c.kind, {propAt(kKind, 10, 10)});
    Loose l = dyn().makeBody(*game, 70, 50, 0);
    const int F[3] = {200000, 0, 0};
    dyn().smash(*game, l, l.body.pos.data(), F, nullptr, nullptr, c.byVehicle, c.mag);
    ASSERT_EQ(game->explosions.size(), 1u);
    EXPECT_EQ(game->explosions[0].strength, c.strength);
  }
}

TEST_F(Street, DamageWearsDownAndSmashesOnce) {
  build(11, {propAt(kBin, 10, 10)});
  Loose l = dyn().makeBody(*game, 70, 50, 0);
  const int up[3] = {0, 0, U};
  dyn().damage(*game, l, 30, 7, up);
  EXPECT_EQ(dyn().health(*game, l), 20);
  EXPECT_FALSE(l.smashed);
  dyn().damage(*game, l, 30, 7, up);
  EXPECT_EQ(dyn().health(*game, l), 0);
  EXPECT_TRUE(l.smashed);
  const size_t emitters = newEmitters();
  dyn().damage(*game, l, 30, 7, up);
  EXPECT_EQ(newEmitters(), emitters) << "no second smash";
}

// A blast of 8 units: the static bin 2 units away is knocked out of the
// static set into the loose list, the loose bin beside it is pushed away,
// and the bin 50 units off is left alone; a blast without reach does nothing.
TEST_F(Street, BlastsReachLooseAndStaticPropsInRange) {
  build(11, {propAt(kBin, 10, 10), propAt(kBin, 60, 10), propAt(kBin, 13, 10)});
  Loose moved = dyn().makeBody(*game, 70, 50, 2);
  const int knock[3] = {61456, 0, 0};
  dyn().applyForce(*game, moved, moved.body.pos.data(), knock, nullptr, nullptr, false, 8);
  moved.body.setToPhysics(false);
  moved.body.force = {};
  dyn().loose.push_back(std::move(moved));

  const int centre[3] = {12 * U, 10 * U, 0};
  const ExplosionBlast none(centre, 0, 4 * U, 0, 100 * U, 100 * U);
  dyn().explosion(*game, none);
  EXPECT_EQ(dyn().loose.size(), 1u);
  EXPECT_EQ(staticProp(0).state, 0);

  const ExplosionBlast blast(centre, 0, 4 * U, 8 * U, 100 * U, 100 * U);
  dyn().explosion(*game, blast);
  ASSERT_EQ(dyn().loose.size(), 2u);
  EXPECT_EQ(dyn().loose[1].index, 0) << "the static bin in reach joins the loose list";
  EXPECT_EQ(staticProp(0).state, 1);
  EXPECT_EQ(staticProp(1).state, 0) << "out of reach";
  EXPECT_TRUE(dyn().loose[0].body.physics);
  EXPECT_GT(dyn().loose[0].body.force[0], 0) << "pushed away from the blast";
}

TEST_F(Street, LoosePropsReturnBeyond250Units) {
  build(11, {propAt(kBin, 10, 10), propAt(kBin, 20, 10)});
  for (int k = 0; k < 2; ++k) {
    Loose l = dyn().makeBody(*game, 70, 50, k);
    const int F[3] = {61456, 0, 0};
    dyn().applyForce(*game, l, l.body.pos.data(), F, nullptr, nullptr, false, 8);
    l.body.setToPhysics(false);
    dyn().loose.push_back(std::move(l));
  }
  const int up[3] = {0, 0, U};
  dyn().damage(*game, dyn().loose[1], 10, 7, up);
  // The focus exactly 250 units from the first prop and farther from the second.
  game->focusPoint[0] = 10 * U;
  game->focusPoint[1] = 260 * U;
  dyn().update(*game);
  ASSERT_EQ(dyn().loose.size(), 1u);
  EXPECT_EQ(dyn().loose[0].index, 0);
  EXPECT_EQ(staticProp(0).state, 1);
  EXPECT_EQ(staticProp(1).state, 0) << "back in the static set";
  EXPECT_TRUE(dyn().damageStates.empty());
}

TEST_F(Street, SettlesOnlyAfterTheRestTime) {
  build(11, {propAt(kBin, 10, 10)});
  Loose l = dyn().makeBody(*game, 70, 50, 0);
  const int F[3] = {61456, 0, 0};
  dyn().applyForce(*game, l, l.body.pos.data(), F, nullptr, nullptr, false, 8);
  l.body.vel = {0, 0, 0};
  l.body.angVel = {0, 0, 0};
  l.body.force = {0, 0, 0};
  l.body.torque = {0, 0, 0};
  dyn().loose.push_back(std::move(l));
  game->focusPoint[0] = 10 * U;
  game->focusPoint[1] = 10 * U;
  for (int t = 1; t < 15; ++t) {
    dyn().update(*game);
    ASSERT_TRUE(dyn().loose[0].body.physics) << "tick " << t;
  }
  dyn().update(*game);
  EXPECT_FALSE(dyn().loose[0].body.physics);
}

TEST_F(Street, ToppleLeansThenFallsFreeThenStops) {
  build(7, {propAt(kKind, 10, 10)});
  game->focusPoint[0] = game->focusPoint[1] = 10 * U;
  Loose l = dyn().makeBody(*game, 70, 50, 0);
  const int F[3] = {0, 200000, 0};
  dyn().smash(*game, l, l.body.pos.data(), F, nullptr, nullptr, false, 9000);
  ASSERT_EQ(l.toppleTimer, 60);
  dyn().loose.push_back(std::move(l));
  const Loose& t = dyn().loose[0];
  for (int tick = 0; tick < 7; ++tick) dyn().update(*game);
  EXPECT_EQ(t.toppleTimer, 53);
  EXPECT_FALSE(t.body.physics) << "leaning by hand";
  float m[16];
  t.body.matrix(m);
  EXPECT_GT(m[9], 0.25f) << "its top leans along the push";
  dyn().update(*game);
  EXPECT_TRUE(t.body.physics) << "then falls free";
  EXPECT_FALSE(t.solid);
  for (int tick = 0; tick < 60 && t.toppleTimer != 0; ++tick) dyn().update(*game);
  EXPECT_EQ(t.toppleTimer, 0);
  EXPECT_FALSE(t.body.physics) << "rests where it fell";
}

TEST_F(Street, FastCarKnocksABinLooseAndAFlaggedOneStays) {
  build(11, {propAt(kBin, 10, 14), propAt(kBin, 14, 14, 1)});
  std::vector<VehicleInfo> infos;
  ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}),
                                infos));
  const int at[3] = {10 * U, 10 * U, U / 2};
  game->vehicles.emplace_back();
  Vehicle& car = game->vehicles.back();
  car.init(infos.at(0), 0, at, 0, 0);
  car.setToPhysics(true);
  car.vel[1] = 20 * U;  // towards the bin along +y
  game->focusPoint[0] = 10 * U;
  game->focusPoint[1] = 10 * U;
  bool loose = false;
  for (int t = 0; t < 30 && !loose; ++t) {
    car.integrateStep(4096);
    dyn().checkImpacts(*game);
    dyn().update(*game);
    loose = !dyn().loose.empty() && dyn().loose[0].knockedLoose;
  }
  ASSERT_TRUE(loose);
  EXPECT_EQ(dyn().loose[0].index, 0);
  EXPECT_GT(dyn().loose[0].body.vel[1], 0) << "pushed ahead of the car";
  EXPECT_EQ(staticProp(0).state, 1);
  EXPECT_EQ(staticProp(1).state, 0);
}

// A car at 20 units per second ploughs through a row of bins; the tracks of
// the car and the bins are drawn from above, 8 pixels a unit, into
// build/screenshots/props_car_plough.png.
TEST_F(Street, CarPloughsThroughARowOfBins) {
  std::vector<testkit::WorldProp> row;
  for (int k = 0; k < 6; ++k) row.push_back(propAt(kBin, 9 + (k % 2) * 2, 14 + k * 3));
  build(11, row);
  std::vector<VehicleInfo> infos;
  ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}),
                                infos));
  const int at[3] = {10 * U, 6 * U, U / 2};
  game->vehicles.emplace_back();
  Vehicle& car = game->vehicles.back();
  car.init(infos.at(0), 0, at, 0, 0);
  car.setToPhysics(true);
  car.vel[1] = 20 * U;
  game->focusPoint[0] = 10 * U;
  game->focusPoint[1] = 20 * U;

  constexpr int kSize = 40 * 8;
  std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4, 255);
  auto dot = [&](const int32_t* p, uint8_t r, uint8_t g, uint8_t b) {
    const int px = int(p[0] / 512), py = kSize - 1 - int(p[1] / 512);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = px + dx, y = py + dy;
        if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
        uint8_t* q = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
        q[0] = r, q[1] = g, q[2] = b;
      }
  };
  for (const auto& p : row) {
    const int32_t placed[3] = {p.x, p.y, 0};
    dot(placed, 160, 160, 160);
  }
  for (int t = 0; t < 60; ++t) {
    car.integrateStep(4096);
    dyn().checkImpacts(*game);
    dyn().update(*game);
    dot(car.pos, 200, 30, 30);
    for (const Loose& l : dyn().loose) dot(l.body.pos.data(), 30, 30, 200);
  }
  testkit::write_file(testkit::screenshots_dir() / "props_car_plough.png",
                      testkit::rgba_png(kSize, kSize, rgba));

  EXPECT_GE(dyn().loose.size(), 4u) << "most of the row comes loose";
  for (const Loose& l : dyn().loose) {
    SCOPED_TRACE(l.index);
    EXPECT_TRUE(l.knockedLoose);
    EXPECT_GT(l.body.pos[1], l.prop.y) << "thrown ahead of the car";
    EXPECT_GT(l.body.pos[2], -U / 2) << "stays on the ground";
  }
  EXPECT_LT(car.vel[1], 20 * U) << "the bins slow the car";
}

}  // namespace
