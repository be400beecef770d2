// The first mission played in the running game on the synthetic city with
// scripted input: the car into the water and the sinking car, then from
// surfacing through the swim, the mission car (hot-wiring failed once, then
// done), the police chase, the door walk and the safehouse to the pass, and
// the sinking car lost. A frame of each stage goes to build/screenshots/.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "story/dova01.h"
#include "story/savegame.h"
#include "testkit/gl_env.h"
#include "testkit/gl_mission_harness.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"

namespace {

constexpr int32_t U = 4096;
constexpr int kW = 1280;
constexpr int kH = 720;

// The mission's points (world units).
constexpr float kShore[2] = {-307.74f, -40.05f};
constexpr float kDoorChevron[2] = {325.86f, -57.59f};
constexpr float kSafehouse[2] = {364.08f, 25.02f};
constexpr int32_t kMissionCarAt[3] = {-1154170, -264192, 0};

std::u16string label(const std::string& prefix, int id) {
  const std::string s = prefix + std::to_string(id);
  return std::u16string(s.begin(), s.end());
}

// Flat solid ground from the harbour to the safehouse (collision cells of
// 50 units, ground squares of 1.25), with open water (2.5 units down) west
// of x = -310 and a slipway from it up to the streets at x = -300.
testkit::Bytes harbourAndStreets() {
  std::vector<testkit::WorldCell> cells;
  for (int cx = 62; cx <= 78; ++cx) {
    for (int cy = 45; cy <= 52; ++cy) {
      testkit::WorldCell& cell = cells.emplace_back();
      cell.cx = cx;
      cell.cy = cy;
      cell.ground = testkit::world_ground(1);
      if (cx > 63 || (cy != 49 && cy != 50)) continue;
      for (int gx = 0; gx < 40; ++gx)
        for (int gy = 0; gy < 40; ++gy) testkit::world_ground_set(*cell.ground, gx, gy, cx == 62 || gx < 32 ? 2 : 0);
      if (cx == 63) {
        const int32_t y0 = (cy * 50 - 2500) * U, y1 = y0 + 50 * U;
        testkit::WorldMesh slip;
        slip.min_x = -310 * U;
        slip.max_x = -300 * U;
        slip.min_y = y0;
        slip.max_y = y1;
        slip.points = {{-310 * U, y0, -5120}, {-300 * U, y0, 0}, {-300 * U, y1, 0}, {-310 * U, y1, -5120}};
        slip.tris = {{0, 1, 2}, {0, 2, 3}};
        cell.meshes.push_back(slip);
      }
    }
  }
  return testkit::world_bin(cells);
}

class FirstMissionInTheCity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    saves_ = new testkit::TempDir("zoq-first-mission-city");
    OS_SetDocumentsRoot(saves_->path().string());
    harness_ = new testkit::MissionHarness();
    using testkit::trigger_sequence;
    harness_->sequence("CSS_Dov_A01_Splash.seq", trigger_sequence("splash", {{10, 5}, {12, 6}, {20, 7}}, 60));
    harness_->sequence("CSS_DOV_A01_LeaveWater.seq", trigger_sequence("leavewater", {}, 20));
    harness_->sequence("CSS_DOV_A01_SCENE_02.seq", trigger_sequence("scene02", {{5, 0}}, 120));
    harness_->sequence("CSS_Dov_A01_Safehouse.seq",
                       trigger_sequence("safehouse", {{2, 0}, {4, 1}, {6, 2}, {8, 3}, {10, 4}, {12, 5}, {14, 6}}, 40));
    std::vector<std::u16string> missionTexts, mainTexts;
    for (int id = 1327; id < 1350; ++id) missionTexts.push_back(label("Mission text ", id));
    for (int id = 0; id < 400; ++id) mainTexts.push_back(label("Main text ", id));
    harness_->texts("e_dov_a01.tbq", missionTexts).texts("e_main.tbq", mainTexts);
    testkit::add_world_bin(harness_->folder(), harbourAndStreets());
    ready_ = harness_->start({-330.0f, -40.0f});
    Game& game = TheGame();
    // The city has four vehicle models; the mission's cars (5, 18, 21, 83)
    // take the car's and the emergency model's.
    if (ready_ && game.vehicleInfos.size() >= 4) {
      const VehicleInfo car = game.vehicleInfos[0];
      const VehicleInfo police = game.vehicleInfos[3];
      game.vehicleInfos.resize(84, car);
      game.vehicleInfos[18] = police;
      game.vehicleInfos[83] = police;
    }
    game.save.clock = [] { return SaveTime{2026, 12, 14, 9, 0, 0}; };
    Host_TestKeysHeld({});
  }
  static void TearDownTestSuite() {
    TheGame().shutdown();
    delete harness_;
    OS_SetDocumentsRoot("saves");
    delete saves_;
  }

  void SetUp() override { ASSERT_TRUE(ready_); }

  void frame(const std::string& name) {
    game.render(kW, kH);
    EXPECT_TRUE(testkit::save_screenshot("dova01_" + name + ".png"));
  }
  void tick() { game.tick(); }
  // Ticks until `done`; how many, or -1 past the limit.
  int ticksUntil(const std::function<bool()>& done, int limit = 2000) {
    for (int t = 1; t <= limit; ++t) {
      tick();
      if (done()) return t;
    }
    return -1;
  }

  DovA01* mission() const { return dynamic_cast<DovA01*>(game.mission.get()); }
  const Game::Blip* blip(int id) const {
    for (const Game::Blip& b : game.blips)
      if (b.id == id) return &b;
    return nullptr;
  }
  std::u16string objective() const {
    const auto& box = game.hudText.objective;
    if (box.current) return box.current->text;
    return box.queue.empty() ? u"" : box.queue.back()->text;
  }
  int indexOf(uint32_t id) const {
    for (size_t i = 0; i < game.vehicles.size(); ++i)
      if (game.vehicles[i].id == id) return int(i);
    return -1;
  }
  float distanceTo(const float* point) const {
    int32_t f[3];
    game.focus(f);
    return std::hypot(float(f[0]) / U - point[0], float(f[1]) / U - point[1]);
  }

  // A fresh first mission whose opening has been played: black and in
  // cutscene mode, with the mission car parked where the intro leaves it.
  DovA01& startFresh() {
    game.stopSequence();
    game.playerVehicle = -1;
    game.player = Player{};
    game.scripted = true;
    game.scriptDrive[0] = game.scriptDrive[1] = 0;
    game.scriptHandbrakeTick = -1;
    game.save.defaults();
    EXPECT_TRUE(harness_->startMission());
    DovA01& m = *mission();
    tick();
    tick();
    const int index = game.spawnCar(5, kMissionCarAt, 18200, 4);
    EXPECT_GE(index, 0);
    if (index >= 0) {
      Vehicle& car = game.vehicles[size_t(index)];
      DovA01::keepVehicle(car, true);
      car.locked = 1;
      car.lockKind = 1;
      m.missionCar = car.id;
    }
    return m;
  }

  // The player on foot walks (the game's scripted walk) to a point.
  int walkTo(const float* point, int limit = 1200) {
    game.scriptGoto.active = true;
    game.scriptGoto.target[0] = int32_t(point[0] * U);
    game.scriptGoto.target[1] = int32_t(point[1] * U);
    game.scriptGoto.slow = false;
    return ticksUntil([&] { return !game.scriptGoto.active; }, limit);
  }
  // The player's car driven with the scripted throttle and steering to
  // within `radius` of a point, then braked to a stop.
  int driveTo(const float* point, float radius, int limit = 3000) {
    game.scriptHandbrakeTick = -1;
    const int took = ticksUntil(
        [&] {
          if (game.playerVehicle < 0) return true;
          const Vehicle& v = game.vehicles[size_t(game.playerVehicle)];
          const float dx = point[0] - float(v.pos[0]) / U, dy = point[1] - float(v.pos[1]) / U;
          const float d = std::hypot(dx, dy);
          if (d < radius) return true;
          const float cross = float(v.orient[3]) * dy - float(v.orient[4]) * dx;
          const float dot = float(v.orient[3]) * dx + float(v.orient[4]) * dy;
          const float angle = std::atan2(cross, dot);  // positive: the point lies to the left
          game.scriptDrive[0] = d < 25.0f && speed(v) > 8.0f ? 0 : 1;
          game.scriptDrive[1] = angle > 0.08f ? -1 : angle < -0.08f ? 1 : 0;
          return false;
        },
        limit);
    game.scriptDrive[0] = game.scriptDrive[1] = 0;
    game.scriptHandbrakeTick = int32_t(game.tickCount);
    ticksUntil([&] { return game.playerVehicle < 0 || speed(game.vehicles[size_t(game.playerVehicle)]) < 0.2f; },
               300);
    game.scriptHandbrakeTick = -1;
    return took;
  }
  static float speed(const Vehicle& v) { return std::hypot(float(v.vel[0]), float(v.vel[1])) / U; }

  // Walks up to the vehicle and gets in at the wheel.
  void getIn(uint32_t id) {
    const Vehicle& v = game.vehicles[size_t(indexOf(id))];
    const float beside[2] = {float(v.pos[0]) / U - 3.0f * v.orient[0] / 4096.0f,
                             float(v.pos[1]) / U - 3.0f * v.orient[1] / 4096.0f};
    walkTo(beside);
    game.startEnter(indexOf(id));
    ticksUntil([&] { return game.playerVehicle >= 0 && game.task.state == PlayerTask::TaskNone; }, 300);
  }
  void getOut() {
    game.startExit();
    ticksUntil([&] { return game.playerVehicle < 0 && game.task.state == PlayerTask::TaskNone; }, 300);
  }

  Game& game = TheGame();
  static inline testkit::MissionHarness* harness_ = nullptr;
  static inline testkit::TempDir* saves_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(FirstMissionInTheCity, TheCarGoesIntoTheWaterAndThePlayerBreaksOutAndSurfaces) {
  DovA01& m = startFresh();
  ASSERT_TRUE(m.fullyBlack());
  // The opening plays through on its own: without its sequence files each
  // of its cutscenes ends at once, and the intro's end hands over to the
  // car going into the water.
  // The port clears the city's cars, the intro's end parks the car to
  // hot-wire again, and then the splash car comes.
  ASSERT_GE(ticksUntil([&] { return game.vehicleById(m.missionCar) && m.cars[0].vehicle != 0; }, 400), 0);
  EXPECT_TRUE(m.fullyBlack());
  EXPECT_EQ(std::count_if(game.vehicles.begin(), game.vehicles.end(), [](const Vehicle& v) { return v.model == 5; }),
            1);
  const Vehicle* car = m.sceneVehicle(m.cars[0]);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->model, 21);
  EXPECT_EQ(car->engineOn, 1);
  for (int actor : {2, 4, 5}) EXPECT_NE(m.actors[actor].ped, 0u) << actor;
  EXPECT_EQ(game.player.seated, 1);

  // The splash cutscene after 15 ticks, its actors stepping out and the
  // splash on its callbacks.
  ASSERT_GE(ticksUntil([&] { return game.sequence != nullptr; }, 20), 0);
  ticksUntil([&] { return m.actors[5].car == -1; }, 30);
  EXPECT_EQ(m.actors[4].car, -1);
  EXPECT_TRUE(m.actors[4].walking);
  ASSERT_GE(ticksUntil([&] { return game.fade.level == 0; }, 30), 0);  // the fade in after the second step
  frame("1_splash");

  // The end fades to black over 15 ticks and reaches carInWaterEnd 16
  // ticks after the tick it ended on: the end's wait(1), bound inside the
  // sequence step, already runs in the mission's step of that tick.
  ASSERT_GE(ticksUntil([&] { return !game.sequence || !game.sequence->playing; }, 100), 0);
  const int toEnd = ticksUntil([&] { return m.cars[0].vehicle == 0; }, 40);
  EXPECT_EQ(toEnd, 16);
  EXPECT_TRUE(m.fullyBlack());

  // 30 ticks on the player is under water and the minigame starts.
  ASSERT_GE(ticksUntil([&] { return game.sinkingCar.active; }, 40), 0);
  EXPECT_EQ(game.player.seated, 0);
  EXPECT_NEAR(game.player.heading(), 19110, 2);  // kept as a facing vector
  EXPECT_TRUE(game.widescreen.on);
  ticksUntil([&] { return false; }, 20);
  frame("2_sinking_car");

  // One crack is enough here: the window breaks and the player gets out.
  game.sinkingCar.cracksNeeded = 1;
  game.sinkingCar.press(float((game.sinkingCar.car[0] >> 12) + 300), float((game.sinkingCar.car[1] >> 12) + 180),
                        1024, 768);
  ASSERT_GE(ticksUntil([&] { return !game.sinkingCar.active; }, 200), 0);
  EXPECT_FALSE(game.widescreen.on);
  ASSERT_GE(ticksUntil([&] { return blip(4) != nullptr; }, 60), 0);
  EXPECT_FALSE(m.finished);
  frame("3_surfaced");
}

