// Driving: one tick of input turned into driving bits, the steering, the
// engine with its automatic gearbox, the burnout and launch, and the body
// forces (tyres, drag, gravity). Forces are accumulated here and applied by
// integrate later in the same tick.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "engine/lookups.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"

using fixedpoint::dot64;
using fixedpoint::isqrt64;
using fixedpoint::mul12;
using fixedpoint::mulWrap;
using fixedpoint::shl64;

namespace {

constexpr int32_t kIdleRpm = 4096000;  // 1000 rpm
constexpr int32_t kBelow28Mph = 0x1BFFF;
constexpr int32_t kReverseSteerLimit = 3931;
constexpr int32_t kBurnoutMaxSpeed = 0x19000;  // 25 units/s
constexpr int32_t kBurnoutStartSpeed = 0x2800;
constexpr int32_t kRestSpeed = 5734;
constexpr int32_t kDampSpeed = 0x3000;
constexpr int32_t kRestSpin = 0x3000;
// This is compared with dot64(vel, vel), the squared speed.
constexpr int64_t kSpinTurnSpeed2 = 0x190000000;  // (20 units/s)²
constexpr int32_t kHeavy = 3072;  // mass from which a launch pushes harder
constexpr uint8_t kSteerBits = Vehicle::kDriveLeft | Vehicle::kDriveRight;

// The second row of orient is the forward axis and the first row is the right axis, matching the
// columns modelMatrix builds.
int16_t* forwardOf(Vehicle& v) { return v.orient + 3; }

// A float angle from atan2 as a 16-bit angle, clamped.
int32_t angleOf(float x, float y) { return std::clamp(int(std::atan2(x, y) * 10430.0), -32768, 32767); }

// The difference between the heading g and the direction of travel h,
// folded into a quarter turn either way by whole half turns (32-bit, 4.12
// angles as the spin kick expects them).
int32_t spinKick(int32_t g, int32_t h) {
  const uint32_t G = uint32_t(g) << 12, H = uint32_t(h) << 12, D = uint32_t(g - h) << 12;
  const uint32_t A = H + ((D + 0x7FFFFFFu - uint32_t(std::min(int32_t(D), 0x4000000))) & 0xF8000000u);
  const uint32_t C = G - A;
  const uint32_t R = C + (((A - G) + uint32_t(std::max(int32_t(C), -0x4000000)) + 0x7FFFFFFu) & 0xF8000000u);
  return int32_t(R) >> 10;
}

// Scales a 3-vector by k / 4096.
void scale3(int32_t* v, int32_t k) {
  for (int i = 0; i < 3; ++i) v[i] = mul12(v[i], k);
}

}  // namespace

// Speed is the integer square root of the squared velocity, then scaled. updateSteering and
// handleGearChange compare against this value.
int32_t Vehicle::mph() const {
  const int64_t s = isqrt64(dot64(vel, vel));
  return int32_t((shl64((s * 14745) >> 12, 32) / 6590) >> 20);
}

// A burst tyre doubles the ratio and the boost scales it by 3686/4096. For example, 8192 becomes
// 16384 with a burst and then 14745 with boost.
int Vehicle::finalDriveRatio() const {
  int32_t fd = finalDrive;
  if (tyres[0].burst || tyres[1].burst) fd *= 2;
  if (gearFlags & kGearBoost) fd = mul12(fd, 3686);
  return fd;
}

