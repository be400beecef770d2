// The first mission's port cutscene on the game's own sequences, vehicles
// and puppets: the quay is set up with its cars and men, each frame
// trigger moves the world as the cutscene needs, the shooting kills on its
// countdowns, and the end, a missing file or the escape of any opening
// sequence all clear the scene and lead to the intro movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dova01_stage.h"
#include "game/game.h"
#include "story/dova01.h"
#include "story/sequence.h"
#include "testkit/data_folder.h"
#include "testkit/sequence_writer.h"

namespace {

using Ped = Pedestrians::Ped;
using testkit::SeqFile;

constexpr const char* kPort = "CSS_DOV_A01_NewIntro2.seq";

// Frames of the port cutscene's triggers in the test's file: far enough
// apart that each tick fires at most one.
const std::map<int, int> kTriggerFrames = {{0, 2},   {1, 4},   {2, 6},   {6, 8},   {7, 10}, {8, 12},
                                           {14, 14}, {9, 16},  {10, 18}, {11, 20}, {12, 22}, {16, 24},
                                           {13, 26}, {20, 200}};

SeqFile portFile() {
  SeqFile f;
  f.name = "CSS_Port";
  for (auto [callback, frame] : kTriggerFrames) f.triggers.push_back({frame, callback});
  std::ranges::sort(f.triggers, {}, &SeqFile::Trigger::frame);
  return f;
}

// An opening sequence that the player can escape from its first frame.
SeqFile escapable() {
  SeqFile f;
  f.name = "CSS_Flight";
  f.triggers = {{100, 20}};
  f.skips = {{{.frame = 0, .skippable = 1, .kind = 1}}};
  return f;
}

class PortTest : public ::testing::Test {
 public:  // the cases of a table drive the fixture
  static void SetUpTestSuite() {
    data = new testkit::DataFolder;
    data->wad_entry(kPort, testkit::sequence_bytes(portFile()));
    data->wad_entry("CSS_Flight.seq", testkit::sequence_bytes(escapable()));
    dataDir = data->write().string();
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }

  void SetUp() override {
    reset();
    game.dataDir = dataDir;
    dova01stage::clear(game, 68);  // models 21 and 67 are the scene's
    mission = std::make_unique<DovA01>();
    mission->game = &game;
  }
  void TearDown() override {
    reset();
    dova01stage::clear(game, 0);
    game.scripted = false;
    game.dataDir = oldDataDir;
  }
  void reset() {
    game.sequence.reset();
    game.retiredSequences.clear();
    game.cutsceneCamera = SequenceCamera{};
    game.widescreen = Game::Widescreen{};
    game.cutsceneKept = false;
    game.skipRequest = game.escapeRequest = false;
    game.scripted = true;  // no held keys
    game.fade = ScreenFade{};
  }

  // The mission's side of a game tick, in the tick's order.
  void tick() {
    testing::internal::CaptureStdout();
    game.updateSequence();
    testing::internal::GetCapturedStdout();
    game.fade.tick();
    mission->tick(game);
  }
  void portIntro() {
    testing::internal::CaptureStdout();
    mission->doPortIntro();
    testing::internal::GetCapturedStdout();
  }

  Ped* ped(int actor) { return game.peds.find(mission->actors[actor].ped); }
  Vehicle* car(int slot) { return game.vehicleById(mission->cars[slot].vehicle); }
  // How far a 16-bit heading is from another, either way round.
  static int off(int heading, int wanted) { return int16_t(uint16_t(heading - wanted)); }

