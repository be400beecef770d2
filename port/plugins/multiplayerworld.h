// The game side of multiplayer: replicated vehicles, peds, explosions and
// skid marks, and the interest centres of the players.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class Game;

class MultiplayerWorld {
 public:
  enum Role : int { Off = 0, Host = 1, Client = 2 };
  static constexpr size_t kMaxExplosions = 128;
  static constexpr size_t kMaxSkids = 2048;
  static constexpr size_t kMaxInterestCenters = 32;

  // Moves the replicated vehicles along their samples.
  void advanceVehicles(Game& game, double time);
  // Records a local explosion for the other players (host or client).
  void captureExplosion(int kind, const int* pos, float strength, const int* velocity);
  // Records a local skid-mark point for the other players; ignored for id 0.
  void captureSkid(Game& game, uint32_t vehicleId, int wheel, uint32_t markId, uint32_t pointCount,
                   const int* point, const int* across, int style);
  // The local focus first, then on a host the remote players, at most 32.
  // The list is kept here and filled anew by each call.
  const std::vector<std::array<int32_t, 3>>& interestCenters(Game& game);
  // The point lies within the horizontal radius of an interest centre.
  bool nearPlayer(Game& game, const int* point, int radius);
  // Only on a host: a remote player's view can see the sphere.
  bool seenByOthers(Game& game, const int* point, int radius);
  // Whether this game drives and integrates the vehicle.
  bool simulatesVehicle(Game& game, int vehicleIndex);

  Role role = Off;

 private:
  std::vector<std::array<int32_t, 3>> centres_;
};
