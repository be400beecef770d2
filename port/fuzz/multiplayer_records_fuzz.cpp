// Arbitrary bytes as the records a multiplayer peer hands the game: the first
// byte picks host or client, then each operation byte is followed by its
// record. The world stays consistent whatever arrives: the player's vehicle
// and seat name a real slot, copies and queues stay within their caps, and no
// vehicle is moved outside the world; the pickups stay within their
// capacity and hold only pickup types.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/scratch_file.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/vehicle_model_writer.h"

namespace {

// checkWorld requires every vehicle coordinate to stay strictly inside this bound on both sides;
// 33000 * 4096 still fits in int32_t.
constexpr int32_t kWorldEdge = 33000 * 4096;

// A cursor over the input; LLVMFuzzerTestOneInput starts it at 1 because byte 0 picks the role.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  // Copies the next bytes into a record; a short tail is padded with zeros.
  template <typename T>
  T take() {
    T value{};
    // n never exceeds what is left, so at stops at size: with 3 bytes left, take<uint32_t> copies
    // those 3 and leaves the rest of value{} zero.
    const size_t n = std::min(sizeof value, size - at);
    std::memcpy(&value, data + at, n);
    at += n;
    return value;
  }
};

// The car and bike records are parsed once, and every run copies the same list into the game.
const std::vector<VehicleInfo>& infos() {
  static const std::vector<VehicleInfo> loaded = [] {
    std::vector<VehicleInfo> out;
    ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car(),
                                                                testkit::VehicleModelRecord::bike()}),
                      out);
    return out;
  }();
  return loaded;
}

// Two cars, a remote player driving the first, a walker.
uint32_t setUp(Game& game, int role) {
  // TheGame() is shared across runs, so the role is switched off before the world is cleared and
  // set again afterwards, giving each input the same starting world.
  game.multiplayer.setRole(game, MultiplayerWorld::Off);
  game.vehicles.clear();
  game.peds.peds.clear();
  game.explosions.clear();
  game.vehicleInfos = infos();
  game.player = Player{};
  game.playerVehicle = -1;
  game.playerSeat = 0;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.multiplayer.setRole(game, role);
  game.pickups.reset();
  const int32_t a[3] = {0, 0, 0}, b[3] = {20 * 4096, 0, 0};
  // Only the host starts with pickups: one of type 1 at a and 50 in dropped money at b.
  if (role == MultiplayerWorld::Host) {
    game.pickups.add(1, a, 0, -1);
    game.pickups.addDroppedMoney(50, b);
  }
  game.spawnCar(0, a, 0, 1);
  game.spawnCar(1, b, 0, 2);
  // The puppet is seated in the first car, at seat 0, and stepped once so that it takes that seat;
  // with no car spawned it names vehicle 0.
  const uint32_t puppet = game.peds.spawnPuppet(game, a, 0, 0, 0, 0);
  Pedestrians::Ped& ped = *game.peds.find(puppet);
  ped.driveVehicle = game.vehicles.empty() ? 0 : game.vehicles[0].id;
  ped.driveSeat = 0;
  game.peds.puppetStep(game, ped);
  Pedestrians::Ped walker;
  walker.key = 5000;
  game.peds.peds.push_back(walker);
  return puppet;
}

