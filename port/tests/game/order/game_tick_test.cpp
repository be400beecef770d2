// The simulation tick, observed through the recording doubles: the steps of
// every state, then the on-foot or the in-vehicle path, the short frame after
// the player left his vehicle, the multiplayer client's skips, and no tick at
// all while the game is paused.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/doubles/service_log.h"
#include "testkit/tools.h"

namespace {

using Calls = std::vector<std::string>;
using testkit::Services;

constexpr uint32_t kPlayerCarId = 5;
constexpr uint32_t kOtherCarId = 7;

// The state the tick reads, as a fresh game on foot leaves it. The loading
// tests may have left a world streamed for a window that is gone: nothing
// streams here.
void resetGame(Game& game) {
  game.world.ready = false;
  game.paused = game.pauseOpen = false;
  game.devMenu.open = false;
  game.enterExitPressed = false;
  game.weaponCycle = 0;
  game.vehicles.clear();
  game.playerVehicle = -1;
  game.playerSeat = 0;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.arrest = Game::Arrest{};
  game.widescreen = Game::Widescreen{};
  game.scripted = false;
  game.scriptGoto = Game::ScriptGoto{};
  game.scriptEnterTicks.clear();
  game.carOrders.clear();
  game.carControls.clear();
  game.mission.reset();
  game.sequence.reset();
  game.contrails.clear();
  game.multiplayer.role = MultiplayerWorld::Off;
  game.minigameCam.active = false;
  game.cutsceneCamera.active = false;
  game.freeCamOn = false;
  game.hotWiring.active = false;
  game.speedMultiplier = 1.0f;
  game.prevSprint = false;
  game.burnoutLatch = false;
  game.tickCount = 0;
  game.player = Player{};
  game.gameSpeed = 1.0f;
  game.loadAborted = false;
}

// Used by the player, so the clean-up of vehicles outside the loaded
// sectors keeps it.
Vehicle carWithId(uint32_t id, int x) {
  Vehicle vehicle;
  vehicle.id = id;
  vehicle.playerUsed = 1;
  vehicle.pos[0] = x;
  vehicle.orient[0] = vehicle.orient[4] = vehicle.orient[8] = 4096;
  return vehicle;
}

// Two cars; the second, driven by the computer, follows a scripted order.
void twoCars(Game& game) {
  game.vehicles.push_back(carWithId(kPlayerCarId, 100 * 4096));
  game.vehicles.push_back(carWithId(kOtherCarId, 200 * 4096));
  game.carOrders.emplace(kOtherCarId, DirectVehicleControl{});
}

void inPlayerCar(Game& game) {
  twoCars(game);
  game.playerVehicle = 0;
  game.player.seated = 1;
  game.carOrders.emplace(kPlayerCarId, DirectVehicleControl{});
}

// Steps 1 to 13, the same in every state.
const Calls kEveryState = {"MultiplayerWorld::advanceVehicles", "ContextHelp::tick", "Safehouses::tick",
                           "Plugins_LeftClicked", "ScriptTextQueue::update(0)", "ScriptTextQueue::update(0)",
                           "Layout::updateAndLayout(0)", "HudText::UpdatePrinting(15)", "SinkingCar::process(0)",
                           "HotWiring::process(0)", "GameplayHud::process", "Radio::update",
                           "Plugins_BeginFrameInput", "Plugins_GameInput"};

Calls join(const Calls& a, const Calls& b) {
  Calls out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

class GameTick : public ::testing::Test {
 protected:
  void SetUp() override {
    Services().clear();
    resetGame(TheGame());
  }
  void TearDown() override {
    Host_TestKeysReleased();
    resetGame(TheGame());
  }
};

struct PathCase {
  const char* what;
  std::function<void(Game&)> setUp;
  Calls calls;  // after the steps of every state
  std::function<void(const Game&)> check;
};

TEST_F(GameTick, OnFootPath) {
  const Calls middle = {"Traffic::update", "DirectVehicleControl::process(7)", "MultiplayerWorld::advanceVehicles",
                        "PropDynamics::checkImpacts", "Traffic::afterPhysics", "Projectiles::process",
                        "PropDynamics::update", "Sound::update", "Plugins_Tick"};
  const PathCase cases[] = {
      {"on foot",
       twoCars,
       join({"Plugins_GameInput", "Weapons_PlayerFrame(0,0,0)"}, middle),
       [](const Game& game) {
         EXPECT_EQ(game.tickCount, 1u);
         EXPECT_EQ(game.player.roofs.size(), 2u);  // both cars stand upright
       }},
      {"fire held, weapon switched",
       [](Game& game) {
         twoCars(game);
         game.weaponCycle = 1;
         Host_TestKeysHeld({SDL_SCANCODE_SPACE, SDL_SCANCODE_G});
       },
       join({"Plugins_GameInput", "Weapons_PlayerFrame(1,1,1)"}, middle),
       [](const Game& game) {
         EXPECT_EQ(game.weaponCycle, 0);
         EXPECT_TRUE(game.targeting.fireHeld);
       }},
      {"cinematic: no firing",
       [](Game& game) {
         twoCars(game);
         game.widescreen.on = true;
         Host_TestKeysHeld({SDL_SCANCODE_SPACE});
       },
       join({"Plugins_GameInput", "Weapons_PlayerFrame(0,0,0)"}, middle), nullptr},
      {"multiplayer client: no traffic steps",
       [](Game& game) {
         twoCars(game);
         game.multiplayer.role = MultiplayerWorld::Client;
       },
       {"Plugins_GameInput", "Weapons_PlayerFrame(0,0,0)", "DirectVehicleControl::process(7)",
        "MultiplayerWorld::advanceVehicles", "PropDynamics::checkImpacts", "Projectiles::process", "PropDynamics::update", "Sound::update",
        "Plugins_Tick"},
       nullptr},
      {"multiplayer client driving no vehicle",
       [](Game& game) {
         twoCars(game);
         game.multiplayer.role = MultiplayerWorld::Client;
         Services().answers["MultiplayerWorld::simulatesVehicle"] = false;
       },
       {"Plugins_GameInput", "Weapons_PlayerFrame(0,0,0)", "MultiplayerWorld::advanceVehicles",
        "PropDynamics::checkImpacts", "Projectiles::process", "PropDynamics::update", "Sound::update", "Plugins_Tick"},
       nullptr},
      // Getting in during the tick: the rest stays on foot, and the camera
      // step puts the player at the car.
      {"got in during the tick",
       [](Game& game) {
         twoCars(game);
         Services().effects["Weapons_PlayerFrame"] = [] { TheGame().playerVehicle = 1; };
       },
       join({"Plugins_GameInput", "Weapons_PlayerFrame(0,0,0)"}, middle),
       [](const Game& game) { EXPECT_EQ(game.player.pos[0], 200 * 4096); }},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    Services().clear();
    resetGame(TheGame());
    c.setUp(TheGame());
    TheGame().tick();
    EXPECT_EQ(Services().calls, join(kEveryState, c.calls));
    if (c.check) c.check(TheGame());
    Host_TestKeysReleased();
  }
}

// The poses for render interpolation are taken before anything moves: a
// car moved by the first service the tick calls is blended from where it
// stood when the tick began.
TEST_F(GameTick, PosesAreTakenBeforeAnythingMoves) {
  Game& game = TheGame();
  twoCars(game);
  game.player.pos[0] = 50 * 4096;
  int calls = 0;
  Services().effects["MultiplayerWorld::advanceVehicles"] = [&calls] {
    if (calls++ > 0) return;
    TheGame().vehicles[1].pos[0] += 3 * 4096;
    TheGame().player.pos[0] += 4096;
  };
  game.tick();
  ASSERT_TRUE(game.interpolation.snapshotTaken);
  const auto& poses = game.interpolation.vehiclePoses;
  const auto other = std::find_if(poses.begin(), poses.end(),
                                  [](const auto& entry) { return entry.first == kOtherCarId; });
  ASSERT_NE(other, poses.end());
  EXPECT_EQ(other->second.pos[0], 200 * 4096);
  EXPECT_EQ(game.interpolation.playerPos[0], 50 * 4096);
}

TEST_F(GameTick, InVehiclePath) {
  const Calls drive = {"Plugins_GameInput", "DirectVehicleControl::process(5)", "Weapons_PlayerFrame(0,0,0)"};
  const Calls tail = {"PropDynamics::update", "Sound::update", "Plugins_Tick"};
  const PathCase cases[] = {
      {"driving",
       inPlayerCar,
       join(drive, {"Traffic::update", "DirectVehicleControl::process(7)", "MultiplayerWorld::advanceVehicles",
                    "PropDynamics::checkImpacts", "Traffic::afterPhysics", "Projectiles::process", "PropDynamics::update", "Sound::update",
                    "Plugins_Tick"}),
       [](const Game& game) {
         EXPECT_EQ(game.player.pos[0], 100 * 4096);  // seated: placed at the car
         EXPECT_FALSE(game.prevSprint);
       }},
      {"multiplayer client driving only his own car",
       [](Game& game) {
         inPlayerCar(game);
         game.multiplayer.role = MultiplayerWorld::Client;
         Services().answers["MultiplayerWorld::simulatesVehicle"] = false;
       },
       join(drive, {"MultiplayerWorld::advanceVehicles", "PropDynamics::checkImpacts", "Projectiles::process",
                    "PropDynamics::update", "Sound::update", "Plugins_Tick"}),
       nullptr},
      // The task took him out: the on-foot camera and the short tail only.
      {"left the car during the task",
       [](Game& game) {
         inPlayerCar(game);
         game.prevSprint = true;
         Services().effects["Weapons_PlayerFrame"] = [] { TheGame().playerVehicle = -1; };
       },
       join(drive, tail),
       [](const Game& game) {
         EXPECT_EQ(game.player.pos[0], Player{}.pos[0]);
         EXPECT_TRUE(game.prevSprint);
       }},
      // Thrown out while the vehicles moved: the short tail after the deaths.
      {"left the car during physics",
       [](Game& game) {
         inPlayerCar(game);
         game.prevSprint = true;
         Services().effects["Projectiles::process"] = [] { TheGame().playerVehicle = -1; };
       },
       join(drive, {"Traffic::update", "DirectVehicleControl::process(7)", "MultiplayerWorld::advanceVehicles",
                    "PropDynamics::checkImpacts", "Traffic::afterPhysics", "Projectiles::process", "PropDynamics::update", "Sound::update",
                    "Plugins_Tick"}),
       [](const Game& game) {
         EXPECT_EQ(game.player.pos[0], Player{}.pos[0]);
         EXPECT_TRUE(game.prevSprint);
       }},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    Services().clear();
    resetGame(TheGame());
    c.setUp(TheGame());
    TheGame().tick();
    EXPECT_EQ(Services().calls, join(kEveryState, c.calls));
    if (c.check) c.check(TheGame());
  }
}

// A scripted order of the player's car is done: erased.
TEST_F(GameTick, FinishedOrderOfThePlayersCarIsErased) {
  Game& game = TheGame();
  inPlayerCar(game);
  Services().answers["DirectVehicleControl::process"] = true;
  game.tick();
  EXPECT_EQ(game.carOrders.count(kPlayerCarId), 0u);
  EXPECT_EQ(game.carOrders.count(kOtherCarId), 0u);
}

class LoggingMission : public Mission {
 public:
  void start(Game&) override {}
  void onFrame(Game&) override {
    testkit::LogCall("Mission::onFrame");
    finished = true;
  }
  ~LoggingMission() override { testkit::LogCall("Mission::~Mission"); }
};

// A mission that finishes is deleted in the same tick, before the radio.
TEST_F(GameTick, FinishedMissionIsDeleted) {
  Game& game = TheGame();
  game.mission = std::make_unique<LoggingMission>();
  game.tick();
  EXPECT_EQ(game.mission, nullptr);
  const Calls& calls = Services().calls;
  const auto done = std::find(calls.begin(), calls.end(), "Mission::~Mission");
  ASSERT_NE(done, calls.end());
  EXPECT_EQ(*(done - 1), "Mission::onFrame");
  EXPECT_EQ(*(done + 1), "Radio::update");
}

// A click this frame hands the layout its point in HUD space.
TEST_F(GameTick, ClickReachesTheTextLayout) {
  Services().answers["Plugins_LeftClicked"] = true;
  Host_TestMouse(100, 60, 0, 0);
  TheGame().tick();
  Host_TestMouse(-1, -1, 0, 0);
  const Calls& calls = Services().calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Layout::updateAndLayout(0,50,30)"), calls.end());
}

// Cinematic text prints faster only on windows wider than 1500 pixels.
TEST_F(GameTick, CinematicPrintRateFollowsTheWindowWidth) {
  TESTKIT_REQUIRE_WINDOW(std::getenv("DISPLAY") != nullptr);
  setenv("ZOQ_HEADLESS", "1", 1);
  for (const auto& [width, rate] : {std::pair{1500, "HudText::UpdatePrinting(15)"},
                                    std::pair{1501, "HudText::UpdatePrinting(20)"}}) {
    ASSERT_TRUE(Host_Init("print rate", width, 200));
    ASSERT_EQ(OS_ScreenGetWidth(), width);
    Services().clear();
    resetGame(TheGame());
    TheGame().widescreen.on = true;
    TheGame().tick();
    Host_Shutdown();
    const Calls& calls = Services().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), rate), calls.end()) << width;
  }
}

