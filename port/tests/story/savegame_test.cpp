// Save games: the block and its defaults, writing and restoring the game's
// state, the two slots and the newer one, the write through a temporary
// file, and files that are short, over-long, of another version or hold
// values out of range.
#include "story/savegame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "combat/weapons.h"
#include "engine/le.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "tables/extract_tables.h"
#include "testkit/game_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

constexpr const char* kIgnoredLine0 = "savegame0 is not a valid save: ignored\n";

void putLE(Bytes& bytes, size_t offset, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

int32_t i32(const SaveGame::Block& block, int offset) { return les32(&block[size_t(offset)]); }

// Weapons in slots of their own: melee 2 in 1, the taser in 2, firearms 7
// in 3 and 10 in 4, the sniper rifle in 5, rockets in 6, thrown 21 in 9.
testkit::WeaponTablesData arsenal() {
  testkit::WeaponTablesData d;
  auto set = [&d](int type, int slot, int maxAmmo) {
    auto& r = d.weaponRecords[size_t(type)];
    r = {};
    r[1] = uint32_t(maxAmmo);
    r[2] = 10;
    r[5] = 10;
    r[6] = 30;
    r[11] = uint32_t(slot);
  };
  for (int t = 0; t < 28; ++t) set(t, 7, 200);
  set(0, 0, 0);
  set(2, 1, 0);
  set(19, 2, 40);
  set(7, 3, 100);
  set(10, 4, 50);
  set(18, 5, 20);
  set(17, 6, 10);
  set(21, 9, 10);
  d.weaponShared = {1, 2, 3};
  return d;
}

class Saves : public ::testing::Test {
 protected:
  void SetUp() override {
    OS_SetDocumentsRoot(saves.path().string());
    data.write("weapon_tables.bin", testkit::weapon_tables_bin(arsenal()));
    data.write("e_main.tbq", testkit::tbq_bytes({u"Fists"}));
    ASSERT_TRUE(Weapons_Init(data.path().string()));
    clearGame();
    save = fresh();
  }
  void TearDown() override { OS_SetDocumentsRoot("saves"); }

  // A save object as Game::init leaves it (no save_tables.bin), stamping
  // saves with `now`.
  std::unique_ptr<SaveGame> fresh() {
    auto s = std::make_unique<SaveGame>();
    EXPECT_FALSE(s->init(data.path().string()));
    s->clock = [this] { return now; };
    return s;
  }

  void clearGame() {
    game.money = 0;
    game.player.health = 1;
    game.player.armour = 0;
    game.weapons.reset();
    game.world.cycle.time = 0;
    game.world.cycle.weekday = 0;
    game.stats.block.fill(0);
  }

  // The weapon in a slot as (type, ammo), or (-1, 0) when it is empty.
  std::pair<int, int> weaponIn(int slot) const {
    const Weapon* w = game.weapons.slots[size_t(slot)].get();
    return w ? std::pair<int, int>{w->type, w->ammo} : std::pair<int, int>{-1, 0};
  }

  Bytes slotFile(int n) const { return testkit::read_file(saves / SaveGame::fileName(n)); }
  void writeSlot(int n, const Bytes& bytes) const { saves.write(SaveGame::fileName(n), bytes); }

  // A save of the given money, written by the code at `when`.
  // The game also holds armour 50 and the clock at 01:00.
  Bytes savedGame(int32_t money, SaveTime when) {
    clearGame();
    game.money = money;
    game.player.armour = 50;
    game.world.cycle.time = 0x1000;
    now = when;
    auto writer = fresh();
    EXPECT_TRUE(writer->saveCurrent(game, 0, false, false));
    Bytes bytes = slotFile(0);
    fs::remove(saves / "savegame0");
    clearGame();
    return bytes;
  }

  Game& game = TheGame();
  testkit::TempDir saves{"zoq-saves"};
  testkit::TempDir data{"zoq-save-data"};
  SaveTime now{2026, 12, 14, 1, 2, 3};
  std::unique_ptr<SaveGame> save;
};

// ---- the block -----------------------------------------------------------------

TEST_F(Saves, TheSaveTablesExtractedFromTheFixtureLibraryLoadAndArePacked) {
  auto files = dizoda::extract_tables(testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so"));
  ASSERT_TRUE(files.has_value()) << files.error();
  const auto found = std::find_if(files->begin(), files->end(), [](const auto& f) { return f.name == "save_tables.bin"; });
  ASSERT_NE(found, files->end());
  data.write("save_tables.bin", found->bytes);
  SaveGame s;
  ASSERT_TRUE(s.init(data.path().string()));
  for (int i = 0; i < SaveGame::kTableSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.tableA[size_t(i)], les32(&found->bytes[size_t(8 + 4 * i)]));
    EXPECT_EQ(s.tableB[size_t(i)], les32(&found->bytes[size_t(112 + 4 * i)]));
    const int shift = (i % 3) * 10;
    EXPECT_EQ(le32(&s.block[size_t(376 + (i / 3) * 4)]) >> shift & 0x3FF, uint32_t(s.tableA[size_t(i)]) & 0x3FF);
    EXPECT_EQ(le32(&s.block[size_t(412 + (i / 3) * 4)]) >> shift & 0x3FF, uint32_t(s.tableB[size_t(i)]) & 0x3FF);
  }
  EXPECT_EQ(le32(&s.block[408]) >> 20, 0u);  // the last word holds two values

  // A refused file keeps the tables and still resets the block.
  const std::array<int32_t, 26> kept = s.tableA;
  Bytes wrongMagic = found->bytes;
  wrongMagic[7] = '2';
  Bytes shortFile = found->bytes;
  shortFile.pop_back();
  Bytes longFile = found->bytes;
  longFile.push_back(0);
  for (const Bytes& bad : {wrongMagic, shortFile, longFile}) {
    data.write("save_tables.bin", bad);
    s.slot = 1;
    s.autoLoadAllowed = false;
    s.block[100] = 9;
    EXPECT_FALSE(s.init(data.path().string()));
    EXPECT_EQ(s.tableA, kept);
    EXPECT_EQ(s.slot, -1);
    EXPECT_TRUE(s.autoLoadAllowed);
    EXPECT_EQ(s.block[100], 0);
  }
}

TEST_F(Saves, TheDefaultsOfANewGame) {
  const SaveGame::Block& b = save->block;
  EXPECT_EQ(b[244], 127);
  EXPECT_EQ(le16(&b[96]), 29);
  EXPECT_EQ(le32(&b[80]), 0xC80A0552u);
  EXPECT_EQ(le32(&b[84]), 0x20u);
  EXPECT_EQ(i32(b, 88), 5);
  EXPECT_EQ(les16(&b[92]), 26);
  EXPECT_EQ(les16(&b[94]), 34);
  EXPECT_EQ(le16(&b[2946]), 945);
  for (int i = 3101; i < 3109; ++i) EXPECT_EQ(b[size_t(i)], 0x80) << i;
  // Nothing else: no tables were loaded.
  int nonZero = 0;
  for (uint8_t v : b) nonZero += v != 0;
  EXPECT_EQ(nonZero, 1 + 1 + 5 + 1 + 1 + 1 + 2 + 8);
  EXPECT_EQ(SaveGame::fileName(0), "savegame0");
  EXPECT_EQ(SaveGame::fileName(-7), "savegame-7");
}

TEST_F(Saves, ASaveRoundTripsEveryField) {
  game.money = 12'345;
  game.player.health = 40;  // saved as 127 whatever it is
  game.player.armour = 77;
  ASSERT_TRUE(game.giveWeapon(2, 0, true));
  ASSERT_TRUE(game.giveWeapon(7, 40, true));
  ASSERT_TRUE(game.giveWeapon(10, 12, true));
  ASSERT_TRUE(game.giveWeapon(17, 3, true));
  ASSERT_TRUE(game.giveWeapon(21, 6, true));
  game.world.cycle.time = 0x3000;
  game.world.cycle.weekday = 2;
  for (size_t i = 0; i < game.stats.block.size(); ++i) game.stats.block[i] = uint8_t(i * 7 + 1);
  game.stats.set(StatField::timesSaved, 41);
  save->setMissionPassed(37, 3);
  save->setBit(1188, 53, true);
  save->setBit(1196, 0, true);
  save->block[3097] = 0;

  ASSERT_TRUE(save->saveCurrent(game, 0, true, false));
  EXPECT_TRUE(save->savedMark);
  EXPECT_EQ(game.stats.get(StatField::timesSaved), 42u);
  const Stats::Block savedStats = game.stats.block;

  // The file is the block, with its header, the game's fields and the
  // statistics byte for byte.
  const Bytes file = slotFile(0);
  ASSERT_EQ(file.size(), 3504u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), save->block.begin()));
  EXPECT_EQ(le16(&file[0]), 29);
  EXPECT_EQ(le16(&file[2]), 3504);
  EXPECT_EQ(le16(&file[4]), 1326);
  EXPECT_EQ(le16(&file[6]), 1486);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8])), " 3.0 (11:11:11 02/10/15)");
  EXPECT_TRUE(std::all_of(&file[32], &file[40], [](uint8_t v) { return v == 0; }));
  const int32_t stamp[6] = {2026, 12, 14, 1, 2, 3};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(les32(&file[size_t(40 + 4 * f)]), stamp[f]);
  EXPECT_EQ(les32(&file[68]), 0x9000);
  EXPECT_EQ(les32(&file[72]), 2);
  EXPECT_EQ(les32(&file[76]), 12'345);
  EXPECT_EQ(file[244], 127);
  EXPECT_EQ(file[245], 77);
  EXPECT_TRUE(std::equal(savedStats.begin(), savedStats.end(), file.begin() + 472));

  clearGame();
  game.stats.block.fill(0xEE);
  save = fresh();
  save->tryAutoLoad(game);
  EXPECT_TRUE(save->loaded);
  EXPECT_EQ(save->slot, 0);
  EXPECT_EQ(game.money, 12'345);
  EXPECT_EQ(game.player.health, 127);
  EXPECT_EQ(game.player.armour, 77);
  EXPECT_EQ(weaponIn(1), (std::pair{2, 0}));
  EXPECT_EQ(weaponIn(3), (std::pair{7, 40}));
  EXPECT_EQ(weaponIn(4), (std::pair{10, 12}));
  EXPECT_EQ(weaponIn(6), (std::pair{17, 3}));
  EXPECT_EQ(weaponIn(9), (std::pair{21, 6}));
  EXPECT_EQ(game.world.cycle.time, 0x9000);
  EXPECT_EQ(game.world.cycle.weekday, 2);
  // The statistics come back as saved, apart from the weapons the load
  // gave back, which count as picked up.
  for (size_t i = 0; i < savedStats.size(); ++i) {
    if (i < 216 || i > 218) {
      EXPECT_EQ(game.stats.block[i], savedStats[i]) << i;
    }
  }
  EXPECT_GT(game.stats.get(StatField::weaponsPickedUp), uint32_t(savedStats[216] | (savedStats[217] & 0xF) << 8));
  EXPECT_TRUE(save->isMissionPassed(37));
  EXPECT_EQ(save->word(1188, 53) >> 21 & 1, 1);
  EXPECT_EQ(save->word(1196, 0) & 1, 1);
}

TEST_F(Saves, TheClockResumesSixHoursLater) {
  struct Case {
    int32_t time, weekday, storedTime, storedDay;
  };
  for (const Case& c : {Case{0x15000, 6, 0x3000, 0}, Case{0x15000, 3, 0x3000, 4}, Case{0x11FFF, 5, 0x17FFF, 5},
                        Case{0x12000, 5, 0, 6}, Case{0, 0, 0x6000, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.time << " day " << c.weekday);
    game.world.cycle.time = c.time;
    game.world.cycle.weekday = c.weekday;
    save->writeCode(game);
    EXPECT_EQ(i32(save->block, 68), c.storedTime);
    EXPECT_EQ(i32(save->block, 72), c.storedDay);
    game.world.cycle.time = 1;
    save->restore(game);
    EXPECT_EQ(game.world.cycle.time, c.storedTime);
    EXPECT_EQ(game.world.cycle.weekday, c.storedDay);
  }
}

TEST_F(Saves, WhichWeaponsASaveKeeps) {
  struct Case {
    int type, ammo, savedType, savedAmmo;
  };
  const Case cases[] = {
      {2, 5, 2, -1},  {19, 7, 19, -1}, {0, 0, 0, -1},   {7, 40, 7, 40},   {9, -1, 9, -1}, {7, 0, 29, 0},
      {18, 10, 29, 0}, {24, 3, 29, 0},  {25, 3, 29, 0}, {30, 0, 29, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " ammo " << c.ammo);
    game.weapons.slots[5] = std::make_unique<Weapon>(c.type);
    game.weapons.slots[5]->ammo = int16_t(c.ammo);
    save->writeCode(game);
    EXPECT_EQ(int8_t(save->block[246 + 5]), c.savedType);
    EXPECT_EQ(les16(&save->block[98 + 10]), c.savedAmmo);
    EXPECT_EQ(save->block[246 + 4], 29);  // an empty slot
  }
  game.weapons.reset();
}

// ---- slots ----------------------------------------------------------------------

TEST_F(Saves, AnEmptySavesFolderStartsANewGameAndTheFirstSaveGoesToSlot1) {
  game.money = 500;
  save->tryAutoLoad(game);
  EXPECT_FALSE(save->loaded);
  EXPECT_EQ(save->slot, 1);
  EXPECT_EQ(game.money, 500);  // the defaults add nothing
  EXPECT_EQ(game.player.health, 127);
  EXPECT_TRUE(std::all_of(game.stats.block.begin(), game.stats.block.end(), [](uint8_t v) { return v == 0; }));

  // The safehouse's choice of slot.
  ASSERT_TRUE(save->saveCurrent(game, save->slot == 1 ? 1 : 0, false, false));
  EXPECT_TRUE(fs::exists(saves / "savegame1"));
  EXPECT_FALSE(fs::exists(saves / "savegame0"));
  EXPECT_FALSE(fs::exists(saves / "savegame1.tmp"));
  EXPECT_FALSE(save->savedMark);
}

TEST_F(Saves, TheAutomaticLoadTakesTheNewerValidSlot) {
  struct Case {
    const char* name;
    SaveTime slot0, slot1;
    int32_t expectedMoney;  // slot 0 holds 100, slot 1 holds 200
  };
  const Case cases[] = {
      {"saved in the same second", {2026, 3, 4, 5, 6, 7}, {2026, 3, 4, 5, 6, 7}, 100},
      {"the year decides first", {2019, 12, 31, 23, 59, 59}, {2020, 1, 1, 0, 0, 0}, 200},
      {"the month", {2020, 5, 1, 0, 0, 0}, {2020, 4, 30, 23, 59, 59}, 100},
      {"the second", {2020, 5, 1, 0, 0, 1}, {2020, 5, 1, 0, 0, 2}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes first = savedGame(100, c.slot0);
    const Bytes second = savedGame(200, c.slot1);
    writeSlot(0, first);
    writeSlot(1, second);
    save = fresh();
    save->tryAutoLoad(game);
    EXPECT_TRUE(save->loaded);
    EXPECT_EQ(game.money, c.expectedMoney);
    EXPECT_EQ(save->slot, c.expectedMoney == 100 ? 0 : 1);
    clearGame();
  }
}

TEST_F(Saves, ShortLongForeignAndOutOfRangeFiles) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    bool loads;
    std::function<void(const Game&)> check;
  };
  const auto kNone = [](const Game&) {};
  const Case cases[] = {
      {"shorter than a header", [](Bytes& b) { b.resize(67); }, false, kNone},
      {"empty", [](Bytes& b) { b.clear(); }, false, kNone},
      {"over-long: only the block is read",
       [](Bytes& b) { b.resize(5000, 0xAB); },
       true,
       [](const Game& g) {
         EXPECT_EQ(g.money, 4321);
         EXPECT_EQ(g.player.armour, 50);
         EXPECT_EQ(g.stats.get(StatField::timesSaved), 1u);
       }},
      {"a future format", [](Bytes& b) { putLE(b, 0, 30, 2); }, false, kNone},
      {"another block size", [](Bytes& b) { putLE(b, 2, 3505, 2); }, false, kNone},
      {"values out of range are clamped or dropped",
       [](Bytes& b) {
         putLE(b, 68, 0x20000, 4);
         putLE(b, 72, 9, 4);
         putLE(b, 76, uint32_t(-5), 4);
         b[245] = 200;
         b[246 + 3] = 40;  // no such weapon
         putLE(b, 98 + 6, 10, 2);
         b[246 + 4] = uint8_t(-3);
         putLE(b, 98 + 8, 10, 2);
         b[246 + 5] = 7;
         putLE(b, 98 + 10, 30, 2);
       },
       true,
       [this](const Game& g) {
         EXPECT_EQ(g.world.cycle.time, 0x8000);
         EXPECT_EQ(g.world.cycle.weekday, 6);
         EXPECT_EQ(g.money, 0);
         EXPECT_EQ(g.player.armour, 127);
         EXPECT_EQ(weaponIn(3), (std::pair{7, 30}));
         EXPECT_EQ(weaponIn(4), (std::pair{-1, 0}));
       }},
      {"money above the most and a day below 0",
       [](Bytes& b) {
         putLE(b, 76, 2'000'000'000, 4);
         putLE(b, 72, uint32_t(-2), 4);
       },
       true,
       [](const Game& g) {
         EXPECT_EQ(g.money, 99'999'999);
         EXPECT_EQ(g.world.cycle.weekday, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = savedGame(4321, now);
    c.change(bytes);
    writeSlot(0, bytes);
    save = fresh();
    testing::internal::CaptureStderr();
    save->tryAutoLoad(game);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.loads ? "" : kIgnoredLine0);
    EXPECT_EQ(save->loaded, c.loads);
    if (!c.loads) {
      EXPECT_EQ(game.money, 0);
      EXPECT_EQ(game.player.health, 127);
      EXPECT_EQ(save->slot, 1);
    }
    c.check(game);
  }
}

// A newer slot cut short, its header whole, must not win over an older
// whole one: it would load a new game's progress in place of the player's.
TEST_F(Saves, ASlotCutShortIsIgnoredAndTheOtherLoads) {
  const Bytes older = savedGame(100, {2025, 1, 1, 0, 0, 0});
  const Bytes newer = savedGame(200, {2026, 1, 1, 0, 0, 0});
  struct Case {
    size_t length;
    bool newerLoads;
  };
  for (const Case& c : {Case{68, false}, Case{1000, false}, Case{SaveGame::kBlockSize - 1, false},
                        Case{SaveGame::kBlockSize, true}}) {
    SCOPED_TRACE(c.length);
    writeSlot(0, older);
    writeSlot(1, Bytes(newer.begin(), newer.begin() + std::ptrdiff_t(c.length)));
    clearGame();
    save = fresh();
    testing::internal::CaptureStderr();
    save->tryAutoLoad(game);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.newerLoads ? "" : "savegame1 is not a valid save: ignored\n");
    EXPECT_TRUE(save->loaded);
    EXPECT_EQ(save->slot, c.newerLoads ? 1 : 0);
    EXPECT_EQ(game.money, c.newerLoads ? 200 : 100);
    EXPECT_EQ(game.player.armour, 50);
  }
}

// A slot file that exists but cannot be read is named with the system's
// reason, like an invalid one; the other slot still loads.
TEST_F(Saves, AnUnreadableSlotSaysWhyAndTheOtherLoads) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string line;
  } cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       "savegame0 could not be read: Is a directory\n"},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       "savegame0 could not be read: Too many levels of symbolic links\n"},
  };
  writeSlot(1, savedGame(777, now));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path slot0 = saves / SaveGame::fileName(0);
    fs::remove_all(slot0);
    c.make(slot0);
    clearGame();
    save = fresh();
    testing::internal::CaptureStderr();
    save->tryAutoLoad(game);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_TRUE(save->loaded);
    EXPECT_EQ(game.money, 777);
  }
}

