// The safehouse: when its chevron shows and when standing at the door
// saves, the visit's save, heal, wanted level and clock, the walk-out of a
// loaded game, and a visit whose save cannot be written. The player is
// carried to each walk target where the game's scripted walk would take
// him; the walk itself is the game's and is run in the city test.
#include "story/safehouse.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/le.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/tempdir.h"

namespace {

namespace fs = std::filesystem;

constexpr int16_t kFacingDoor = 16380;  // 90 degrees
const int32_t kInArea[3] = {1549000, 93700, 0};

class Safehouse : public ::testing::Test {
 protected:
  void SetUp() override {
    OS_SetDocumentsRoot(saves.path().string());
    clear();
    game.save.init(saves.path().string());
    game.save.clock = [] { return SaveTime{2026, 12, 14, 3, 0, 0}; };
    game.save.setBit(SaveGame::kSafehouseWord, 0, true);  // unlocked
  }
  void TearDown() override {
    clear();
    OS_SetDocumentsRoot("saves");
  }
  void clear() {
    game.mission.reset();
    game.safehouses = Safehouses{};
    game.blips.clear();
    game.doorProps.clear();
    game.player = Player{};
    game.playerVehicle = -1;
    game.widescreen = Game::Widescreen{};
    game.cutsceneKept = false;
    game.scriptGoto = Game::ScriptGoto{};
    game.fade = ScreenFade{};
    game.wanted.reset();
    game.world.cycle.time = 0;
    game.world.cycle.weekday = 0;
    TheParticles().emitters.clear();
  }

