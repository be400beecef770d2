/*
 * Loads the per-model driving tables and turns them, with a vehicle's pose and speed, into
 * throttle and steering for a computer driver. constraints picks locks and acceleration for the
 * present gear, a fresh DrivingData measures the target, and towards takes the lowest of the
 * steering, caller and braking speed limits and hands the gap to gas. DrivingRecovery keeps
 * counters across ticks and, while the caller reports the car stuck, plays a reverse-then-swing
 * manoeuvre whose timings and steering rows come from DrivingProps.
 */
#include "population/driving.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/datafile.h"
#include "engine/le.h"
#include "base/random.h"

namespace {

constexpr char kMagicV2[] = "ZOQDRIV2";
constexpr char kMagicV3[] = "ZOQDRIV3";
// Offsets into the file: 103 models × 5 gears × 2 bytes end at 8 + 1030 = 1038, the reverse tables
// follow up to 1134 (kSizeV2), and the version 3 pursuit tables end at 1458 (kSizeV3).
constexpr size_t kGearsAt = 8;
constexpr size_t kReverseTimeAt = 1038;
constexpr size_t kReverseSwitchAt = 1046;
constexpr size_t kReverseSteerAt = 1054;
constexpr size_t kPursuitOffsetsAt = 1134;
constexpr size_t kPursuitNextAt = 1254;
constexpr size_t kPursuitRemapAt = 1374;
constexpr size_t kSpeedValuesAt = 1438;

constexpr int32_t kPursuitReach = 409600;  // 100 units
constexpr uint64_t kPursuitLastIndex = 14;
constexpr uint32_t kLastSpeedValue = 255;

constexpr int kLastModel = 102;
constexpr int32_t kFallbackAccel = 4096;
constexpr int16_t kReverseTurnLock = 10010;

// Paired with a later >> 20, x × 2^32 / y >> 20 gives x × 4096 / y with twenty extra bits kept
// through the division.
int64_t mul2p32(int64_t v) { return v * (int64_t{1} << 32); }

uint64_t le64(const uint8_t* p) { return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32; }

// Acceleration and deceleration in neutral and reverse, by model.
struct FixedAccel {
  int model;
  int32_t acceleration, deceleration;
};
// Used only outside a forward gear; a model not listed takes kFixedAccelOther.
constexpr FixedAccel kFixedAccel[] = {
    {4, 50761, 58425},   {7, 14848, 28520},    {8, 85348, 75415},     {9, 54587, 101470},
    {12, 66232, 159858}, {13, 119713, 99983},  {14, 156004, 157667},  {19, 42258, 39346},
    {21, 110895, 93200}, {30, 123629, 101814}, {34, 115396, 94306},   {40, 27648, 38547},
};
constexpr FixedAccel kFixedAccelOther{-1, 143892, 86413};

const FixedAccel& fixedAccel(int model) {
  for (const FixedAccel& f : kFixedAccel)
    if (f.model == model) return f;
  return kFixedAccelOther;
}

// The scale in which the steering lock shrinks with speed (about 3.6 ×
// speed, over 6590).
int64_t speedStep(int speed) {
  const int64_t k = int64_t{speed} * 0x3999 / 4096;
  return k * 4096 / 6590;
}

bool forwardGear(const Vehicle& vehicle) { return vehicle.gear >= 1; }

// The steering locks of constraints (steps 1 and 2).
void steeringLocks(const Vehicle& vehicle, DrivingConstraints& c) {
  // Scales maxSteer by 0x28BE63 / 2^21, about 1.27.
  c.steerLock = int16_t((int64_t{vehicle.maxSteer} * 0x28BE63) >> 21);
  // Reverse gets a fixed turning lock whatever the speed.
  if (vehicle.gear < 0) {
    c.turnLock = kReverseTurnLock;
    return;
  }
  // Half of maxSteer at twice steerLock's scale, so at rest turnLock is about steerLock; it
  // shrinks by steerFade × speedStep and stops at 0.
  const int64_t lock =
      std::max<int64_t>(0, (int64_t{vehicle.maxSteer / 2} * 4096 - int64_t{vehicle.steerFade} * speedStep(vehicle.speed())) >> 12);
  c.turnLock = int16_t((lock * 0x28BE630) >> 24);
}

// |v| in 4.12 per axis of a 20.12 vector of length `length`.
int64_t unitComponent(int64_t v, int64_t length) { return mul2p32(v) / length >> 20; }

}  // namespace

