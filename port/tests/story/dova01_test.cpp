// The first mission's later phases stepped on the game without a world:
// the search for a car with the hot-wiring hand-over, the police chase,
// Dovrik's door, the drive to the safehouse and the pass. Sequence files
// are missing here, so each cutscene goes on at once as the mission allows.
#include "story/dova01.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "story/savegame.h"
#include "testkit/tempdir.h"

namespace {

constexpr int32_t U = 4096;
constexpr int32_t kArrival[3] = {1491271, 102481, 0};
constexpr int32_t kGarageHelpCentre[3] = {1271889, 96952, 0};
constexpr int32_t kDoorChevron[3] = {1334722, -235888, 0};
constexpr int32_t kInChaseArea[3] = {-100000, -100000, 0};
constexpr int32_t kFarAway[3] = {2000 * U, 2000 * U, 0};

std::u16string label(int id) {
  const std::string s = "text " + std::to_string(id);
  return std::u16string(s.begin(), s.end());
}

class FirstMission : public ::testing::Test {
 public:
  void SetUp() override {
    OS_SetDocumentsRoot(saves.path().string());
    game.save.init(saves.path().string());
    game.mission.reset();
    game.blips.clear();
    game.vehicles.clear();
    game.carControls.clear();
    game.carOrders.clear();
    game.player = Player{};
    game.playerVehicle = -1;
    game.widescreen = Game::Widescreen{};
    game.cutsceneKept = false;
    game.fade = ScreenFade{};
    game.hotwireHook = nullptr;
    game.untimedHotwire = false;
    game.hudText.objective.clearQueue();
    game.hudText.objective.current.reset();
    game.hudText.help.current.reset();
    game.hudText.help.queue.clear();
    game.contextHelp = ContextHelp{};
    game.wanted.reset();
    game.vehicleInfos.assign(84, VehicleInfo{});
    game.mainTextTable.clear();
    for (int id = 0; id < 1327; ++id) game.mainTextTable.push_back(label(id));
    mission = std::make_unique<DovA01>();
    mission->game = &game;
    for (int id = 1327; id < 1350; ++id) mission->texts.push_back(label(id));
    place(kFarAway);
  }
  void TearDown() override {
    game.hotwireHook = nullptr;
    game.untimedHotwire = false;
    game.vehicles.clear();
    game.vehicleInfos.clear();
    game.mainTextTable.clear();
    game.blips.clear();
    OS_SetDocumentsRoot("saves");
  }