  Game& game = TheGame();
  std::unique_ptr<DovA01> mission;
  const std::string oldDataDir = game.dataDir;
  static inline testkit::DataFolder* data = nullptr;
  static inline std::string dataDir;
};

TEST_F(PortTest, TheQuayIsClearedAndSetWithItsCarsAndMen) {
  const int32_t at[3] = {7000000, -200000, 0};
  for (int i = 0; i < 3; ++i) game.spawnCar(0, at, 0, 0);
  game.playerVehicle = 1;
  const uint32_t playerCar = game.vehicles[1].id;
  // A driver that keeps its car from being removed unless it goes too.
  const uint32_t driver = game.peds.spawnPuppet(game, at, 0, 1, 1, 1);
  game.peds.find(driver)->vehicle = game.vehicles[2].id;
  game.peds.find(driver)->seat = 0;
  game.vehicles[2].occupants[0] = int32_t(driver);

  portIntro();
  // Only the player's car is left of those before.
  int others = 0;
  for (const Vehicle& v : game.vehicles) others += v.id != playerCar && !v.playerUsed;
  EXPECT_EQ(others, 0);
  ASSERT_NE(game.vehicleById(playerCar), nullptr);
  EXPECT_EQ(game.peds.find(driver), nullptr);
  EXPECT_EQ(game.player.pos[0], 7218995);
  EXPECT_EQ(game.player.pos[1], -272506);
  EXPECT_EQ(game.player.pos[2], 8192);
  EXPECT_NEAR(game.player.heading(), 16380, 4);

  ASSERT_NE(game.scriptProp(3), nullptr);
  EXPECT_EQ(game.scriptProp(3)->model, 108);
  EXPECT_EQ(game.scriptProp(3)->heading, 30030);
  ASSERT_NE(game.scriptProp(4), nullptr);
  EXPECT_EQ(game.scriptProp(4)->model, 141);
  EXPECT_EQ(game.scriptProp(4)->position[2], 4096);

  const int models[3] = {21, 21, 67};
  const int32_t xs[3] = {7121797, 7104225, 7229522};
  for (int c = 0; c < 3; ++c) {
    ASSERT_NE(car(c), nullptr) << c;
    EXPECT_EQ(car(c)->model, models[c]);
    EXPECT_EQ(car(c)->pos[0], xs[c]);
    EXPECT_EQ(car(c)->playerUsed, 1);
  }
  EXPECT_NEAR(off(car(0)->heading(), 24570), 0, 8);

  // Every actor keeps the spawn's drive seat 5: only the splash seats its
  // car's men.
  struct Actor {
    int car, seat, skin, aim;
  };
  const Actor actors[6] = {{2, 0, 27, 45}, {2, 1, 27, 90}, {0, 0, 2, 40}, {1, 0, 2, 85}, {0, 2, 2, 45}, {1, 1, 2, 90}};
  for (int a = 0; a < 6; ++a) {
    SCOPED_TRACE(a);
    ASSERT_NE(ped(a), nullptr);
    EXPECT_EQ(mission->actors[a].car, actors[a].car);
    EXPECT_EQ(mission->actors[a].seat, actors[a].seat);
    EXPECT_EQ(mission->actors[a].aimSkill, actors[a].aim);
    EXPECT_EQ(ped(a)->body.colour0, uint32_t(actors[a].skin));
    EXPECT_EQ(ped(a)->driveSeat, 5);
    EXPECT_EQ(ped(a)->body.pos[0], car(actors[a].car)->pos[0]);
  }

  ASSERT_NE(game.sequence, nullptr);
  EXPECT_TRUE(game.sequence->keepPage);
  EXPECT_TRUE(mission->sceneActive);
  // The fade in starts 40 ticks on.
  game.fade.level = ScreenFade::kBlack;
  for (int t = 1; t < 40; ++t) tick();
  EXPECT_EQ(game.fade.step, 0);
  tick();
  EXPECT_LT(game.fade.step, 0);
}

TEST_F(PortTest, EachFrameTriggerMovesTheWorldOnItsTick) {
  portIntro();
  ASSERT_NE(game.sequence, nullptr);
  // Which callbacks each tick fired.
  std::vector<int> fired;
  for (int n : {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16}) {
    Sequence::Callback bound = game.sequence->callbacks[n];
    ASSERT_TRUE(bound) << n;
    game.sequence->setCallback(n, [&fired, n, bound] {
      fired.push_back(n);
      bound();
    });
  }
  auto velocityAlongForward = [](const Vehicle& v) {
    for (int k = 0; k < 3; ++k) {
      if (v.vel[k] != 50 * v.orient[3 + k]) return false;
    }
    return true;
  };
  uint32_t cutIds[2] = {};
  const std::map<int, std::function<void()>> checks = {
      {0,
       [&] {
         EXPECT_EQ(game.player.pos[0], 7220551);
         EXPECT_EQ(game.player.pos[2], 5734);
       }},
      {1,
       [&] {
         EXPECT_EQ(game.player.pos[0], 7223173);
         EXPECT_TRUE(game.scriptGoto.active);
         EXPECT_TRUE(game.scriptGoto.slow);
         EXPECT_EQ(game.scriptGoto.target[0], 7278510);
         EXPECT_EQ(game.scriptGoto.target[1], -261079);
       }},
      {2,
       [&] {
         EXPECT_TRUE(mission->cars[2].driving);
         EXPECT_EQ(mission->cars[2].target[0], 7250862);
         EXPECT_EQ(mission->cars[2].speed, 16);
         EXPECT_EQ(car(2)->physics, 1);
       }},
      {6,
       [&] {
         EXPECT_EQ(mission->actors[0].car, -1);
         EXPECT_TRUE(mission->actors[0].walking);
         EXPECT_EQ(mission->actors[0].walkTarget[0], 7290347);
       }},
      {7, [&] { EXPECT_EQ(mission->actors[1].car, -1); }},
      {8,
       [&] {
         EXPECT_EQ(mission->cars[0].target[0], 7449805);
         EXPECT_EQ(mission->cars[1].target[0], 7551549);
         for (int c : {0, 1}) {
           EXPECT_EQ(mission->cars[c].speed, 120);
           EXPECT_TRUE(velocityAlongForward(*car(c)));
           // Steered by the scene, still far from the target.
           EXPECT_TRUE(mission->cars[c].driving);
           EXPECT_EQ(game.carControls.count(car(c)->id), 1u);
         }
       }},
      {14,
       [&] {
         EXPECT_EQ(car(0)->pos[0], 7289815);
         EXPECT_EQ(car(1)->pos[1], 127016);
         for (int c : {0, 1}) {
           EXPECT_FALSE(mission->cars[c].driving);
           EXPECT_NEAR(off(car(c)->heading(), 24570), 0, 8);
           EXPECT_EQ(game.carOrders.count(car(c)->id), 0u);
           EXPECT_EQ(game.carControls.count(car(c)->id), 0u);
         }
         // The driver of car 0 rides in the new car.
         EXPECT_EQ(ped(2)->driveVehicle, car(0)->id);
       }},
      {9,
       [&] {
         EXPECT_EQ(car(0)->pos[1], 55459);
         EXPECT_EQ(car(1)->pos[0], 7288258);
         EXPECT_EQ(mission->cars[0].target[0], 7274332);
         EXPECT_EQ(mission->cars[1].target[1], -323010);
         for (int c : {0, 1}) {
           EXPECT_NEAR(off(car(c)->heading(), 32760), 0, 8);
           EXPECT_TRUE(mission->cars[c].driving);
           EXPECT_TRUE(velocityAlongForward(*car(c)));
           cutIds[c] = car(c)->id;
         }
       }},
      {10,
       [&] {
         ASSERT_EQ(game.carOrders.count(cutIds[1]), 1u);
         EXPECT_EQ(game.carOrders.at(cutIds[1]).action, DirectVehicleControl::HandbrakeTurn);
       }},
      {11,
       [&] {
         EXPECT_FALSE(mission->cars[1].driving);
         ASSERT_EQ(game.carOrders.count(cutIds[1]), 1u);
         EXPECT_EQ(game.carOrders.at(cutIds[1]).action, DirectVehicleControl::Stop);
       }},
      {12,
       [&] {
         ASSERT_EQ(game.carOrders.count(cutIds[0]), 1u);
         EXPECT_EQ(game.carOrders.at(cutIds[0]).action, DirectVehicleControl::ReverseTurn);
       }},
      {16,
       [&] {
         EXPECT_FALSE(game.scriptGoto.active);
         EXPECT_TRUE(game.scriptGoto.hold);
       }},
      {13,
       [&] {
         EXPECT_EQ(mission->actors[3].car, -1);
         EXPECT_TRUE(mission->actors[3].walking);
         EXPECT_EQ(mission->actors[3].walkTarget[1], -184238);
       }},
  };
  std::vector<int> order;
  for (int t = 0; t < 40; ++t) {
    fired.clear();
    tick();
    ASSERT_LE(fired.size(), 1u);
    for (int n : fired) {
      SCOPED_TRACE(n);
      order.push_back(n);
      checks.at(n)();
    }
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 6, 7, 8, 14, 9, 10, 11, 12, 16, 13}));
}

