// The sniper scope and the rifle's shot: the player stands at the origin
// facing +y (heading 0).
#include "combat/sniper.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cmath>

#include "combat/weapons.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/eye_space.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"
#include "world/worldrenderer.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int kRange = 20;  // units
constexpr int kDamage = 40;

class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WeaponTablesData d;
    for (auto& r : d.weaponRecords) r[11] = 7;
    auto& rifle = d.weaponRecords[kWeaponSniperRifle];
    rifle[4] = kDamage;
    rifle[7] = uint32_t(kRange * kUnit);
    rifle[12] = 3;
    d.weaponShared = {1, 2, 3};
    dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
    ASSERT_TRUE(Weapons_Init(dir.path().string()));

    game.peds.peds.clear();
    game.vehicles.clear();
    game.playerVehicle = -1;
    game.player = Player();
    game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
    game.pedCam.shakeAmp = game.pedCam.shakeDecay = 0;
    for (int32_t& v : game.pedCam.shakeOffset) v = 0;
    game.scope = SniperScope();
    game.scope.enter(game);
  }
  void TearDown() override {
    game.peds.peds.clear();
    game.vehicles.clear();
    game.scope = SniperScope();
  }

  SniperScope& scope() { return game.scope; }
  void aimAt(double x, double y) {
    scope().aim[0] = int32_t(x * kUnit);
    scope().aim[1] = int32_t(y * kUnit);
  }
  uint32_t addPed(double x, double y) {
    Pedestrians::Ped p;
    p.key = nextKey++;
    p.body.pos[0] = int32_t(x * kUnit);
    p.body.pos[1] = int32_t(y * kUnit);
    p.body.pos[2] = 7 * kUnit;  // heights are not compared
    game.peds.peds.push_back(p);
    return p.key;
  }
  Vehicle& addVehicle(double x, double y) {
    Vehicle v;
    v.id = nextKey++;
    v.pos[0] = int32_t(x * kUnit);
    v.pos[1] = int32_t(y * kUnit);
    v.orient[4] = 4096;
    v.halfExt[0] = 1 * kUnit;
    v.halfExt[1] = 2 * kUnit;
    v.halfExt[2] = 2 * kUnit;  // bound radius 3 units
    game.vehicles.push_back(v);
    return game.vehicles.back();
  }
  void shoot() {
    Weapon rifle(kWeaponSniperRifle);
    Sniper_CreateBullet(game, rifle);
  }

  testkit::TempDir dir{"zoq-sniper"};
  Game& game = TheGame();
  uint32_t nextKey = 900;
};

TEST_F(Scope, EnteringAimsFourUnitsAheadFromHighAbove) {
  EXPECT_TRUE(scope().active);
  EXPECT_EQ(scope().aim[0], 0);
  EXPECT_EQ(scope().aim[1], 4 * kUnit);
  EXPECT_EQ(scope().height, 30 * kUnit);
  EXPECT_EQ(scope().fov, 5461);
  EXPECT_EQ(scope().heading, 0);
}

