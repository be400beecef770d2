// Pickups: streaming around the interest centres, collection and its
// rules, the respawn history, timers and fades, the capacity, dropped
// goodies, and the world pickups of a multiplayer game and their plug-in
// slots.
#include "story/pickups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/weapons.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"

namespace {

// Fixed-point scale: one world unit is 4096, so every unit count in these tests is multiplied by U
// before it reaches the game.
constexpr int32_t U = 4096;
constexpr int kHome = 70, kRow = 50;  // cell (70, 50) spans [0, 50) × [0, 50) units
constexpr int kPistol = 5, kSmg = 6;   // both in slot 3
constexpr int kMaxAmmo = 90, kDropAmmo = 12;

struct Point {
  int32_t x, y, z;
};
// A point dx, dy units into cell (cx, cy).
Point at(int cx, int cy, int dx, int dy, int dz = 0) {
  // Cell cx starts at cx * 50 - 3500 units and cell cy at cy * 50 - 2500, so cell (70, 50) starts
  // at the origin; for example at(73, 50, 5, 5) gives x = (3650 - 3500 + 5) * 4096 = 155 * 4096.
  return {(cx * 50 - 3500 + dx) * U, (cy * 50 - 2500 + dy) * U, dz * U};
}

// Packs a world pickup record: the amount as a little-endian 16-bit value in the first two bytes,
// then the type, then zero. A negative amount keeps its two's-complement bits, so -1 becomes 0xFF,
// 0xFF.
testkit::WorldPoint16 record(int type, int16_t amount, Point p) {
  const auto a = static_cast<uint16_t>(amount);
  return {{uint8_t(a & 0xFF), uint8_t(a >> 8), uint8_t(type), 0}, p.x, p.y, p.z};
}

// A world cell that carries only pickup records; the other members keep their defaults.
testkit::WorldCell cellWith(int cx, int cy, std::vector<testkit::WorldPoint16> pickups) {
  testkit::WorldCell c;
  c.cx = cx;
  c.cy = cy;
  c.pickups = std::move(pickups);
  return c;
}

// The health and pistol records sit in the home cell. The money lies three columns east, outside
// the 3×3 block around any point of the home cell.
const Point kHealth = at(kHome, kRow, 10, 10);
const Point kPistolAt = at(kHome, kRow, 20, 10);
const Point kMoneyFar = at(kHome + 3, kRow, 5, 5);

class PickupsTest : public ::testing::Test {
 protected:
  // The sample weapon table is patched before Weapons_Init reads it. Every record's column 11
  // becomes 7, and the pistol and SMG get 3, the slot that slot(3) reads back below. Weapon 7 gets
  // column 11 set to 4.
  static void SetUpTestSuite() {
    testkit::WeaponTablesData d = testkit::WeaponTablesData::sample();
    for (auto& r : d.weaponRecords) r[11] = 7;
    for (int w : {kPistol, kSmg}) {
      d.weaponRecords[size_t(w)][1] = kMaxAmmo;
      d.weaponRecords[size_t(w)][2] = 10;
      d.weaponRecords[size_t(w)][3] = kDropAmmo;
      d.weaponRecords[size_t(w)][11] = 3;
    }
    d.weaponRecords[7][3] = uint32_t(-5);  // a negative drop counts as none
    d.weaponRecords[7][11] = 4;
    // Static, so the directory outlives this function for the whole suite.
    static testkit::TempDir dir;
    dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
    ASSERT_TRUE(Weapons_Init(dir.path().string()));
  }

  // The home cell also holds a type 33 record and one whose type byte is 64 + 1, which streaming
  // must skip. Cell keys are cx * 100 + cy, so a naive neighbour of (5, 99) one row up is 599 + 1
  // = 600, the key of (6, 0); that cell holds a health record to catch it.
  void SetUp() override {
    game.collision.cells.clear();
    game.collision.data = testkit::world_bin(
        {cellWith(kHome, kRow,
                  {record(1, 0, kHealth), record(7, 30, kPistolAt), record(33, 5, at(kHome, kRow, 1, 1)),
                   record(64 + 1, 5, at(kHome, kRow, 2, 2))}),
         cellWith(kHome + 3, kRow, {record(0, 250, kMoneyFar)}),
         // The top row and the foot of the next column: a wrapped key of a
         // neighbour above the grid would name the second.
         cellWith(5, 99, {}), cellWith(6, 0, {record(1, 0, at(6, 0, 5, 5))})},
        14000);
    // Each test starts from an empty pickup list and a default player.
    clear();
  }
  void TearDown() override {
    clear();
    game.collision.cells.clear();
    game.collision.data.clear();
    game.tickCount = 0;
  }

