// The frame's passes in order, observed through the recording doubles, for
// the states that change it: on foot, seated in a car or on a bike, paused,
// in cinematic mode, with a minigame running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/doubles/service_log.h"
#include "testkit/world_bin_writer.h"
#include "testkit/tools.h"

namespace {

using Calls = std::vector<std::string>;
using testkit::Services;

constexpr int kWidth = 320, kHeight = 200;
constexpr int32_t kNoon = 0xC000;

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A blip of each drawn kind and one never drawn, ten units in front of the
// camera of the moment.
void placeBlips(Game& game) {
  WorldCamera camera;
  camera.fovY = 50, camera.nearZ = 1, camera.farZ = 3000;
  game.viewCamera(camera);
  int32_t ahead[3];
  for (int i = 0; i < 3; ++i) ahead[i] = int32_t((camera.position[i] + 10 * camera.forward[i]) * 4096);
  game.blips.clear();
  for (uint8_t kind : {1, 3, 5}) {
    Game::Blip blip;
    std::copy(ahead, ahead + 3, blip.position);
    blip.kind = kind;
    blip.markerColour = kind;
    game.blips.push_back(blip);
  }
  game.blips[2].markerSize = 0x5000;
}

// On foot at noon beside one parked car (id 7) and a fountain, with a
// weapon in hand; nothing open.
void resetFrameState(Game& game) {
  game.paused = game.pauseOpen = false;
  game.widescreen = {};
  game.devMenu.open = false;
  game.hotWiring.active = false;
  game.sinkingCar.active = false;
  game.scope.active = 0;
  game.showCollision = game.showDebugOverlay = false;
  game.freeCamOn = false;
  game.cutsceneCamera.active = false;
  game.minigameCam.active = false;
  game.interpolation.cameraValid = false;
  game.player.seated = 0;
  game.player.atVehicle = 0;
  game.player.dead = 0;
  game.playerVehicle = -1;
  game.task = {};
  game.task.vehicle = -1;
  game.vehicles.clear();
  game.vehicles.resize(1);
  game.vehicles[0].id = 7;
  game.contrails.clear();
  game.cityEmitters.fountains.clear();
  const int pos[3] = {0, 0, 0};
  const int16_t up[3] = {0, 0, 4096};
  game.cityEmitters.fountains[5].push_back(std::make_unique<Fountain>(pos, up));
  game.world.cycle.loaded = false;
  game.world.cycle.time = kNoon;
  game.renderStyle[1] = 0.0f;
}

const Calls kScene = {"Plugins_BeginFrame(320,200)",
                      "Markers::renderMarker3D(1,12288)",
                      "Markers::renderChevrons(5,20480)",
                      "Vehicle::render(7)",
                      "Projectiles::render",
                      "Vehicle::renderLights(7,0)",
                      "WaterCannon::render(8421504)",
                      "BulletTraces::render",
                      "MuzzleFlashes::render",
                      "Fires::render",
                      "Pickups::render"};
const Calls kWeaponInHand = {"FlameThrower_RenderJet", "Tazer_RenderWire"};
const Calls kAiming = {"Weapons_RenderThrowArc", "PlayerTargeting::render"};
const Calls kPlayerOnFoot = {"Player::renderPose(0,13,1)", "Plugins_RenderCharacter(0)", "Player::render"};
const Calls kPlayerOnBike = {"Vehicle::riderRenderPos(7)", "Player::renderPose(0,13,9)", "Plugins_RenderCharacter(0)",
                             "Player::renderRiding"};
const Calls kOverlays = {"DeathScreen::render"};
const Calls kGameHud = {"GameplayHud::render", "WeaponHud_Render"};
const Calls kAlwaysHud = {"Plugins_DrawHud(320,200)", "Radio::renderApp(320,200)", "PauseScreen::render"};
const Calls kDevMenu = {"DevMenu::render"};

// Draws into a hidden window on the virtual display.
class Frame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    setenv("ZOQ_HEADLESS", "1", 1);
    windowOpen_ = Host_Init("frame test", kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    if (windowOpen_) Host_Shutdown();
  }
  void SetUp() override {
    TESTKIT_REQUIRE_WINDOW(windowOpen_);
    Services().clear();
    Services().answers["WeaponManager::current"] = true;
    resetFrameState(TheGame());
  }
  void TearDown() override {
    resetFrameState(TheGame());
    TheGame().vehicles.clear();
    TheGame().blips.clear();
    TheGame().cityEmitters.fountains.clear();
  }

  static Calls frame() {
    Game& game = TheGame();
    placeBlips(game);
    Services().calls.clear();
    game.render(kWidth, kHeight);
    return Services().calls;
  }

  static inline bool windowOpen_ = false;
};

TEST_F(Frame, OnFoot) {
  EXPECT_EQ(frame(), (kScene + kWeaponInHand + kAiming + kPlayerOnFoot + kOverlays + kGameHud + kAlwaysHud + kDevMenu));
}

// A character hook that draws the player leaves the sprites out; the scope
// overlay follows the characters.
TEST_F(Frame, OnFootWithHookAndScope) {
  Services().answers["Plugins_RenderCharacter"] = true;
  TheGame().scope.active = 1;
  EXPECT_EQ(frame(), (kScene + kWeaponInHand + kAiming +
                         Calls{"Player::renderPose(0,13,1)", "Plugins_RenderCharacter(0)", "SniperScope::renderScope"} +
                         kOverlays + kGameHud + kAlwaysHud + kDevMenu));
}

// Seated in a car the player is not drawn and holds no weapon jet or wire.
TEST_F(Frame, SeatedInACar) {
  Game& game = TheGame();
  game.playerVehicle = 0;
  game.player.seated = 1;
  game.scope.active = 1;  // no scope from a car
  EXPECT_EQ(frame(), (kScene + kAiming + kOverlays + kGameHud + kAlwaysHud + kDevMenu));
}