// ---- DrivingProps ----------------------------------------------------------

bool DrivingProps::load(const std::string& path) {
  loaded = false;
  pursuitLoaded = false;
  std::vector<uint8_t> bytes;
  // Each magic must come with its version's exact size.
  if (!Data_ReadAll(path, bytes) || bytes.size() < 8) return false;
  const bool v3 = std::memcmp(bytes.data(), kMagicV3, 8) == 0;
  const bool v2 = std::memcmp(bytes.data(), kMagicV2, 8) == 0;
  if (!(v3 && bytes.size() == kSizeV3) && !(v2 && bytes.size() == kSizeV2)) return false;

  // Parsed into a fresh copy and assigned whole, so a rejected file keeps the old tables, and a
  // version 2 file zeroes all pursuit tables.
  DrivingProps next;
  const uint8_t* p = bytes.data();
  std::memcpy(next.gears, p + kGearsAt, sizeof next.gears);
  for (int i = 0; i < 4; ++i) {
    next.reverseTime[i] = le16(p + kReverseTimeAt + 2 * i);
    next.reverseSwitch[i] = le16(p + kReverseSwitchAt + 2 * i);
  }
  // Ten rows of two values, read row by row.
  for (int i = 0; i < 20; ++i) next.reverseSteerTable[i / 2][i % 2] = les32(p + kReverseSteerAt + 4 * i);
  if (v3) {
    // One offset beyond 100 units, index above 14 or speed value above 255 rejects the whole file.
    bool valid = true;
    for (int i = 0; i < 30; ++i) {
      const int32_t v = les32(p + kPursuitOffsetsAt + 4 * i);
      next.pursuitOffsets[i / 2][i % 2] = v;
      valid = valid && v >= -kPursuitReach && v <= kPursuitReach;
    }
    for (int i = 0; i < 30; ++i) {
      next.pursuitNextTable[i] = le32(p + kPursuitNextAt + 4 * i);
      valid = valid && next.pursuitNextTable[i] <= kPursuitLastIndex;
    }
    for (int i = 0; i < 8; ++i) {
      next.pursuitRemapTable[i] = le64(p + kPursuitRemapAt + 8 * i);
      valid = valid && next.pursuitRemapTable[i] <= kPursuitLastIndex;
    }
    for (int i = 0; i < 5; ++i) {
      next.speedValues[i] = le32(p + kSpeedValuesAt + 4 * i);
      valid = valid && next.speedValues[i] <= kLastSpeedValue;
    }
    if (!valid) return false;
    next.pursuitLoaded = true;
  }
  next.loaded = true;
  *this = next;
  return true;
}

int DrivingProps::maxAcceleration(int model, int gear) const {
  if (!loaded || model < 0 || model >= kModels || gear < 1 || gear > kGears) return 0;
  return gears[model][gear - 1][0] * 4096;
}

bool DrivingProps::accelDecel(int model, int gear, int32_t& acceleration, int32_t& deceleration) const {
  if (!loaded || model < 0 || model > kLastModel || gear < 1 || gear > kGears) return false;
  const int8_t* entry = gears[model][gear - 1];
  if (entry[0] == 0) {
    // An empty gear takes the entry before it in the table.
    const int index = model * kGears + gear - 1;
    // Only one step back is tried; at index 0 or with two empty entries in a row both values
    // become 4096.
    if (index == 0 || gears[(index - 1) / kGears][(index - 1) % kGears][0] == 0) {
      acceleration = kFallbackAccel;
      deceleration = kFallbackAccel;
      return true;
    }
    entry = gears[(index - 1) / kGears][(index - 1) % kGears];
  }
  acceleration = entry[0] * 4096;
  // The stored byte is negative, so the flip makes it positive; both outputs are written even when
  // the check fails.
  deceleration = -entry[1] * 4096;
  return acceleration > 0 && deceleration > 0;
}