  // setRole comes first because a role change itself resets the pickups and sets the capacity. The
  // later lines then restore the single-play flag and the rest of the game state that pickups
  // read.
  void clear() {
    game.multiplayer.setRole(game, MultiplayerWorld::Off);
    game.pickups.reset();
    game.pickups.multiplayer = false;
    game.player = Player{};
    game.playerVehicle = -1;
    game.vehicles.clear();
    game.peds.peds.clear();
    game.weapons.reset();
    game.wanted.reset();
    game.arrest = Game::Arrest{};
    game.focusOverride = false;
    game.money = 0;
    game.stats.reset();
  }

  // Moves only the player; a vehicle, if any, keeps its own position.
  void standAt(Point p) {
    game.player.pos[0] = p.x;
    game.player.pos[1] = p.y;
    game.player.pos[2] = p.z;
  }
  // tickCount is raised before update, so the first update of a test sees tick 1.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ++game.tickCount;
      game.pickups.update(game);
    }
  }
  // The first pickup of that type, or nullptr. The pointer is into the vector and goes stale once
  // pickups are added or removed.
  const Pickups::Pickup* find(int type) const {
    for (const auto& p : game.pickups.pickups)
      if (p.type == type) return &p;
    return nullptr;
  }
  // Types in list order, which is load order for streamed cells.
  std::vector<int> types() const {
    std::vector<int> out;
    for (const auto& p : game.pickups.pickups) out.push_back(p.type);
    return out;
  }

  Game& game = TheGame();
};

// The 3×3 block around the player streams in and out; skipped records; a
// remote player keeps his own block alive on a host.
TEST_F(PickupsTest, CellsStreamAroundEveryInterestCentre) {
  // Standing at (40, 40) in the home cell loads cells 69..71 × 49..51, so the far money at column
  // 73 stays out.
  standAt(at(kHome, kRow, 40, 40));
  tick();
  ASSERT_EQ(types(), (std::vector<int>{1, 7}));  // types 33 and above 63 skipped
  const Pickups::Pickup& health = game.pickups.pickups[0];
  EXPECT_EQ(health.placed, 1);
  EXPECT_EQ(health.timer, -1);
  // 70 * 100 + 50 = 7050.
  EXPECT_EQ(health.cellKey, kHome * 100 + kRow);
  EXPECT_EQ(health.sprite, 1);
  EXPECT_EQ(game.pickups.pickups[1].amount, 30);
  EXPECT_LT(health.id, game.pickups.pickups[1].id);

  // Each step sets the role and the remote ped, moves the player and runs one update, then
  // compares the whole list of types.
  struct Step {
    const char* name;
    Point player;
    bool host, remoteAtHome;
    std::vector<int> types;
  };
  const Step steps[] = {
      {"two cells east: home leaves, the far cell comes", at(kHome + 2, kRow, 5, 5), false, false, {0}},
      {"a remote player at home, but no host", at(kHome + 2, kRow, 5, 5), false, true, {0}},
      {"host: the remote player's block comes back", at(kHome + 2, kRow, 5, 5), true, true, {0, 1, 7}},
      {"remote player gone", at(kHome + 2, kRow, 5, 5), true, false, {0}},
      {"top row: nothing from the next column's foot", at(5, 99, 5, 5), false, false, {}},
  };
  for (const Step& s : steps) {
    // The role is written directly rather than through setRole, which would reset the pickups
    // between steps.
    game.multiplayer.role = s.host ? MultiplayerWorld::Host : MultiplayerWorld::Off;
    game.peds.peds.clear();
    if (s.remoteAtHome) {
      // A ped with puppet set counts as a remote player; only the x and y of its drivePosition are
      // set here.
      Pedestrians::Ped ped;
      ped.puppet = 1;
      const Point p = at(kHome, kRow, 30, 30);
      ped.drivePosition[0] = p.x, ped.drivePosition[1] = p.y;
      game.peds.peds.push_back(ped);
    }
    standAt(s.player);
    tick();
    EXPECT_EQ(types(), s.types) << s.name;
  }
  // No key may carry a row of 100 or more: from (5, 99) only rows 98 and 99 of columns 4..6 load.
  for (int32_t key : game.pickups.loadedCells) EXPECT_LT(key % 100, 100) << key;
  EXPECT_EQ(game.pickups.loadedCells.size(), 6u);  // 3 columns × rows 98, 99
}

