// Contact prediction between the moving things near the player: the nearest
// traffic vehicles and walking bodies, each taken as a circle that keeps its
// velocity (or heads for its goal). Traffic pulls its aim back from a
// predicted contact; pedestrians jump out of a vehicle's way.
//
// Positions 20.12, velocities 20.12 units per second, times 4.12 of 1/32 s.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/recyclednodes.h"
#include "population/peds.h"

class Game;
class Player;
class Vehicle;

class TrafficAvoidance {
 public:
  static constexpr size_t kMaxVehicles = 8;
  static constexpr size_t kMaxPeds = 10;
  static constexpr int32_t kHorizon = 640 * 4096;  // 20 s

  enum Kind : uint32_t { None = 0, VehicleKind = 1, PedKind = 2, PlayerKind = 3 };

  struct Ref {
    uint32_t kind = None;
    uint32_t uid = 0;  // vehicle id, ped key, 0 for the player
    bool operator==(const Ref&) const = default;
  };

  // A ref resolved against the game for this tick; no pointers when the
  // thing is gone.
  struct Entity {
    Ref ref;
    Vehicle* vehicle = nullptr;
    Player* body = nullptr;
    Pedestrians::Ped* ped = nullptr;
    const int32_t* pos = nullptr;
    const int32_t* vel = nullptr;
    const int16_t* facing = nullptr;  // a vehicle's forward axis, a body's facing
  };

  struct Prediction {
    int32_t time = 0;
    int32_t overlap = 0;
    int32_t selfAt[3] = {};
    int32_t threatAt[3] = {};
  };

  struct Intercept : Prediction {
    uint32_t threatUid = 0;
    uint8_t threatIsBody = 0;
    uint8_t threatIsPlayer = 0;
    int32_t selfHalfWidth = 0;
    int32_t threatRadius = 0;
  };

  struct Entry {
    Ref self;
    Ref threat;
    int64_t distanceKey = 0;
    uint8_t hasThreat = 0;
    uint8_t queried = 0;
    uint8_t rescan = 1;
    uint8_t velocityDone = 0;
    int32_t velocity[3] = {};
    Intercept result;
  };

  void reset();
  // Rebuilds the lists on the local area's pavement turns, keeps them up on
  // its idle ticks, forgets the aims of vanished vehicles and keeps room
  // for an aim of every vehicle.
  void update(Game& game);
  // Inserts a ref by squared distance, keeping the nearest `capacity`.
  static void add(std::vector<Entry>& list, size_t capacity, Ref ref, int64_t d2);
  // Drops vanished things and threats and clears the per-tick flags.
  static void resetEntries(Game& game, std::vector<Entry>& list);
  void setTarget(uint32_t uid, const int32_t point[3]);
  static Entity resolve(Game& game, Ref ref);
  static bool exists(const Game& game, Ref ref);

  // The velocity used for prediction, once a tick.
  void avoidanceVelocity(Game& game, Entry& entry, const Entity& entity) const;
  // Half extents of a vehicle across and along a direction (zero: its own
  // half extents).
  static void dimensions(const Vehicle& vehicle, const int32_t dir[3], int32_t out[3]);
  // The earliest contact of two moving circles up to `horizon`; the
  // prediction's overlap is added to.
  static bool predict(const int32_t p1[3], const int32_t vel1[3], int32_t r1, const int32_t p2[3],
                      const int32_t vel2[3], int32_t r2, int32_t horizon, Prediction& prediction);
  // Searches `list` for the earliest contact of the entry's thing.
  void compute(Game& game, Entry& entry, const Entity& self, std::span<const Entry> list) const;
  // The entry's prediction, made at most once a tick.
  bool query(Game& game, Entry& entry, Intercept& out, bool vsVehicles, bool vsPeds);
  bool intercept(Game& game, const Vehicle& vehicle, Intercept& out, bool vsVehicles, bool vsPeds);
  bool interceptPed(Game& game, uint32_t key, Intercept& out);
  // Pulls a traffic vehicle's aim back from a predicted contact; true when
  // it changed the aim.
  bool queue(Game& game, const Vehicle& vehicle, int32_t aim[3]);

  std::vector<Entry> vehicles;
  std::vector<Entry> peds;
  std::map<uint32_t, std::array<int32_t, 3>> aims;  // by vehicle id

 private:
  RecycledNodes<std::map<uint32_t, std::array<int32_t, 3>>> aimNodes_;
};
