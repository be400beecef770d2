// The player, vehicle, world, camera, radio, weapon, ped and query slots of
// the host table on a small populated game: what each one does and what it
// refuses without touching the game or the plug-in's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/plugins.h"
#include "testkit/ped_sprites_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"
#include "world/pedsprites.h"

namespace {

using testkit::VehicleModelRecord;

// Fixed-point scale between plug-in floats and game integers: one world unit is 4096 raw units, so
// set_pos of 1.5 lands on 6144 and a vehicle spawned at x = -5 sits at -5 * U.
constexpr int32_t U = 4096;
// NaN and infinity are the non-finite inputs that the position, heading, density and camera slots
// below are expected to refuse or ignore.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every slot is reached through the host table that Plugins_HostApi returns, the same table a
// loaded plug-in gets, so these tests exercise the exact entry points plug-ins call.
const ZoqHostApi& api() { return *Plugins_HostApi(); }

// Models: 0 "taxi.vehicle" (a car), 1 a bike, 2 a kind that is never spawned.
std::vector<VehicleInfo> sampleInfos() {
  // Three model records: the renamed car at index 0, a bike at 1, and at 2 a car record whose kind
  // is set to 2, which vehicle_spawnable and both spawn slots then refuse. EXPECT_TRUE is used
  // instead of ASSERT_TRUE because the helper returns a value.
  VehicleModelRecord taxi = VehicleModelRecord::car();
  taxi.name = "taxi.vehicle";
  VehicleModelRecord never = VehicleModelRecord::car();
  never.kind = 2;
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(
      ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{taxi, VehicleModelRecord::bike(), never}), infos));
  return infos;
}

// TheGame() is one shared game, so the fixture resets every field these tests touch before and
// after each test; a test that leaves a list or a role behind would otherwise change the next
// test's ids and counts.
class GameplaySlots : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    // Plug-ins are shut down before the reset so their hooks and blips are gone before the lists
    // they refer to are cleared.
    Plugins_Shutdown();
    reset();
  }

  // Restores an empty, on-foot game: playerVehicle -1 and task.vehicle -1 mean no vehicle, and
  // nextVehicleId 1 makes the first spawned car id 1 and the second id 2, which every id in these
  // tests counts on.
  static void reset() {
    Game& game = TheGame();
    game.vehicles.clear();
    game.vehicleIndices.clear();
    game.vehicleInfos.clear();
    game.peds.peds.clear();
    game.player = Player{};
    game.playerVehicle = -1;
    game.playerSeat = 0;
    game.task = PlayerTask{};
    // PlayerTask{} alone would leave the task's vehicle at its default, so it is set to -1 again
    // after the reset.
    game.task.vehicle = -1;
    game.nextVehicleId = 1;
    game.collision = Collision{};
    game.pedSprites.animTable.clear();
    game.pedSprites.palettes.clear();
    game.traffic.drivers.clear();
    game.multiplayer.role = MultiplayerWorld::Off;
    game.blips.clear();
    game.weaponCycle = 0;
    game.aimOverride = {};
    game.explosions.clear();
  }

  // Vehicle 1 a car at (0, 20), vehicle 2 a bike at (30, 0); the body at
  // the origin facing +y; ped sprites with four appearance entries.
  static void populate() {
    Game& game = TheGame();
    game.vehicleInfos = sampleInfos();
    // Positions are in raw units: the car's y is 20 * U = 81920 and the bike's x is 30 * U =
    // 122880.
    const int32_t carAt[3] = {0, 20 * U, 0}, bikeAt[3] = {30 * U, 0, 0};
    // spawnCar returns the list index, 0 for the car and 1 for the bike; with nextVehicleId at 1
    // they get ids 1 and 2. The last argument is the colour that get_vehicle later reports, for
    // example 4 for the bike.
    ASSERT_EQ(game.spawnCar(0, carAt, 0, 3), 0);
    ASSERT_EQ(game.spawnCar(1, bikeAt, 0, 4), 1);
    game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
    game.player.setHeading(0);
    // The animation table has entries for model 0 and kPerModel; the set_player_look cases accept
    // models 0 and 1 against it and refuse model 2.
    game.pedSprites.animTable =
        testkit::ped_anim_table({{0, testkit::PedAnimationRecord::simple(4, 256, false)},
                                 {PedSprites::kPerModel, testkit::PedAnimationRecord::simple(4, 256, false)}});
    // Four palettes give four appearance entries, so a look of 0 to 3 is accepted and a look of 4
    // is refused.
    game.pedSprites.palettes = testkit::ped_palettes(std::vector<std::array<uint16_t, 16>>(4));
  }

  // Maps a plug-in id to its list index with the same lookup the slots use. An unknown id gives
  // -1, which size_t turns into a huge index, so at() throws instead of reading past the list.
  static Vehicle& vehicle(uint32_t id) { return TheGame().vehicles.at(size_t(GameplayApi_VehicleIndex(id))); }

  // Seats the player directly, without an enter task, so the slots see the player in that vehicle.
  // The helper sets the player's vehicle index and seat, puts -2 in that seat's occupant slot, and
  // raises the seated flag.
  static void seatPlayer(uint32_t id, int seat) {
    Game& game = TheGame();
    game.playerVehicle = GameplayApi_VehicleIndex(id);
    game.playerSeat = seat;
    vehicle(id).occupants[seat] = -2;
    game.player.seated = 1;
  }
};

// --- Player ------------------------------------------------------------------

TEST_F(GameplaySlots, PlayerStateOnFootAndInAVehicle) {
  // These slots read the player's own body, not the vehicles, so populate mainly supplies the car
  // used for the seated half.
  populate();
  Game& game = TheGame();
  game.player.pos[0] = 3 * U;
  // A full turn is 65536 raw units, so -16384 is a quarter turn and reads back as +90 degrees: a
  // negative raw heading is a positive angle in degrees.
  game.player.setHeading(-16384);  // 90 degrees; the body keeps its heading as a facing vector
  ZoqPlayerState s{};
  // The record asks for 60 bytes, but the slot fills only the 52 it knows and writes 52 back into
  // size.
  s.size = 60;
  ASSERT_EQ(api().player_state(&s), 1);
  EXPECT_EQ(s.size, 52u);
  EXPECT_EQ(s.position[0], 3.0f);
  EXPECT_NEAR(s.heading, 90.0f, 0.01f);
  EXPECT_EQ(s.vehicle, 0u);
  EXPECT_EQ(s.flags, 0u);

  seatPlayer(1, 0);
  // A raw heading of 16384 reads back as -90 degrees. Once seated, the position and heading come
  // from the vehicle, not the body.
  vehicle(1).teleport(std::array<int32_t, 3>{U, 2 * U, 0}.data(), 16384);
  game.player.dead = 1;
  ASSERT_EQ(api().player_state(&s), 1);
  EXPECT_EQ(s.vehicle, 1u);
  EXPECT_EQ(s.position[1], 2.0f);
  EXPECT_NEAR(s.heading, -90.0f, 0.01f);
  // Flags go from 0 (on foot and alive) to 3 (seated and dead).
  EXPECT_EQ(s.flags, 3u);

  // A short record or none is refused and left as it was.
  ZoqPlayerState shortRecord{};
  shortRecord.size = 51;
  shortRecord.heading = 7.0f;
  EXPECT_EQ(api().player_state(&shortRecord), 0);
  EXPECT_EQ(shortRecord.heading, 7.0f);
  EXPECT_EQ(api().player_state(nullptr), 0);
}