// A dead vehicle gets empty controls. driveFlags is rebuilt from the controls each call.
// updatePhysics runs only when the vehicle is already physics-driven or some drive bit got set.
void Vehicle::act(const Controls& c, bool player, Collision* world) {
  lightTickOffset = 0;
  lightPhase = 0;
  playerDriven = player;

  Controls in = dead ? Controls{} : c;
  int32_t t = in.throttle;
  const int32_t s = in.steer;
  const int32_t steerMagnitude = std::abs(s);
  int32_t pedalNow = std::abs(t);
  // With the engine off, throttle in the gear's direction is dropped. In gear 1, t = 3000 becomes
  // 0, while t = -3000 is kept and brakes.
  if (!engineOn && ((gear > 0 && t > 0) || (gear <= 0 && t < 0))) {
    // Without the engine only throttle against the gear does anything: it brakes.
    t = 0;
    pedalNow = 0;
  }
  in.throttle = t;

  if (physics) brakeLightHold = 0;
  if (lightsForced) lightBits = 3;

  driveFlags = 0;
  // The low three bits of gearFlags are replaced by gearHold each call, and the higher bits are
  // kept.
  gearFlags = uint16_t((gearFlags & ~7u) | in.gearHold);
  steerInput = steerMagnitude;
  pedal = pedalNow;

  if (in.directSteer) {
    directSteer = s;
    driveFlags |= kDriveDirectSteer;
  } else if (s < 0) {
    driveFlags |= kDriveLeft;
  } else if (s > 0) {
    driveFlags |= kDriveRight;
  }
  if (in.handbrake) {
    handbrakeTicks += 1;
    // uint32_t(s + 2048) > 4096 holds only for s below -2048 or above 2048. s = 3000 gives 5048
    // and a handbrake turn, while s = 1000 gives 3048 and a plain handbrake.
    if ((driveFlags & (kSteerBits | kDriveDirectSteer)) && uint32_t(s + 2048) > 4096) {
      driveFlags |= kDriveHandbrakeTurn;
      slide = 4096;
    } else {
      driveFlags |= kDriveHandbrake;
    }
  } else {
    handbrakeTicks = 0;
  }

  Tyre& rear = tyres[1];
  // burnoutState 1 means held, 2 released and waiting for throttle, and 3 launched. Without
  // throttle, the 2048 that burnout sets on burnoutTimer runs out after 16 ticks of 136.
  if (in.burnoutRequest) {
    if (canBurnout && velocityBelow(kBurnoutStartSpeed) && rear.onGround && !rear.burst) {
      burnoutState = 1;
      setToPhysics(true);
    }
  } else {
    if (burnoutState == 1) burnoutState = 2;
    if (burnoutState == 2) {
      if (t > 0) {
        const int16_t* fwd = forwardOf(*this);
        for (int i = 0; i < 3; ++i) vel[i] += fwd[i] * 12;
        TheSound().startBurnout(*this);
        burnoutState = 3;
        burnoutTimer = 0;
      } else {
        burnoutTimer -= 136;
        if (burnoutTimer < 0) {
          burnoutState = 0;
          burnoutHeat = 0;
        }
      }
      rear.friction = rear.frictionMax;
    } else if (burnoutState == 3 && t <= 0) {
      burnoutState = 0;
      burnoutHeat = 0;
    }
  }

  // In a forward gear, positive throttle drives and negative brakes. In neutral or reverse,
  // positive brakes and negative drives, unless gearHold has kGearNoReverse.
  if (gear > 0) {
    if (t > 0) {
      driveFlags |= kDriveOn;
    } else if (t < 0) {
      gearFlags |= kGearBrakeLights;
      driveFlags |= kDriveBrake;
      if (isBike && player) {
        driveFlags |= kDriveRiderBrake;
        if (steerInput > 2048) slide = 2867;
      }
    }
  } else if (t > 0) {
    driveFlags |= kDriveBrake;
  } else if (t < 0 && !(in.gearHold & kGearNoReverse)) {
    gearFlags |= kGearReverseLights;
    driveFlags |= kDriveOn;
  }
  // With neither tyre on the ground there is no drive.
  if (!tyres[0].onGround && !tyres[1].onGround) driveFlags &= uint8_t(~kDriveOn);

  const bool tractionRises =
      gear >= 2 || (driveFlags & (kDriveHandbrakeTurn | kDriveRiderBrake)) || !(driveFlags & kSteerBits);
  // Traction climbs 512 per tick and reaches 4096 after 8 ticks. It drops to 0 while steering in a
  // low gear without a handbrake turn or rider brake.
  traction = tractionRises ? std::min(traction + 512, 4096) : 0;
  if (gear < 0 && (driveFlags & 0xD) == kDriveOn) {
    // reverseSpin builds by 10 per tick up to 300 and decays by 6 per tick down to 0.
    reverseSpin = int16_t(std::min(reverseSpin + 10, 300));
  } else {
    reverseSpin = int16_t(std::max(reverseSpin - 6, 0));
  }

  if (physics || driveFlags) {
    updatePhysics(world, in);
  } else {
    // Without a physics update, the tyres' per-tick flags are cleared here instead.
    for (Tyre& tyre : tyres) tyre.tickFlag = tyre.skidding = tyre.sliding = tyre.popped = 0;
  }
  if (isBike) bikeAct(in);
}