  // One tick of what the mission lives with: the fade, the bars, the
  // mission; the objective and help boxes show their texts at once.
  void tick() {
    game.fade.tick();
    if (game.widescreen.direction != 0)
      game.widescreen.amount = std::clamp(game.widescreen.amount + 0.1f * game.widescreen.direction, 0.0f, 1.0f);
    mission->tick(game);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  int ticksUntil(const std::function<bool()>& done, int limit = 400) {
    for (int t = 1; t <= limit; ++t) {
      tick();
      if (done()) return t;
    }
    return -1;
  }

  // The player on foot at a point, or his car there.
  void place(const int32_t* at) {
    if (game.playerVehicle >= 0) {
      std::copy(at, at + 3, game.vehicles[size_t(game.playerVehicle)].pos);
    } else {
      std::copy(at, at + 3, game.player.pos);
    }
  }
  int addCar(const int32_t* at, bool locked) {
    const int index = game.spawnCar(5, at, 0, 0);
    EXPECT_GE(index, 0);
    game.vehicles[size_t(index)].lockKind = locked ? 1 : 0;
    game.vehicles[size_t(index)].locked = locked ? 1 : 0;
    return index;
  }
  void getIn(int index) {
    game.playerVehicle = index;
    game.playerSeat = 0;
  }
  void getOut() {
    game.player.pos[0] = game.vehicles[size_t(game.playerVehicle)].pos[0];
    game.player.pos[1] = game.vehicles[size_t(game.playerVehicle)].pos[1];
    game.playerVehicle = -1;
  }

  std::u16string objective() const {
    const auto& box = game.hudText.objective;
    if (!box.queue.empty()) return box.queue.back()->text;
    return box.current ? box.current->text : u"";
  }
  std::u16string help() { return game.hudText.currentHelp() ? game.hudText.currentHelp()->text : u""; }
  const Game::Blip* blip(int id) const {
    for (const Game::Blip& b : game.blips)
      if (b.id == id) return &b;
    return nullptr;
  }
  bool oneShotGarageHelp() const { return game.save.word(1188, 53) & (1u << (53 & 31)); }

  Game& game = TheGame();
  std::unique_ptr<DovA01> mission;
  testkit::TempDir saves{"zoq-first-mission"};
};

// ---- the safehouse and the pass -----------------------------------------------

TEST_F(FirstMission, TheDriveToTheSafehouseUnlocksItAndPassesSixtyTicksAfterItsScene) {
  struct Case {
    const char* what;
    bool inCar;
    bool helpGivenBefore;
  };
  const Case cases[] = {
      {"driving, first time in this save", true, false},
      {"driving, the help given in an earlier game", true, true},
      {"on foot", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    game.save.setBit(1188, 53, c.helpGivenBefore);
    if (c.inCar) getIn(addCar(kFarAway, false));
    mission->atDovriksIntroSetup();
    EXPECT_EQ(objective(), label(1343));
    ASSERT_NE(blip(3), nullptr);
    EXPECT_EQ(blip(3)->kind, 1);
    EXPECT_FALSE(game.widescreen.on);

    // Past the garage-help area: the help once per save, in a car only.
    const int32_t inHelpArea[3] = {kGarageHelpCentre[0] - 49 * U, kGarageHelpCentre[1], 0};
    place(inHelpArea);
    ticks(2);
    const bool helpShown = c.inCar && !c.helpGivenBefore;
    EXPECT_EQ(help(), helpShown ? label(335) : u"");
    EXPECT_EQ(oneShotGarageHelp(), c.inCar || c.helpGivenBefore);
    game.hudText.help.current.reset();
    game.hudText.help.queue.clear();
    ticks(3);
    EXPECT_EQ(help(), u"");  // not again

    // 4.9 units from the arrival point counts as parked.
    const int32_t parked[3] = {kArrival[0] - 20070, kArrival[1], 0};
    place(parked);
    ASSERT_EQ(ticksUntil([&] { return blip(3) == nullptr; }), 1);
    EXPECT_TRUE(game.widescreen.on);
    EXPECT_EQ(game.widescreen.direction, -1);
    EXPECT_EQ(game.fade.target, 16);  // fading to black
    game.wanted.level = 3;

    // The scene is set up 60 ticks later (the wait comes from the help
    // thread, which runs before the mission's own steps, so it counts this
    // tick too); without its file it ends on the next tick and the
    // safehouse is unlocked.
    ticks(59);
    EXPECT_EQ(game.wanted.level, 0);
    EXPECT_EQ(mission->garage, -1);  // no garages loaded
    if (!c.inCar) { EXPECT_EQ(game.player.pos[0], 1474560); }
    EXPECT_FALSE(game.save.word(SaveGame::kSafehouseWord, 0) & 1);
    tick();
    EXPECT_TRUE(game.save.word(SaveGame::kSafehouseWord, 0) & 1);
    EXPECT_FALSE(game.widescreen.on);
    EXPECT_FALSE(game.save.isMissionPassed(37));

    // Chevron 5 at the garage 32 ticks after the setup, gone at the pass.
    ticks(31);
    ASSERT_NE(blip(5), nullptr);
    EXPECT_EQ(blip(5)->kind, 5);
    ticks(28);
    EXPECT_FALSE(mission->finished);
    tick();
    EXPECT_TRUE(mission->finished);
    EXPECT_TRUE(game.save.isMissionPassed(37));
    EXPECT_EQ(blip(5), nullptr);
    EXPECT_TRUE(mission->waits.empty() && mission->whens.empty());
  }
}

// ---- the sinking car -----------------------------------------------------------

TEST_F(FirstMission, ASinkingCarThatCannotStartCountsAsEscapedOnce) {
  // No minigame art here: the car cannot start.
  mission->introEndFinished();
  EXPECT_FALSE(game.sinkingCar.active);
  ASSERT_EQ(mission->waits.size(), 1u);  // surfacing, once
  EXPECT_EQ(mission->waits[0].ticks, 10);
  EXPECT_FALSE(game.widescreen.on);
  EXPECT_EQ(ticksUntil([&] { return blip(4) != nullptr; }, 100), 40);
  EXPECT_FALSE(mission->finished);
}

// ---- the swim ------------------------------------------------------------------

TEST_F(FirstMission, TheShoreCountsOutOfTheWaterWithinFiveUnitsOrInAnyVehicle) {
  constexpr int32_t kShore[3] = {-1260503, -164044, -26624};
  struct Case {
    const char* what;
    int32_t dx;  // from the shore point, 20.12
    bool swimming;
    bool inCar;
    bool ashore;
  };
  const Case cases[] = {
      {"at the point, still swimming", 0, true, false, false},
      {"4.99 units away, out of the water", 20439, false, false, true},
      {"5.01 units away", 20521, false, false, false},
      {"in a car far away", 900 * U, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.inCar) getIn(addCar(kFarAway, false));
    mission->escapeCarComplete();
    ASSERT_NE(blip(4), nullptr);
    const int32_t at[3] = {kShore[0] + c.dx, kShore[1], 0};
    place(at);
    game.player.swimming = c.swimming;
    tick();
    EXPECT_EQ(blip(4) == nullptr, c.ashore);
    EXPECT_EQ(game.widescreen.on, c.ashore);
  }
}

TEST_F(FirstMission, TheSwimHelpsComeTwiceRetryingEveryThirtyTicksWhileRefused) {
  game.player.swimming = 1;
  mission->escapeCarComplete();
  EXPECT_EQ(objective(), label(1338));
  game.widescreen.on = true;  // no help in a cutscene
  ticks(30);
  EXPECT_EQ(help(), u"");
  game.widescreen.on = false;
  ticks(29);
  EXPECT_EQ(help(), u"");
  tick();
  EXPECT_EQ(help(), label(1327));
  ticks(209);
  EXPECT_EQ(mission->inWaterHelpCount, 1);
  tick();
  EXPECT_EQ(help(), label(378));
  EXPECT_EQ(mission->inWaterHelpCount, 2);
  ticks(210);
  EXPECT_EQ(help(), u"");  // two given: the box cleared and the thread done
  EXPECT_TRUE(mission->inWaterHelp.waits.empty());
}

// ---- a car --------------------------------------------------------------------

TEST_F(FirstMission, TheMissionCarIsHotWiredUntimedAndAFailedOrAbandonedAttemptSearchesAgain) {
  struct Case {
    const char* what;
    std::function<void(FirstMission&)> attempt;
    bool toTheDoor;
  };
  const Case cases[] = {
      {"hot-wired", [](FirstMission& t) { t.game.hotwireHook(true); }, true},
      {"failed, the player still getting out",
       [](FirstMission& t) {
         t.game.task.state = PlayerTask::TaskGetOut;
         t.game.hotwireHook(false);
       },
       false},
      {"got out before the end", [](FirstMission& t) { t.getOut(); }, false},
      {"the callback taken away", [](FirstMission& t) { t.game.hotwireHook = nullptr; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const int car = addCar(kFarAway, true);
    mission->missionCar = game.vehicles[size_t(car)].id;
    mission->findACar();
    EXPECT_EQ(objective(), label(1339));
    EXPECT_TRUE(game.untimedHotwire);
    ASSERT_NE(blip(1), nullptr);

    getIn(car);
    tick();
    ASSERT_TRUE(game.hotwireHook);
    c.attempt(*this);
    tick();
    if (c.toTheDoor) {
      EXPECT_FALSE(game.untimedHotwire);
      EXPECT_EQ(blip(1), nullptr);
      ASSERT_NE(blip(2), nullptr);
      EXPECT_EQ(objective(), label(1342));
    } else {
      if (game.task.state == PlayerTask::TaskGetOut) {
        // Still in the locked car: the new search finds the player in a
        // vehicle at once and waits for its hot-wiring again, which getting
        // out abandons.
        ticks(3);
        EXPECT_TRUE(game.hotwireHook);
        game.task.state = PlayerTask::TaskNone;
      }
      if (game.playerVehicle >= 0) getOut();
      tick();
      EXPECT_TRUE(mission->carLost);
      EXPECT_EQ(objective(), label(1341));
      EXPECT_EQ(blip(2), nullptr);
      EXPECT_TRUE(game.untimedHotwire);
    }
    EXPECT_FALSE(game.hotwireHook);
    // The abandon condition went with the result: nothing more fires.
    ticks(5);
    EXPECT_EQ(objective(), c.toTheDoor ? label(1342) : label(1341));
    game.hotwireHook = nullptr;
  }
}

TEST_F(FirstMission, AnyOtherCarSkipsTheHotWiringAndTheDoorWalkStartsOnFootWithinOneAndAHalfUnits) {
  const int other = addCar(kFarAway, true);
  mission->missionCar = 999;
  mission->findACar();
  // In the car counts from the start of the entry, and only a successful
  // hot-wiring of the mission car gives the timer back.
  getIn(other);
  game.task.state = PlayerTask::TaskGetIn;
  tick();
  game.task.state = PlayerTask::TaskNone;
  EXPECT_FALSE(game.hotwireHook);
  EXPECT_TRUE(game.untimedHotwire);
  const Game::Blip* chevron = blip(2);
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->kind, 5);
  EXPECT_EQ(chevron->markerSize, 8192);

  // In the car at the point nothing happens; on foot 1.49 units away the
  // walk starts.
  const int32_t atDoor[3] = {kDoorChevron[0] + 6103, kDoorChevron[1], 0};  // 1.49
  place(atDoor);
  ticks(3);
  EXPECT_NE(blip(2), nullptr);
  EXPECT_FALSE(mission->door.done);
  getOut();
  game.player.pos[0] = atDoor[0];
  tick();
  EXPECT_EQ(blip(2), nullptr);
  EXPECT_TRUE(mission->door.done);
  EXPECT_TRUE(game.widescreen.on);
}

TEST_F(FirstMission, TheDrivingHelpsComeInTurnAndTheChevronHelpNearTheDoor) {
  getIn(addCar(kFarAway, false));
  mission->headForDoor();
  // kIds one after the other, 210 ticks apart once shown.
  std::vector<std::u16string> shown;
  for (int t = 0; t < 1200; ++t) {
    tick();
    const std::u16string now = help();
    if (!now.empty() && (shown.empty() || shown.back() != now)) shown.push_back(now);
    game.hudText.help.current.reset();
    game.hudText.help.queue.clear();
  }
  EXPECT_EQ(shown, (std::vector<std::u16string>{label(1331), label(1332), label(1333), label(334)}));
  EXPECT_EQ(mission->secondHelpCount, 4);

  // Near the door the chevron help; away again and back, it repeats.
  const int32_t near[3] = {kDoorChevron[0] + 20 * U, kDoorChevron[1], 0};
  const int32_t away[3] = {kDoorChevron[0] + 45 * U, kDoorChevron[1], 0};
  for (int round = 0; round < 2; ++round) {
    place(near);
    tick();
    EXPECT_TRUE(mission->chevronHelpGiven);
    EXPECT_EQ(help(), label(1335));
    place(away);
    tick();
    EXPECT_FALSE(mission->chevronHelpGiven);
    game.hudText.help.current.reset();
    game.hudText.help.queue.clear();
  }
}

// ---- the police chase ---------------------------------------------------------

TEST_F(FirstMission, TheChaseIsArmedOnceAcrossSearchesAndRunsOnce) {
  mission->findACar();
  mission->carLost = true;
  mission->findACar();  // a failed hot-wiring searches again
  const size_t before = game.vehicles.size();
  place(kInChaseArea);
  tick();
  ASSERT_EQ(game.vehicles.size(), before + 3);
  EXPECT_TRUE(mission->chaseActive);
  const int32_t expected[3][2] = {{-297902, -397107}, {-277544, -319651}, {-297000, -150282}};
  for (int i = 0; i < 3; ++i) {
    const Vehicle* car = game.vehicleById(mission->chaseCars[i].vehicle);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->model, i == 0 ? 83 : 18);
    EXPECT_EQ(car->pos[0], expected[i][0]);
    EXPECT_EQ(car->pos[1], expected[i][1]);
    EXPECT_TRUE(car->playerUsed);  // kept
    EXPECT_EQ(mission->chaseCars[i].speed, 120);
  }
  // One step a tick.
  ticks(10);
  EXPECT_EQ(mission->chaseTicks, 10);
  EXPECT_EQ(game.vehicles.size(), before + 3);
}

TEST_F(FirstMission, TheChaseTurnsOnceAndEndsAfter1800TicksKeepingOnlyCloseVisibleCars) {
  place(kInChaseArea);
  mission->policeChaseInit();
  tick();
  Vehicle* lead = game.vehicleById(mission->chaseCars[0].vehicle);
  ASSERT_NE(lead, nullptr);
  EXPECT_EQ(mission->chaseCars[1].target[1], -1140285);
  lead->pos[1] = -778241;
  tick();
  EXPECT_TRUE(mission->chaseTurned);
  for (const auto& record : mission->chaseCars) EXPECT_EQ(record.target[0], 3220562);
  lead->pos[1] = -700000;
  for (auto& record : mission->chaseCars) record.target[0] = 1;
  tick();
  EXPECT_EQ(mission->chaseCars[0].target[0], 1);  // not switched again

  // The player follows: still near at 1800 ticks, then it ends. Car 0 is
  // close and in view, car 1 close behind the camera, car 2 far.
  const int32_t eye[3] = {0, 0, 2 * U};
  game.cameraView.set(eye, 0, 0, 640, 480, 5461);
  while (mission->chaseTicks < 1800) {
    for (int i = 0; i < 3; ++i) {
      Vehicle* car = game.vehicleById(mission->chaseCars[i].vehicle);
      const int32_t at[3][3] = {{0, 30 * U, 0}, {0, -30 * U, 0}, {0, 100 * U, 0}};
      std::copy(at[i], at[i] + 3, car->pos);
    }
    const int32_t here[3] = {0, 0, 0};
    place(here);
    ASSERT_TRUE(mission->chaseActive) << mission->chaseTicks;
    tick();
  }
  const uint32_t ids[3] = {mission->chaseCars[0].vehicle, mission->chaseCars[1].vehicle, mission->chaseCars[2].vehicle};
  ASSERT_TRUE(mission->chaseActive);
  tick();
  EXPECT_FALSE(mission->chaseActive);
  ASSERT_NE(game.vehicleById(ids[0]), nullptr);
  EXPECT_FALSE(game.vehicleById(ids[0])->playerUsed);
  EXPECT_EQ(game.vehicleById(ids[1]), nullptr);
  EXPECT_EQ(game.vehicleById(ids[2]), nullptr);
  EXPECT_TRUE(game.carControls.empty());
  EXPECT_EQ(mission->chaseCars[0].vehicle, 0u);

  // A later search arms it again.
  mission->findACar();
  place(kInChaseArea);
  tick();
  EXPECT_TRUE(mission->chaseActive);
}

}  // namespace