TEST_F(GameplaySlots, PlayerHeadingLookAndPosition) {
  populate();
  Game& game = TheGame();
  // The sign flips between degrees and raw units: -90 degrees becomes raw +16384, the inverse of
  // the reading in the previous test.
  EXPECT_EQ(api().set_player_heading(-90.0f), 1);
  EXPECT_NEAR(game.player.heading(), 16384, 1);
  struct LookCase {
    const char* what;
    int model, look1, look2, result;
  };
  const LookCase looks[] = {
      {"model 1", 1, 3, 0, 1}, {"model 0", 0, 0, 2, 1},       {"model 2", 2, 0, 0, 0},
      {"negative look", 0, -1, 0, 0}, {"look past the entries", 0, 4, 0, 0},
  };
  for (const LookCase& c : looks) {
    SCOPED_TRACE(c.what);
    // Each case starts from colour 9, so an unchanged 9 shows that a refused look wrote nothing.
    game.player.model = 1, game.player.colour0 = 9, game.player.colour1 = 9;
    EXPECT_EQ(api().set_player_look(c.model, c.look1, c.look2), c.result);
    EXPECT_EQ(game.player.colour0, c.result ? uint32_t(c.look1) : 9u);
  }

  // Positions: truncated toward zero, velocity cleared; bad ones change nothing.
  game.player.vel[0] = 5;
  // 1.5 * 4096 = 6144 exactly. -2.00005 * 4096 is about -8192.2, which truncates toward zero to
  // -8192, not down to -8193.
  const float at[3] = {1.5f, -2.00005f, 0.0f};
  api().set_pos(at);
  EXPECT_EQ(game.player.pos[0], 6144);
  EXPECT_EQ(game.player.pos[1], -8192);
  EXPECT_EQ(game.player.vel[0], 0);
  // Each of these is refused: a NaN, an infinity, and 40000 units, which is past the 32768 limit
  // that spawn_vehicle_at also enforces.
  const float bad[][3] = {{kNaN, 0, 0}, {0, kInf, 0}, {0, 0, 40000.0f}};
  for (const auto& p : bad) {
    api().set_pos(p);
    EXPECT_EQ(game.player.pos[0], 6144);
  }
  api().set_pos(nullptr);
  float got[3];
  // get_pos converts back by dividing by U, so 6144 reads as 1.5.
  api().get_pos(got);
  EXPECT_EQ(got[0], 1.5f);

  // Refusals: not finite, in a vehicle, dead, getting in or out.
  EXPECT_EQ(api().set_player_heading(kNaN), 0);
  // Walking to a door counts as getting in. Both the heading and the look are refused while it
  // lasts.
  game.task.state = PlayerTask::TaskWalkToDoor;
  EXPECT_EQ(api().set_player_heading(10.0f), 0);
  EXPECT_EQ(api().set_player_look(0, 0, 0), 0);
  game.task.state = PlayerTask::TaskNone;
  seatPlayer(1, 0);
  EXPECT_EQ(api().set_player_heading(10.0f), 0);
  // The seated refusal left the heading at the value set at the start of the test.
  EXPECT_NEAR(game.player.heading(), 16384, 1);
}