TEST_F(FirstMissionInTheCity, FromSurfacingToThePass) {
  DovA01& m = startFresh();
  m.cancelAll();
  m.cutsceneModeOff();
  game.fade.in(0, nullptr);
  const int32_t inWater[3] = {-330 * U, -40 * U, -10240};
  std::copy(inWater, inWater + 3, game.player.pos);
  ticksUntil([&] { return game.player.swimming != 0; }, 30);
  ASSERT_TRUE(game.player.swimming);
  m.escapeCarComplete();
  EXPECT_EQ(objective(), label("Mission text ", 1338));
  ASSERT_NE(blip(4), nullptr);

  // The swim: the help comes, and out of the water near the shore point
  // the cutscene leads to the search for a car.
  ticksUntil([&] { return false; }, 40);
  ASSERT_NE(game.hudText.currentHelp(), nullptr);
  EXPECT_EQ(game.hudText.currentHelp()->text, label("Mission text ", 1327));
  frame("4_swim");
  ASSERT_GE(walkTo(kShore), 0);
  ASSERT_GE(ticksUntil([&] { return blip(4) == nullptr; }, 60), 0);
  EXPECT_FALSE(game.player.swimming);
  EXPECT_TRUE(game.widescreen.on);
  ticksUntil([&] { return false; }, 10);
  frame("5_leave_water");
  ASSERT_GE(ticksUntil([&] { return blip(1) != nullptr; }, 120), 0);
  EXPECT_EQ(objective(), label("Mission text ", 1339));
  EXPECT_TRUE(game.untimedHotwire);
  EXPECT_FALSE(game.widescreen.on);
  frame("6_find_a_car");

  // The mission car: the untimed minigame, given up once.
  const uint32_t carId = m.missionCar;
  getIn(carId);
  ASSERT_GE(game.playerVehicle, 0);
  ASSERT_GE(ticksUntil([&] { return game.hotWiring.active; }, 10), 0);
  EXPECT_FALSE(game.hotWiring.timerShown);
  ticksUntil([&] { return false; }, 30);
  frame("7_hot_wiring");
  game.hotWiring.finish(false, true);
  ticksUntil([&] { return game.playerVehicle < 0 && game.task.state == PlayerTask::TaskNone; }, 300);
  ticksUntil([&] { return false; }, 5);
  EXPECT_TRUE(m.carLost);
  EXPECT_EQ(objective(), label("Mission text ", 1341));
  EXPECT_FALSE(game.hotwireHook);

  // Again, and done: the car starts and the door is marked.
  getIn(carId);
  ASSERT_GE(ticksUntil([&] { return game.hotWiring.active; }, 10), 0);
  game.hotWiring.finish(true, false);
  tick();
  EXPECT_FALSE(game.untimedHotwire);
  EXPECT_EQ(game.vehicles[size_t(indexOf(carId))].engineOn, 1);
  ASSERT_NE(blip(2), nullptr);
  EXPECT_EQ(blip(1), nullptr);
  EXPECT_EQ(objective(), label("Mission text ", 1342));

  // Into the chase area: three police cars, once.
  const size_t before = game.vehicles.size();
  const float inArea[2] = {-115.0f, -60.0f};
  ASSERT_GE(driveTo(inArea, 3.0f), 0);
  ASSERT_TRUE(m.chaseActive);
  EXPECT_EQ(game.vehicles.size(), before + 3);
  frame("8_police_chase");

  // To Dovrik's door; the chase ends on the way.
  ASSERT_GE(driveTo(kDoorChevron, 6.0f), 0);
  EXPECT_FALSE(m.chaseActive);
  frame("9_at_the_door");
  getOut();
  ASSERT_GE(walkTo(kDoorChevron), 0);
  ASSERT_GE(ticksUntil([&] { return blip(2) == nullptr; }, 30), 0);
  EXPECT_TRUE(game.widescreen.on);
  ticksUntil([&] { return false; }, 20);
  frame("10_door_walk");
  ASSERT_GE(ticksUntil([&] { return game.sequence != nullptr; }, 600), 0);
  ticksUntil([&] { return false; }, 40);
  frame("11_scene_at_dovriks");

  // The drive to the safehouse: past the garage help, parked.
  ASSERT_GE(ticksUntil([&] { return blip(3) != nullptr; }, 300), 0);
  EXPECT_EQ(objective(), label("Mission text ", 1343));
  EXPECT_FALSE(game.widescreen.on);
  getIn(carId);
  const float pastGarageHelp[2] = {320.0f, 0.0f};
  ASSERT_GE(driveTo(pastGarageHelp, 5.0f), 0);
  EXPECT_TRUE(game.save.word(1188, 53) & (1u << (53 & 31)));
  ASSERT_NE(game.hudText.currentHelp(), nullptr);
  EXPECT_EQ(game.hudText.currentHelp()->text, label("Main text ", 335));
  frame("12_garage_help");
  ASSERT_GE(driveTo(kSafehouse, 4.0f), 0);
  ASSERT_GE(ticksUntil([&] { return blip(3) == nullptr; }, 30), 0);
  ASSERT_GE(ticksUntil([&] { return game.sequence != nullptr; }, 120), 0);
  ticksUntil([&] { return false; }, 10);
  frame("13_safehouse_scene");

  // The pass: the safehouse unlocked, then 60 ticks on the mission passed.
  ASSERT_GE(ticksUntil([&] { return game.save.word(SaveGame::kSafehouseWord, 0) & 1; }, 120), 0);
  EXPECT_FALSE(game.save.isMissionPassed(37));
  const int toPass = ticksUntil([&] { return game.mission == nullptr; }, 120);
  EXPECT_EQ(toPass, 60);
  EXPECT_TRUE(game.save.isMissionPassed(37));
  ASSERT_NE(game.hudText.winLose.first(), nullptr);
  EXPECT_EQ(game.hudText.winLose.first()->text, label("Main text ", 93));
  EXPECT_EQ(blip(5), nullptr);
  frame("14_passed");
}

TEST_F(FirstMissionInTheCity, LosingTheSinkingCarFailsTheMission) {
  DovA01& m = startFresh();
  m.cancelAll();
  const int32_t underWater[3] = {-1390305, 112558, -30720};
  std::copy(underWater, underWater + 3, game.player.pos);
  game.fade.in(0, nullptr);
  m.introEndFinished();
  ASSERT_TRUE(game.sinkingCar.active);
  const int health = game.player.health;
  ASSERT_GE(ticksUntil([&] { return game.mission == nullptr; }, 1200), 0);
  EXPECT_LT(game.player.health, health);
  EXPECT_FALSE(game.widescreen.on);
  ASSERT_NE(game.hudText.winLose.first(), nullptr);
  EXPECT_EQ(game.hudText.winLose.first()->text, label("Main text ", 92));
  EXPECT_FALSE(game.save.isMissionPassed(37));
  frame("15_drowned");
}

}  // namespace