// Health taken at 126: one tick taken, a history entry, a 15-tick fade;
// its cell reloads it only once the entry has run out (18000 at 2 a tick).
TEST_F(PickupsTest, ATakenPickupComesBackAfterTheHistoryRunsOut) {
  // Taken on tick 1, the history entry loses 2 a tick from 18000. The tick count after the wait is
  // back - 1, so the final tick is tick back: at 9003 the cell still holds the health back, and at
  // 9004 it reloads it.
  for (int back : {9003, 9004}) {
    clear();
    standAt(kHealth);
    // One below the 127 cap, so the health is eligible and the pickup tops it up to 127.
    game.player.health = 126;
    tick();
    const Pickups::Pickup* h = find(1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(game.player.health, 127);
    EXPECT_EQ(h->state, Pickups::kTaken);
    EXPECT_EQ(h->timer, 18000);
    // The fade climbs by 2 a tick: 3 after tick 1, 5 at tick 2, 29 at tick 14. On tick 15 the
    // pickup is removed.
    EXPECT_EQ(h->fade, 3);
    tick();  // tick 2
    EXPECT_EQ(find(1)->state, Pickups::kLeaving);
    EXPECT_EQ(find(1)->fade, 5);
    // The history entry appears only on the tick after the pickup is taken, still at 18000.
    EXPECT_EQ(game.pickups.collected[0].inUse, 1);
    EXPECT_EQ(game.pickups.collected[0].timer, 18000);
    EXPECT_EQ(game.pickups.collected[0].type, 1);
    tick(12);  // tick 14
    EXPECT_EQ(find(1)->fade, 29);
    tick();  // tick 15
    EXPECT_EQ(find(1), nullptr);

    // Five columns away the home cell is out of every block, so it unloads and only the history
    // entry counts down.
    standAt(at(kHome + 5, kRow, 5, 5));
    tick(back - 1 - 15);
    standAt(kHealth);  // full health: it stays if it comes
    tick();
    EXPECT_EQ(find(1) != nullptr, back == 9004) << back;
  }
}

// Dropped money lives 500 ticks, then fades out through 3.
TEST_F(PickupsTest, DroppedGoodiesTimeOut) {
  standAt(at(kHome, kRow, 40, 40));
  // Dropped two units above the ground at (40, 10).
  const Point p = at(kHome, kRow, 40, 10, 2);
  const int32_t pos[3] = {p.x, p.y, p.z};
  // Created at tick 0; after 499 ticks its timer reads 2. On the 500th tick it turns to leaving
  // with the timer at -1 and the same 2-a-tick fade as a taken pickup.
  ASSERT_NE(game.pickups.addDroppedMoney(40, pos), nullptr);
  tick(499);
  EXPECT_EQ(find(0)->timer, 2);
  tick();
  EXPECT_EQ(find(0)->state, Pickups::kLeaving);
  EXPECT_EQ(find(0)->timer, -1);
  EXPECT_EQ(find(0)->fade, 5);
  tick(12);
  EXPECT_EQ(find(0)->fade, 29);
  tick();
  EXPECT_EQ(find(0), nullptr);
}

// What the player takes, per type and situation.
TEST_F(PickupsTest, CollectTakesOnlyWhatThePlayerCanUse) {
  // One row per situation. wanted is applied only when non-zero and grace forces the no-crime
  // state; result tells whether the pickup ends kTaken, and state is the exact state expected.
  struct Case {
    const char* name;
    int type, amount;
    int health, armour, wanted;
    bool grace, inVehicle, dead;
    bool result;
    int state;
  };
  const Case cases[] = {
      {"health at 127 stays", 1, 0, 127, 0, 0, false, false, false, false, Pickups::kLive},
      {"health at 126 taken", 1, 0, 126, 0, 0, false, false, false, true, Pickups::kTaken},
      {"armour at 127 stays", 2, 0, 100, 127, 0, false, false, false, false, Pickups::kLive},
      {"armour at 20 taken", 2, 0, 100, 20, 0, false, false, false, true, Pickups::kTaken},
      {"bribe at level 0 stays", 3, 0, 100, 0, 0, false, false, false, false, Pickups::kLive},
      {"bribe in the no-crime state stays", 3, 0, 100, 0, 2, true, false, false, false, Pickups::kLive},
      {"bribe at level 2 taken", 3, 0, 100, 0, 2, false, false, false, true, Pickups::kTaken},
      {"bribe from a car", 3, 0, 100, 0, 2, false, true, false, true, Pickups::kTaken},
      {"health from a car is not touched", 1, 0, 10, 0, 0, false, true, false, false, Pickups::kLive},
      {"nothing while dead", 1, 0, 10, 0, 0, false, false, true, false, Pickups::kLive},
      {"money leaves", 0, 150, 100, 0, 0, false, false, false, false, Pickups::kLeaving},
  };
  // clear() runs for each case, so money from earlier cases cannot add up; the 150 checked after
  // the loop comes from the last case alone.
  for (const Case& c : cases) {
    clear();
    game.player.health = c.health;
    game.player.armour = c.armour;
    if (c.wanted) game.wanted.setLevel(c.wanted, false, true);
    if (c.grace) game.wanted.crimeState = WantedManager::kNoCrime;
    game.player.dead = c.dead;
    Point p = at(kHome, kRow, 30, 30);
    // In a vehicle the pickup is tested against the vehicle's position, not the player's, with a
    // larger box.
    if (c.inVehicle) {
      game.vehicles.emplace_back();
      game.playerVehicle = 0;
      game.vehicles[0].pos[0] = p.x + 3 * U;  // in the vehicle's wider box
      game.vehicles[0].pos[1] = p.y;
      game.vehicles[0].pos[2] = p.z;
    } else {
      // The on-foot box reaches 2 units sideways and 4 units up, as the claim checks below show at
      // one 4096th past each.
      standAt({p.x + 2 * U, p.y - 2 * U, p.z + 4 * U});  // on the edge of the box
    }
    const int32_t pos[3] = {p.x, p.y, p.z};
    Pickups::Pickup* pk = game.pickups.add(c.type, pos, c.amount, -1);
    ASSERT_NE(pk, nullptr) << c.name;
    // process runs the step for one pickup directly, without streaming or history, so the case
    // alone decides the result.
    game.pickups.process(game, *pk);
    const bool taken = pk->state == Pickups::kTaken;
    EXPECT_EQ(taken, c.result) << c.name;
    EXPECT_EQ(pk->state, c.state) << c.name;
    // The 18000-tick timer is set only when the pickup is taken; a leaving money pickup keeps -1.
    EXPECT_EQ(pk->timer, taken ? 18000 : -1) << c.name;
    if (c.type == 1 && taken) { EXPECT_EQ(game.player.health, 127) << c.name; }
    if (c.type == 2 && taken) { EXPECT_EQ(game.player.armour, 127) << c.name; }
    if (c.type == 3 && taken) { EXPECT_EQ(game.wanted.level, c.wanted - 1) << c.name; }
  }
  EXPECT_EQ(game.money, 150);
  EXPECT_EQ(game.stats.get(StatField::moneyPickedUp), 150u);
  game.vehicles.clear();
}

// Weapons: full ammunition leaves the pickup lying; a higher-numbered
// weapon of slots 2..5 replaces the held one; a placed weapon respawns,
// a dropped one does not.
TEST_F(PickupsTest, WeaponPickupsFollowTheSlotRules) {
  const Point p = at(kHome, kRow, 30, 30);
  const int32_t pos[3] = {p.x, p.y, p.z};
  standAt(p);

  // The pistol is created at its maximum of 90, so a pistol pickup has nothing to add and is not
  // eligible.
  game.weapons.create(3, kPistol, kMaxAmmo);
  Pickups::Pickup* full = game.pickups.add(Pickups::typeFromWeapon(kPistol), pos, 10, -1);
  EXPECT_FALSE(Pickups::eligible(game, *full));
  EXPECT_FALSE(game.pickups.collect(game, *full));
  EXPECT_EQ(full->state, Pickups::kLive);
  game.pickups.reset();

  // With ammunition below the maximum, the higher-numbered SMG in the same slot is eligible and
  // replaces the pistol, keeping the 20 rounds and adding the pickup's 10.
  game.weapons.slot(3)->ammo = 20;
  Pickups::Pickup* smg = game.pickups.add(Pickups::typeFromWeapon(kSmg), pos, 10, -1);
  EXPECT_TRUE(Pickups::eligible(game, *smg));
  EXPECT_TRUE(game.pickups.collect(game, *smg));
  EXPECT_EQ(game.weapons.slot(3)->type, kSmg);
  EXPECT_EQ(smg->state, Pickups::kTaken);
  EXPECT_EQ(smg->timer, 18000);

  // Given one unit below the player; the dropped weapon is stored at p.z instead.
  const int32_t raised[3] = {p.x, p.y, p.z - U};
  Pickups::Pickup* dropped = game.pickups.addDroppedWeapon(kSmg, raised);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->pos[2], p.z);
  EXPECT_EQ(dropped->amount, kDropAmmo);
  EXPECT_EQ(dropped->timer, 1000);
  // collect returns false for a dropped weapon, yet its 12 rounds are added and it goes straight
  // to leaving, with no history to bring it back.
  EXPECT_FALSE(game.pickups.collect(game, *dropped));
  EXPECT_EQ(dropped->state, Pickups::kLeaving);
  EXPECT_EQ(game.weapons.slot(3)->ammo, 20 + 10 + kDropAmmo);
}

