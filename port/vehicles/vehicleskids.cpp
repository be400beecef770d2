/*
 * Turns the tyre flags that a physics tick leaves on a vehicle into skid marks, smoke, sparks and
 * ground fires. Vehicles_AddSkidmarks finds the vehicle's slot in the game's list and asks the
 * multiplayer world whether this machine simulates it. It then takes the bike path, with one mark
 * point per axle at the axle centre, or the car path, with a right and a left wheel per axle. The
 * Wheels helper carries the game, the vehicle and that simulated flag. Only laying a mark checks
 * the flag; sparks, smoke and fires are made either way.
 */
#include "vehicles/vehicleskids.h"

#include <cmath>
#include <cstdint>
#include <functional>

#include "combat/fire.h"
#include "effects/skidmarks.h"
#include "game/game.h"
#include "base/random.h"
#include "plugins/multiplayerworld.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"

using namespace fixedpoint;

namespace {

constexpr short kRearDrift[3] = {0, 0, 409};
constexpr short kFrontDrift[3] = {0, 0, 410};
// Bit of gearFlags that, in carEffects, starts the rear-axle effects and fires even without a
// skid.
constexpr uint16_t kBoostBit = 0x100;

// Slot numbers that, combined with the vehicle id, pick one of four mark tracks per vehicle.
enum Wheel : int { RearRight = 0, RearLeft = 1, FrontRight = 2, FrontLeft = 3 };

struct Wheels {
  Game& game;
  const Vehicle& v;
  bool simulated;

  void lay(int wheel, const int* point, const int* across, int style) const {
    if (!simulated) return;
    uint32_t markId = 0, count = 0;
    // Track key id × 4 + wheel: vehicle 3's FrontLeft is 3 × 4 + 3 = 15, so no two vehicles share
    // a track.
    const bool added = TheSkidmarks().addPoint(v.id * 4 + uint32_t(wheel), point, across, style, &markId, &count);
    // A point is passed to multiplayer capture only when multiplayer is on and the point was
    // actually added.
    if (game.multiplayer.role != MultiplayerWorld::Off && added)
      game.multiplayer.captureSkid(game, v.id, wheel, markId, count, point, across, style);
  }

  void spark(const int* point) const {
    short d[3];
    // The horizontal parts are shifted by -204 so they spread around zero; the vertical part is
    // shifted up so sparks rise.
    d[0] = short(int(Rand32NonCritical(408)) - 204);
    d[1] = short(int(Rand32NonCritical(408)) - 204);
    d[2] = short(int(Rand32NonCritical(164)) + 40);
    game.addSpark(point, d, 16, false, 0, true, 287, 736, 4096);
  }

  void fire(const int* point) const {
    const int16_t life = int16_t(Rand32Critical(20) + 20);
    game.fires.start(game, point, Fires::Ground, 0, life, 5, false, v.playerDriven, nullptr, false);
  }