TEST_F(PortTest, TheShootingKillsOnItsCountdowns) {
  portIntro();
  ASSERT_NE(game.sequence, nullptr);
  tick();  // the scene driver runs
  // Straight to the shooting, with no other trigger of the file.
  const Sequence::Callback passengerOut = game.sequence->callbacks[7];
  const Sequence::Callback shooting = game.sequence->callbacks[13];
  for (int n = 0; n <= 16; ++n) game.sequence->setCallback(n, nullptr);
  passengerOut();
  shooting();
  int actor2Shots = 0, actor5Shots = 0;
  int actor0DiedAfter = 0, actor1DiedAfter = 0;
  for (int t = 1; t <= 80; ++t) {
    tick();
    if (t == 17) {
      EXPECT_FALSE(mission->cars[0].driving);
      EXPECT_EQ(mission->actors[2].car, -1);
      EXPECT_EQ(mission->actors[0].targetSlot, 2);
    }
    if (t == 30) {
      EXPECT_EQ(mission->actors[5].targetSlot, 1);
    }
    if (t == 35) {
      EXPECT_EQ(mission->actors[3].targetSlot, 1);
    }
    if (t == 37) {
      EXPECT_EQ(mission->actors[1].targetSlot, 3);
      // The player turns to face the man who fires first.
      const float dx = float(ped(2)->body.pos[0] - game.player.pos[0]);
      const float dy = float(ped(2)->body.pos[1] - game.player.pos[1]);
      EXPECT_NEAR(game.player.heading(), int(std::atan2(dx, dy) * 10430.0f), 4);
    }
    actor2Shots += ped(2)->driveFiring;
    actor5Shots += ped(5)->driveFiring;
    if (!actor0DiedAfter && ped(0)->driveDead) actor0DiedAfter = actor2Shots;
    if (!actor1DiedAfter && ped(1)->driveDead) actor1DiedAfter = actor5Shots;
  }
  EXPECT_EQ(actor0DiedAfter, 30);
  // Actor 5 (17 from tick 30) beats actor 3 (18 from tick 35).
  EXPECT_EQ(actor1DiedAfter, 17);
  // Actor 1 fires back at actor 3, who is not counted down.
  EXPECT_EQ(ped(3)->driveDead, 0);
  EXPECT_EQ(mission->actors[1].shotCountdown, 17);
}

