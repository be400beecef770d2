// The player's automatic aim on foot: keeps or picks a pedestrian or vehicle
// in front of the player, locks onto it while fire is held and turns the
// body's aim direction toward it.
#pragma once

#include <cstdint>

class Game;

class PlayerTargeting {
 public:
  enum Kind : int { kNone = 0, kPed = 1, kVehicle = 2 };

  // A pedestrian by uid or a vehicle by id.
  struct Ref {
    int kind = kNone;
    uint32_t key = 0;
    bool operator==(const Ref&) const = default;
  };

  // A resolved reference.
  struct Ent {
    Ref ref;
    int32_t pos[3] = {};
    int16_t dir[3] = {};     // a ped's facing, a vehicle's forward axis
    bool targetable = false;
    uint32_t inVehicle = 0;  // id of the vehicle a ped sits in, 0 on foot
    int health = 0;
    int32_t size = 0;
    int pedType = 0;
  };

  // The aiming cone: apex 2.5 units behind the player, along the facing.
  struct Cone {
    int32_t apex[3] = {};
    int16_t axis[3] = {};
  };

  void reset();
  // One tick on foot; true when a target is aimed at. `trigger` is the fire
  // input held while the body is not busy.
  bool handleAiming(Game& game, bool trigger);
  // The current target's position and health; false when it is gone.
  bool targetInfo(Game& game, int32_t pos[3], int& health) const;
  // Draws the reticle on the locked target.
  void render(Game& game);
  // The reticle's red and green (0..31) for a target's health.
  static void reticleColour(int health, int& red, int& green);

  static bool resolve(Game& game, Ref ref, Ent& out);
  static Cone coneOf(const Game& game);
  // Within 42.5 units of the apex and inside 5 units or the cone (60 degrees
  // wide, 45 narrow).
  static bool inFireCone(const Cone& cone, const Ent& ent, bool wide);
  // Candidate priority: lower is preferred.
  static int priority(Game& game, const Ent& ent);
  // Distance band 0..2 of a point from the player.
  static int band(const Game& game, const int32_t pos[3]);

  Ref target;
  Ref lock;
  bool turning = false;
  bool lockOn = true;
  bool locked = false;
  bool fireHeld = false;  // the tick accepted the fire input
  // The reticle's texture id, looked up on the first render (-1: none).
  bool reticleLooked = false;
  int reticleTexture = -1;

 private:
  void keepTarget(Game& game, const Cone& cone);
  bool skipCandidate(Game& game, const Cone& cone, const Ent& c) const;
  void chooseAutomatically(Game& game, const Cone& cone);
  void chooseExplicitly(Game& game, const Cone& cone);
  // Visits the candidates: every ped, then (with slot 2 or higher) every
  // vehicle but the player's own.
  template <typename F>
  void eachCandidate(Game& game, F&& visit) const;
  void turnAim(Game& game, const int32_t wanted[3], bool result);
};
