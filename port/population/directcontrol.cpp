/*
 * Plays one scripted manoeuvre for a single vehicle, rebuilding each tick's controls from how far
 * its heading has turned since the start and, when stopping, how far it has moved from the start
 * point. process always sets direct steer, then dispatches: Stop and ReverseTurn end once speed
 * falls to about 0.1 units/s, and other actions end when frames run out, a handbrake turn possibly
 * sooner.
 */
#include "population/directcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kFull = 4096;
constexpr int kStoppedSpeed = 408;        // about 0.1 units/s
constexpr int kHandbrakeMinSpeed = 20479;  // just under 5 units/s
constexpr int32_t kTenDegrees = 1820;      // 16-bit angle

// (v << 32) / divisor >> 20: v over divisor as a 4.12 fraction, truncated
// by the division and floored by the shift.
int32_t fraction12(int64_t v, int64_t divisor) { return int32_t(((v << 32) / divisor) >> 20); }

int32_t fullLockClamp(int32_t v) { return std::clamp(v, -kFull, kFull); }

// The "hold" bytes: never reverse, and the spin-turn kick.
void holdBytes(Vehicle::Controls& c) {
  c.gearHold = 1;
  c.spinTurn = 1;
}

}  // namespace

DirectVehicleControl::DirectVehicleControl(int action_, uint32_t frames_, const Vehicle& vehicle)
    : action(action_),
      frames(frames_),
      startHeading(int16_t(vehicle.heading())),
      turnLimit(action_ == HandbrakeTurn ? int16_t(0x4000) : int16_t(0)) {
  start[0] = vehicle.pos[0];
  start[1] = vehicle.pos[1];
}

bool DirectVehicleControl::process(Vehicle& vehicle, unsigned tick, Vehicle::Controls& controls) {
  controls.directSteer = 1;
  // Wraps through int16, so a turn past half a revolution reads as one the other way.
  const int16_t turn = int16_t(vehicle.heading() - startHeading);
  const int speed = vehicle.speed();
  switch (action) {
    case Stop: return stop(vehicle, turn, speed, controls);
    case ReverseTurn: return reverseTurn(vehicle, tick, turn, speed, controls);
    default: break;
  }
  // Only this path counts frames down; 0 or 1 frames left ends it on this tick.
  const bool done = (action == HandbrakeTurn && handbrakeTurn(turn, speed, controls)) || frames <= 1;
  if (frames != 0) --frames;
  return done;
}

bool DirectVehicleControl::stop(const Vehicle& vehicle, int16_t turn, int speed, Vehicle::Controls& c) const {
  const double dx = double(vehicle.pos[0]) - start[0];
  const double dy = double(vehicle.pos[1]) - start[1];
  const int64_t d = int64_t(std::sqrt(dx * dx + dy * dy));
  // Braking grows with distance: 2.5 units from the start (10240) gives q = 2048 and throttle
  // −4096 − 9 × 2048 = −22528.
  const int32_t q = std::clamp(fraction12(d, 20480), 0, kFull);  // d / 5 units
  c.throttle = speed != 0 ? -kFull - 9 * q : 0;
  // Full lock back toward the start heading at ten degrees off; a 5° drift (910) gives −2048.
  c.steer = fullLockClamp(-fraction12(turn, kTenDegrees));
  holdBytes(c);
  return speed <= kStoppedSpeed;
}

bool DirectVehicleControl::reverseTurn(const Vehicle& vehicle, unsigned tick, int16_t turn, int speed,
                                       Vehicle::Controls& c) const {
  c.throttle = -6144;
  if (((tick + vehicle.id) & 7) == 7) {
    // Ten degrees are added away from zero, so a small turn clamps to full lock against it.
    const int16_t t = int16_t(turn >= 0 ? kTenDegrees + turn : -kTenDegrees + turn);
    c.steer = fullLockClamp(-fraction12(t, kTenDegrees));
  } else {
    c.steer = 0;
  }
  holdBytes(c);
  return speed <= kStoppedSpeed;
}

bool DirectVehicleControl::handbrakeTurn(int16_t turn, int speed, Vehicle::Controls& c) {
  const int b = std::abs(int(turn));
  const int limit = turnLimit;
  if (speed <= kHandbrakeMinSpeed || b > limit) return true;
  c.throttle = kFull;
  if (b > limit * 3 / 4) {
    // Past three quarters of the turn: a few ticks of counter-steer.
    c.steer = kFull;
    // The first counter-steer tick sets 4, so the turn ends on the fifth such tick in a row.
    if (counter != 0) return --counter == 0;
    counter = 4;
    return false;
  }
  // A set counter here means the turn fell back below three quarters after counter-steer began.
  if (counter != 0) return true;
  c.steer = -kFull;
  c.handbrake = 1;
  return false;
}
