// The safehouse in the running game on flat ground around its door: the
// player walks up, through the door and out again on the game's own
// scripted walk, the game is saved, healed and moved six hours on, and a
// new start from that save puts the player at the door walking out.
// Frames go to build/screenshots/.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/le.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gl_env.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280;
constexpr int kH = 720;
constexpr int kFirstMission = 37;

class SafehouseInTheCity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    testkit::SyntheticCity().addTo(folder);
    folder.loose("gameplay_tables.bin", testkit::gameplay_tables_bin(testkit::GameplayTablesData::sample()));
    // Flat ground over the collision cells around the door.
    testkit::add_world_bin(folder, testkit::world_bin_flat(76, 49, 78, 51));
    folder.write();
    saves_ = new testkit::TempDir("zoq-safehouse-city");
    OS_SetDocumentsRoot(saves_->path().string());
    Game& game = TheGame();
    game.player.pos[0] = 1545000;
    game.player.pos[1] = 93700;
    game.holdLoadingScreen = false;
    ready_ = game.init(folder.dir(), "");
    game.save.clock = [] { return SaveTime{2026, 12, 14, 3, 30, 0}; };
    Host_TestKeysHeld({});
  }
  static void TearDownTestSuite() {
    TheGame().shutdown();
    OS_SetDocumentsRoot("saves");
    delete saves_;
  }

  void SetUp() override { ASSERT_TRUE(ready_); }

  void frame(const char* name) {
    game.render(kW, kH);
    EXPECT_TRUE(testkit::save_screenshot(name));
  }
  // Ticks (with a frame each, as the game runs) until `done`; how many, or
  // -1 past the limit.
  int runUntil(const std::function<bool()>& done, int limit = 600) {
    for (int t = 1; t <= limit; ++t) {
      game.render(kW, kH);
      game.tick();
      if (done()) return t;
    }
    return -1;
  }
  const Game::Blip* chevron() const {
    for (const Game::Blip& b : game.blips)
      if (b.id == Safehouses::kBlip) return &b;
    return nullptr;
  }

  Game& game = TheGame();
  static inline bool ready_ = false;
  static inline testkit::TempDir* saves_ = nullptr;
};

TEST_F(SafehouseInTheCity, AVisitSavesAndARestartWalksOutOfTheDoor) {
  // The first mission is passed and has unlocked the safehouse; 22:00 on
  // day 6, the clock held so that the hours are exact.
  game.mission.reset();
  game.save.setMissionPassed(kFirstMission, SaveGame::kPassed);
  game.save.setBit(SaveGame::kSafehouseWord, 0, true);
  game.clockRunning = false;
  game.world.cycle.time = 0x16000;
  game.world.cycle.weekday = 6;
  game.player.health = 40;
  game.player.pos[0] = 1545000;  // in the door area, 3 units short of the approach
  game.player.pos[1] = 93700;
  game.player.setHeading(16380);  // facing the door
  game.player.placeOnGround(&game.collision);

  ASSERT_GT(runUntil([&] { return game.safehouses.state == Safehouses::WalkingIn; }, 5), 0);
  EXPECT_TRUE(game.widescreen.on);
  const int walkedIn = runUntil([&] { return game.safehouses.state == Safehouses::WalkingOut; });
  ASSERT_GT(walkedIn, 0) << "never got through the door";
  EXPECT_GT(game.player.pos[0], Safehouses::kDoor[0]);  // he went in
  EXPECT_EQ(game.player.health, 127);
  EXPECT_EQ(game.world.cycle.time, 0x4000);
  EXPECT_EQ(game.world.cycle.weekday, 0);
  const fs::path slot0 = saves_->path() / "savegame0";
  ASSERT_TRUE(fs::exists(slot0));
  EXPECT_EQ(les32(&testkit::read_file(slot0)[SaveGame::kClock]), 0x4000);

  // Out again; the fade clears after 21 ticks.
  ASSERT_GT(runUntil([&] { return !game.widescreen.on; }), 0);
  EXPECT_EQ(game.fade.level, 0);
  EXPECT_TRUE(game.doorProps.empty());
  EXPECT_NE(chevron(), nullptr);
  EXPECT_LT(game.player.pos[0], Safehouses::kDoor[0] - 2 * 4096);

  // A new start from the save: another day, another place, then the load.
  game.player.health = 10;
  game.world.cycle.time = 0;
  game.player.pos[0] = 1500000;
  game.safehouses.reset();
  game.save.defaults();
  game.save.loaded = false;
  game.save.autoLoadAllowed = true;
  game.newGameOrLoad();
  EXPECT_EQ(game.mission, nullptr);  // no first mission: the save is loaded
  EXPECT_EQ(game.world.cycle.time, 0x4000);
  EXPECT_EQ(game.player.health, 127);
  EXPECT_EQ(game.safehouses.state, Safehouses::WalkingOut);
  EXPECT_TRUE(game.safehouses.startedHere);
  EXPECT_TRUE(game.widescreen.on);
  EXPECT_EQ(game.player.pos[0], Safehouses::kDoor[0] + 12285);  // inside the door
  // The camera behind him, looking out through the door as it opens.
  game.pedCam.reset(game.player.pos, game.player.heading());
  ASSERT_GT(runUntil([&] {
              return !game.doorProps.empty() && game.doorProps[0]->phase <= 60 && game.fade.level <= 0xC000;
            }),
            0);
  frame("safehouse_door_opening.png");
  ASSERT_GT(runUntil([&] { return game.doorProps.empty() || game.doorProps[0]->state == DoorProp::Closing; }), 0);
  frame("safehouse_door_closing.png");
  ASSERT_GT(runUntil([&] { return !game.widescreen.on; }), 0);
  EXPECT_FALSE(game.safehouses.startedHere);
  EXPECT_NE(chevron(), nullptr);
  frame("safehouse_outside.png");
}

}  // namespace