TEST_F(Saves, ASaveKilledMidWriteLeavesTheOlderSaveInForce) {
  const Bytes older = savedGame(777, {2025, 1, 1, 0, 0, 0});
  writeSlot(1, older);
  game.money = 888;
  save->slot = 1;
  // The file size limit kills the writer after 1000 bytes.
  const auto saveUnderALimit = [this] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit noCore{0, 0};
    const rlimit small{1000, 1000};
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_FSIZE, &small);
    save->saveCurrent(game, 1, false, false);
    std::exit(0);
  };
  EXPECT_EXIT(saveUnderALimit(), testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(fs::file_size(saves / "savegame1.tmp"), 1000u);
  EXPECT_EQ(slotFile(1), older);

  // The next start clears the leftover away.
  clearGame();
  save = fresh();
  EXPECT_FALSE(fs::exists(saves / "savegame1.tmp"));
  save->tryAutoLoad(game);
  EXPECT_TRUE(save->loaded);
  EXPECT_EQ(game.money, 777);

  // The next save goes through.
  game.money = 999;
  ASSERT_TRUE(save->saveCurrent(game, 1, false, false));
  EXPECT_EQ(les32(&slotFile(1)[76]), 999);
  EXPECT_FALSE(fs::exists(saves / "savegame1.tmp"));
}