// The steps run in this order: steering, spin kick, engine, tyres, burnout, scripted braking, then
// forces. Forces must come after the engine has set driveForce.
void Vehicle::updatePhysics(Collision* world, const Controls& c) {
  updateSteering();

  if (c.spinTurn && dot64(vel, vel) > kSpinTurnSpeed2) {
    sway[7] += 40;
    tyres[1].friction = 0;
    const int16_t* fwd = forwardOf(*this);
    const int32_t g = angleOf(-float(fwd[0]), -float(fwd[1]));
    const int32_t h = angleOf(-float(vel[0]), -float(vel[1]));
    angVel[2] += spinKick(g, h);
  }

  driveForce = 0;
  // While a shift is pending the engine is skipped, so driveForce stays 0 for those ticks.
  if (shiftDelay != 0) {
    shiftDelay -= 1;
  } else {
    updateEngine();
  }

  updateTyres(world);

  if (burnoutState == 3) {
    sway[7] -= 163;
    burnoutHeat -= 67;
    if (burnoutHeat < 0) burnoutState = 0;
  } else if (burnoutState == 1) {
    burnout();
  }
  if (gear < 0) {
    burnoutHeat = 0;
    burnoutState = 0;
  }

  if (c.throttle < -4096) {
    // Scripted extra braking.
    const int64_t k = 4187 + ((int64_t(c.throttle) * 91) >> 12);
    for (int32_t& v : vel) v = int32_t((v * k) >> 12);
  }

  calcForces();

  // A slow, undriven vehicle with both tyres down and little wheel spin leaves physics. Otherwise,
  // below kDampSpeed, velocity, angular velocity and spins are scaled by 3891/4096 each tick.
  if (physics && grounded && !(driveFlags & (kDriveOn | kDriveBrake))) {
    const bool spinsStill = std::abs(tyres[0].spin) <= kRestSpin && std::abs(tyres[1].spin) <= kRestSpin;
    if (tyres[0].onGround && tyres[1].onGround && burnoutState != 1 && velocityBelow(kRestSpeed) && spinsStill) {
      setToPhysics(false);
    } else if (velocityBelow(kDampSpeed)) {
      scale3(vel, 3891);
      scale3(angVel, 3891);
      for (Tyre& tyre : tyres) tyre.spin = mul12(tyre.spin, 3891);
    }
  }

  handleSettling(world);
  damageWobble();
}

void Vehicle::updateSteering() {
  const int32_t halfLock = maxSteer / 2;
  if (driveFlags & kDriveDirectSteer) {
    // Direct steer maps an input of plus or minus 4096 to plus or minus half of maxSteer.
    steerAngle = int32_t((int64_t(directSteer) * halfLock) >> 12);
    return;
  }
  // While the rear wheel turns, the step is steerInput (or 4096) times rollSteer; otherwise it is
  // a full maxSteer. Steering the same way builds on the current angle, reversing starts from
  // zero, and no steering returns the angle to 0.
  const int32_t step = tyres[1].spin != 0 ? mul12(steerInput ? steerInput : 4096, rollSteer) : maxSteer;
  int32_t target = 0;
  if (driveFlags & kDriveLeft) {
    target = std::min(steerAngle, 0) - step;
  } else if (driveFlags & kDriveRight) {
    target = std::max(steerAngle, 0) + step;
  }
  int32_t limit = kReverseSteerLimit;
  if (gear >= 0) {
    // The limit fades with speed as halfLock minus mph times steerFade/4096, floored at 0. Reverse
    // uses the fixed 3931, and a burst front tyre halves either limit.
    limit = int32_t(std::max<int64_t>(0, ((int64_t(halfLock) << 12) - int64_t(mph()) * steerFade) >> 12));
  }
  if (tyres[0].burst) limit >>= 1;
  steerAngle = std::min(limit, std::max(-limit, target));
}

