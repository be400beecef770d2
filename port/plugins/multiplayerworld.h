// The game side of multiplayer: the role, the identity of vehicles across
// games, the snapshots that move remote vehicles, seats and adoption, copies
// of the host's peds, the remote players' views, explosions and skid marks
// captured for and replayed from the other players, and the interest centres
// around which a host keeps the world alive. The transport belongs to the
// multiplayer plug-in: the game only takes and gives records.
//
// multiplayerworld.cpp holds the roles and the vehicles,
// multiplayerworld_peds.cpp the rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "world/localarea.h"
#include "zoq_host_api.h"

class Game;
class Vehicle;

class MultiplayerWorld {
 public:
  enum Role : int { Off = 0, Host = 1, Client = 2 };
  static constexpr size_t kMaxExplosions = 128;
  // Remote explosions are replayed only while the game's queue holds fewer.
  static constexpr size_t kMaxQueuedExplosions = 128;
  static constexpr size_t kMaxSkids = 2048;
  static constexpr size_t kMaxSkidChains = 2048;
  static constexpr size_t kMaxInterestCenters = 32;
  static constexpr size_t kMaxVehicleIds = 1024;
  static constexpr size_t kMaxSamples = 12;
  static constexpr size_t kMaxWorldPeds = 2048;
  static constexpr double kInterpolationDelay = 0.12;
  static constexpr double kMaxExtrapolation = 0.15;

  // One snapshot of a remote vehicle, in memory only.
  struct Sample {
    double time = 0;
    float position[3] = {};
    float velocity[3] = {};
    float orientation[4] = {};
  };

  // ---- Roles and vehicles (multiplayerworld.cpp) ----
  bool setRole(Game& game, int role);
  // Whether this game runs controls, physics and skid marks for the vehicle
  // at that index of the vehicle list.
  bool simulatesVehicle(Game& game, int vehicleIndex);
  // The local id of a published id; 0 when no such vehicle exists.
  uint32_t vehicleHandle(const Game& game, uint32_t id) const;
  // The published id of a local vehicle; 0 when it has none.
  uint32_t vehicleId(const Game& game, uint32_t localId) const;
  bool getVehicle(const Game& game, int index, ZoqWorldVehicle* out) const;
  // One snapshot of a remote vehicle; a negative time is now.
  bool setVehicle(Game& game, const ZoqWorldVehicle* rec, double time);
  // Moves every vehicle with samples along them.
  void advanceVehicles(Game& game, double now);
  bool removeVehicle(Game& game, uint32_t id);
  // Seats the local player, or takes him out with local id 0.
  bool setPlayerSeat(Game& game, uint32_t localId, int seat);
  // Makes a vehicle this client created the copy of a host vehicle.
  bool adoptVehicle(Game& game, uint32_t localId, uint32_t remoteId);

  // ---- Peds, views, explosions, skid marks, interest (multiplayerworld_peds.cpp) ----
  bool getPed(const Game& game, int index, ZoqWorldPed* out) const;
  bool setPed(Game& game, const ZoqWorldPed* rec);
  bool removePed(Game& game, uint32_t id);
  int takePedDamage(Game& game, uint32_t id);
  bool damagePed(Game& game, uint32_t key, int amount);
  bool setPuppetView(Game& game, uint32_t key, const ZoqView* view);
  // Only on a host: a remote player's view can see the sphere.
  bool seenByOthers(Game& game, const int* point, int radius);
  // Records a local explosion for the other players (host or client).
  void captureExplosion(int kind, const int* pos, float strength, const int* vector);
  bool takeExplosion(ZoqWorldExplosion* out);
  // Replays a remote explosion without capturing it again.
  bool addExplosion(Game& game, const ZoqWorldExplosion* rec);
  // Records a local skid-mark point for the other players.
  void captureSkid(Game& game, uint32_t vehicleId, int wheel, uint32_t markId, uint32_t pointCount,
                   const int* point, const int* across, int style);
  bool takeSkid(ZoqSkidPoint* out);
  bool addSkid(const ZoqSkidPoint* rec);
  // The local focus first, then on a host the remote players, at most 32;
  // rebuilt only when the tick, the ped count or the focus changed.
  const std::vector<std::array<int32_t, 3>>& interestCenters(Game& game);
  // The point lies within the horizontal radius of an interest centre.
  bool nearPlayer(Game& game, const int* point, int radius);

  // A remote player's puppet is a puppet that is not a world copy.
  static bool isRemotePlayer(const Game& game, int32_t pedKey);

  Role role = Off;

 private:
  using ChainKey = std::pair<uint32_t, uint32_t>;  // (local id × 4 + wheel, mark)

  void clearVehicleState(Game& game);
  void clearQueues();
  void putPlayerOut(Game& game, Vehicle& vehicle, int seat);
  void leaveClientWorld(Game& game, int oldRole, int newRole);
  bool mergeCopy(Game& game, int copyIndex, uint32_t localId);
  void advanceOne(Game& game, Vehicle& vehicle, std::deque<Sample>& samples, double target);
  void applyClientState(Game& game, Vehicle& vehicle, const ZoqWorldVehicle& rec);
  uint32_t remoteIdOf(uint32_t localId) const;
  void purgeViews(const Game& game);

  std::map<uint32_t, CameraView> views_;
  struct InterestCache {
    std::vector<std::array<int32_t, 3>> centres;
    uint32_t tick = 0;
    size_t peds = 0;
  } interest_;
  bool replaying_ = false;
  std::map<uint32_t, uint32_t> vehicleIds_;  // remote id -> local id (client)
  std::map<uint32_t, std::deque<Sample>> samples_;  // by local vehicle id
  std::map<uint32_t, uint32_t> worldPeds_;  // remote ped id -> local key (client)
  std::deque<ZoqWorldExplosion> explosions_;
  std::deque<ZoqSkidPoint> skids_;
  std::map<ChainKey, ZoqSkidPoint> chains_;
};