void checkWorld(const Game& game) {
  fuzzscratch::check(game.playerVehicle >= -1 && game.playerVehicle < static_cast<int>(game.vehicles.size()));
  if (game.playerVehicle >= 0) {
    const Vehicle& v = game.vehicles[size_t(game.playerVehicle)];
    // The occupant entry at the player's seat must be -2.
    fuzzscratch::check(game.playerSeat >= 0 && game.playerSeat < 4 && v.occupants[game.playerSeat] == -2);
  }
  // The cap is the two cars from setUp plus kMaxVehicleIds; the ped cap below likewise allows for
  // the puppet and the walker.
  fuzzscratch::check(game.vehicles.size() <= 2 + MultiplayerWorld::kMaxVehicleIds);
  fuzzscratch::check(game.peds.peds.size() <= 2 + MultiplayerWorld::kMaxWorldPeds);
  for (const Vehicle& v : game.vehicles) {
    for (int32_t p : v.pos) fuzzscratch::check(p > -kWorldEdge && p < kWorldEdge);
  }
  fuzzscratch::check(game.pickups.pickups.size() <= size_t(game.pickups.capacity()));
  for (const Pickups::Pickup& p : game.pickups.pickups) {
    fuzzscratch::check(p.id != 0 && p.amount >= 0);
    // Type 0 is allowed; any other type must be known to typeInfo.
    fuzzscratch::check(p.type == 0 || Pickups::typeInfo(p.type) >= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no role byte, so there is nothing to run.
  if (size == 0) return 0;
  Game& game = TheGame();
  MultiplayerWorld& mp = game.multiplayer;
  const ZoqHostApi& api = *Plugins_HostApi();
  Reader in{data, size, 1};
  // The low bit of byte 0 gives role 1 or 2, one of which setUp treats as MultiplayerWorld::Host.
  const uint32_t puppet = setUp(game, 1 + (data[0] & 1));
  double now = 1.0;
  while (in.more()) {
    // Operation 13 has no case and falls to default, as the only value that does.
    switch (in.take<uint8_t>() % 16) {
      case 0: {
        const auto r = in.take<ZoqWorldVehicle>();
        // Each byte moves the clock forward by 0 to 2.55 seconds.
        now += in.take<uint8_t>() / 100.0;
        mp.setVehicle(game, &r, now);
        break;
      }
      case 1: {
        const auto r = in.take<ZoqWorldPed>();
        mp.setPed(game, &r);
        break;
      }
      case 2: {
        const auto r = in.take<ZoqWorldExplosion>();
        mp.addExplosion(game, &r);
        break;
      }
      case 3: {
        const auto r = in.take<ZoqSkidPoint>();
        mp.addSkid(&r);
        break;
      }
      case 4: {
        const auto r = in.take<ZoqView>();
        // Only the chosen branch of ?: is evaluated, so the uint32_t key is read from the input
        // only when the low bit is 0.
        mp.setPuppetView(game, (in.take<uint8_t>() & 1) ? puppet : in.take<uint32_t>(), &r);
        break;
      }
      case 5: {
        const auto r = in.take<ZoqPuppetState>();
        api.set_puppet_state(puppet, &r);
        break;
      }
      case 6: {
        const auto local = in.take<uint32_t>();
        mp.adoptVehicle(game, local, in.take<uint32_t>());
        break;
      }
      case 7:
        mp.removeVehicle(game, in.take<uint32_t>());
        break;
      case 8: {
        const auto local = in.take<uint32_t>();
        mp.setPlayerSeat(game, local, in.take<int8_t>());
        break;
      }
      case 9:
        mp.removePed(game, in.take<uint32_t>());
        break;
      case 10: {
        const auto key = in.take<uint32_t>();
        mp.damagePed(game, key, in.take<int16_t>());
        break;
      }
      case 11:
        now += in.take<uint8_t>() / 100.0;
        mp.advanceVehicles(game, now);
        break;
      case 12: {
        // Each record's size field is set before the loops, which drain the explosion and skid
        // queues until they are empty.
        ZoqWorldExplosion e{};
        e.size = sizeof e;
        while (mp.takeExplosion(&e)) {}
        ZoqSkidPoint s{};
        s.size = sizeof s;
        while (mp.takeSkid(&s)) {}
        api.set_puppet_seat(puppet, in.take<int8_t>());
        break;
      }
      case 14: {
        const auto r = in.take<ZoqWorldPickup>();
        // The low bit picks whether the record is set or granted.
        if (in.take<uint8_t>() & 1) {
          api.mp_set_pickup(&r);
        } else {
          api.mp_grant_pickup(&r);
        }
        break;
      }
      case 15: {
        const auto id = in.take<uint32_t>();
        const auto pos = in.take<std::array<int32_t, 3>>();
        ZoqWorldPickup out{};
        out.size = sizeof out;
        // A claim at a position read from the input, a lookup by an index byte, taking the claim
        // and a removal all run against the same pickup state within one operation.
        api.mp_claim_pickup(id, pos.data(), in.take<uint8_t>() & 1, &out);
        api.mp_get_pickup(in.take<uint8_t>(), &out);
        api.mp_take_pickup_claim();
        api.mp_remove_pickup(in.take<uint32_t>());
        break;
      }
      default:
        // Steps every puppet, not only the player's puppet, then recomputes the interest centres.
        for (size_t i = 0; i < game.peds.peds.size(); ++i) {
          if (game.peds.peds[i].puppet) game.peds.puppetStep(game, game.peds.peds[i]);
        }
        mp.interestCenters(game);
        break;
    }
    // The invariants are checked after every operation, not only at the end of the input.
    checkWorld(game);
  }
  return 0;
}