TEST_F(PickupsTest, TypeTablesAndDroppedGoodies) {
  EXPECT_EQ(Pickups::typeFromWeapon(19), 31);
  EXPECT_EQ(Pickups::typeFromWeapon(18), 24);
  // Weapon numbers outside the mapped range, and 24, 25, 27 and 28, have no pickup type.
  for (int w : {0, -3, 24, 25, 27, 28}) EXPECT_EQ(Pickups::typeFromWeapon(w), -1) << w;
  EXPECT_EQ(Pickups::weaponFromType(30), 1);
  EXPECT_EQ(Pickups::weaponFromType(32), 0);
  EXPECT_EQ(Pickups::typeInfo(0), -1);
  EXPECT_EQ(Pickups::typeInfo(27), -1);
  EXPECT_EQ(Pickups::typeInfo(31), 33);

  const Point p = at(kHome, kRow, 5, 5);
  const int32_t pos[3] = {p.x, p.y, p.z};
  // Money below 100 uses sprite 0 and money of 100 or more uses 34.
  EXPECT_EQ(game.pickups.add(0, pos, 99, -1)->sprite, 0);
  EXPECT_EQ(game.pickups.add(0, pos, 100, -1)->sprite, 34);
  // Type 27 has no typeInfo entry, so add refuses it.
  EXPECT_EQ(game.pickups.add(27, pos, 1, -1), nullptr);
  Pickups::Pickup* money = game.pickups.addDroppedMoney(500, pos);
  // Dropped money is raised by 6144, one and a half units, and takes the key of the cell it lies
  // in.
  EXPECT_EQ(money->pos[2], p.z + 6144);
  EXPECT_EQ(money->sprite, 34);
  EXPECT_EQ(money->cellKey, kHome * 100 + kRow);
  // Weapon 7's drop ammunition of -5 comes out as 0.
  EXPECT_EQ(game.pickups.addDroppedWeapon(7, pos)->amount, 0);  // negative drop ammunition
  EXPECT_EQ(game.pickups.addDroppedWeapon(24, pos), nullptr);
}