TEST_F(Saves, AFailedWriteSaysSoOnceAndKeepsTheOlderSave) {
  const Bytes older = savedGame(777, {2025, 1, 1, 0, 0, 0});
  writeSlot(1, older);
  fs::create_directory(saves / "savegame1.tmp");  // the temporary cannot be made
  game.money = 888;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save->saveCurrent(game, 1, false, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "savegame1 could not be written (File exists): the older save stays\n");
  EXPECT_EQ(slotFile(1), older);
  EXPECT_EQ(i32(save->block, 76), 888);  // the block keeps its new content

  // A slot that no load reads is refused the same way.
  testing::internal::CaptureStderr();
  save->slot = -1;
  EXPECT_FALSE(save->saveCurrent(game, -1, false, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "savegame-1 could not be written (no such slot): the older save stays\n");
  EXPECT_FALSE(fs::exists(saves / "savegame-1"));
}

TEST_F(Saves, Slot4PreparesTheBlockWithoutWriting) {
  game.money = 31;
  const uint32_t saved = game.stats.get(StatField::timesSaved);
  EXPECT_TRUE(save->saveCurrent(game, 4, false, false));
  EXPECT_EQ(i32(save->block, 76), 31);
  EXPECT_EQ(le16(&save->block[0]), 29);
  EXPECT_EQ(game.stats.get(StatField::timesSaved), saved);
  EXPECT_TRUE(fs::is_empty(saves.path()));

  // keepGameFields leaves the game's fields as they were.
  game.money = 32;
  EXPECT_TRUE(save->saveCurrent(game, 4, false, true));
  EXPECT_EQ(i32(save->block, 76), 31);
}

TEST_F(Saves, ThePreferenceBitsAndTheCarriedValue) {
  // Bit 26 asks for the slot of bit 25 (both in byte 83); the written file
  // shows the choice in bit 28.
  save->block[83] |= 0x06;
  save->slot = 0;
  ASSERT_TRUE(save->saveCurrent(game, -1, false, false));
  EXPECT_EQ(slotFile(1)[83] & 0x10, 0x10);
  EXPECT_EQ(save->block[83] & 0x10, 0);
  EXPECT_EQ(save->slot, 1);
  EXPECT_FALSE(fs::exists(saves / "savegame0"));

  // Without bit 26 the current slot is used.
  save->block[83] &= uint8_t(~0x04);
  save->slot = 0;
  ASSERT_TRUE(save->saveCurrent(game, -1, false, false));
  EXPECT_EQ(slotFile(0)[83] & 0x10, 0);

  // The value at 64 survives only when the target file holds the same.
  save->block[64] = 5;
  ASSERT_TRUE(save->saveCurrent(game, 1, false, false));
  EXPECT_EQ(i32(save->block, 64), 0);
  Bytes withValue = slotFile(1);
  putLE(withValue, 64, 7, 4);
  writeSlot(1, withValue);
  save->block[64] = 7;
  ASSERT_TRUE(save->saveCurrent(game, 1, false, false));
  EXPECT_EQ(les32(&slotFile(1)[64]), 7);

  // A cut file is no save to carry the value from.
  withValue.resize(1000);
  writeSlot(1, withValue);
  ASSERT_TRUE(save->saveCurrent(game, 1, false, false));
  EXPECT_EQ(les32(&slotFile(1)[64]), 0);
}

TEST_F(Saves, AnAutomaticLoadAfterAnotherLoadKeepsOnlyTheSlotBits) {
  writeSlot(0, savedGame(100, now));
  save->tryAutoLoad(game);
  ASSERT_TRUE(save->loaded);
  EXPECT_TRUE(save->autoLoadAllowed);
  // While a loaded game waits, nothing happens.
  game.money = 5;
  save->tryAutoLoad(game);
  EXPECT_EQ(game.money, 5);

  // After a load that cleared the permission: defaults with bits 25 and 26 kept.
  save->loaded = false;
  save->autoLoadAllowed = false;
  save->block[83] = 0x06 | 0x10;
  save->setMissionPassed(37, 3);
  save->tryAutoLoad(game);
  EXPECT_FALSE(save->loaded);
  EXPECT_TRUE(save->autoLoadAllowed);
  EXPECT_EQ(save->block[83], 0xC8 | 0x06);  // the default flags' byte with the two kept
  EXPECT_FALSE(save->isMissionPassed(37));
}

TEST_F(Saves, MissionStatesAndFlagBits) {
  for (int state = 0; state < 8; ++state) {
    save->setMissionPassed(37, state);
    EXPECT_EQ(save->isMissionPassed(37), (state & 3) == 3) << state;
  }
  // Mission 37: word 2 of the states, bits 10 and 11.
  EXPECT_EQ(le32(&save->block[1152]), 3u << 10);
  save->setMissionPassed(36, 1);
  EXPECT_TRUE(save->isMissionPassed(37));

  save->setBit(1188, 53, true);
  EXPECT_EQ(le32(&save->block[1192]), 1u << 21);
  EXPECT_EQ(save->word(1188, 53), 1 << 21);
  save->setBit(1196, 0, true);
  EXPECT_EQ(save->word(1188, 64) & 1, 1);  // the safehouse word is word 2 of the flag bits
  save->setBit(1188, 53, false);
  EXPECT_EQ(save->word(1192, 0), 0);

  // Outside the block nothing is read or written; states stay below the flag bits.
  const SaveGame::Block before = save->block;
  save->setBit(3504, 0, true);
  save->setBit(3500, 32, true);
  save->setBit(0, -1000000, true);
  save->setMissionPassed(176, 3);
  save->setMissionPassed(-1, 3);
  EXPECT_EQ(save->block, before);
  EXPECT_EQ(save->word(3501, 0), 0);
  EXPECT_FALSE(save->isMissionPassed(176));
  save->setMissionPassed(175, 3);
  EXPECT_EQ(le32(&save->block[1184]) >> 30, 3u);
}

}  // namespace