TEST_F(GameplaySlots, ConditionSeatEntryEnterAndExit) {
  populate();
  Game& game = TheGame();
  game.player.health = 90;
  game.player.armour = 20;
  game.player.gait = 3;
  int health = -1, armour = -1, gait = -1, firing = -1;
  // Each out pointer is optional. The call succeeds with all four null, as the next line shows.
  EXPECT_EQ(api().player_condition(&health, &armour, &gait, &firing), 1);
  EXPECT_EQ(health, 90);
  EXPECT_EQ(armour, 20);
  EXPECT_EQ(gait, 3);
  EXPECT_EQ(firing, 0);
  EXPECT_EQ(api().player_condition(nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(api().player_seat(), -1);
  // On foot there is no entry to report, and the seat pointer must stay at the caller's 77.
  int seat = 77;
  EXPECT_EQ(api().player_entry(&seat), 0u);
  EXPECT_EQ(seat, 77);

  struct EnterCase {
    const char* what;
    uint32_t id;
    bool dead, noSprites;
    int result;
  };
  const EnterCase cases[] = {
      {"id 0", 0, false, false, 0},       {"unknown id", 99, false, false, 0},
      {"dead", 1, true, false, 0},        {"no ped sprites", 1, false, true, 0},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.what);
    game.player.dead = c.dead;
    // With the animation table cleared there are no ped sprites to animate, so the enter task is
    // refused. The table stays cleared for later cases and is rebuilt after the loop.
    if (c.noSprites) game.pedSprites.animTable.clear();
    EXPECT_EQ(api().enter_vehicle(c.id), c.result);
    EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
  }
  game.pedSprites.animTable = testkit::ped_anim_table({{0, testkit::PedAnimationRecord::simple(4, 256, false)}});
  game.player.dead = 0;
  // The car is at y = 20 units, so the body at y = 14 is 6 units from it, close enough for
  // enter_vehicle to start.
  game.player.pos[1] = 14 * U;  // within reach of the car
  EXPECT_EQ(api().exit_vehicle(), 0);  // on foot
  EXPECT_EQ(api().enter_vehicle(1), 1);
  EXPECT_NE(game.task.state, PlayerTask::TaskNone);
  // player_entry reports the vehicle id being entered (1) and copies the seat the task picked.
  EXPECT_EQ(api().player_entry(&seat), 1u);
  EXPECT_EQ(seat, game.task.seat);
  EXPECT_EQ(api().enter_vehicle(1), 0);  // already getting in
  // player_state(nullptr) is refused even while an entry is under way.
  EXPECT_EQ(api().player_state(nullptr), 0);
}

// --- Vehicle models ------------------------------------------------------------

TEST_F(GameplaySlots, ModelNamesSpawnableAndSpawnAhead) {
  populate();
  Game& game = TheGame();
  // vehicle_count counts model records, 3 here, not vehicles in the world.
  EXPECT_EQ(api().vehicle_count(), 3);
  // The record's name "taxi.vehicle" is reported as "Taxi". Indices 3 and -1 fall outside the
  // three models.
  EXPECT_STREQ(api().vehicle_name(0), "Taxi");
  EXPECT_EQ(api().vehicle_name(3), nullptr);
  EXPECT_EQ(api().vehicle_name(-1), nullptr);
  EXPECT_EQ(api().vehicle_spawnable(0), 1);
  EXPECT_EQ(api().vehicle_spawnable(1), 1);
  EXPECT_EQ(api().vehicle_spawnable(2), 0);
  EXPECT_EQ(api().vehicle_spawnable(3), 0);
  // spawn_vehicle takes a model index. Model 2 is refused, the same model that vehicle_spawnable
  // reports as 0.
  EXPECT_EQ(api().spawn_vehicle(2), 0);

  // On foot: 6 units ahead of the body along its facing (+y).
  ASSERT_EQ(api().spawn_vehicle(0), 1);
  // The body is at the origin facing +y, so 6 units ahead is (0, 6 * U).
  EXPECT_EQ(game.vehicles.back().pos[0], 0);
  EXPECT_EQ(game.vehicles.back().pos[1], 6 * U);
  // Driving the car at (0, 20) turned to face +x: 10 units ahead of it.
  seatPlayer(1, 0);
  // Teleporting to heading 16384 turns the car to face +x. A new vehicle then lands at (0 + 10,
  // 20) units, within 8 raw units for rounding, and takes the car's heading.
  vehicle(1).teleport(std::array<int32_t, 3>{0, 20 * U, 0}.data(), 16384);
  ASSERT_EQ(api().spawn_vehicle(1), 1);
  EXPECT_NEAR(game.vehicles.back().pos[0], 10 * U, 8);
  EXPECT_NEAR(game.vehicles.back().pos[1], 20 * U, 8);
  EXPECT_EQ(game.vehicles.back().heading(), vehicle(1).heading());
}

// --- World vehicles --------------------------------------------------------------

TEST_F(GameplaySlots, GetVehicleAndPose) {
  populate();
  Game& game = TheGame();
  // world_vehicle_count counts vehicles in the world. world_vehicle_id takes a list index and
  // returns that vehicle's id, or 0 outside 0..count-1.
  EXPECT_EQ(api().world_vehicle_count(), 2);
  EXPECT_EQ(api().world_vehicle_id(1), 2u);
  EXPECT_EQ(api().world_vehicle_id(2), 0u);
  EXPECT_EQ(api().world_vehicle_id(-1), 0u);
  seatPlayer(2, 0);
  vehicle(2).engineOn = 1;
  ZoqVehicleState s{};
  // ZOQ_VEHICLE_STATE_MIN is the smallest size get_vehicle accepts; 55 is refused on the next
  // lines.
  s.size = ZOQ_VEHICLE_STATE_MIN;
  ASSERT_EQ(api().get_vehicle(2, &s), 1);
  EXPECT_EQ(s.id, 2u);
  EXPECT_EQ(s.model, 1u);
  EXPECT_EQ(s.position[0], 30.0f);
  EXPECT_EQ(s.colour, 4);
  EXPECT_EQ(s.health, 255u);
  // The mask keeps five flag bits; the expected 0x1A has the wreck bit clear while the engine,
  // bike and player bits are set.
  EXPECT_EQ(s.flags & 0x1Bu, 0x1Au);  // engine, bike, the player's; not wrecked
  EXPECT_EQ(s.spare, 0u);

  ZoqVehicleState untouched{};
  untouched.size = 55;
  EXPECT_EQ(api().get_vehicle(2, &untouched), 0);
  EXPECT_EQ(untouched.id, 0u);
  // With the size at 56, the refusals that follow come from the ids: 0 is never an id, and 9 was
  // never issued. The record stays zeroed.
  untouched.size = 56;
  EXPECT_EQ(api().get_vehicle(0, &untouched), 0);
  EXPECT_EQ(api().get_vehicle(9, &untouched), 0);
  EXPECT_EQ(untouched.id, 0u);

  float pos[3], quat[4], vel[3];
  EXPECT_EQ(api().vehicle_pose(1, pos, quat, vel), 1);
  EXPECT_EQ(pos[1], 20.0f);
  // All three out pointers of vehicle_pose are optional.
  EXPECT_EQ(api().vehicle_pose(1, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(api().vehicle_pose(9, pos, quat, vel), 0);
  EXPECT_EQ(api().vehicle_seat_count(1), game.vehicles[0].seatCount);
  EXPECT_EQ(api().vehicle_seat_count(9), 0);
}

TEST_F(GameplaySlots, SpawnAtAndRemoveCheckTheirArguments) {
  populate();
  Game& game = TheGame();
  struct Case {
    const char* what;
    float x, heading;
    bool nullPos;
    // Colour defaults to 1, which is accepted, so each refused case fails only on the field it
    // names.
    int colour = 1;
  };
  const Case refused[] = {
      {"NaN position", kNaN, 0, false},     {"position past 32768", 32769.0f, 0, false},
      {"infinite heading", 0, kInf, false}, {"NaN heading", 0, kNaN, false},
      {"null position", 0, 0, true},        {"colour below -1", 0, 0, false, -2},
      {"largest colour", 0, 0, false, std::numeric_limits<int>::max()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const float pos[3] = {c.x, 0, 0};
    EXPECT_EQ(api().spawn_vehicle_at(0, c.nullPos ? nullptr : pos, c.heading, c.colour), 0u);
  }
  const float pos[3] = {-5.0f, 7.0f, 0.0f};
  // The returned id is 3 because populate used ids 1 and 2. A heading of 90 degrees is stored as
  // raw -16384.
  EXPECT_EQ(api().spawn_vehicle_at(0, pos, 90.0f, 26), 0u + 3);
  EXPECT_EQ(vehicle(3).pos[0], -5 * U);
  EXPECT_EQ(vehicle(3).colour, 26);
  EXPECT_NEAR(vehicle(3).heading(), -16384, 1);
  EXPECT_EQ(api().spawn_vehicle_at(2, pos, 0, 1), 0u);  // never spawned
  EXPECT_EQ(api().spawn_vehicle_at(0, pos, 0, 27), 0u);

  EXPECT_EQ(api().remove_vehicle(0), 0);
  EXPECT_EQ(api().remove_vehicle(99), 0);
  seatPlayer(1, 0);
  // A vehicle the player sits in is never removed.
  EXPECT_EQ(api().remove_vehicle(1), 0);
  EXPECT_EQ(api().remove_vehicle(3), 1);
  // Removing id 3 takes the list from three vehicles back to two.
  EXPECT_EQ(game.vehicles.size(), 2u);
}

// An id finds its vehicle however the list has changed: a vehicle removed
// by the slot or by the game moves every later one down a place.
TEST_F(GameplaySlots, VehicleIdsFindTheirVehiclesAfterRemovals) {
  // This traces ids through removals. Start: ids 1 and 2 at indices 0 and 1; spawning adds 3 at
  // index 2 and 4 at index 3.
  populate();  // ids 1 and 2
  Game& game = TheGame();
  const float at[3] = {-5.0f, 7.0f, 0.0f}, later[3] = {9.0f, -3.0f, 0.0f};
  ASSERT_EQ(api().spawn_vehicle_at(0, at, 0, 5), 3u);
  ASSERT_EQ(api().spawn_vehicle_at(1, later, 0, 6), 4u);
  // Removing id 1 shifts the list to ids 2, 3, 4 at indices 0..2. The game's removeCar of id 3
  // (index 1) leaves ids 2 and 4 at indices 0 and 1, and the new vehicle takes id 5 at index 2.
  ASSERT_EQ(api().remove_vehicle(1), 1);
  ASSERT_TRUE(game.removeCar(GameplayApi_VehicleIndex(3)));
  ASSERT_EQ(api().spawn_vehicle_at(0, at, 0, 7), 5u);

  const struct {
    uint32_t id;
    int index;
  } cases[] = {{0, -1}, {1, -1}, {2, 0}, {3, -1}, {4, 1}, {5, 2}, {6, -1}};
  for (const auto& c : cases) EXPECT_EQ(GameplayApi_VehicleIndex(c.id), c.index) << "id " << c.id;
  // The index holds the live vehicles and no more: a removed one leaves it.
  EXPECT_EQ(game.vehicleIndices, (std::unordered_map<uint32_t, int>{{2, 0}, {4, 1}, {5, 2}}));
  ZoqVehicleState s{};
  s.size = ZOQ_VEHICLE_STATE_MIN;
  ASSERT_EQ(api().get_vehicle(4, &s), 1);
  EXPECT_EQ(s.id, 4u);
  EXPECT_EQ(s.position[0], 9.0f);
  EXPECT_EQ(s.colour, 6);
  EXPECT_EQ(api().set_vehicle_colour(5, 8), 1);
  // id 5 is at index 2 after the shifts, so the colour set through its id is found there.
  EXPECT_EQ(game.vehicles[2].colour, 8);
  EXPECT_EQ(api().get_vehicle(3, &s), 0);
}

// The vehicles that plug-ins spawn share one cap, whichever slot made them;
// the game's own vehicles are not counted, and a plug-in's vehicle that goes
// (by a slot or by the game) frees its place.
TEST_F(GameplaySlots, PlugInVehiclesShareOneCapAndARemovedOneFreesItsPlace) {
  populate();
  Game& game = TheGame();
  // Each spawn moves one unit further along x, so no two plug-in vehicles share a place.
  float x = 0;
  const auto spawnAt = [&x] {
    const float at[3] = {x += 1, 0, 0};
    return api().spawn_vehicle_at(0, at, 0, -1);
  };
  std::vector<uint32_t> made;
  // 1023 from spawn_vehicle_at plus one from spawn_vehicle make 1024. This shows that both slots
  // draw on one count.
  for (int i = 0; i < 1023; ++i) made.push_back(spawnAt());
  ASSERT_EQ(api().spawn_vehicle(0), 1);
  made.push_back(game.vehicles.back().id);
  ASSERT_EQ(std::count(made.begin(), made.end(), 0u), 0);

  testing::internal::CaptureStdout();
  // Only the first refusal of each slot is logged: two spawn_vehicle_at refusals give one line,
  // and spawn_vehicle adds its own line.
  EXPECT_EQ(spawnAt(), 0u);
  EXPECT_EQ(api().spawn_vehicle(1), 0);
  EXPECT_EQ(spawnAt(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "plugins: spawn_vehicle_at refused at its limit of 1024\n"
            "plugins: spawn_vehicle refused at its limit of 1024\n");

  testing::internal::CaptureStdout();
  // Removing one plug-in vehicle frees exactly one place: the next spawn succeeds and the one
  // after it is refused, with no new log line.
  ASSERT_EQ(api().remove_vehicle(made[5]), 1);
  EXPECT_NE(spawnAt(), 0u);
  EXPECT_EQ(spawnAt(), 0u);
  ASSERT_TRUE(game.removeCar(GameplayApi_VehicleIndex(made[700])));
  EXPECT_EQ(api().spawn_vehicle(1), 1);
  EXPECT_EQ(api().spawn_vehicle(1), 0);
  // The game's own car was never counted, so removing it frees no place.
  ASSERT_TRUE(game.removeCar(GameplayApi_VehicleIndex(1)));  // the game's own car
  EXPECT_EQ(spawnAt(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The size traces as 2 + 1024 = 1026, then -1 and +1 for made[5], -1 and +1 for made[700], and
  // -1 for the game's car: 1025.
  EXPECT_EQ(game.vehicles.size(), 1025u);
}

// A character hook that tries to change the vehicle list while it draws.
int spawnInsideHook(const ZoqCharacterPose*, void* user) {
  const float pos[3] = {0, 0, 0};
  auto* results = static_cast<int*>(user);
  // Vehicle id 2 exists, so only the hook context can make this removal fail.
  results[0] = static_cast<int>(api().spawn_vehicle_at(0, pos, 0, 1));
  results[1] = api().spawn_vehicle(0);
  results[2] = api().remove_vehicle(2);
  return 1;
}

TEST_F(GameplaySlots, ListChangesAreRefusedInsideACharacterHook) {
  populate();
  int results[3] = {-1, -1, -1};
  api().on_character(spawnInsideHook, results);
  ZoqCharacterPose pose{};
  pose.size = sizeof pose;
  testing::internal::CaptureStdout();
  // The hook runs inside Plugins_RenderCharacter, so each list change made from it must be refused
  // while the renderer is drawing.
  EXPECT_TRUE(Plugins_RenderCharacter(pose));
  EXPECT_TRUE(Plugins_RenderCharacter(pose));  // the same refusals are not logged again
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "plugins: spawn_vehicle_at refused inside a character hook\n"
            "plugins: spawn_vehicle refused inside a character hook\n"
            "plugins: remove_vehicle refused inside a character hook\n");
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(results[2], 0);
  // The vehicle list still holds only the two vehicles from populate.
  EXPECT_EQ(TheGame().vehicles.size(), 2u);
}

// Every slot that adds or removes a ped or a vehicle, or switches the role,
// is refused (0, and one log line) inside a character hook: the ped draw
// loop walks the ped list while the hooks run. The lists plug-in makes its
// calls from the hook of the first ped drawn, on a list with no spare room
// (a ped added would move it under the loop), then the same calls from a
// tick, where each succeeds.
TEST_F(GameplaySlots, ListChangesFromAPluginsCharacterHookAreRefused) {
  Game& game = TheGame();
  // The client role is set before populate so that the host's vehicle and ped can be added through
  // the multiplayer world.
  ASSERT_TRUE(game.multiplayer.setRole(game, MultiplayerWorld::Client));
  populate();  // the client's own vehicles at indices 0 and 1
  ZoqWorldVehicle hostCar{};
  hostCar.size = sizeof hostCar;
  hostCar.id = 9;
  hostCar.health = 255;
  // Only the fields the call needs are filled: size, id, full health, orientation[3] set to 1, and
  // x = 40 units.
  hostCar.orientation[3] = 1;
  hostCar.position[0] = 40;
  ASSERT_TRUE(game.multiplayer.setVehicle(game, &hostCar, -1));
  const int32_t at[3] = {0, 4 * U, 0};
  ASSERT_NE(game.peds.spawnPuppet(game, at, 0, 0, 0, 0), 0u);  // drawn first
  ZoqWorldPed hostPed{};
  hostPed.size = sizeof hostPed;
  hostPed.id = 5;
  hostPed.seat = -1;
  ASSERT_TRUE(game.multiplayer.setPed(game, &hostPed));
  // shrink_to_fit should make capacity equal size, so an added ped would have to reallocate; the
  // keys and ids are snapshotted next to compare after the draw.
  game.peds.peds.shrink_to_fit();
  std::vector<uint32_t> keys;
  for (const auto& ped : game.peds.peds) keys.push_back(ped.key);
  std::vector<uint32_t> ids;
  for (const Vehicle& v : game.vehicles) ids.push_back(v.id);

  testkit::TempDir mods("zoq-lists");
  // The lists plug-in is built alongside the tests and is copied into a fresh mods folder so
  // Plugins_Init loads only it.
  std::filesystem::copy_file(testkit::build_dir() / "port" / "testplugins" / "lists.dll", mods / "lists.dll");
  testing::internal::CaptureStdout();
  Plugins_Init(mods.path().string());
  // Drawing the peds runs the character hooks, where the plug-in makes its calls; the lists and
  // the role are checked right after.
  game.peds.render(game.pedSprites, PedLight{}, 1.0f);
  std::vector<uint32_t> keysAfter;
  for (const auto& ped : game.peds.peds) keysAfter.push_back(ped.key);
  std::vector<uint32_t> idsAfter;
  for (const Vehicle& v : game.vehicles) idsAfter.push_back(v.id);
  EXPECT_EQ(keysAfter, keys);
  EXPECT_EQ(idsAfter, ids);
  EXPECT_EQ(game.multiplayer.role, MultiplayerWorld::Client);
  // From the tick, mp_set_role succeeds, so the role moves to Host.
  Plugins_Tick();
  // The captured output is discarded; the plug-in's own log file carries what is checked.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(game.multiplayer.role, MultiplayerWorld::Host);

  const std::string log = testkit::read_text(mods / "log.txt");
  for (const char* slot : {"spawn_puppet", "remove_puppet", "mp_set_ped", "mp_remove_ped", "mp_set_vehicle",
                           "mp_remove_vehicle", "mp_adopt_vehicle", "spawn_vehicle", "spawn_vehicle_at",
                           "remove_vehicle", "mp_set_role"}) {
    SCOPED_TRACE(slot);
    const std::string name(slot);
    EXPECT_NE(log.find("\nhook " + name + " 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n" + name + " refused inside a character hook\n"), std::string::npos) << log;
    const size_t tick = log.find("\ntick " + name + " ");
    ASSERT_NE(tick, std::string::npos) << log;
    // The compared length is name.size() + 8: "\ntick " is 6 characters and " 0" is 2. A tick line
    // that is not exactly "tick <slot> 0" shows the call succeeded.
    EXPECT_NE(log.compare(tick, name.size() + 8, "\ntick " + name + " 0"), 0) << "refused outside a hook";
  }
  // The role is set back to Off by hand, since reset only assigns the role field.
  game.multiplayer.setRole(game, MultiplayerWorld::Off);
}

TEST_F(GameplaySlots, VehicleSettersRefuseWrecksUnknownIdsAndBadValues) {
  populate();
  Game& game = TheGame();
  // A driver entry is put under key 1 so the test can see that a refused velocity keeps it and an
  // accepted one removes it.
  game.traffic.drivers[1] = Traffic::Driver{};
  // Each component is limited to ±512 units: 512 is accepted, and 512.5 or NaN fails the whole
  // call.
  const float v512[3] = {512.0f, 0, -512.0f}, vOver[3] = {512.5f, 0, 0}, vNaN[3] = {0, kNaN, 0};
  EXPECT_EQ(api().set_vehicle_velocity(1, vOver), 0);
  EXPECT_EQ(api().set_vehicle_velocity(1, vNaN), 0);
  EXPECT_EQ(api().set_vehicle_velocity(1, nullptr), 0);
  EXPECT_EQ(game.traffic.drivers.count(1), 1u);
  EXPECT_EQ(api().set_vehicle_velocity(1, v512), 1);
  // 512 units become 512 * 4096 raw units.
  EXPECT_EQ(vehicle(1).vel[0], 512 * U);
  EXPECT_EQ(vehicle(1).vel[2], -512 * U);
  EXPECT_TRUE(vehicle(1).physics);
  EXPECT_EQ(game.traffic.drivers.count(1), 0u);  // the AI lets go

  EXPECT_EQ(api().set_vehicle_colour(1, 27), 0);
  // Unlike spawn_vehicle_at, set_vehicle_colour refuses -1, so its range is 0 to 26.
  EXPECT_EQ(api().set_vehicle_colour(1, -1), 0);
  EXPECT_EQ(api().set_vehicle_colour(1, 0), 1);
  EXPECT_EQ(vehicle(1).colour, 0);
  // Any nonzero kept value sets playerUsed.
  EXPECT_EQ(api().set_vehicle_kept(1, 5), 1);
  EXPECT_TRUE(vehicle(1).playerUsed);
  EXPECT_EQ(api().set_vehicle_engine(1, 1), 1);
  EXPECT_TRUE(vehicle(1).engineOn);
  // Damage must be 1 to 255. 55 takes health from 255 to 200, and repair restores 255.
  EXPECT_EQ(api().damage_vehicle(1, 0), 0);
  EXPECT_EQ(api().damage_vehicle(1, 256), 0);
  EXPECT_EQ(api().damage_vehicle(1, 55), 1);
  EXPECT_EQ(vehicle(1).health, 200);
  EXPECT_EQ(api().repair_vehicle(1), 1);
  EXPECT_EQ(vehicle(1).health, 255);

  // Doors: a car's door 0 opens; a door past 3, a negative one, a bike's
  // door that it does not have, and a door that came off are refused.
  EXPECT_EQ(api().set_vehicle_door(1, 0, 1), 1);
  // The door counts as opened if it has either a state or a swing speed.
  EXPECT_TRUE(vehicle(1).doors[0].state || vehicle(1).doors[0].speed);
  EXPECT_EQ(api().set_vehicle_door(1, 4, 1), 0);
  EXPECT_EQ(api().set_vehicle_door(1, -1, 1), 0);
  EXPECT_EQ(api().set_vehicle_door(2, 0, 1), 0);
  // Marking debris piece 1 as detached makes door 1 count as gone.
  vehicle(1).debris[1].detached = 1;
  EXPECT_EQ(api().set_vehicle_door(1, 1, 1), 0);

  // Every setter refuses id 0, an unknown id and (but kept and repair) a wreck.
  vehicle(2).dead = 1;
  vehicle(2).health = 0;
  for (uint32_t id : {0u, 99u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(api().set_vehicle_velocity(id, v512), 0);
    EXPECT_EQ(api().set_vehicle_colour(id, 1), 0);
    EXPECT_EQ(api().set_vehicle_engine(id, 0), 0);
    EXPECT_EQ(api().damage_vehicle(id, 10), 0);
    EXPECT_EQ(api().set_vehicle_door(id, 0, 1), 0);
    EXPECT_EQ(api().repair_vehicle(id), 0);
  }
  // The wreck keeps its spawn colour of 4.
  EXPECT_EQ(vehicle(2).colour, 4);
  EXPECT_EQ(api().set_vehicle_kept(0, 1), 0);
  // set_vehicle_kept is the one setter that accepts a wreck.
  EXPECT_EQ(api().set_vehicle_kept(2, 1), 1);
}

TEST_F(GameplaySlots, TransformAndPose) {
  populate();
  Game& game = TheGame();
  // These are good values; far (40000 units) and the NaN quaternion are the bad ones.
  const float pos[3] = {100.0f, 50.0f, 0.0f}, q[4] = {0, 0, 0, 1}, vel[3] = {1, 2, 3};
  const float far[3] = {0, 40000.0f, 0}, qNaN[4] = {0, 0, kNaN, 1};
  // Moving the player's car moves the body and puts the car camera behind it.
  seatPlayer(1, 0);
  game.carCam = FollowCarCam{};
  // 40000 units is out of range and a NaN heading is refused, so the car is moved only by the
  // third call.
  EXPECT_EQ(api().set_vehicle_transform(1, far, 0), 0);
  EXPECT_EQ(api().set_vehicle_transform(1, pos, kNaN), 0);
  EXPECT_EQ(api().set_vehicle_transform(1, pos, 90.0f), 1);
  EXPECT_EQ(vehicle(1).pos[0], 100 * U);
  EXPECT_EQ(game.player.pos[0], vehicle(1).pos[0]);
  EXPECT_EQ(game.player.pos[1], vehicle(1).pos[1]);
  EXPECT_NEAR(game.player.heading(), vehicle(1).heading(), 1);
  FollowCarCam behind;
  behind.setBehind(vehicle(1));
  // The camera is compared byte for byte with one freshly placed behind the moved car.
  EXPECT_EQ(std::memcmp(&game.carCam, &behind, sizeof behind), 0);

  // set_vehicle_pose refuses the player's own vehicle, a task's vehicle and bad values.
  EXPECT_EQ(api().set_vehicle_pose(1, pos, q, vel), 0);
  game.task.state = PlayerTask::TaskGetIn;
  // task.vehicle holds the list index 1, which is vehicle id 2, so both id 2 calls that follow are
  // refused while the task lasts.
  game.task.vehicle = 1;
  EXPECT_EQ(api().set_vehicle_pose(2, pos, q, vel), 0);
  EXPECT_EQ(api().set_vehicle_transform(2, pos, 0), 0);
  game.task.state = PlayerTask::TaskNone;
  EXPECT_EQ(api().set_vehicle_pose(2, far, q, vel), 0);
  EXPECT_EQ(api().set_vehicle_pose(2, pos, qNaN, vel), 0);
  EXPECT_EQ(api().set_vehicle_pose(2, pos, nullptr, vel), 0);
  EXPECT_EQ(api().set_vehicle_pose(2, pos, q, nullptr), 0);
  // None of the refused calls moved the bike from x = 30 units.
  EXPECT_EQ(vehicle(2).pos[0], 30 * U);
  EXPECT_EQ(api().set_vehicle_pose(2, pos, q, vel), 1);
  EXPECT_EQ(vehicle(2).pos[0], 100 * U);
  // The velocity component 3 becomes 3 * U raw units.
  EXPECT_EQ(vehicle(2).vel[2], 3 * U);
}

TEST_F(GameplaySlots, VisualStateRoundTripAndRefusals) {
  populate();
  Game& game = TheGame();
  ZoqVehicleVisual v{};
  // get_vehicle_visual fills the record at the minimum size; the set call then writes back the
  // same state with steer and skid changed.
  v.size = ZOQ_VEHICLE_VISUAL_MIN;
  ASSERT_EQ(api().get_vehicle_visual(1, &v), 1);
  v.steer = 0x10000;
  v.skid_state = 3;
  EXPECT_EQ(api().set_vehicle_visual(1, &v), 1);
  ZoqVehicleVisual back{};
  // A 100-byte request is answered with the 68 bytes the slot knows, and size is written back as
  // 68.
  back.size = 100;
  ASSERT_EQ(api().get_vehicle_visual(1, &back), 1);
  EXPECT_EQ(back.size, 68u);
  EXPECT_EQ(back.steer, 0x10000);
  EXPECT_EQ(back.skid_state, 3u);

  struct Case {
    const char* what;
    void (*spoil)(ZoqVehicleVisual&);
  };
  const Case refused[] = {
      {"skid state 4", [](ZoqVehicleVisual& r) { r.skid_state = 4; }},
      {"doors open 32", [](ZoqVehicleVisual& r) { r.doors_open = 32; }},
      {"tyre flags 64", [](ZoqVehicleVisual& r) { r.tyre_flags = 64; }},
      {"steer past 0x10000", [](ZoqVehicleVisual& r) { r.steer = -0x10001; }},
      {"motion3 past 0x10000", [](ZoqVehicleVisual& r) { r.motion3 = 0x10001; }},
      {"door angle past 0xFFFF", [](ZoqVehicleVisual& r) { r.door_angle[4] = 0x10000; }},
      {"short record", [](ZoqVehicleVisual& r) { r.size = 67; }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    ZoqVehicleVisual bad = v;
    // Steer 5 rides along with each spoiled field, so any partial write would show 5 in the
    // vehicle. None does, so a bad record changes nothing.
    bad.steer = 5;
    c.spoil(bad);
    EXPECT_EQ(api().set_vehicle_visual(1, &bad), 0);
    EXPECT_EQ(vehicle(1).steerAngle == 5 || vehicle(1).directSteer == 5, false);
  }
  EXPECT_EQ(api().set_vehicle_visual(1, nullptr), 0);
  EXPECT_EQ(api().set_vehicle_visual(9, &v), 0);
  ZoqVehicleVisual shortOut{};
  shortOut.size = 67;
  EXPECT_EQ(api().get_vehicle_visual(1, &shortOut), 0);
  // The short output record is refused and left zeroed.
  EXPECT_EQ(shortOut.lights, 0u);

  // On a client, the car the local player drives keeps its own state.
  seatPlayer(1, 0);
  game.multiplayer.role = MultiplayerWorld::Client;
  ZoqVehicleVisual other = v;
  other.steer = -1234;
  // On a client the slot reports success for the car the local player drives, yet the steer read
  // back is still 0x10000, not -1234.
  EXPECT_EQ(api().set_vehicle_visual(1, &other), 1);
  ASSERT_EQ(api().get_vehicle_visual(1, &back), 1);
  EXPECT_EQ(back.steer, 0x10000);
}

// --- Clock, weather, camera -------------------------------------------------------

TEST_F(GameplaySlots, ClockWeatherCameraAndSpeeds) {
  Game& game = TheGame();
  struct TimeCase {
    float hours;
    int32_t clock;
  };
  // The clock is hours * 4096. 25.5 wraps to 1.5, stored as 6144; -3 becomes 0; 23.999 is kept.
  const TimeCase times[] = {{25.5f, int32_t(1.5 * 4096)}, {-3.0f, 0}, {23.999f, int32_t(23.999f * 4096.0f)}};
  for (const TimeCase& c : times) {
    api().set_time(c.hours);
    EXPECT_EQ(game.world.cycle.time, c.clock) << c.hours;
  }
  api().set_time(kNaN);
  api().set_time(kInf);
  // NaN and infinity are ignored, so the time stays at the last valid value.
  EXPECT_EQ(game.world.cycle.time, int32_t(23.999f * 4096.0f));
  EXPECT_NEAR(api().get_time(), 23.999f, 1e-3f);

  api().set_weather(9);
  // Weather 9 is stored as forced kind 1. The reset that follows puts the weather back, since
  // reset() does not touch it.
  EXPECT_EQ(api().get_weather(), 1);
  EXPECT_EQ(game.weather.forcedKind, 1);
  game.weather.reset(game, 0);

  api().camera_fov(10.0f);
  // A field of view of 10 is raised to 20; 0 clears the override.
  EXPECT_EQ(game.fovOverride, 20.0f);
  api().camera_fov(0.0f);
  EXPECT_EQ(game.fovOverride, 0.0f);

  struct CamCase {
    float h;
    int32_t height;
  };
  // The ped camera height is limited to 140 and 2 units: 200 becomes 140 * U, and 10.5 becomes
  // 10.5 * 4096 = 43008. NaN and -infinity leave it at the 2-unit value set just before.
  const CamCase cams[] = {{200.0f, 140 * U}, {10.5f, 43008}, {1.0f, 2 * U}, {kNaN, 2 * U}, {-kInf, 2 * U}};
  for (const CamCase& c : cams) {
    api().set_cam(c.h);
    EXPECT_EQ(game.pedCam.height, c.height) << c.h;
  }

  // The free camera starts from the view and turns to yaw and pitch.
  const float at[3] = {10, 20, 30}, bad[3] = {kNaN, 0, 0};
  api().free_cam(1, at, 90.0f, 0.0f);
  EXPECT_TRUE(game.freeCamOn);
  EXPECT_EQ(game.freeCam.position[2], 30.0f);
  // A yaw of 90 degrees turns the forward vector to -x.
  EXPECT_NEAR(game.freeCam.forward[0], -1.0f, 1e-6f);
  api().free_cam(1, bad, 0.0f, 0.0f);
  api().free_cam(1, at, kNaN, 0.0f);
  // A NaN position or a NaN yaw is refused, and the camera keeps its forward vector.
  EXPECT_NEAR(game.freeCam.forward[0], -1.0f, 1e-6f);
  float pos[3] = {}, yaw = 0, pitch = 0;
  api().get_camera(pos, &yaw, &pitch);
  EXPECT_EQ(pos[1], 20.0f);
  EXPECT_NEAR(yaw, 90.0f, 1e-3f);
  // All three out pointers of get_camera are optional.
  api().get_camera(nullptr, nullptr, nullptr);
  api().free_cam(0, nullptr, 0, 0);
  EXPECT_FALSE(game.freeCamOn);
}

// --- Queries, population, weapons, blips -------------------------------------------

TEST_F(GameplaySlots, QueriesWithoutACollisionWorld) {
  const float a[3] = {0, 0, 0}, far[3] = {300, 0, 0}, bad[3] = {kNaN, 0, 0};
  float fraction = 0.5f;
  // With no collision world, world_line returns -1 and sets the fraction to 1; ground refuses and
  // leaves the height at 9.
  EXPECT_EQ(api().world_line(a, far, &fraction), -1);
  EXPECT_EQ(fraction, 1.0f);
  EXPECT_EQ(api().line_hits_boxes(a, bad), -1);
  ZoqGround g{};
  g.size = ZOQ_GROUND_MIN;
  g.height = 9.0f;
  EXPECT_EQ(api().ground(a, &g), 0);
  EXPECT_EQ(g.height, 9.0f);
  float out[3] = {7, 7, 7};
  EXPECT_EQ(api().screen_to_world(kNaN, 0, out), 0);
  EXPECT_EQ(api().world_to_screen(bad, out), 0);
  EXPECT_EQ(api().world_to_screen(a, nullptr), 0);
  // Both screen conversions refused bad input without writing to out.
  EXPECT_EQ(out[0], 7.0f);
}

// A floor whose top is 2 units up, under (0..50, 0..50).
Collision raisedFloor() {
  testkit::WorldCell cell;
  cell.cx = 70;
  cell.cy = 50;
  // This one box is the whole floor, which the tests treat as reaching 2 units up over 0..50.
  cell.boxes = {{25 * U, 25 * U, 1 * U, 25 * U, 25 * U, 1 * U, 0, 0}};
  Collision world;
  // world_bin serialises the cell into the game's collision format.
  world.data = testkit::world_bin({cell}, 14000);
  return world;
}

TEST_F(GameplaySlots, QueriesOnACollisionWorld) {
  TheGame().collision = raisedFloor();
  const float above[3] = {25, 25, 10}, below[3] = {25, 25, -10}, beside[3] = {25.5f, 25, 10};
  ZoqGround g{};
  // The 40-byte request is answered with 24 bytes, and size is written back.
  g.size = 40;
  ASSERT_EQ(api().ground(above, &g), 1);
  EXPECT_EQ(g.size, 24u);
  EXPECT_NEAR(g.height, 2.0f, 1e-3f);
  EXPECT_EQ(g.normal[2], 1.0f);
  EXPECT_EQ(g.status, 0);

  float fraction = 0.0f;
  EXPECT_EQ(api().world_line(above, below, &fraction), 1);
  EXPECT_NEAR(fraction, 0.4f, 1e-3f);  // the top at z = 2 lies 8 of 20 units down
  // The segment to beside stays at z = 10, above the top at 2, so it misses and the fraction is 1.
  EXPECT_EQ(api().world_line(above, beside, &fraction), 0);
  EXPECT_EQ(fraction, 1.0f);
  EXPECT_EQ(api().line_hits_boxes(above, below), 1);
  EXPECT_EQ(api().line_hits_boxes(above, beside), 0);
  // Longer than 256 units: refused, the fraction left at 1.
  const float farBelow[3] = {25, 25, -290};
  fraction = 0.0f;
  EXPECT_EQ(api().world_line(above, farBelow, &fraction), -1);
  EXPECT_EQ(fraction, 1.0f);
}

TEST_F(GameplaySlots, DensitiesAndPeds) {
  Game& game = TheGame();
  struct Case {
    float d;
    int result;
  };
  // Densities from 0 to 4 are accepted, bounds included; anything outside that range or not finite
  // is refused.
  const Case cases[] = {{0.0f, 1}, {4.0f, 1}, {2.5f, 1}, {-0.1f, 0}, {4.01f, 0}, {kNaN, 0}, {kInf, 0}};
  for (const Case& c : cases) {
    // Each refusal must leave the previous value, so the value is read before the call.
    const float before = api().get_traffic_density();
    EXPECT_EQ(api().set_traffic_density(c.d), c.result) << c.d;
    EXPECT_EQ(api().set_ped_density(c.d), c.result) << c.d;
    EXPECT_EQ(api().get_traffic_density(), c.result ? c.d : before);
    // Both densities take the same values throughout, so they must always read the same.
    EXPECT_EQ(api().get_ped_density(), api().get_traffic_density());
  }
  // Densities go back to 1, since reset() does not restore them.
  game.traffic.densityMultiplier = game.peds.density = 1.0f;

  Pedestrians::Ped ped;
  ped.key = 42;
  ped.type = 10;
  ped.subType = 2;
  // A ped with a vehicle and a voice reports flags 3 here.
  ped.vehicle = 5;
  ped.voice = 1;
  ped.body.pos[0] = 8 * U;
  game.peds.peds.push_back(ped);
  EXPECT_EQ(api().ped_count(), 1);
  ZoqPedState s{};
  // ped_state accepts 36 bytes; the 35-byte record, ped index 1 and ped index -1 are refused
  // below, leaving the record zeroed.
  s.size = 36;
  ASSERT_EQ(api().ped_state(0, &s), 1);
  EXPECT_EQ(s.key, 42u);
  EXPECT_EQ(s.type, 10u);
  EXPECT_EQ(s.subtype, 2u);
  EXPECT_EQ(s.position[0], 8.0f);
  EXPECT_EQ(s.flags, 3u);
  ZoqPedState untouched{};
  untouched.size = 35;
  EXPECT_EQ(api().ped_state(0, &untouched), 0);
  untouched.size = 36;
  EXPECT_EQ(api().ped_state(1, &untouched), 0);
  EXPECT_EQ(api().ped_state(-1, &untouched), 0);
  EXPECT_EQ(untouched.key, 0u);
  float pos[3] = {};
  // ped_position looks a ped up by key, not by list index: key 42 is found and 43 is not.
  EXPECT_EQ(api().ped_position(42, pos), 1);
  EXPECT_EQ(pos[0], 8.0f);
  EXPECT_EQ(api().ped_position(43, pos), 0);
  EXPECT_EQ(api().ped_position(42, nullptr), 0);
}

TEST_F(GameplaySlots, WeaponsAndRadioWithoutTheirTables) {
  Game& game = TheGame();
  // No weapon table is loaded, so every weapon slot is refused and the cycle stays at 0.
  ASSERT_FALSE(Weapons_Ok());
  EXPECT_EQ(api().weapon_count(), 0);
  EXPECT_EQ(api().weapon_name(1), nullptr);
  EXPECT_EQ(api().weapon_valid(5), 0);
  EXPECT_EQ(api().give_weapon(5, 0), 0);
  EXPECT_EQ(api().cycle_weapon(1), 0);
  EXPECT_EQ(game.weaponCycle, 0);
  // With no radio stations, the current station reads -1.
  ASSERT_TRUE(game.radio.stations.empty());
  EXPECT_EQ(api().radio_station_count(), 0);
  EXPECT_EQ(api().radio_station(), -1);
  EXPECT_EQ(api().radio_station_name(0), nullptr);
  EXPECT_EQ(api().set_radio_volume(5), 0);

  const float point[3] = {1.5f, -1.5f, 2.0f}, bad[3] = {0, kInf, 0};
  api().set_aim_target(1, point);
  EXPECT_TRUE(game.aimOverride.on);
  // y = -1.5 becomes -1.5 * 4096 = -6144.
  EXPECT_EQ(game.aimOverride.point[1], -6144);
  api().set_aim_target(1, bad);
  // A point that is not finite turns the aim override off.
  EXPECT_FALSE(game.aimOverride.on);
  api().set_prop_physics(3);
  // Any nonzero value turns prop physics on and reads back as 1.
  EXPECT_EQ(api().prop_physics(), 1);
  api().set_prop_physics(0);
  EXPECT_EQ(api().prop_physics(), 0);
}

TEST_F(GameplaySlots, BlipsAndLabels) {
  Game& game = TheGame();
  const float pos[3] = {1.5f, 2.0f, 0.0f}, bad[3] = {kNaN, 0, 0};
  EXPECT_EQ(api().set_blip(0, pos, 1), 0);
  // Plug-in blip ids run from 1 to 0xFFFF: 0 and 0x10000 are refused, as is a non-finite or null
  // position.
  EXPECT_EQ(api().set_blip(0x10000, pos, 1), 0);
  EXPECT_EQ(api().set_blip(3, bad, 1), 0);
  EXPECT_EQ(api().set_blip(3, nullptr, 1), 0);
  EXPECT_TRUE(game.blips.empty());
  EXPECT_EQ(api().set_blip(3, pos, 0xFF0000FF), 1);
  // Setting id 3 again replaces that blip, so the list still holds one entry, with the new colour.
  EXPECT_EQ(api().set_blip(3, pos, 0x00FF00FF), 1);
  ASSERT_EQ(game.blips.size(), 1u);
  // Plug-in id 3 is stored as 0x40000003, which keeps it apart from the game's own blip id 7 used
  // below.
  EXPECT_EQ(game.blips[0].id, 0x40000003);
  EXPECT_EQ(game.blips[0].position[0], 6144);
  EXPECT_EQ(game.blips[0].colour, 0x00FF00FFu);

  struct LabelCase {
    const char* text;
    int result;
    const char* label;
  };
  const LabelCase labels[] = {
      {"ab", 1, "AB"}, {"7", 1, "7"}, {"a-", 0, "7"}, {"abc", 0, "7"}, {"\xC3\xA9", 0, "7"}, {"", 1, ""},
      {nullptr, 1, ""},
  };
  for (const LabelCase& c : labels) {
    SCOPED_TRACE(c.text ? c.text : "null");
    // Before each refused case the label is set to "7", so an unchanged "7" shows the refusal
    // wrote nothing.
    if (c.result == 0) api().set_blip_label(3, "7");
    EXPECT_EQ(api().set_blip_label(3, c.text), c.result);
    EXPECT_STREQ(game.blips[0].label, c.label);
  }
  EXPECT_EQ(api().set_blip_label(4, "A"), 0);  // no such blip
  api().remove_blip(3);
  EXPECT_TRUE(game.blips.empty());

  // Plug-in shutdown takes the plug-ins' blips and leaves the game's own.
  game.addBlip(std::array<int32_t, 3>{}.data(), 1, 7, 255);
  api().set_blip(9, pos, 1);
  Plugins_Shutdown();
  ASSERT_EQ(game.blips.size(), 1u);
  EXPECT_EQ(game.blips[0].id, 7);
}

TEST_F(GameplaySlots, CapabilitiesFollowTheLoadedData) {
  Game& game = TheGame();
  // A bare game reports 32. Each kind of loaded data, such as models, collision, roads, traffic
  // tables, radio stations and ped records, adds its own bits.
  EXPECT_EQ(api().capabilities(), 32u);
  populate();
  EXPECT_EQ(api().capabilities(), 32u | 1u | 2u);
  game.collision = raisedFloor();
  game.roads.nodes.resize(1);
  // Roads without traffic byte lists do not add the traffic bit, giving 32 | 7 = 39.
  EXPECT_EQ(api().capabilities(), 32u | 7u);  // roads without the traffic tables
  // reset() does not clear the traffic lists or ped records, so they are saved and restored. Roads
  // and stations are cleared by hand for the same reason.
  const auto savedLists = game.traffic.byteLists;
  const auto savedRecords = game.peds.records;
  game.traffic.byteLists.resize(1);
  game.radio.stations.resize(1);
  game.peds.records.resize(1);
  EXPECT_EQ(api().capabilities(), 127u);
  game.roads.nodes.clear();
  game.traffic.byteLists = savedLists;
  game.radio.stations.clear();
  game.peds.records = savedRecords;
}

// The sweep plug-in calls every slot with bad arguments at init, on an
// empty and on a populated game, and logs each call that was not refused
// cleanly.
TEST_F(GameplaySlots, SweepPluginFindsNoFault) {
  // The sweep runs on an empty game and again on a populated one, each with its own mods folder.
  for (bool populated : {false, true}) {
    SCOPED_TRACE(populated ? "populated" : "empty");
    reset();
    if (populated) populate();
    const size_t vehicles = TheGame().vehicles.size();
    testkit::TempDir mods("zoq-sweep");
    std::filesystem::copy_file(testkit::build_dir() / "port" / "testplugins" / "sweep.dll", mods / "sweep.dll");
    testing::internal::CaptureStdout();
    Plugins_Init(mods.path().string());
    testing::internal::GetCapturedStdout();
    const std::string log = testkit::read_text(mods / "log.txt");
    // The sweep plug-in logs "sweep done" followed by the number of faults it found. The vehicle
    // list and the blips must also be unchanged after it runs.
    EXPECT_NE(log.find("sweep done 0\n"), std::string::npos) << log;
    EXPECT_EQ(TheGame().vehicles.size(), vehicles);
    EXPECT_TRUE(TheGame().blips.empty());
    Plugins_Shutdown();
  }
}

// --- What plug-ins and peers may add --------------------------------------------

int countCall(void* user) { return ++*static_cast<int*>(user), 0; }
void countVoid(void* user) { countCall(user); }
int countKey(int, void* user) { return countCall(user); }
int countCharacter(const ZoqCharacterPose*, void* user) { return countCall(user); }
void countEvent(const ZoqGameEvent*, void* user) { countCall(user); }

// Each list that a plug-in or a peer grows has a fixed cap: the call past it
// is refused (0; a hook is not added) and only the first refusal is logged.
// The count is what the list holds after the calls.
TEST_F(GameplaySlots, ListsThatPlugInsGrowStopAtTheirCaps) {
  Game& game = TheGame();
  ASSERT_TRUE(game.multiplayer.setRole(game, MultiplayerWorld::Client));
  populate();
  // Each hook kind has its own counter, and run resets only its own kind. A tick also fires
  // on_event hooks and on_tick hooks, so counters cannot be shared.
  int calls[4] = {};  // by hook kind: a run calls the other kinds' hooks too
  const auto run = [&calls](int kind, const std::function<void()>& hooks) {
    calls[kind] = 0;
    hooks();
    return size_t(calls[kind]);
  };
  ZoqCharacterPose pose{};
  pose.size = sizeof pose;
  // x moves one unit per add so puppets, vehicles and explosions never share a place.
  float x = 0;  // a new place for each puppet and explosion
  const struct {
    const char* slot;
    size_t cap;
    std::function<int()> add;  // the slot's result; 0 for a slot without one
    std::function<size_t()> count;
  } cases[] = {
      {"on_tick", 128, [&] { return api().on_tick(countVoid, &calls[0]), 0; }, [&] { return run(0, Plugins_Tick); }},
      {"on_key", 128, [&] { return api().on_key(countKey, &calls[1]), 0; },
       [&] { return run(1, [] { Plugins_Key(4); }); }},
      {"on_character", 128, [&] { return api().on_character(countCharacter, &calls[2]), 0; },
       [&] { return run(2, [&] { Plugins_RenderCharacter(pose); }); }},
      {"on_event", 128, [&] { return api().on_event(countEvent, &calls[3]), 0; },
       [&] { return run(3, [] { Plugins_EmitEvent(1, 0, 0, 0), Plugins_Tick(); }); }},
      {"spawn_puppet", 2048,
       [&] {
         const float at[3] = {x += 1, 0, 0};
         return int(api().spawn_puppet(at, 0, 0, 0, 0));
       },
       [&] { return game.peds.peds.size(); }},
      {"spawn_vehicle_at", 1024,
       [&] {
         const float at[3] = {x += 1, 0, 0};
         return int(api().spawn_vehicle_at(0, at, 0, -1));
       },
       [&] { return game.vehicles.size() - 2; }},  // past the game's own two
      {"mp_add_explosion", 128,
       [&] {
         ZoqWorldExplosion e{};
         e.size = sizeof e;
         e.kind = 1;
         e.position[0] = x += 1;
         e.strength = 1;
         return api().mp_add_explosion(&e);
       },
       [&] { return game.explosions.size(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    testing::internal::CaptureStdout();
    // Filling to the cap must log nothing; the first call past the cap logs one line, and the
    // second is refused silently.
    for (size_t i = 0; i < c.cap; ++i) c.add();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    const int first = c.add(), second = c.add();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "plugins: " + std::string(c.slot) + " refused at its limit of " + std::to_string(c.cap) + "\n");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    // The list holds exactly the cap, so neither refused call added anything.
    EXPECT_EQ(c.count(), c.cap);
  }
  // The game's own explosions still queue.
  const int32_t at[3] = {-9 * U, 0, 0};
  EXPECT_TRUE(game.addWeaponExplosion(at, 1, int16_t(U)));
  // The plug-in cap of 128 does not apply to the game's own weapon explosion, so the queue grows
  // to 129.
  EXPECT_EQ(game.explosions.size(), 129u);
  // The role is set back to Off, since reset() only assigns the field.
  game.multiplayer.setRole(game, MultiplayerWorld::Off);
}

}  // namespace