// Single play holds 30: from 26 on, add first sends the live temporary
// pickup with the smallest timer into its fade; dropped goodies stop at 26.
TEST_F(PickupsTest, CapacityAndForceFree) {
  // With no pickups there is nothing to send into a fade.
  const Point p = at(kHome, kRow, 5, 5);
  const int32_t pos[3] = {p.x, p.y, p.z};
  EXPECT_FALSE(game.pickups.forceFree());
  for (int i = 0; i < 25; ++i) game.pickups.add(1, pos, 0, -1);
  // Indices 0..24 are permanent (timer -1); index 25 has timer 700 and index 26 has 500 but is
  // marked taken.
  game.pickups.add(1, pos, 0, 700);
  game.pickups.add(1, pos, 0, 500);
  game.pickups.pickups[26].state = Pickups::kTaken;  // not live: never chosen
  game.pickups.pickups[26].timer = 10;
  ASSERT_EQ(game.pickups.pickups.size(), 27u);
  // At 27 pickups, which is 26 or more, dropped goodies are refused.
  EXPECT_EQ(game.pickups.addDroppedMoney(5, pos), nullptr);
  EXPECT_EQ(game.pickups.addDroppedWeapon(kPistol, pos), nullptr);
  game.pickups.pickups.pop_back();  // 26

  // At 26, add first sends the only live temporary pickup, index 25 with timer 700, into its fade,
  // which starts at 1. The new 900 one lands at index 26.
  ASSERT_NE(game.pickups.add(1, pos, 0, 900), nullptr);
  EXPECT_EQ(game.pickups.pickups[25].state, Pickups::kLeaving);
  EXPECT_EQ(game.pickups.pickups[25].fade, 1);
  while (game.pickups.pickups.size() < 30) game.pickups.add(1, pos, 0, -1);
  // At 30 the 900 pickup is sent into its fade, yet add still fails, since the fading pickup still
  // holds its place.
  EXPECT_EQ(game.pickups.add(1, pos, 0, -1), nullptr);
  EXPECT_EQ(game.pickups.pickups[26].state, Pickups::kLeaving);  // the 900 one

  // With the multiplayer flag both limits no longer stop an add.
  game.pickups.multiplayer = true;
  EXPECT_NE(game.pickups.add(1, pos, 0, -1), nullptr);
  EXPECT_NE(game.pickups.addDroppedMoney(5, pos), nullptr);
}