bool DrivingProps::reverseTimes(int attempt, uint16_t& duration, uint16_t& switchTime, uint16_t& steerRow) const {
  if (!loaded || attempt < 0) return false;
  // The first two attempts use fixed entries with the attempt as steering row; later ones draw
  // duration and row at random with switch time fixed at 10000.
  if (attempt <= 1) {
    steerRow = uint16_t(attempt);
    duration = reverseTime[attempt];
    switchTime = reverseSwitch[attempt];
    return true;
  }
  switchTime = 10000;
  duration = uint16_t(10000 + Rand16Critical(100));
  steerRow = uint16_t(2 + Rand16Critical(7));
  return true;
}

int32_t DrivingProps::reverseSteer(unsigned row, bool second) const {
  if (!loaded || row >= 10) return 0;
  return reverseSteerTable[row][second ? 1 : 0];
}

bool DrivingProps::pursuitOffset(int i, int32_t out[2]) const {
  if (!pursuitLoaded || i < 0 || i > 14) return false;
  out[0] = pursuitOffsets[i][0];
  out[1] = pursuitOffsets[i][1];
  return true;
}

int64_t DrivingProps::pursuitNext(int i) const {
  if (!pursuitLoaded || i < 0 || i > 29) return -1;
  return pursuitNextTable[i];
}

int64_t DrivingProps::pursuitRemap(int i) const {
  if (!pursuitLoaded || i < 0 || i > 7) return -1;
  // Only the low 32 bits of the stored entry are returned.
  return int64_t(uint32_t(pursuitRemapTable[i]));
}

uint32_t DrivingProps::speedValue(int i) const {
  if (!pursuitLoaded || i < 0 || i > 4) return 0;
  return speedValues[i];
}

// ---- DrivingData -----------------------------------------------------------

DrivingData::DrivingData(const Vehicle& vehicle, const int32_t target[3], const int32_t* velocity) {
  if (velocity) std::copy(velocity, velocity + 3, targetVelocity);
  // orient holds the side axis in its first three values and the forward axis in the next three.
  const int16_t* sideAxis = vehicle.orient;
  const int16_t* forward = vehicle.orient + 3;

  const int64_t dx = int64_t{target[0]} - vehicle.pos[0], dy = int64_t{target[1]} - vehicle.pos[1];
  const int64_t sum = dx * dx + dy * dy;
  distance = sum > 0 ? int32_t(std::sqrt(double(sum))) : 0;
  int64_t d[3] = {forward[0], forward[1], forward[2]};
  // Distance ignores height; at zero distance the direction is the forward axis itself.
  if (distance != 0) d[0] = unitComponent(dx, distance), d[1] = unitComponent(dy, distance), d[2] = 0;

  const int64_t speed = vehicle.speed();
  // fwd is the cosine between forward axis and target direction in 4.12; sideDot keeps its extra
  // 12 bits until side is taken.
  const int64_t fwd = (forward[0] * d[0] + forward[1] * d[1] + forward[2] * d[2]) >> 12;
  const int64_t sideDot = sideAxis[0] * d[0] + sideAxis[1] * d[1] + sideAxis[2] * d[2];
  int64_t along = int64_t{forward[0]} * forward[0] + int64_t{forward[1]} * forward[1] + int64_t{forward[2]} * forward[2];
  if (speed != 0) {
    along = 0;
    // along becomes the cosine between heading and velocity on a 2^24 scale, so forwardSpeed is
    // the part of the speed along the heading.
    for (int i = 0; i < 3; ++i) along += forward[i] * unitComponent(vehicle.vel[i], speed);
  }

  int32_t a = 0x4000;
  if (fwd != 0) {
    const int64_t c = std::clamp<int64_t>(fwd, -4096, 4096);
    // t is the sine and r the tangent in 4.12; atan × 10430 (about 65536 / 2π) gives a 16-bit
    // angle. A target 45° ahead has fwd ≈ 2896, r ≈ 4096 and a = 8191.
    const int64_t t = int64_t(std::sqrt(double((int64_t{1} << 24) - c * c)));
    const int64_t r = mul2p32(t) / std::abs(c) >> 20;
    a = int32_t(std::clamp(std::floor(std::atan(double(r) / 4096.0) * 10430.0), -32768.0, 32767.0));
    // Behind the car, −32768 − a wraps through the uint16 cast to 32768 − a, and the side test
    // sets the sign.
    if (fwd < 0) a = -32768 - a;
  }
  angle = int16_t(uint16_t(uint32_t(sideDot < 0 ? -a : a)));
  side = int32_t(std::clamp<int64_t>(sideDot >> 12, -4096, 4096));
  forwardSpeed = int32_t(((along >> 12) * speed) >> 12);
}

