// Two games in one process, a host and a client, passing the replicated
// records between them as the multiplayer plug-in would: vehicles, seats and
// adoption, world peds, views, explosions, skid marks and interest centres.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/random.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/multiplayerworld.h"
#include "plugins/plugins.h"
#include "testkit/ped_sprites_writer.h"
#include "testkit/vehicle_model_writer.h"

namespace {

using testkit::VehicleModelRecord;

// Integer world units per float unit in the plug-in records. For example, a vehicle snapshot at
// position 200 puts the host car at 200 * U, and a ped at 4 * U is reported as 4.0.
constexpr int32_t U = 4096;
// Used to spoil float fields that the receiving side must refuse: a position, an explosion
// strength and a puppet heading.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Models: 0 a four-seat car, 1 a two-seat bike.
std::vector<VehicleInfo> sampleInfos() {
  std::vector<VehicleInfo> infos;
  // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; a parse
  // failure is recorded and the possibly empty list is still returned.
  EXPECT_TRUE(ParseVehicleInfos(
      testkit::vehicle_models_entry(std::vector{VehicleModelRecord::car(), VehicleModelRecord::bike()}), infos));
  return infos;
}

// Each game gets the two sample models, and its role is set last; the role switch must succeed or
// the test records a failure.
std::unique_ptr<Game> newGame(int role) {
  auto game = std::make_unique<Game>();
  game->vehicleInfos = sampleInfos();
  game->task.vehicle = -1;
  EXPECT_TRUE(game->multiplayer.setRole(*game, role));
  return game;
}

// Builds the smallest record the tests treat as valid: the size field set, health 255, a unit
// quaternion with w = qw, and zero model and colour. Only x of the position and x of the velocity
// are filled. A qw of -1 gives the same rotation as 1.
ZoqWorldVehicle snapshot(uint32_t id, float x, float vx = 0, float qw = 1) {
  ZoqWorldVehicle r{};
  r.size = sizeof r;
  r.id = id;
  r.health = 255;
  r.position[0] = x;
  r.orientation[3] = qw;
  r.velocity[0] = vx;
  return r;
}

// Every test gets a fresh host and client from the member initialisers below. TheSkidmarks() is
// one process-wide pool that outlives each fixture, so its shared flag is turned off after every
// test.
class TwoGames : public ::testing::Test {
 protected:
  void TearDown() override { TheSkidmarks().setShared(false); }

  // A car on the host at (x, 0, 0); its id.
  uint32_t hostCar(int32_t x = 0) {
    const int32_t at[3] = {x, 0, 0};
    // Model 0 is the four-seat car. A negative index from spawnCar would make at() throw after the
    // EXPECT has already recorded the failure.
    const int index = host->spawnCar(0, at, 0, 1);
    EXPECT_GE(index, 0);
    return host->vehicles.at(size_t(index)).id;
  }
  // The host's vehicle at index 0 as the client receives it at `time`.
  void send(double time, int index = 0) {
    // The size is set before getVehicle, which refuses records it cannot fill. The host's record
    // is then handed unchanged to the client along with its receive time, as the plug-in would do.
    ZoqWorldVehicle r{};
    r.size = sizeof r;
    ASSERT_TRUE(host->multiplayer.getVehicle(*host, index, &r));
    ASSERT_TRUE(client->multiplayer.setVehicle(*client, &r, time));
  }
  Vehicle& clientCopy(uint32_t hostId) {
    // Maps the host's id to the client's local handle. A handle of 0 means the client has no copy,
    // so it is never matched.
    const uint32_t local = client->multiplayer.vehicleHandle(*client, hostId);
    for (Vehicle& v : client->vehicles) {
      if (v.id == local && local != 0) return v;
    }
    ADD_FAILURE() << "no copy of " << hostId;
    // The fallback keeps the return type a reference; if the client has no vehicles at all, at(0)
    // throws.
    return client->vehicles.at(0);
  }
  // A remote player's body on the host.
  uint32_t remotePlayer(Game& game, std::array<int32_t, 3> at = {0, 0, 0}) {
    // The returned key identifies the puppet. Later tests show that puppets survive entry into the
    // client role and are never listed by getPed.
    return game.peds.spawnPuppet(game, at.data(), 0, 0, 0, 0);
  }