// setRole resets the pickups and sets the capacity of a multiplayer game.
TEST_F(PickupsTest, RoleChangesResetThePickups) {
  const Point p = at(kHome, kRow, 5, 5);
  const int32_t pos[3] = {p.x, p.y, p.z};
  game.pickups.add(1, pos, 0, -1);
  ASSERT_TRUE(game.multiplayer.setRole(game, MultiplayerWorld::Host));
  EXPECT_TRUE(game.pickups.pickups.empty());
  EXPECT_EQ(game.pickups.capacity(), 256);
  ASSERT_TRUE(game.multiplayer.setRole(game, MultiplayerWorld::Off));
  EXPECT_EQ(game.pickups.capacity(), 30);
}

// The host lists its pickups and validates claims; the client mirrors
// them, names the one the player touches and applies the grant.
TEST_F(PickupsTest, WorldPickupsOnHostAndClient) {
  const Point p = at(kHome, kRow, 30, 30);
  const int32_t pos[3] = {p.x, p.y, p.z};
  // Records must declare a size of at least 32; 31 is refused below.
  ZoqWorldPickup rec{};
  rec.size = 32;

  // Host.
  game.multiplayer.setRole(game, MultiplayerWorld::Host);
  Pickups::Pickup* armour = game.pickups.add(2, pos, 0, -1);
  const uint32_t armourId = armour->id;
  const uint32_t bribeId = game.pickups.add(3, pos, 0, -1)->id;
  game.pickups.add(0, pos, 70, 1000);
  // Index 1 is the bribe; indices run in list order, so 3 is one past the end.
  ASSERT_TRUE(game.pickups.getWorld(1, &rec));
  EXPECT_EQ(rec.id, bribeId);
  EXPECT_EQ(rec.type, 3);
  EXPECT_EQ(rec.flags, 1u);
  EXPECT_EQ(rec.position[0], p.x);
  EXPECT_FALSE(game.pickups.getWorld(3, &rec));
  EXPECT_FALSE(game.pickups.getWorld(-1, &rec));
  EXPECT_EQ(game.pickups.takeWorldClaim(game), 0u);  // host: the client's call

  struct Claim {
    const char* name;
    uint32_t id;
    int32_t dx, dy, dz;
    int inVehicle;
    bool ok;
  };
  // On foot the box is ±2 units sideways with 2 up accepted and 4 up and a 4096th refused. From a
  // car it reaches 4 units sideways and 8 down, and armour cannot be taken from a car. The
  // taken-already row needs the successful claim before it.
  const Claim claims[] = {
      {"2 units and a 4096th away", armourId, 2 * U + 1, 0, 0, 0, false},
      {"4 units up and a 4096th", armourId, 0, 0, 4 * U + 1, 0, false},
      {"from a car: not a vehicle pickup", armourId, 0, 0, 0, 1, false},
      {"from a car 4 units and a 4096th", bribeId, 0, -4 * U - 1, 0, 1, false},
      {"unknown id", 999, 0, 0, 0, 0, false},
      {"2 units on each axis", armourId, 2 * U, -2 * U, 2 * U, 0, true},
      {"taken already", armourId, 0, 0, 0, 0, false},
      {"from a car 4, 4, 8 units", bribeId, 4 * U, 4 * U, -8 * U, 1, true},
  };
  for (const Claim& c : claims) {
    const int32_t claimer[3] = {p.x + c.dx, p.y + c.dy, p.z + c.dz};
    ZoqWorldPickup out{};
    out.size = 40;
    EXPECT_EQ(game.pickups.claimWorld(game, c.id, claimer, c.inVehicle, &out), c.ok) << c.name;
    if (c.ok) { EXPECT_EQ(out.id, c.id) << c.name; }
  }
  // The claimed armour gets the same 18000 history timer as a local take, but the host's own
  // player is not given it.
  EXPECT_EQ(game.pickups.pickups[0].state, Pickups::kTaken);
  EXPECT_EQ(game.pickups.pickups[0].timer, 18000);
  EXPECT_EQ(game.player.armour, 0);  // the host's player gains nothing
  EXPECT_FALSE(game.pickups.claimWorld(game, game.pickups.pickups[2].id, nullptr, 0, &rec));
  ZoqWorldPickup shortRec{};
  shortRec.size = 31;
  EXPECT_FALSE(game.pickups.claimWorld(game, game.pickups.pickups[2].id, pos, 0, &shortRec));
  EXPECT_FALSE(game.pickups.getWorld(0, &shortRec));
  // The money was placed with a 1000 timer, so a claim sends it into its fade instead of kTaken.
  EXPECT_TRUE(game.pickups.claimWorld(game, game.pickups.pickups[2].id, pos, 0, &rec));
  EXPECT_EQ(game.pickups.pickups[2].state, Pickups::kLeaving);  // money does not come back
  EXPECT_FALSE(game.pickups.setWorld(game, &rec));              // host: the client's call

  // Client.
  game.multiplayer.setRole(game, MultiplayerWorld::Client);
  // Fields in order: size, id, type, amount, position, flags.
  ZoqWorldPickup health{32, 77, 1, 0, {p.x, p.y, p.z}, 0};
  EXPECT_TRUE(game.pickups.setWorld(game, &health));
  ZoqWorldPickup moved = health;
  moved.position[0] += 10 * U;
  // A second record with a known id is accepted but neither adds a pickup nor moves the first.
  EXPECT_TRUE(game.pickups.setWorld(game, &moved));
  ASSERT_EQ(game.pickups.pickups.size(), 1u);
  EXPECT_EQ(game.pickups.pickups[0].pos[0], p.x);
  // Refused: flags 2, id 0, a negative amount, type 26 and type 32.
  for (auto [id, type, amount, flags] : {std::tuple{78u, 1, 0, 2u}, {0u, 1, 0, 0u}, {78u, 1, -1, 0u},
                                         {78u, 26, 0, 0u}, {78u, 32, 0, 0u}}) {
    ZoqWorldPickup bad{32, id, type, amount, {p.x, p.y, p.z}, flags};
    EXPECT_FALSE(game.pickups.setWorld(game, &bad)) << id << " " << type << " " << amount << " " << flags;
  }

  // Three units east is outside the ±2-unit box.
  standAt({p.x + 3 * U, p.y, p.z});
  EXPECT_EQ(game.pickups.takeWorldClaim(game), 0u);  // out of reach
  standAt(p);
  game.player.health = 127;
  EXPECT_EQ(game.pickups.takeWorldClaim(game), 0u);  // not eligible
  game.player.health = 60;
  // The claim names the pickup but changes nothing; on a client only grantWorld changes the
  // player.
  EXPECT_EQ(game.pickups.takeWorldClaim(game), 77u);
  tick(3);  // a client takes, times out and fades nothing itself
  EXPECT_EQ(game.pickups.pickups[0].state, Pickups::kLive);
  EXPECT_EQ(game.player.health, 60);

  EXPECT_TRUE(game.pickups.grantWorld(game, &health));
  EXPECT_EQ(game.player.health, 127);
  // At full health the grant gives nothing but still returns true.
  EXPECT_TRUE(game.pickups.grantWorld(game, &health));  // nothing given, still accepted
  ZoqWorldPickup cash{32, 80, 0, 250, {0, 0, 0}, 0};
  EXPECT_TRUE(game.pickups.grantWorld(game, &cash));
  EXPECT_EQ(game.money, 250);
  EXPECT_EQ(game.stats.get(StatField::moneyPickedUp), 250u);
  // A negative amount makes the grant fail.
  cash.amount = -1;
  EXPECT_FALSE(game.pickups.grantWorld(game, &cash));
  EXPECT_FALSE(game.pickups.grantWorld(game, nullptr));
  EXPECT_EQ(game.pickups.pickups.size(), 1u);

  // Removes the mirrored pickup by id; a second removal finds nothing.
  EXPECT_TRUE(game.pickups.removeWorld(77));
  EXPECT_FALSE(game.pickups.removeWorld(77));
}