  // The smoke of a skidding wheel outside a burnout: one chance in three.
  void idleSmoke(const int* point, const short* drift) const {
    if (Rand32Critical(3) == 1) game.addSkidSmoke(point, drift, false);
  }
};

void axleCentre(const Vehicle& v, int32_t axleY, int* out) {
  for (int k = 0; k < 3; ++k) out[k] = v.pos[k] + mul12(v.orient[3 + k], axleY);
}

// The right and left wheel points of an axle, and the side offset between
// the centre and the right wheel.
void wheelPair(const Vehicle& v, int32_t axleY, int* right, int* left, int32_t* side) {
  int c[3];
  axleCentre(v, axleY, c);
  // Each wheel sits 1638/4096 (0.4) of the full width from the centre: halfExt[0] = 4096 gives h =
  // 8192 × 1638 >> 12 = 3276.
  const int32_t h = int32_t((int64_t(2 * int64_t(v.halfExt[0])) * 1638) >> 12);
  for (int k = 0; k < 3; ++k) {
    side[k] = mul12(v.orient[k], h);
    right[k] = c[k] + side[k];
    left[k] = c[k] - side[k];
  }
}

void bikeEffects(const Wheels& w) {
  const Vehicle& v = w.v;
  const Vehicle::Tyre& front = v.tyres[0];
  const Vehicle::Tyre& rear = v.tyres[1];
  const int across[3] = {v.orient[0], v.orient[1], v.orient[2]};
  const int16_t* f = v.orient + 3;

  // Burnout state 3 lays a mark and lights a fire even when the tyre is not skidding; state 1
  // switches the mark to style 4.
  if (rear.skidding || rear.popped || v.burnoutState == 3) {
    int p[3];
    axleCentre(v, rear.axleY, p);
    w.lay(RearRight, p, across, v.burnoutState == 1 ? 4 : 1);
    if (v.burnoutState == 3) {
      const int at[3] = {p[0], p[1], p[2] + 1024};
      w.fire(at);
    }
    if (rear.skidding) {
      if (v.burnoutState == 1) {
        if (Rand32Critical(5) > 2) {
          short drift[3];
          // Burnout smoke drifts backward along the body's forward axis, scaled by 204/4096, with
          // a random sideways jitter.
          drift[0] = short(((-204 * f[0]) >> 12) + int(Rand32NonCritical(244)) - 122);
          drift[1] = short(((-204 * f[1]) >> 12) + int(Rand32NonCritical(244)) - 122);
          drift[2] = short(((-204 * f[2]) >> 12) + 409);
          w.game.addSkidSmoke(p, drift, true);
        }
      } else {
        w.idleSmoke(p, kFrontDrift);
      }
    }
    if (rear.popped) w.spark(p);
  }

  if (front.skidding || front.popped) {
    int p[3];
    axleCentre(v, front.axleY, p);
    w.lay(FrontRight, p, across, 1);
    if (front.skidding) w.idleSmoke(p, kFrontDrift);
    if (front.popped) w.spark(p);
  }
}

void carEffects(const Wheels& w) {
  const Vehicle& v = w.v;
  const Vehicle::Tyre& front = v.tyres[0];
  const Vehicle::Tyre& rear = v.tyres[1];
  const bool boost = v.gearFlags & kBoostBit;

  if (rear.skidding || rear.popped || v.burnoutState == 3 || boost) {
    int r[3], l[3];
    int32_t side[3];
    wheelPair(v, rear.axleY, r, l, side);
    // Rear marks need the rear tyre on the ground; the front pair below does not check this.
    if (rear.onGround) {
      // The unit vector along 2w, rounded half away from zero.
      const double len = std::sqrt(double(dot64(side, side)));
      int across[3] = {0, 0, 0};
      if (len != 0)
        for (int k = 0; k < 3; ++k) across[k] = int(std::round(4096.0 * side[k] / len));
      const int style = v.burnoutState == 1 ? 4 : 1;
      w.lay(RearRight, r, across, style);
      w.lay(RearLeft, l, across, style);
    }
    if (v.burnoutState == 3 || boost) {
      w.fire(l);
      w.fire(r);
    }
    if (rear.skidding) {
      if (v.burnoutState == 1) {
        for (const int* p : {r, l}) {
          // Each rear wheel rolls for its burnout smoke on its own.
          if (Rand32Critical(5) <= 2) continue;
          short drift[3];
          drift[0] = short(int(Rand32NonCritical(408)) - 204);
          drift[1] = short(int(Rand32NonCritical(408)) - 204);
          drift[2] = 409;
          w.game.addSkidSmoke(p, drift, true);
        }
      } else {
        w.idleSmoke(r, kRearDrift);
        w.idleSmoke(l, kRearDrift);
      }
    }
    if (rear.popped) {
      w.spark(r);
      w.spark(l);
    }
  }

  if (front.skidding || front.popped) {
    int r[3], l[3];
    int32_t side[3];
    wheelPair(v, front.axleY, r, l, side);
    // Front marks run across the body's right axis, not the steered wheel's axis.
    const int across[3] = {v.orient[0], v.orient[1], v.orient[2]};
    w.lay(FrontRight, r, across, 1);
    w.lay(FrontLeft, l, across, 1);
    if (front.skidding) {
      w.idleSmoke(r, kFrontDrift);
      w.idleSmoke(l, kFrontDrift);
    }
    if (front.popped) {
      w.spark(r);
      w.spark(l);
    }
  }
}

// The vehicle's index in the game's list, from its address: the tick passes
// the list's own entries. -1 for a vehicle that is not one of them.
int listIndex(const Game& game, const Vehicle& vehicle) {
  const Vehicle* first = game.vehicles.data();
  // std::less gives pointers a total order, so comparing an address outside the list is well
  // defined.
  const std::less<const Vehicle*> before;
  if (before(&vehicle, first) || !before(&vehicle, first + game.vehicles.size())) return -1;
  return int(&vehicle - first);
}

}  // namespace

void Vehicles_AddSkidmarks(Game& game, const Vehicle& vehicle) {
  const int index = listIndex(game, vehicle);
  const bool simulated =
      game.multiplayer.role == MultiplayerWorld::Off || game.multiplayer.simulatesVehicle(game, index);
  const Wheels wheels{game, vehicle, simulated};

  if (vehicle.isBike) {
    bikeEffects(wheels);
    return;
  }
  // Cars that are not player-driven get effects only every other tick. Adding the id splits them
  // between even and odd ticks. Bikes have already returned and are never skipped.
  if (!vehicle.playerDriven && ((vehicle.id + game.tickCount) & 1) == 0) return;
  carEffects(wheels);
}
