// The start-up options of NHBZOQ on a loaded game, then the main loop, as
// the program runs them without --shot: the game is started or loaded once.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "combat/weapons.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "game/options.h"
#include "game/startoptions.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"

namespace {

constexpr int kFirstMission = 37;  // passed: the load starts at the safehouse, no mission runs

std::pair<int, int> weaponIn(const Game& game, int slot) {
  const Weapon* w = game.weapons.slots[size_t(slot)].get();
  return w ? std::pair<int, int>{w->type, w->ammo} : std::pair<int, int>{-1, 0};
}

// Each run starts from a save of 1,000 with weapons 7 and 10 (slots 7 and
// 10 of the sample table) and a game that holds nothing.
TEST(StartOptions, TheSaveIsLoadedOnceByTheOptionsOrByTheLoop) {
  testkit::DataFolder folder;
  testkit::MinimalGameFolder().addTo(folder);
  folder.loose("weapon_tables.bin", testkit::weapon_tables_bin(testkit::WeaponTablesData::sample()));
  folder.write();
  testkit::TempDir saves("zoq-start-options");
  OS_SetDocumentsRoot(saves.path().string());
  Game& game = TheGame();
  game.holdLoadingScreen = false;
  ASSERT_TRUE(game.init(folder.dir(), ""));
  game.money = 1000;
  ASSERT_TRUE(game.giveWeapon(7, 40, true));
  ASSERT_TRUE(game.giveWeapon(10, 12, true));
  game.save.setMissionPassed(kFirstMission, SaveGame::kPassed);
  ASSERT_TRUE(game.save.saveCurrent(game, 0, false, false));

  const struct {
    std::vector<const char*> args;
    int money;  // 0: the save is not loaded at all
  } cases[] = {
      {{}, 1000},                    // the loop loads it
      {{"--newgame"}, 1000},         // the option loads it, the loop not again
      {{"--mission", "dova01"}, 0},  // the mission starts the game, the loop loads nothing
  };
  for (const auto& c : cases) {
    const std::string name = c.args.empty() ? "no option" : c.args[0];
    game.money = 0;
    game.weapons.reset();
    game.mission.reset();
    game.save.defaults();
    std::vector<const char*> argv{"NHBZOQ"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options options;
    ASSERT_EQ(Options_Parse(int(argv.size()), argv.data(), options).outcome, ParseOutcome::Run) << name;
    StartOptions_Apply(game, options);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    game.run();

    EXPECT_EQ(game.money, c.money) << name;
    const bool loaded = c.money != 0;
    EXPECT_EQ(weaponIn(game, 7), (loaded ? std::pair{7, 40} : std::pair{-1, 0})) << name;
    EXPECT_EQ(weaponIn(game, 10), (loaded ? std::pair{10, 12} : std::pair{-1, 0})) << name;
  }
  game.shutdown();
  OS_SetDocumentsRoot("saves");
}

}  // namespace