TEST_F(PortTest, TriggersLeftInTheSequenceDoNothingOnceTheMissionIsGone) {
  portIntro();
  ASSERT_NE(game.sequence, nullptr);
  const int32_t x = game.player.pos[0];
  mission.reset();
  for (int n = 0; n <= 16; ++n) game.sequence->fire(n);
  EXPECT_EQ(game.player.pos[0], x);
  EXPECT_FALSE(game.scriptGoto.active || game.scriptGoto.hold);
  EXPECT_TRUE(game.carOrders.empty());
}

TEST_F(PortTest, TheEndAMissingFileAndAnEscapeAllClearTheSceneForTheMovie) {
  struct Case {
    const char* what;
    std::function<void(PortTest&)> begin;
    int ticksToEnd;  // ticks until the end step has run
  };
  const Case cases[] = {
      {"the port cutscene ends",
       [](PortTest& t) {
         t.portIntro();
         t.tick();
         t.game.sequence->stop();
       },
       1},
      {"the port cutscene is missing",
       [](PortTest& t) {
         t.game.dataDir = "/nonexistent";
         testing::internal::CaptureStderr();
         t.portIntro();
         testing::internal::GetCapturedStderr();
         EXPECT_TRUE(t.mission->waits.size() == 1u);  // no fade-in, no scene driver
       },
       1},
      {"the flight is escaped",
       [](PortTest& t) {
         t.portIntro();  // a scene to clear
         Game::ScriptProp& prop = t.game.scriptProps.emplace_back();
         prop.id = 2;
         t.mission->cancelAll();
         t.game.sequence.reset();
         testing::internal::CaptureStdout();
         ASSERT_NE(t.mission->play("CSS_Flight.seq", [&t] { t.mission->finished = true; }, true), nullptr);
         testing::internal::GetCapturedStdout();
         t.game.escapeRequest = true;
         t.tick();
       },
       0},  // the escape fires in the tick's sequence step, before the mission's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.begin(*this);
    for (int i = 0; i < c.ticksToEnd; ++i) tick();
    EXPECT_EQ(game.sequence, nullptr);
    EXPECT_FALSE(mission->sceneActive);
    EXPECT_TRUE(game.peds.peds.empty());
    EXPECT_TRUE(game.vehicles.empty());
    EXPECT_TRUE(game.scriptProps.empty());
    EXPECT_TRUE(game.widescreen.on);
    EXPECT_TRUE(game.cutsceneKept);
    EXPECT_EQ(game.widescreen.direction, 1);
    // The intro movie follows 15 ticks on.
    EXPECT_EQ(std::ranges::count(mission->waits, 15, &Mission::WaitEntry::ticks), 1);
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_FALSE(mission->finished);  // an escaped sequence's end step never runs
  }
}

}  // namespace