// The main loop ticks while time passes, and never while paused. A key's
// double lets the time pass between the loop's clock readings.
class PausedLoop : public GameTick {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    setenv("ZOQ_HEADLESS", "1", 1);
    windowOpen_ = Host_Init("tick test", 320, 200);
  }
  static void TearDownTestSuite() {
    if (windowOpen_) Host_Shutdown();
  }
  void SetUp() override {
    TESTKIT_REQUIRE_WINDOW(windowOpen_);
    GameTick::SetUp();
  }
  static void push(int scancode, bool quit) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    SDL_PushEvent(&e);
    if (!quit) return;
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
  }
  static bool ticked() {
    const Calls& calls = Services().calls;
    return std::find(calls.begin(), calls.end(), "Radio::update") != calls.end();
  }
  static inline bool windowOpen_ = false;
};

TEST_F(PausedLoop, NoTickWhilePaused) {
  const auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  Game& game = TheGame();

  Services().effects["Plugins_Key"] = wait;
  push(SDL_SCANCODE_Q, true);
  game.run();
  EXPECT_TRUE(ticked());
  EXPECT_GT(game.tickCount, 0u);

  Services().clear();
  resetGame(game);
  game.paused = game.pauseOpen = true;
  Services().effects["PauseScreen::select"] = wait;
  push(SDL_SCANCODE_DOWN, true);
  game.run();
  EXPECT_NE(std::find(Services().calls.begin(), Services().calls.end(), "PauseScreen::select(1)"),
            Services().calls.end());
  EXPECT_FALSE(ticked());
  EXPECT_EQ(game.tickCount, 0u);
}

}  // namespace