void Vehicle::updateEngine() {
  const GameplayTables& tables = *TheGameplayTables();
  // Reverse (-1) reads table entry 0. Gears whose index falls outside 0 to 7, including wraps from
  // gears below -1, get a ratio of 0.
  const uint8_t gearIndex = uint8_t(gear + 1);
  const int64_t G = gearIndex <= 7 ? tables.gearFactors[gearIndex] : 0;
  const int64_t ratio = mulWrap(finalDriveRatio(), G) >> 32;

  const int64_t w = ((int64_t(tyres[0].spin) * 39113) >> 12) + ((int64_t(tyres[1].spin) * 39113) >> 12);
  const int64_t raw = mulWrap(w, ratio) >> 13;
  // The idle speed never passes the rev limit of a model with a low one.
  rpm = raw > maxRpm ? maxRpm : int32_t(std::min<int64_t>(std::max<int64_t>(raw, kIdleRpm), maxRpm));

  // x is rpm as a 4.12 fraction of maxRpm, and curve is a cubic in x. At x = 0 the curve gives
  // 2048, half torque, and at x = 4096 it gives -11059 + 9011 + 2048 = 0.
  const int64_t x = maxRpm == 0 ? 0 : ((shl64(rpm, 32) / maxRpm) << 12) >> 32;
  const int64_t curve = ((((((((x * 7373) >> 12) - 18432) * x) >> 12) + 9011) * x) >> 12) + 2048;
  const int32_t torqueNow = int32_t((curve * engineTorque) >> 12);

  if (driveFlags & kDriveOn) {
    const int32_t atWheel = int32_t(mulWrap(torqueNow, ratio) >> 12);
    // Drive force is torque times ratio times pedal. Below 80 health it is halved, and below 30 it
    // is scaled by 819/4096.
    int32_t u = int32_t((int64_t(atWheel) * pedal) >> 12);
    if (health < 30) {
      u = mul12(u, 819);
    } else if (health < 80) {
      u >>= 1;
    }
    if (burnoutState == 3) {
      u *= mass >= kHeavy ? 10 : 4;
    } else if (gearFlags & kGearBoost) {
      u *= 4;
    }
    driveForce = u;
  } else if (!(driveFlags & kDriveBrake)) {
    // When coasting, the engine brakes against the wheels in proportion to torque plus 81, scaled
    // by engineBrake. When braking, driveForce stays 0.
    const int32_t drag = int32_t(mulWrap(-(int64_t(torqueNow) + 81), ratio) >> 12);
    driveForce = int32_t((int64_t(drag) * engineBrake) >> 12);
  }

  if (shiftDelay == 0) {
    if (burnoutState == 1) {
      // A held burnout keeps first gear.
      gear = 1;
    } else {
      handleGearChange();
    }
  }
}

// Shifts up at 3686/4096 of maxRpm below gearCount and down at half of maxRpm. Each shift pauses
// the engine for 2 ticks through shiftDelay. From neutral or reverse only first gear is reachable,
// and only while braking slowly with rpm below half.
void Vehicle::handleGearChange() {
  const int32_t half = maxRpm >> 1;
  const int32_t upAt = mul12(maxRpm, 3686);
  auto shift = [this](int to) {
    gear = int8_t(to);
    shiftDelay = 2;
  };
  const bool slowBraking = (driveFlags & kDriveBrake) && mph() <= kBelow28Mph;
  if (gear <= 0) {
    if (slowBraking && rpm < half) shift(1);
    return;
  }
  if (gear < gearCount && rpm >= upAt) {
    shift(gear + 1);
  } else if (gear > 1 && rpm <= half) {
    shift(gear - 1);
  } else if (gear == 1 && slowBraking && rpm <= half && !(gearFlags & kGearNoReverse)) {
    shift(-1);
  }
}