TEST_F(Frame, SeatedOnABike) {
  Game& game = TheGame();
  game.playerVehicle = 0;
  game.player.seated = 1;
  game.vehicles[0].isBike = 1;
  EXPECT_EQ(frame(), (kScene + kAiming + kPlayerOnBike + kOverlays + kGameHud + kAlwaysHud + kDevMenu));
}

// Paused: the whole scene is still drawn; the HUD keeps only the debug
// overlay, minigames take no input and the developer menu is not drawn.
TEST_F(Frame, Paused) {
  Game& game = TheGame();
  game.pauseOpen = game.paused = true;
  game.hotWiring.active = true;
  game.sinkingCar.active = true;
  EXPECT_EQ(frame(), (kScene + kWeaponInHand + kAiming + kPlayerOnFoot + kOverlays +
                         Calls{"HotWiring::render", "SinkingCar::render"} + kAlwaysHud));
}

TEST_F(Frame, Cinematic) {
  TheGame().widescreen.on = true;
  EXPECT_EQ(frame(), (kScene + kWeaponInHand + kAiming + kPlayerOnFoot + kOverlays + kAlwaysHud + kDevMenu));
}

// The game HUD stays away while the game is paused behind the weapon wheel
// (no pause screen) and while the player is dead; the weapon HUD stays.
TEST_F(Frame, GameHudHidesWhilePausedOrDead) {
  for (int dead : {0, 1}) {
    SCOPED_TRACE(dead);
    resetFrameState(TheGame());
    TheGame().paused = !dead;
    TheGame().player.dead = uint8_t(dead);
    const Calls calls = frame();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GameplayHud::render"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "WeaponHud_Render"), 1);
  }
}

TEST_F(Frame, MinigamesTakeTouchesAndClicks) {
  Game& game = TheGame();
  game.hotWiring.active = true;
  game.sinkingCar.active = true;
  Services().answers["Plugins_LeftClicked"] = true;
  EXPECT_EQ(frame(), (kScene + kWeaponInHand + kAiming + kPlayerOnFoot + kOverlays +
                         Calls{"HotWiring::render", "HotWiring::touch(0)", "Plugins_LeftClicked", "HotWiring::click",
                               "SinkingCar::render", "Plugins_LeftClicked", "SinkingCar::press"} +
                         kGameHud + kAlwaysHud + kDevMenu));
}

// The vehicles' lights know the night: before 07:00 and from 20:00 on.
TEST_F(Frame, NightForTheVehicleLights) {
  const struct {
    int32_t clock;
    bool night;
  } cases[] = {{0x6FFF, true}, {0x7000, false}, {0x13FFF, false}, {0x14000, true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    TheGame().world.cycle.time = c.clock;
    const Calls calls = frame();
    const std::string want = std::string("Vehicle::renderLights(7,") + (c.night ? "1)" : "0)");
    EXPECT_NE(std::find(calls.begin(), calls.end(), want), calls.end());
  }
}

// The props pass takes the props of the cells around the camera, row by
// row, that lie within 40 units past the render distance (a prop exactly
// that far included) and are not removed; the lights pass takes them all,
// the drawing pass those in view.
TEST_F(Frame, PropsAroundTheCamera) {
  Game& game = TheGame();
  constexpr int32_t U = 4096;
  // Camera at (25, 25), the middle of cell (70, 50), looking along +y.
  WorldCamera camera;
  camera.position[0] = 25, camera.position[1] = 25, camera.position[2] = 0;
  camera.setYawPitch(0, 0);
  camera.fovY = 50, camera.nearZ = 1, camera.farZ = 3000;
  game.freeCamOn = true;
  game.freeCam = camera;
  game.renderDistance = 120;  // reach 160 units

  const auto prop = [](uint16_t type, int32_t x, int32_t y, uint16_t state = 0) {
    return testkit::WorldProp{.type = type, .state = state, .x = x, .y = y, .z = 2 * U};
  };
  std::vector<testkit::WorldCell> cells(4);
  cells[0] = {.cx = 70, .cy = 50, .props = {prop(6, 25 * U, 40 * U), prop(3, 25 * U, 45 * U, 1)}};
  cells[1] = {.cx = 71, .cy = 50, .props = {prop(5, 65 * U, 30 * U)}};
  cells[2] = {.cx = 73, .cy = 50, .props = {prop(2, 185 * U + 1, 25 * U), prop(1, 185 * U, 25 * U)}};
  cells[3] = {.cx = 70, .cy = 51, .props = {prop(4, 25 * U, 75 * U)}};
  Collision world;
  world.data = testkit::world_bin(cells, 14000);
  std::swap(game.collision, world);

  Services().calls.clear();
  game.renderProps(camera, false);
  EXPECT_EQ(Services().calls, (Calls{"PropLibrary::lights(6)", "PropLibrary::lights(5)", "PropLibrary::lights(1)",
                                     "PropLibrary::lights(4)"}));
  Services().calls.clear();
  game.renderProps(camera, true);
  EXPECT_EQ(Services().calls, (Calls{"PropLibrary::draw(6,8192)", "PropLibrary::draw(4,8192)"}));

  // The frame runs both passes: the lights before the world, the drawing
  // through the world renderer's hook.
  Services().calls.clear();
  game.blips.clear();
  game.render(kWidth, kHeight);
  const Calls& calls = Services().calls;
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(Calls(calls.begin() + 1, calls.begin() + 5),
            (Calls{"PropLibrary::lights(6)", "PropLibrary::lights(5)", "PropLibrary::lights(1)",
                   "PropLibrary::lights(4)"}));
  std::swap(game.collision, world);
}

}  // namespace