TEST_F(Scope, TheStickMovesTheAimAUnitATickOrPointFourZoomed) {
  struct Case {
    float x, y;
    bool zoomed;
    int32_t dx, dy;
  };
  // a = heading + atan2(x, y), as walking turns the stick: y = 1 moves along
  // cos (+y), x = 1 along sin (+x).
  const Case cases[] = {
      {1.0f, 0.0f, false, 4096, 0},   {0.0f, 1.0f, false, 0, 4096},   {1.0f, 0.0f, true, 1638, 0},
      {0.5f, 0.0f, false, 2048, 0},   {3.0f, 0.0f, false, 4096, 0},  // the stick's reach is capped at 1
      {-1.0f, 0.0f, false, -4096, 0}, {0.0f, -1.0f, false, 0, -4096}, {0.0f, 0.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    aimAt(0, 4);
    scope().zoomed = c.zoomed;
    scope().update(game, c.x, c.y);
    EXPECT_EQ(scope().aim[0], c.dx) << c.x << "," << c.y << " zoomed " << c.zoomed;
    EXPECT_EQ(scope().aim[1], 4 * kUnit + c.dy) << c.x << "," << c.y << " zoomed " << c.zoomed;
  }
}

// The keys steer the aim across the scope's own view: seen through the
// camera of the tick before, W moves it a unit up the screen, A left, S down
// and D right, whichever way the player faces.
TEST_F(Scope, WasdMoveTheAimUpLeftDownAndRightOnTheScopeView) {
  struct Key {
    int scancode;
    float right, up;  // units on the screen
  } keys[] = {{SDL_SCANCODE_W, 0, 1}, {SDL_SCANCODE_A, -1, 0}, {SDL_SCANCODE_S, 0, -1}, {SDL_SCANCODE_D, 1, 0}};
  for (int16_t heading : {int16_t{0}, int16_t{-12000}}) {
    for (const Key& k : keys) {
      game.player.setHeading(heading);
      game.scope = SniperScope();
      scope().enter(game);
      WorldCamera before;
      scope().toWorldCamera(game, before);
      Host_TestKeysHeld({k.scancode});
      const Game::MoveInput move = game.readMoveInput();
      Host_TestKeysReleased();
      scope().update(game, move.x, move.y);

      const float aim[3] = {float(scope().aim[0]) / kUnit, float(scope().aim[1]) / kUnit, 0.0f};
      const auto eye = testkit::eye_point(before, aim);
      EXPECT_NEAR(eye[0], k.right, 0.01f) << "heading " << heading << " key " << k.scancode;
      EXPECT_NEAR(eye[1], k.up, 0.01f) << "heading " << heading << " key " << k.scancode;
    }
  }
}

TEST_F(Scope, TheAimStaysWithinTheRiflesRange) {
  aimAt(30, 0);
  scope().update(game, 0, 0);
  EXPECT_EQ(scope().aim[0], kRange * kUnit);
  EXPECT_EQ(scope().aim[1], 0);

  // Along the diagonal: the unit offset is (-2896, 2896), the excess
  // floor(sqrt(2 x 102400^2)) - 81920 = 62895, and each step is floored.
  aimAt(-25, 25);
  scope().update(game, 0, 0);
  EXPECT_EQ(scope().aim[0], -102400 + 44469);
  EXPECT_EQ(scope().aim[1], 102400 - 44468);

  // Pushing on at the edge keeps the aim on the circle.
  aimAt(0, kRange);
  for (int i = 0; i < 5; ++i) scope().update(game, 0.0f, 1.0f);
  EXPECT_EQ(scope().aim[1], kRange * kUnit);
}

TEST_F(Scope, ZoomEasesBetweenThirtyAndTwentyDegreesInTwoTicks) {
  scope().zoomToggle = 1;
  const int16_t in[] = {4551, 3641, 3641};
  for (int16_t f : in) {
    scope().update(game, 0, 0);
    EXPECT_EQ(scope().fov, f);
  }
  EXPECT_TRUE(scope().zoomed);
  EXPECT_FALSE(scope().zoomToggle);
  scope().zoomToggle = 1;
  const int16_t out[] = {4551, 5461, 5461};
  for (int16_t f : out) {
    scope().update(game, 0, 0);
    EXPECT_EQ(scope().fov, f);
  }
}

TEST_F(Scope, TheCameraLooksStraightDownFromAboveTheAim) {
  aimAt(3, -2);
  game.pedCam.shakeOffset[2] = kUnit / 2;
  WorldCamera camera;
  scope().toWorldCamera(game, camera);
  EXPECT_FLOAT_EQ(camera.position[0], 3.0f);
  EXPECT_FLOAT_EQ(camera.position[1], -2.0f);
  EXPECT_FLOAT_EQ(camera.position[2], 30.5f);
  EXPECT_NEAR(camera.forward[2], -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(camera.fovY, 5461.0f * 360.0f / 65536.0f);
  EXPECT_FLOAT_EQ(camera.nearZ, 0.39990234375f);
  EXPECT_FLOAT_EQ(camera.farZ, 150.0f);
}

TEST_F(Scope, TheShotHitsThePedUnderTheAimBeforeAnyCar) {
  aimAt(0, 8);
  Vehicle& car = addVehicle(0, 8);
  const int carHealth = car.health;
  addPed(5, 8);  // too far from the aim point
  const uint32_t under = addPed(1.2, 8);
  shoot();
  EXPECT_EQ(game.peds.find(under)->body.health, 127 - kDamage);
  EXPECT_EQ(game.peds.peds[0].body.health, 127);
  EXPECT_EQ(game.vehicles[0].health, carHealth);
  EXPECT_EQ(game.pedCam.shakeAmp, 8192);  // the shot kicks the camera
  EXPECT_EQ(game.pedCam.shakeDecay, 2048);
}

TEST_F(Scope, PedsOutOfReachOrNotStandingAreSkipped) {
  aimAt(0, 8);
  const uint32_t far = addPed(1.25, 8);      // 5120 from the aim point
  const uint32_t seated = addPed(0, 8);
  game.peds.find(seated)->vehicle = 3;
  const uint32_t lying = addPed(0, 8);
  game.peds.find(lying)->deathTicks = 0;
  shoot();
  for (uint32_t key : {far, seated, lying}) EXPECT_EQ(game.peds.find(key)->body.health, 127) << key;
}

TEST_F(Scope, ACarUnderTheAimTakesAQuarterOfTheDamage) {
  aimAt(0, 8);
  Vehicle& car = addVehicle(2.9, 8);  // inside its 3-unit bound radius
  const int health = car.health;
  addVehicle(0, 8).dead = 1;
  shoot();
  EXPECT_EQ(game.vehicles[0].health, health - kDamage / 4);

  game.vehicles.clear();
  addVehicle(3.0, 8);  // at the radius: missed
  shoot();
  EXPECT_EQ(game.vehicles[0].health, health);

  game.vehicles.clear();
  addVehicle(0, 8);
  game.playerVehicle = 0;  // the player's own car is never hit
  shoot();
  EXPECT_EQ(game.vehicles[0].health, health);
}

}  // namespace