int32_t DrivingData::steering(const DrivingConstraints& c) const {
  if (c.steerLock == 0) return 0;
  constexpr int32_t kDeadZone = 50;
  int64_t a = 0;
  // The dead zone is cut out before measuring against the lock: angle 2050 with steerLock 4000
  // gives 2000 × 4096 / 4000 = 2048, half lock.
  if (angle < -kDeadZone) a = angle + kDeadZone;
  if (angle > kDeadZone) a = angle - kDeadZone;
  return int32_t(std::clamp<int64_t>(a * 4096 / c.steerLock, -4096, 4096));
}

int32_t DrivingData::timeToTurn(const DrivingConstraints& c) const {
  if (c.turnLock == 0) return 0;
  return int32_t(mul2p32(std::abs(int32_t{angle})) / c.turnLock >> 20);
}

int32_t DrivingData::speedForSteering(const DrivingConstraints& c) const {
  constexpr int64_t kFastest = 0x80000;  // 128 units/s
  constexpr int64_t kSlowest = 0x8000;   // 8 units/s
  if (c.turnLock == 0) return int32_t(kFastest);
  const int64_t q = mul2p32(std::abs(int32_t{angle})) / c.turnLock;
  // q is |angle| / turnLock × 2^32; below about 2% there is no limit. Past it q >> 21 is at least
  // 41, never zero, and the result is 2 × distance × turnLock / |angle|: half the lock at 10 units
  // (40960) gives 163840, 40 units/s.
  if (q <= 0x51FFFFF) return int32_t(kFastest);
  return int32_t(std::clamp<int64_t>(mul2p32(distance) / (q >> 21) >> 20, kSlowest, kFastest));
}

int32_t DrivingData::speedForDeceleration(const DrivingConstraints& c) const {
  const double v = std::sqrt(double(int64_t{targetVelocity[0]} * targetVelocity[0] +
                                    int64_t{targetVelocity[1]} * targetVelocity[1] +
                                    int64_t{targetVelocity[2]} * targetVelocity[2]));
  // The highest speed from which braking at deceleration a over the
  // distance d still ends at the target's speed v: u² = v² + 2ad, with v²
  // on the scale of deceleration × distance.
  const int64_t speed = int64_t(v);
  const int64_t s = 2 * int64_t{c.deceleration} * distance + speed * speed;
  // Zero distance and a still target give 0; the root is capped at the int32 maximum.
  return s > 0 ? int32_t(std::min(std::sqrt(double(s)), 2147483647.0)) : 0;
}

int32_t DrivingData::gas(const DrivingConstraints& c, int32_t wantedSpeed, int32_t maxThrottle) const {
  constexpr int64_t kBrakeMargin = 204800;
  constexpr int64_t kThrottleAbove = 40960;
  // The gap is weighted by 30; gaps from about −1.67 to +0.33 units/s (−204800/30 and 40960/30)
  // coast at zero.
  const int64_t e = (int64_t{wantedSpeed} - forwardSpeed) * 30;
  if (e < -kBrakeMargin) {
    if (c.deceleration == 0) return 0;
    // Capped at full brake.
    return int32_t(std::max<int64_t>(mul2p32(e - kBrakeMargin) / c.deceleration >> 20, -4096));
  }
  if (e <= kThrottleAbove) return 0;
  if (c.acceleration == 0) return 0;
  // Wanting 2 units/s more (8192) gives e = 245760; with acceleration 204800 that is (245760 −
  // 40960) × 4096 / 204800 = 4096, full throttle.
  return int32_t(std::min<int64_t>(mul2p32(e - kThrottleAbove) / c.acceleration >> 20, maxThrottle));
}

