// The AI driving model: the per-model numbers of driving_props.bin, and the
// small controller that steers and throttles a computer-driven vehicle under
// full physics toward a target point, plus the recovery of a stuck car.
//
// Positions and distances are 20.12, speeds 20.12 units per second, control
// outputs 4.12 (-4096..4096), angles 16-bit (65536 = one turn).
#pragma once

#include <cstdint>
#include <string>

#include "vehicles/vehicle.h"

class DrivingProps {
 public:
  static constexpr int kModels = 103;
  static constexpr int kGears = 5;
  static constexpr size_t kSizeV2 = 1134;
  static constexpr size_t kSizeV3 = 1458;

  // Reads driving_props.bin ("ZOQDRIV2" or "ZOQDRIV3"). Both flags are
  // cleared first; nothing else changes unless the whole file is valid.
  bool load(const std::string& path);
  // The acceleration of a model in gear 1..5 (the stored byte × 4096); 0
  // when the table is not loaded or the model or gear is out of range.
  int maxAcceleration(int model, int gear) const;
  // The acceleration and deceleration of a model in gear 1..5 with the
  // fall-back to the entry before an empty one; false when the table is
  // not loaded, the model or gear is out of range (both left as they were)
  // or the result is not positive.
  bool accelDecel(int model, int gear, int32_t& acceleration, int32_t& deceleration) const;
  // The duration, switch time and steering row of stuck recovery number
  // `attempt` (draws from Rand16Critical from the third on).
  bool reverseTimes(int attempt, uint16_t& duration, uint16_t& switchTime, uint16_t& steerRow) const;
  // A steering value of the recovery table; 0 outside it.
  int32_t reverseSteer(unsigned row, bool second) const;

  // The pursuit tables; their "none" values without the pursuit part.
  bool pursuitOffset(int i, int32_t out[2]) const;
  int64_t pursuitNext(int i) const;
  int64_t pursuitRemap(int i) const;
  uint32_t speedValue(int i) const;

  int8_t gears[kModels][kGears][2] = {};  // acceleration, deceleration (stored negative), whole units
  uint16_t reverseTime[4] = {};
  uint16_t reverseSwitch[4] = {};
  int32_t reverseSteerTable[10][2] = {};
  bool loaded = false;
  int32_t pursuitOffsets[15][2] = {};
  uint32_t pursuitNextTable[30] = {};
  uint64_t pursuitRemapTable[8] = {};
  uint32_t speedValues[5] = {};
  bool pursuitLoaded = false;
};

struct DrivingConstraints {
  int16_t steerLock = 0;  // the steering lock at rest, 16-bit angle
  int16_t turnLock = 0;   // the steering lock at the present speed
  int32_t acceleration = 0;
  int32_t deceleration = 0;
};

// Where a target lies as seen from a vehicle, made anew for each call.
struct DrivingData {
  // target: x, y, z (20.12); targetVelocity may be null.
  DrivingData(const Vehicle& vehicle, const int32_t target[3], const int32_t* targetVelocity);

  int32_t steering(const DrivingConstraints& c) const;
  int32_t timeToTurn(const DrivingConstraints& c) const;
  int32_t speedForSteering(const DrivingConstraints& c) const;
  int32_t speedForDeceleration(const DrivingConstraints& c) const;
  int32_t gas(const DrivingConstraints& c, int32_t wantedSpeed, int32_t maxThrottle) const;

  int32_t distance = 0;  // in the ground plane
  int32_t forwardSpeed = 0;
  int32_t targetVelocity[3] = {};
  int16_t angle = 0;  // from the forward axis to the target, positive toward the side axis
  int32_t side = 0;   // the target direction along the side axis, 4.12
};

namespace AIDriving {

// The steering locks and the acceleration and deceleration of a vehicle in
// its present gear; false in a forward gear without a valid gear table.
bool constraints(const Vehicle& vehicle, const DrivingProps& props, DrivingConstraints& c);
// Throttle (negative: brake) and steering toward a target at no more than
// maxSpeed; every other control zero.
Vehicle::Controls towards(const Vehicle& vehicle, const DrivingProps& props, const int32_t target[3], int32_t maxSpeed,
                          const int32_t* targetVelocity);

}  // namespace AIDriving

// The reversing manoeuvre of a stuck traffic car; one per driver record.
struct DrivingRecovery {
  // True when it wrote throttle, steering and handbrake for this tick.
  bool update(const Vehicle& vehicle, const DrivingProps& props, const DrivingData& data, bool stuck,
              Vehicle::Controls& controls);

  uint16_t timer = 0;
  uint16_t switchTime = 0;
  uint16_t steerIndex = 0;
  uint16_t cooldown = 0;
  uint8_t attempts = 0;
  uint8_t active = 0;
  uint8_t mirror = 0;

 private:
  bool drive(const Vehicle& vehicle, const DrivingProps& props, Vehicle::Controls& controls);
};