void Vehicle::burnout() {
  setToPhysics(true);
  // Runs each tick while the burnout is held. Heat rises by 27 per tick to 4096, and the timer is
  // reloaded for the release in act.
  burnoutHeat = std::min(burnoutHeat + 27, 4096);
  Tyre& rear = tyres[1];
  rear.skidding = 1;
  burnoutTimer = 2048;

  int32_t sideways = 0, behind = 0;
  bool push = false;
  if (isBike) {
    behind = -10240;
    if (driveFlags & kDriveLeft) {
      sideways = 532;
      push = true;
    } else if (driveFlags & kDriveRight) {
      sideways = -532;
      push = true;
    }
  } else if (std::abs(steerAngle) > 204) {
    behind = -14336;
    sideways = steerAngle < -204 ? 1761 : -1761;
    push = true;
  }
  if (push) {
    const int16_t* fwd = forwardOf(*this);
    const int16_t* right = orient;
    // Strength is torque over half the length, capped at 0x4B0000. A length of zero gives no push,
    // and vehicles lighter than kHeavy get 1228/4096 of it.
    int64_t strength = halfExt[1] == 0 ? 0x4B0000 : std::min<int64_t>(int64_t(engineTorque) * 2048 / halfExt[1], 0x4B0000);
    if (mass < kHeavy) strength = (strength * 1228) >> 12;
    int32_t point[3], f[3];
    for (int i = 0; i < 3; ++i) {
      point[i] = pos[i] + mul12(fwd[i], behind);
      // The push points mostly forward (3686/4096) plus a sideways share of the right axis. It
      // acts at a point behind the centre.
      const int32_t dir = int32_t((int64_t(fwd[i]) * 3686 + int64_t(right[i]) * sideways) >> 12);
      f[i] = int32_t((dir * strength) >> 12);
    }
    applyWorldForce(point, f, kPushTyre);
    rear.friction = 0;
  }
  // At or above kBurnoutMaxSpeed the burnout ends.
  if (!velocityBelow(kBurnoutMaxSpeed)) burnoutState = 0;
}

void Vehicle::calcForces() {
  int32_t at[3];
  worldCG(at);

  bool justGrounded = false;
  if (tyres[0].onGround && tyres[1].onGround) {
    bothContactTicks += 1;
    const int16_t upZ = orient[8];
    // The vehicle settles as grounded after more than 5 ticks on both tyres with its up z within
    // 4057 to 4135. Near a mesh it also needs drive bits and a squared speed of at most 0x4000000.
    // Settling zeroes the vertical and angular velocity.
    if (!grounded && bothContactTicks > 5 && upZ >= 4057 && upZ <= 4135) {
      if (!meshNear || (driveFlags != 0 && dot64(vel, vel) <= 0x4000000)) {
        grounded = 1;
        justGrounded = true;
        vel[2] = 0;
        angVel[0] = angVel[1] = angVel[2] = 0;
      }
    }
  } else {
    bothContactTicks = 0;
    grounded = 0;
  }

  applyTyreForce(tyres[0]);
  applyTyreForce(tyres[1]);

  // Drag is speed times velocity times drag times 136/4096, against the motion. On the tick of
  // grounding, the vertical part is left out.
  int64_t v2 = int64_t(vel[0]) * vel[0] + int64_t(vel[1]) * vel[1];
  if (!justGrounded) v2 += int64_t(vel[2]) * vel[2];
  int32_t f[3] = {0, 0, 0};
  if (v2 > 0) {
    const int32_t k = mul12(int32_t((-isqrt64(v2) * drag) >> 12), 136);
    for (int i = 0; i < 3; ++i) f[i] = mul12(vel[i], k);
    if (justGrounded) f[2] = 0;
  }
  applyWorldForce(at, f, kPushTyre);

  if (!grounded) {
    // Gravity is mass times -0x1D000/4096 along z, and it is applied only while not grounded.
    const int32_t gravity[3] = {0, 0, int32_t((int64_t(mass) * -0x1D000) >> 12)};
    applyWorldForce(at, gravity, kPushGravity);
  }
  contactLast = contact;
}