// The plug-in slots reach the game's pickups.
TEST_F(PickupsTest, PluginSlotsReachThePickups) {
  // The host API slots return 1 for success and 0 for failure, or an id for the claim.
  const ZoqHostApi* t = Plugins_HostApi();
  const Point p = at(kHome, kRow, 30, 30);
  const int32_t pos[3] = {p.x, p.y, p.z};
  game.multiplayer.setRole(game, MultiplayerWorld::Host);
  const uint32_t id = game.pickups.add(1, pos, 0, -1)->id;
  ZoqWorldPickup rec{};
  rec.size = 32;
  ASSERT_EQ(t->mp_get_pickup(0, &rec), 1);
  // One 4096th beyond the 2-unit box in y.
  const int32_t far[3] = {p.x, p.y + 2 * U + 1, p.z};
  EXPECT_EQ(t->mp_claim_pickup(id, far, 0, &rec), 0);
  EXPECT_EQ(t->mp_claim_pickup(id, pos, 0, &rec), 1);
  EXPECT_EQ(t->mp_remove_pickup(id), 1);

  game.multiplayer.setRole(game, MultiplayerWorld::Client);
  // rec still holds the pickup copied out by the claim; only its id is changed for the client to
  // mirror.
  rec.id = 5;
  EXPECT_EQ(t->mp_set_pickup(&rec), 1);
  standAt(p);
  game.player.health = 10;
  EXPECT_EQ(t->mp_take_pickup_claim(), 5);
  EXPECT_EQ(t->mp_grant_pickup(&rec), 1);
  EXPECT_EQ(game.player.health, 127);
}

}  // namespace