  std::unique_ptr<Game> host = newGame(MultiplayerWorld::Host);
  std::unique_ptr<Game> client = newGame(MultiplayerWorld::Client);
};

// --- Vehicles ------------------------------------------------------------------

TEST_F(TwoGames, ClientSpawnsInterpolatesExtrapolatesAndTeleportsCopies) {
  const uint32_t id = hostCar();
  Vehicle& car = host->vehicles[0];
  const float q[4] = {0, 0, 0, 1};
  const int32_t at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  car.setPose(at, q, still);
  send(10.0);
  Vehicle& copy = clientCopy(id);
  EXPECT_EQ(copy.pos[0], 0);  // the first snapshot places the copy at once
  EXPECT_EQ(copy.pos[2], 0);
  ZoqWorldVehicle mine{};
  mine.size = sizeof mine;
  EXPECT_TRUE(client->multiplayer.getVehicle(*client, 0, &mine));
  EXPECT_EQ(mine.id, id);  // a client reports the host's id

  // One unit further 0.1 s later, moving at 10 units per second.
  const int32_t on[3] = {U, 0, 0}, moving[3] = {10 * U, 0, 0};
  car.setPose(on, q, moving);
  // The two snapshots arrive 0.1 s apart. Between them the position goes from 0 to U and the
  // velocity from 0 to 10 * U.
  send(10.1);
  // The render time is 10.17 - 0.12 = 10.05, halfway from 10.0 to 10.1. So the position is U / 2
  // and the velocity is interpolated from 0 to 10 * U, giving 5 * U.
  client->multiplayer.advanceVehicles(*client, 10.17);  // 0.12 s behind: halfway
  EXPECT_EQ(copy.pos[0], U / 2);
  EXPECT_EQ(copy.vel[0], 5 * U);
  client->multiplayer.advanceVehicles(*client, 10.3);  // 0.08 s past the newest
  // The render time is 10.18, 0.08 s past the snapshot at 10.1, so the copy extrapolates along its
  // velocity: 4096 + round(0.8 * 4096) = 4096 + 3277.
  EXPECT_EQ(copy.pos[0], U + std::lround(0.08 * 10 * U));
  client->multiplayer.advanceVehicles(*client, 11.0);  // at most 0.15 s ahead, then held
  // The render time is 10.88, but extrapolation stops 0.15 s past the newest snapshot: 4096 +
  // 6144.
  EXPECT_EQ(copy.pos[0], U + std::lround(0.15 * 10 * U));

  const int32_t far[3] = {150 * U, 0, 0};
  // This snapshot is 149 units from the last one, a jump large enough that the copy is set
  // directly instead of being blended.
  car.setPose(far, q, still);
  send(10.2);
  EXPECT_EQ(copy.pos[0], 150 * U);  // teleported, not interpolated
  client->multiplayer.advanceVehicles(*client, 10.25);
  // After the teleport, advancing the client leaves the copy where the jump put it.
  EXPECT_EQ(copy.pos[0], 150 * U);
}

TEST_F(TwoGames, OppositeQuaternionsInterpolateWithoutAHalfTurn) {
  const uint32_t id = hostCar();
  // w = 1 and w = -1 are the same rotation. A straight blend of the two would pass through w = 0
  // halfway, which is a half turn; the expected |w| of 1 at the midpoint shows that one end has
  // its sign flipped before blending.
  ZoqWorldVehicle a = snapshot(id, 0), b = snapshot(id, 0, 0, -1);
  ASSERT_TRUE(client->multiplayer.setVehicle(*client, &a, 1.0));
  ASSERT_TRUE(client->multiplayer.setVehicle(*client, &b, 1.1));
  client->multiplayer.advanceVehicles(*client, 1.17);
  EXPECT_FLOAT_EQ(std::fabs(clientCopy(id).quat[3]), 1.0f);
}

TEST_F(TwoGames, SnapshotsOutOfRangeAreRefused) {
  const uint32_t id = hostCar();
  ZoqWorldVehicle good = snapshot(id, 0);
  // The accepted first snapshot creates the copy, so the model check in the cases below compares
  // against the copy's model 0.
  ASSERT_TRUE(client->multiplayer.setVehicle(*client, &good, 1.0));
  struct Case {
    const char* what;
    void (*spoil)(ZoqWorldVehicle&);
  };
  const Case cases[] = {
      {"model", [](ZoqWorldVehicle& r) { r.model = 1; }},
      {"colour 27", [](ZoqWorldVehicle& r) { r.colour = 27; }},
      {"health", [](ZoqWorldVehicle& r) { r.health = 256; }},
      {"short quaternion", [](ZoqWorldVehicle& r) { r.orientation[3] = std::sqrt(0.4f); }},
      {"velocity 513", [](ZoqWorldVehicle& r) { r.velocity[1] = 513; }},
      {"NaN position", [](ZoqWorldVehicle& r) { r.position[2] = kNaN; }},
      {"id 0", [](ZoqWorldVehicle& r) { r.id = 0; }},
      {"short record", [](ZoqWorldVehicle& r) { r.size = 63; }},
  };
  // Each case starts from the valid record moved to x = 2 and spoils exactly one field, so any
  // refusal is caused by that field alone.
  for (const Case& c : cases) {
    ZoqWorldVehicle r = good;
    r.position[0] = 2;
    c.spoil(r);
    EXPECT_FALSE(client->multiplayer.setVehicle(*client, &r, 2.0)) << c.what;
  }
  // None of the refused records created a second copy.
  EXPECT_EQ(client->vehicles.size(), 1u);
  EXPECT_FALSE(client->multiplayer.setVehicle(*client, nullptr, 2.0));
}

TEST_F(TwoGames, HostMovesOnlyVehiclesARemotePlayerDrives) {
  const uint32_t id = hostCar();
  Vehicle& car = host->vehicles[0];
  const int32_t before = car.pos[0];
  ZoqWorldVehicle far = snapshot(id, 200);
  far.colour = 9;
  // A car driven by no one, or by the host's own player, belongs to the host's simulation, so a
  // client's snapshot for it is refused and its position stays put.
  EXPECT_FALSE(host->multiplayer.setVehicle(*host, &far, 1.0));
  EXPECT_EQ(car.pos[0], before);
  EXPECT_TRUE(host->multiplayer.simulatesVehicle(*host, 0));

  const uint32_t driver = remotePlayer(*host);
  // Putting a remote puppet's key in seat 0 makes that remote player the driver, and only then
  // does the host accept snapshots for the car.
  car.occupants[0] = int32_t(driver);
  ASSERT_TRUE(host->multiplayer.setVehicle(*host, &far, 1.0));
  EXPECT_EQ(car.pos[0], 200 * U);
  EXPECT_EQ(car.colour, 1);  // the host takes only motion
  EXPECT_FALSE(host->multiplayer.simulatesVehicle(*host, 0));
  ZoqWorldVehicle next = snapshot(id, 201);
  ASSERT_TRUE(host->multiplayer.setVehicle(*host, &next, 1.1));
  // A snapshot at 1.1 shows up in full when advancing to 1.1. The host does not hold snapshots
  // back the way the client does when it interpolates.
  host->multiplayer.advanceVehicles(*host, 1.1);  // the host renders at once
  EXPECT_EQ(car.pos[0], 201 * U);

  // An id the host never issued is refused.
  EXPECT_FALSE(host->multiplayer.setVehicle(*host, &(next = snapshot(id + 7, 0)), 1.2));  // unknown id
}

TEST_F(TwoGames, WreckedSnapshotKillsThePlayerInside) {
  const uint32_t id = hostCar();
  send(1.0);
  const uint32_t local = client->multiplayer.vehicleHandle(*client, id);
  // Seat 1 is a passenger seat. The occupant value -2 marks the local player.
  ASSERT_TRUE(client->multiplayer.setPlayerSeat(*client, local, 1));
  EXPECT_EQ(clientCopy(id).occupants[1], -2);
  EXPECT_FALSE(client->multiplayer.simulatesVehicle(*client, 0));  // a passenger never simulates
  ZoqWorldVehicle wreck = snapshot(id, 0);
  // Flag 1 together with health 0 is the wreck the host reports; applying it kills the local
  // player seated inside.
  wreck.flags = 1;
  wreck.health = 0;
  ASSERT_TRUE(client->multiplayer.setVehicle(*client, &wreck, 1.1));
  EXPECT_TRUE(client->player.dead);
}

TEST_F(TwoGames, SeatsAndRemoval) {
  const uint32_t id = hostCar();
  send(1.0);
  const uint32_t local = client->multiplayer.vehicleHandle(*client, id);
  // The car has seats 0 to 3, so seat 4 is refused.
  EXPECT_FALSE(client->multiplayer.setPlayerSeat(*client, local, 4));
  ASSERT_TRUE(client->multiplayer.setPlayerSeat(*client, local, 0));
  EXPECT_TRUE(client->multiplayer.simulatesVehicle(*client, 0));  // the driver runs his own car
  // Moving to another seat marks the old seat as -1, meaning empty.
  ASSERT_TRUE(client->multiplayer.setPlayerSeat(*client, local, 2));  // moves within the car
  const Vehicle& copy = clientCopy(id);
  EXPECT_EQ(copy.occupants[0], -1);
  EXPECT_EQ(copy.occupants[2], -2);

  // Only a client removes copies; the host refuses to.
  EXPECT_FALSE(host->multiplayer.removeVehicle(*host, id));
  ASSERT_TRUE(client->multiplayer.removeVehicle(*client, id));
  EXPECT_TRUE(client->vehicles.empty());
  // Removing the car the player sits in also clears the player's vehicle index and seated state.
  EXPECT_EQ(client->playerVehicle, -1);
  EXPECT_EQ(client->player.seated, 0);
  EXPECT_TRUE(client->multiplayer.removeVehicle(*client, id));  // unknown is no fault
}

TEST_F(TwoGames, AdoptionMergesTheCopyIntoTheClientsOwnVehicle) {
  const int32_t at[3] = {5 * U, 0, 0};
  // The client's own car is spawned before any host snapshot, so it carries only a local id.
  const int own = client->spawnCar(0, at, 0, 2);
  const uint32_t ownId = client->vehicles[size_t(own)].id;
  ZoqWorldVehicle own0{};
  own0.size = sizeof own0;
  // Refused for lack of a host id, but the size field is still rewritten to the 64-byte record
  // size.
  EXPECT_FALSE(client->multiplayer.getVehicle(*client, own, &own0));  // no host id yet
  EXPECT_EQ(own0.id, 0u);
  EXPECT_EQ(own0.size, 64u);

  const uint32_t hostId = hostCar();
  send(1.0);  // the host's snapshot arrived first and made a copy
  const uint32_t copyId = client->multiplayer.vehicleHandle(*client, hostId);
  ASSERT_NE(copyId, ownId);
  const uint32_t rider = remotePlayer(*client);
  Pedestrians::Ped& ped = *client->peds.find(rider);
  // The client-side rider is pointed at the copy's seat 1; puppetStep is what actually boards it.
  ped.driveVehicle = copyId;
  ped.driveSeat = 1;
  client->peds.puppetStep(*client, ped);
  ASSERT_EQ(ped.vehicle, copyId);
  ASSERT_TRUE(client->multiplayer.setPlayerSeat(*client, copyId, 0));

  // Adoption is refused on the host and for host id 0.
  EXPECT_FALSE(host->multiplayer.adoptVehicle(*host, host->vehicles[0].id, 77));
  EXPECT_FALSE(client->multiplayer.adoptVehicle(*client, ownId, 0));
  // The copy is merged into the client's own car. The own car keeps its id, the host id now maps
  // to it, and the player and the rider carry over to the same seats, with the rider's vehicle and
  // target updated to the own id.
  ASSERT_TRUE(client->multiplayer.adoptVehicle(*client, ownId, hostId));
  ASSERT_EQ(client->vehicles.size(), 1u);
  const Vehicle& adopted = client->vehicles[0];
  EXPECT_EQ(adopted.id, ownId);
  EXPECT_EQ(client->multiplayer.vehicleHandle(*client, hostId), ownId);
  EXPECT_EQ(adopted.occupants[0], -2);
  EXPECT_EQ(client->playerVehicle, 0);
  EXPECT_EQ(adopted.occupants[1], int32_t(rider));
  EXPECT_EQ(client->peds.find(rider)->vehicle, ownId);
  EXPECT_EQ(client->peds.find(rider)->driveVehicle, ownId);
  // A vehicle that already stands for one host id cannot adopt another.
  EXPECT_FALSE(client->multiplayer.adoptVehicle(*client, ownId, hostId + 1));  // already someone's copy
}

TEST_F(TwoGames, EnteringTheClientRoleClearsTheWorldButKeepsRemotePlayers) {
  hostCar();
  Pedestrians::Ped walker;
  walker.key = 900;
  host->peds.peds.push_back(walker);
  const uint32_t remote = remotePlayer(*host);
  ZoqWorldExplosion e{};
  // The explosion is queued while the game is still the host, to show that the role switch drops
  // it.
  host->multiplayer.captureExplosion(1, host->player.pos, 1.0f, nullptr);

  // Only the defined roles are accepted; 3 is refused.
  EXPECT_FALSE(host->multiplayer.setRole(*host, 3));
  ASSERT_TRUE(host->multiplayer.setRole(*host, MultiplayerWorld::Client));
  EXPECT_TRUE(host->vehicles.empty());
  ASSERT_EQ(host->peds.peds.size(), 1u);
  // World vehicles and world peds are cleared, but the remote player's puppet stays.
  EXPECT_EQ(host->peds.peds[0].key, remote);
  e.size = sizeof e;
  EXPECT_FALSE(host->multiplayer.takeExplosion(&e));

  // Leaving it keeps the vehicles the client made itself.
  const int32_t at[3] = {0, 0, 0};
  host->spawnCar(0, at, 0, 1);
  ASSERT_TRUE(host->multiplayer.setRole(*host, MultiplayerWorld::Off));
  EXPECT_EQ(host->vehicles.size(), 1u);
}

// --- Peds ----------------------------------------------------------------------

TEST_F(TwoGames, WorldPedsAreCopiedOnceUpdatedAndReportedUnderHostIds) {
  Pedestrians::Ped walker;
  walker.key = 900;
  walker.type = 3;
  walker.body.pos[0] = 4 * U;
  host->peds.peds.push_back(walker);
  // A puppet is not a world ped, so index 1 has no record even though the game holds two peds.
  remotePlayer(*host);  // never listed
  ZoqWorldPed r{};
  r.size = sizeof r;
  EXPECT_FALSE(host->multiplayer.getPed(*host, 1, &r));
  ASSERT_TRUE(host->multiplayer.getPed(*host, 0, &r));
  EXPECT_EQ(r.id, 900u);
  EXPECT_EQ(r.position[0], 4.0f);
  // A host owns its world peds and refuses copies of them.
  EXPECT_FALSE(host->multiplayer.setPed(*host, &r));  // only a client copies

  // The first record for an id creates the copy; a second record for the same id updates it
  // instead of adding another.
  ASSERT_TRUE(client->multiplayer.setPed(*client, &r));
  r.position[0] = 6;
  r.gait = 7;
  r.flags = 1;
  ASSERT_TRUE(client->multiplayer.setPed(*client, &r));
  ASSERT_EQ(client->peds.peds.size(), 1u);
  Pedestrians::Ped& copy = client->peds.peds[0];
  EXPECT_TRUE(copy.puppet && copy.remote);
  EXPECT_EQ(copy.drivePosition[0], 6 * U);
  // Gait 7 arrives as drive gait 3, and the position as the 6 * U target.
  EXPECT_EQ(copy.driveGait, 3);
  client->peds.puppetStep(*client, copy);
  // Flag 1 is applied when puppetStep runs.
  EXPECT_TRUE(copy.body.dead);  // dies on the host's word; health is never applied

  ZoqWorldPed listed{};
  listed.size = sizeof listed;
  // The client lists its copy under the host's id, 900.
  ASSERT_TRUE(client->multiplayer.getPed(*client, 0, &listed));
  EXPECT_EQ(listed.id, 900u);

  copy.damageByPlayer = 300;
  // 300 points of damage are handed out at most 255 per take: 255 first, then the remaining 45.
  // The host gets 0 because it keeps no copies.
  EXPECT_EQ(client->multiplayer.takePedDamage(*client, 900), 255);
  EXPECT_EQ(client->multiplayer.takePedDamage(*client, 900), 45);
  EXPECT_EQ(host->multiplayer.takePedDamage(*host, 900), 0);

  r.type = 20;
  // Type 20 is refused even for a known id.
  EXPECT_FALSE(client->multiplayer.setPed(*client, &r));
  ASSERT_TRUE(client->multiplayer.removePed(*client, 900));
  EXPECT_TRUE(client->peds.peds.empty());
}

TEST_F(TwoGames, TheWorldPedMapHoldsAtMost2048Copies) {
  ZoqWorldPed r{};
  r.size = sizeof r;
  // Ids 1 to 2048 fill the map exactly.
  for (uint32_t id = 1; id <= 2048; ++id) {
    r.id = id;
    ASSERT_TRUE(client->multiplayer.setPed(*client, &r)) << id;
  }
  r.id = 2049;
  // A new id is refused once the map is full.
  EXPECT_FALSE(client->multiplayer.setPed(*client, &r));
  r.id = 5;
  EXPECT_TRUE(client->multiplayer.setPed(*client, &r));  // known ids still update
}

// A remote player's hit on a host ped is the local player's bullet: blood
// by the bullet's table (none below 5 damage, 15 from 5), no critical draw
// dropped, one bullet hit counted, and a kill counted for weapon class 0,
// not as a melee kill. The ped has no type record, so it draws no reaction.
TEST_F(TwoGames, ARemoteHitOnAHostPedIsABulletOfThePlayer) {
  struct Case {
    const char* name;
    int damage;
    int wantHealth;
    unsigned wantBlood;
    bool killed;
  };
  const Case cases[] = {
      {"4 damage", 4, 123, 0, false},
      {"5 damage", 5, 122, 15, false},
      {"a kill", 200, 0, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pedestrians::Ped walker;
    walker.key = 900;
    host->peds.peds = {walker};
    // The blood emitter is local to this iteration, so the game's pointer to it is cleared at the
    // end of the loop before the emitter goes out of scope.
    BloodEmitter blood(walker.body.pos);
    host->bloodEmitter = &blood;
    const Stats before = host->stats;
    // Seeding, calling damagePed and then drawing once; if the draw matches the first draw after
    // the same seed, damagePed consumed no critical random draw.
    RandInit(7);
    ASSERT_TRUE(host->multiplayer.damagePed(*host, 900, c.damage));
    const unsigned next = Rand32Critical(0);
    RandInit(7);
    EXPECT_EQ(next, Rand32Critical(0)) << "a critical draw was made";
    const Pedestrians::Ped& hit = host->peds.peds[0];
    EXPECT_EQ(hit.body.health, c.wantHealth);
    // deathTicks is 0 once the ped is killed and -1 while it is alive.
    EXPECT_EQ(hit.deathTicks, c.killed ? 0 : -1);
    EXPECT_EQ(blood.liveCount, c.wantBlood);
    EXPECT_EQ(host->stats.get(StatField::bulletHits), before.get(StatField::bulletHits) + 1);
    EXPECT_EQ(host->stats.get(StatField::specialKills), before.get(StatField::specialKills));
    EXPECT_EQ(host->stats.get(StatField::weaponKills, 0), before.get(StatField::weaponKills, 0) + (c.killed ? 1 : 0));
    EXPECT_EQ(host->stats.get(StatField::weaponKills, 1), before.get(StatField::weaponKills, 1));
    host->bloodEmitter = nullptr;
  }
}

// --- Views and interest ------------------------------------------------------------

TEST_F(TwoGames, RemoteViewsSeeUntilTheirPuppetGoes) {
  const uint32_t key = remotePlayer(*host);
  // The view is at the origin with both angles 0 and a 640 x 480 size.
  ZoqView view{sizeof(ZoqView), {0, 0, 0}, 0, 0, 640, 480};
  const int32_t ahead[3] = {0, 50 * U, 0}, behind[3] = {0, -50 * U, 0};
  ASSERT_TRUE(host->multiplayer.setPuppetView(*host, key, &view));
  const bool aheadSeen = host->multiplayer.seenByOthers(*host, ahead, U);
  // The test does not fix which way yaw 0 faces, only that exactly one of two points 50 units
  // apart, on either side of the origin, is seen.
  EXPECT_NE(aheadSeen, host->multiplayer.seenByOthers(*host, behind, U));
  // A client never reports anything as seen by others.
  EXPECT_FALSE(client->multiplayer.seenByOthers(*client, aheadSeen ? ahead : behind, U));

  // A width of 0 or 16385 is refused.
  for (int32_t width : {0, 16385}) {
    ZoqView bad = view;
    bad.width = width;
    EXPECT_FALSE(host->multiplayer.setPuppetView(*host, key, &bad)) << width;
  }
  // A null view clears the puppet's view, so nothing is seen any more.
  ASSERT_TRUE(host->multiplayer.setPuppetView(*host, key, nullptr));
  EXPECT_FALSE(host->multiplayer.seenByOthers(*host, aheadSeen ? ahead : behind, U));
  ASSERT_TRUE(host->multiplayer.setPuppetView(*host, key, &view));
  // Removing the puppet takes its view with it.
  ASSERT_TRUE(host->peds.removePuppet(*host, key));
  EXPECT_FALSE(host->multiplayer.seenByOthers(*host, aheadSeen ? ahead : behind, U));
}

TEST_F(TwoGames, InterestCentresOfRemotePlayers) {
  host->player.pos[0] = 0;
  remotePlayer(*host, {1000 * U, 0, 0});
  // 1009 is 9 units from 1000, so the two remote players share a single centre. With the host's
  // own player, that makes two centres.
  remotePlayer(*host, {1009 * U, 0, 0});  // within 10 units of the first
  EXPECT_EQ(host->multiplayer.interestCenters(*host).size(), 2u);
  // 33 more puppets, 20 units apart, from y = 100 to y = 740.
  for (int i = 0; i < 33; ++i) remotePlayer(*host, {0, (100 + 20 * i) * U, 0});
  const auto& centres = host->multiplayer.interestCenters(*host);
  // The list is capped at 32 centres. The host player stays first, then the remote centre at 1000.
  ASSERT_EQ(centres.size(), 32u);
  EXPECT_EQ(centres[0][0], 0);
  EXPECT_EQ(centres[1][0], 1000 * U);
  const int32_t nearSecond[3] = {1003 * U, 4 * U, 0};
  // (1003, 4) is exactly 5 units from (1000, 0) by the 3-4-5 triangle, so a radius of 5 * U
  // reaches it.
  EXPECT_TRUE(host->multiplayer.nearPlayer(*host, nearSecond, 5 * U));

  remotePlayer(*client, {1000 * U, 0, 0});
  // On a client only its own player counts as a centre.
  EXPECT_EQ(client->multiplayer.interestCenters(*client).size(), 1u);
}

// --- Explosions and skid marks ---------------------------------------------------

TEST_F(TwoGames, ExplosionsReplayOnceAndAreNotCapturedAgain) {
  const int32_t at[3] = {3 * U, 4 * U, 0};
  ASSERT_TRUE(host->addWeaponExplosion(at, 1, int16_t(2 * U)));
  ZoqWorldExplosion e{};
  e.size = sizeof e;
  // The record carries position and strength in float units: 4 * U becomes 4.0 and 2 * U becomes
  // 2.0.
  ASSERT_TRUE(host->multiplayer.takeExplosion(&e));
  EXPECT_EQ(e.kind, 1u);
  EXPECT_EQ(e.position[1], 4.0f);
  EXPECT_EQ(e.strength, 2.0f);
  // Taking an explosion removes it from the queue.
  EXPECT_FALSE(host->multiplayer.takeExplosion(&e));

  const size_t before = client->explosions.size();
  ASSERT_TRUE(client->multiplayer.addExplosion(*client, &e));
  EXPECT_EQ(client->explosions.size(), before + 1);
  EXPECT_EQ(client->explosions.back().pos[1], 4 * U);
  ZoqWorldExplosion again{};
  again.size = sizeof again;
  // An explosion replayed from a record is not queued again, so it cannot bounce back to the host.
  EXPECT_FALSE(client->multiplayer.takeExplosion(&again));

  // Strength 0, strength 7.01 and NaN are refused, while exactly 7 is accepted.
  for (float strength : {0.0f, 7.01f, kNaN}) {
    ZoqWorldExplosion bad = e;
    bad.strength = strength;
    EXPECT_FALSE(client->multiplayer.addExplosion(*client, &bad)) << strength;
  }
  e.strength = 7;
  EXPECT_TRUE(client->multiplayer.addExplosion(*client, &e));

  // 129 explosions are captured, but only 128 can be taken.
  for (int i = 0; i < 129; ++i) host->multiplayer.captureExplosion(1, at, 1.0f, nullptr);
  int taken = 0;
  while (host->multiplayer.takeExplosion(&e)) ++taken;
  EXPECT_EQ(taken, 128);
}

// A hot-dog stand blown along (3, 4, 0) points along (2458, 3277, 0) in
// 4.12 (4096 × 3/5 and × 4/5, rounded half away from zero): the record
// carries that direction in units and the client's copy points the same
// way, not straight up.
TEST_F(TwoGames, AQueuedExplosionTakesItsDirectionToTheClient) {
  const int32_t at[3] = {3 * U, 4 * U, 0}, along[3] = {3 * U, 4 * U, 0};
  ASSERT_TRUE(host->addHotDogExplosion(at, along));
  ZoqWorldExplosion e{};
  e.size = sizeof e;
  // The direction is scaled back to float units: 2458 / 4096 and 3277 / 4096.
  ASSERT_TRUE(host->multiplayer.takeExplosion(&e));
  EXPECT_EQ(e.kind, 11u);
  EXPECT_EQ(e.direction[0], 2458.0f / 4096.0f);
  EXPECT_EQ(e.direction[1], 3277.0f / 4096.0f);
  EXPECT_EQ(e.direction[2], 0.0f);

  ASSERT_TRUE(client->multiplayer.addExplosion(*client, &e));
  const Game::Explosion& copy = client->explosions.back();
  EXPECT_EQ(copy.kind, 11);
  // The client turns the float direction back into the same 4.12 integers.
  EXPECT_EQ(std::vector<int16_t>(copy.direction, copy.direction + 3), (std::vector<int16_t>{2458, 3277, 0}));
}

TEST_F(TwoGames, SkidPointsAndTheirEndReplayOnTheClient) {
  const uint32_t id = hostCar();
  const int32_t p[3] = {0, 0, 0}, q[3] = {0, U, 0}, across[3] = {U, 0, 0};
  // The two captures are points 1 and 2 of one chain for this vehicle, both with the same 2 and 7
  // arguments.
  host->multiplayer.captureSkid(*host, id, 2, 7, 1, p, across, 1);
  host->multiplayer.captureSkid(*host, id, 2, 7, 2, q, across, 1);
  ZoqSkidPoint s{};
  s.size = sizeof s;
  for (uint32_t count : {1u, 2u}) {
    ASSERT_TRUE(host->multiplayer.takeSkid(&s));
    EXPECT_EQ(s.vehicle, id);
    EXPECT_EQ(s.count, count);
    // The client accepts the points in the order they were counted.
    ASSERT_TRUE(client->multiplayer.addSkid(&s)) << count;
  }
  ZoqSkidPoint bad = s;
  // Kind 2 is refused by the client.
  bad.kind = 2;
  EXPECT_FALSE(client->multiplayer.addSkid(&bad));

  // The pool reports the mark's end; the host sends it as the chain's end.
  TheSkidmarks().ended.push_back({id * 4 + 2, 7, 3});
  TheSkidmarks().ended.push_back({id * 4 + 3, 9, 3});  // a mark never captured
  ASSERT_TRUE(host->multiplayer.takeSkid(&s));
  // The end goes out as kind 0 with count 3, one past the last point, and repeats the last point's
  // position q.
  EXPECT_EQ(s.kind, 0u);
  EXPECT_EQ(s.count, 3u);
  EXPECT_EQ(s.position[1], U);
  // The uncaptured entry produces no record.
  EXPECT_FALSE(host->multiplayer.takeSkid(&s));
  ZoqSkidPoint early = s;
  early.count = 5;
  // After count 2 the client expects 3, so 5 is refused.
  EXPECT_FALSE(client->multiplayer.addSkid(&early));  // out of sequence
  EXPECT_TRUE(client->multiplayer.addSkid(&s));
}

// --- The puppet and view slots on the game itself ----------------------------------

// The shared game with two vehicle models and four ped looks; left as an
// empty game again for the tests that follow.
class PuppetSlots : public ::testing::Test {
 protected:
  // The fixture works on the process-wide TheGame(). It is emptied first, then given the two
  // models and four ped palettes, so looks 0 to 3 are valid.
  void SetUp() override {
    empty();
    TheGame().vehicleInfos = sampleInfos();
    TheGame().pedSprites.palettes = testkit::ped_palettes(std::vector<std::array<uint16_t, 16>>(4));
  }
  void TearDown() override {
    // The role is turned off before emptying, so the next test starts with role Off in an empty
    // game.
    TheGame().multiplayer.setRole(TheGame(), MultiplayerWorld::Off);
    empty();
  }
  static void empty() {
    Game& game = TheGame();
    game.vehicles.clear();
    game.peds.peds.clear();
    game.vehicleInfos.clear();
    game.pedSprites.palettes.clear();
    game.playerVehicle = -1;
    game.task = PlayerTask{};
    game.task.vehicle = -1;
    game.multiplayer.role = MultiplayerWorld::Off;
    game.cameraView = CameraView{};
  }
  const ZoqHostApi& api() { return *Plugins_HostApi(); }
  uint32_t spawn() {
    const float at[3] = {1, 2, 0};
    // Float position (1, 2, 0) with heading 90, model 1 and looks 3 and 0. The x of 1 becomes 4096
    // integer units.
    return api().spawn_puppet(at, 90.0f, 1, 3, 0);
  }
};

TEST_F(PuppetSlots, SpawnRefusesBadArguments) {
  const float at[3] = {1, 2, 0}, far[3] = {40000, 0, 0};
  struct Case {
    const float* pos;
    float heading;
    int model, look1, look2;
  } const refused[] = {{nullptr, 0, 0, 0, 0}, {far, 0, 0, 0, 0}, {at, kNaN, 0, 0, 0}, {at, 0, 2, 0, 0},
                       {at, 0, 0, -1, 0},     {at, 0, 0, 4, 0},   {at, 0, 0, 0, -1},   {at, 0, 0, 0, 4}};
  // A refusal returns key 0, and no ped is left behind.
  for (const Case& c : refused) EXPECT_EQ(api().spawn_puppet(c.pos, c.heading, c.model, c.look1, c.look2), 0u);
  EXPECT_TRUE(TheGame().peds.peds.empty());
  const uint32_t key = spawn();
  ASSERT_NE(key, 0u);
  const Pedestrians::Ped& ped = *TheGame().peds.find(key);
  EXPECT_EQ(ped.body.pos[0], 4096);
  EXPECT_EQ(ped.body.model, 1u);
  EXPECT_EQ(ped.body.colour0, 3u);
  // Removing the puppet reports 1 the first time and 0 once the key is gone.
  EXPECT_EQ(api().remove_puppet(key), 1);
  EXPECT_EQ(api().remove_puppet(key), 0);
}

TEST_F(PuppetSlots, StateIsClampedAndTheSeatCheckedByTheStep) {
  Game& game = TheGame();
  const int32_t at[3] = {0, 0, 0};
  const uint32_t bike = game.vehicles[size_t(game.spawnCar(1, at, 0, 1))].id;
  const uint32_t key = spawn();
  // The vehicle field names bike + 5, an id that no vehicle has.
  ZoqPuppetState s{sizeof(ZoqPuppetState), {3, 0, 0}, 0, {0, 0, 0}, 7, 0, bike + 5, 25};
  ASSERT_EQ(api().set_puppet_state(key, &s), 1);
  Pedestrians::Ped& ped = *game.peds.find(key);
  EXPECT_EQ(ped.driveGait, 3);
  EXPECT_EQ(ped.driveWeapon, 0);
  // An unknown vehicle is stored as 0 rather than being refused.
  EXPECT_EQ(ped.driveVehicle, 0u);  // no such vehicle
  EXPECT_EQ(ped.drivePosition[0], 3 * U);
  s.velocity[0] = 513;
  // A velocity of 513 is refused, as is a key that has no puppet.
  EXPECT_EQ(api().set_puppet_state(key, &s), 0);
  EXPECT_EQ(api().set_puppet_state(key + 99, &s), 0);

  s.velocity[0] = 0;
  s.vehicle = bike;
  s.weapon = 24;
  // Weapon 24 is kept as sent.
  ASSERT_EQ(api().set_puppet_state(key, &s), 1);
  EXPECT_EQ(ped.driveWeapon, 24);
  // set_puppet_seat refuses seat 4 but accepts seat 3; whether the seat exists is only checked
  // when puppetStep tries to board.
  EXPECT_EQ(api().set_puppet_seat(key, 4), 0);
  ASSERT_EQ(api().set_puppet_seat(key, 3), 1);
  game.peds.puppetStep(game, ped);
  EXPECT_EQ(ped.vehicle, 0u);  // a two-seat bike has no seat 3
  ASSERT_EQ(api().set_puppet_seat(key, 1), 1);
  game.peds.puppetStep(game, ped);
  EXPECT_EQ(ped.vehicle, bike);
}

TEST_F(PuppetSlots, HitsAndDamageAreTakenOnce) {
  const uint32_t key = spawn();
  Pedestrians::Ped& ped = *TheGame().peds.find(key);
  ped.damageByPlayer = 30;
  ped.damageByOthers = 12;
  // Hits are handed out once; the second take returns 0.
  EXPECT_EQ(api().take_puppet_hits(key), 30u);
  EXPECT_EQ(api().take_puppet_hits(key), 0u);
  // With the role off, damage taken from others is reported as 0.
  EXPECT_EQ(api().take_puppet_damage(key), 0u);  // role off
  ASSERT_EQ(api().mp_set_role(MultiplayerWorld::Host), 1);
  // The ped is looked up again after the role change rather than reusing the earlier reference,
  // since role changes edit the ped list.
  Pedestrians::Ped& kept = *TheGame().peds.find(key);
  // In the host role the damage is handed out once and then cleared.
  EXPECT_EQ(api().take_puppet_damage(key), 12u);
  EXPECT_EQ(kept.damageByOthers, 0);
  ASSERT_EQ(api().mp_set_role(MultiplayerWorld::Client), 1);
  TheGame().peds.find(key)->damageByOthers = 12;
  // In the client role nothing is reported, even with damage pending.
  EXPECT_EQ(api().take_puppet_damage(key), 0u);
}

TEST_F(PuppetSlots, GetViewReportsTheGamesView) {
  Game& game = TheGame();
  const int32_t at[3] = {U, 2 * U, 3 * U};
  // The view is at (U, 2U, 3U) with yaw 0x4000, 800 x 600.
  game.cameraView.set(at, 0x4000, 0x100, 800, 600, 5461);
  ZoqView v{};
  EXPECT_EQ(api().get_view(nullptr), 0);
  v.size = 31;
  // A null pointer and a size of 31 are both refused.
  EXPECT_EQ(api().get_view(&v), 0);
  v.size = 40;
  ASSERT_EQ(api().get_view(&v), 1);
  // A larger buffer is accepted, and its size is rewritten to the 32-byte record size.
  EXPECT_EQ(v.size, 32u);
  // Unlike the world records, the view position is reported in integer units.
  EXPECT_EQ(v.position[2], 3 * U);
  EXPECT_EQ(v.yaw, 0x4000u);
  EXPECT_EQ(v.width, 800);
  game.cameraView.set(at, 0, 0, 0, 600, 5461);
  // A view of width 0 is reported as no view.
  EXPECT_EQ(api().get_view(&v), 0);
}

}  // namespace