// ---- AIDriving -------------------------------------------------------------

bool AIDriving::constraints(const Vehicle& vehicle, const DrivingProps& props, DrivingConstraints& c) {
  steeringLocks(vehicle, c);
  if (forwardGear(vehicle)) {
    return props.accelDecel(vehicle.model, vehicle.gear, c.acceleration, c.deceleration);
  }
  const FixedAccel& f = fixedAccel(vehicle.model);
  c.acceleration = f.acceleration;
  c.deceleration = f.deceleration;
  return true;
}

Vehicle::Controls AIDriving::towards(const Vehicle& vehicle, const DrivingProps& props, const int32_t target[3],
                                     int32_t maxSpeed, const int32_t* targetVelocity) {
  Vehicle::Controls controls;
  DrivingConstraints c;
  // Only a forward gear can fail: without its gear table the car gets no
  // controls at all.
  if (!constraints(vehicle, props, c)) return controls;
  const DrivingData data(vehicle, target, targetVelocity);
  controls.steer = data.steering(c);
  // Floored at 0, so a car moving backward is pushed forward rather than asked to go faster in
  // reverse.
  const int32_t wanted = std::max(std::min({data.speedForSteering(c), maxSpeed, data.speedForDeceleration(c)}), 0);
  controls.throttle = data.gas(c, wanted, 4096);
  return controls;
}

// ---- DrivingRecovery -------------------------------------------------------

bool DrivingRecovery::update(const Vehicle& vehicle, const DrivingProps& props, const DrivingData& data, bool stuck,
                             Vehicle::Controls& controls) {
  // While not stuck, a started manoeuvre runs out its timer; an idle one counts down, and when the
  // cooldown ends the next stuck spell restarts from attempt 0.
  if (!stuck) {
    if (active) {
      if (timer == 0) {
        active = 0;
        return false;
      }
      --timer;
      return drive(vehicle, props, controls);
    }
    if (timer > 0) --timer;
    if (cooldown > 0 && --cooldown == 0) attempts = 0;
    return false;
  }
  if (!active) {
    uint16_t duration = 0, switchAt = 0, row = 0;
    // Without loaded props the recovery stays idle.
    if (!props.reverseTimes(attempts, duration, switchAt, row)) return false;
    steerIndex = row;
    timer = duration;
    switchTime = switchAt;
    active = 1;
    attempts = uint8_t(attempts + 1);
    // The steering is mirrored when the target lies on the negative side.
    mirror = data.side < 0 ? 1 : 0;
    // Each start resets the cooldown, which only runs down while not stuck and idle.
    cooldown = 800;
  }
  if (timer == 0) {
    active = 0;
    return false;
  }
  --timer;
  // The timer drops before drive, so controls are written for duration − 1 ticks and drive ends
  // the manoeuvre when it reaches 0.
  return drive(vehicle, props, controls);
}

// Reverse with the table's steering, then a short burst forward on the
// handbrake to swing the nose round.
bool DrivingRecovery::drive(const Vehicle& vehicle, const DrivingProps& props, Vehicle::Controls& controls) {
  constexpr uint16_t kForwardTicks = 60;
  constexpr int64_t kReverseSpeed2 = 3011704640;  // about 13.4 units/s, squared
  if (timer == 0) {
    active = 0;
    return false;
  }
  // The last 60 ticks are the forward burst; before that the row's second value steers once timer
  // ≤ switchTime, sign flipped unless mirrored.
  if (timer > kForwardTicks) {
    const int32_t steer = props.reverseSteer(steerIndex, timer <= switchTime);
    controls.steer = mirror ? steer : -steer;
    const int64_t speed2 = int64_t{vehicle.vel[0]} * vehicle.vel[0] + int64_t{vehicle.vel[1]} * vehicle.vel[1] +
                           int64_t{vehicle.vel[2]} * vehicle.vel[2];
    // Squared speeds are compared, so no root is taken.
    controls.throttle = speed2 <= kReverseSpeed2 ? -4096 : 0;
    controls.handbrake = 0;
    return true;
  }
  controls.throttle = 4096;
  controls.steer = 0;
  controls.handbrake = 1;
  return true;
}