  void standAtTheDoor(int16_t heading) {
    std::copy(kInArea, kInArea + 3, game.player.pos);
    game.player.setHeading(heading);
  }
  // One tick of what the safehouse lives with: the fade, the bars, the
  // safehouse, the doors; a scripted walk arrives at once.
  void tick() {
    game.fade.tick();
    if (game.widescreen.direction != 0)
      game.widescreen.amount = std::clamp(game.widescreen.amount + 0.1f * game.widescreen.direction, 0.0f, 1.0f);
    game.safehouses.tick(game);
    for (const std::shared_ptr<DoorProp>& d : game.doorProps) d->process();
    if (game.scriptGoto.active) {
      game.player.pos[0] = game.scriptGoto.target[0];
      game.player.pos[1] = game.scriptGoto.target[1];
      game.scriptGoto.active = false;
    }
  }
  int ticksUntil(const std::function<bool()>& done, int limit = 400) {
    for (int t = 1; t <= limit; ++t) {
      tick();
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
  testkit::TempDir saves{"zoq-safehouse"};
};

TEST_F(Safehouse, StandingAtTheDoorOnFootAndFacingItSaves) {
  const struct {
    const char* what;
    int16_t heading;  // 182 a degree
    std::function<void(Game&)> change;
    bool saves;
  } cases[] = {
      {"facing the door", kFacingDoor, nullptr, true},
      {"30 degrees", 5550, nullptr, false},
      {"31 degrees", 5730, nullptr, true},
      {"149 degrees", 27200, nullptr, true},
      {"150 degrees", 27390, nullptr, false},
      {"facing away (-90 is 270)", -16380, nullptr, false},
      {"in a vehicle", kFacingDoor, [](Game& g) { g.playerVehicle = 0; }, false},
      {"dead", kFacingDoor, [](Game& g) { g.player.dead = 1; }, false},
      {"in a cutscene", kFacingDoor, [](Game& g) { g.widescreen.on = true; }, false},
      {"during a mission", kFacingDoor, [](Game& g) { g.mission = Mission_Create("dova01"); }, false},
      {"outside the door area", kFacingDoor, [](Game& g) { g.player.pos[0] = 1539808; }, false},
      {"above it", kFacingDoor, [](Game& g) { g.player.pos[2] = 8193; }, false},
  };
  for (const auto& c : cases) {
    standAtTheDoor(c.heading);
    if (c.change) c.change(game);
    EXPECT_EQ(game.safehouses.saveConditions(game), c.saves) << c.what;
    clear();
  }
}

TEST_F(Safehouse, TheChevronWaitsForNoMissionAndTheConditionsForTenTicks) {
  game.save.setBit(SaveGame::kSafehouseWord, 0, false);
  tick();
  EXPECT_EQ(chevron(), nullptr);  // locked
  game.save.setBit(SaveGame::kSafehouseWord, 0, true);
  game.mission = Mission_Create("dova01");
  tick();
  EXPECT_EQ(chevron(), nullptr);
  game.mission.reset();
  tick();
  const Game::Blip* blip = chevron();
  ASSERT_NE(blip, nullptr);
  EXPECT_EQ(blip->kind, 5);
  EXPECT_EQ(blip->chevronHeading, -16380);
  EXPECT_EQ(blip->markerColour, 6);
  EXPECT_FALSE(blip->onRadar);
  EXPECT_EQ(blip->markerSize, 0x3000);
  EXPECT_EQ(game.safehouses.state, Safehouses::Waiting);
  game.mission = Mission_Create("dova01");
  tick();
  EXPECT_EQ(chevron(), nullptr);
  EXPECT_EQ(game.safehouses.state, Safehouses::NoMarker);
  game.mission.reset();

  // In the area facing away: tried again every ten ticks.
  standAtTheDoor(-16380);
  tick();
  EXPECT_NE(chevron(), nullptr);
  EXPECT_EQ(game.safehouses.checkDelay, 10);
  game.player.setHeading(kFacingDoor);
  for (int t = 1; t < 10; ++t) tick();
  EXPECT_EQ(game.safehouses.state, Safehouses::Waiting);
  tick();
  EXPECT_EQ(game.safehouses.state, Safehouses::WalkingIn);

  // Outside the area every tick.
  clear();
  game.player.pos[0] = 1500000;
  tick();
  EXPECT_EQ(game.safehouses.checkDelay, 0);
  standAtTheDoor(kFacingDoor);
  tick();
  EXPECT_EQ(game.safehouses.state, Safehouses::WalkingIn);
}

TEST_F(Safehouse, AVisitAt22OnDay6SavesHealsClearsAndMovesTheClock) {
  game.world.cycle.time = 0x16000;  // 22:00
  game.world.cycle.weekday = 6;
  game.player.health = 40;
  game.wanted.setLevel(2, false, false);
  ASSERT_EQ(game.wanted.level, 2);
  standAtTheDoor(kFacingDoor);

  tick();
  EXPECT_EQ(game.safehouses.state, Safehouses::WalkingIn);
  EXPECT_TRUE(game.widescreen.on);
  EXPECT_TRUE(game.cutsceneKept);
  EXPECT_EQ(game.widescreen.direction, 1);
  EXPECT_EQ(game.fade.target, 16);  // to black
  ASSERT_NE(chevron(), nullptr);
  ASSERT_EQ(game.doorProps.size(), 1u);

  ASSERT_GT(ticksUntil([&] { return game.safehouses.state == Safehouses::WalkingOut; }), 0);
  EXPECT_EQ(chevron(), nullptr);
  EXPECT_EQ(game.player.health, 127);
  EXPECT_EQ(game.wanted.level, 0);
  EXPECT_EQ(game.world.cycle.time, 0x4000);  // 04:00
  EXPECT_EQ(game.world.cycle.weekday, 0);
  // No slot was current: the first save goes to slot 0.
  const auto file = testkit::read_file(saves / "savegame0");
  ASSERT_EQ(file.size(), size_t(SaveGame::kBlockSize));
  EXPECT_EQ(les32(&file[SaveGame::kClock]), 0x4000);
  EXPECT_EQ(les32(&file[SaveGame::kWeekday]), 0);
  EXPECT_EQ(file[SaveGame::kSafehouseByte], 0);
  EXPECT_EQ(game.player.ghost, 1);  // walking out through the new door
  EXPECT_EQ(game.widescreen.on, true);

  // The walk-out: the fade clears after 21 ticks, then the door closes.
  for (int t = 0; t < 21; ++t) tick();
  EXPECT_EQ(game.fade.target, 0);
  ASSERT_GT(ticksUntil([&] { return !game.widescreen.on; }), 0);
  EXPECT_FALSE(game.cutsceneKept);
  EXPECT_EQ(game.widescreen.direction, -1);
  EXPECT_EQ(game.player.ghost, 0);
  EXPECT_TRUE(game.doorProps.empty());
  EXPECT_LT(game.player.pos[0], Safehouses::kDoor[0]);  // outside again, facing away
  // The walk-out ends first in the safehouse's tick: the chevron is back in
  // that same tick and, with the player in the area, the conditions wait.
  EXPECT_NE(chevron(), nullptr);
  EXPECT_EQ(game.safehouses.state, Safehouses::Waiting);
  EXPECT_EQ(game.safehouses.checkDelay, 10);
}

TEST_F(Safehouse, ALoadedGameWalksOutOfTheDoor) {
  game.safehouses.forcePlayerStart(game);
  EXPECT_TRUE(game.safehouses.startedHere);
  EXPECT_EQ(game.safehouses.state, Safehouses::WalkingOut);
  EXPECT_TRUE(game.widescreen.on);
  EXPECT_EQ(game.widescreen.direction, 1);
  // Put three units inside the door, facing out.
  EXPECT_EQ(game.player.pos[0], Safehouses::kDoor[0] + 12285);
  EXPECT_EQ(game.player.pos[1], Safehouses::kDoor[1] - 3);
  EXPECT_EQ(game.player.facing[0], -4095);
  EXPECT_FALSE(fs::exists(saves / "savegame0"));  // nothing saved

  ASSERT_GT(ticksUntil([&] { return !game.widescreen.on; }), 0);
  EXPECT_FALSE(game.safehouses.startedHere);
  EXPECT_EQ(game.widescreen.direction, -1);
  EXPECT_NE(chevron(), nullptr);
}

// Runs fn in a child process that cannot write where permissions forbid
// it (the user nobody when the test runs as root); its exit code.
int withoutWriteOverride(const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(Safehouse, AVisitWhoseSaveCannotBeWrittenSaysSoAndKeepsTheOlderSave) {
  const std::vector<uint8_t> older(SaveGame::kBlockSize, 0x5A);
  const fs::path folder = saves / "readonly";
  testkit::write_file(folder / "savegame0", older);
  OS_SetDocumentsRoot(folder.string());
  fs::permissions(saves.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  game.world.cycle.time = 0x1000;
  game.player.health = 40;

  const fs::path log = saves / "log";
  fs::create_directory(log);
  fs::permissions(log, fs::perms::all);
  const fs::path err = log / "stderr.txt";
  const int code = withoutWriteOverride([&] {
    if (!std::freopen(err.c_str(), "w", stderr)) return 1;
    game.safehouses.doSave(game, false);
    // The visit goes on as if it had saved.
    const bool visited = game.player.health == 127 && game.world.cycle.time == 0x7000 &&
                         game.safehouses.state == Safehouses::WalkingOut;
    std::fflush(stderr);
    return visited ? 0 : 2;
  });
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testkit::read_text(err), "savegame0 could not be written (Permission denied): the older save stays\n");
  EXPECT_EQ(testkit::read_file(folder / "savegame0"), older);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
