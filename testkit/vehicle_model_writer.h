// The vehicle model table of game.pak: a u32 count, then 312-byte packed
// little-endian records. No real models exist here, so four samples stand
// in for the kinds of vehicle the game knows (a car, a bike, a long vehicle
// and an emergency car), with values chosen to drive sensibly; the choices
// are explained in vehicle_model_writer.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "testkit/bytes.h"

namespace testkit {

// One model as stored; field meanings as the game reads them. Lengths are
// 20.12 units (one unit is a metre), factors 4.12, angles in degrees as 4.12.
struct VehicleModelRecord {
  static constexpr size_t kSize = 312;

  uint16_t kind = 0;  // 0 car, 1 bike
  uint32_t palette = 0x01FFFFFF;
  std::string name;  // up to 32 characters, NUL-padded
  std::array<int16_t, 3> halfSize{};
  std::array<int16_t, 3> cg{};  // all 0: the game's default
  int16_t driveFront = 0;
  int16_t brakeFront = 0;
  int16_t wheelRadius = 0;
  int16_t frontAxleY = 0;
  int16_t rearAxleY = 0;
  int16_t drag = 0;
  int16_t frontSlideLong = 0, frontSlideLat = 0;
  int16_t rearSlideLong = 0, rearSlideLat = 0;
  int16_t tyreFriction = 0;
  int16_t engineBrake = 0;
  uint8_t gearCount = 0;
  uint16_t topSpeed = 0;  // whole mph
  uint32_t mass = 0;      // 4.12 tonnes
  uint32_t brakeForce = 0;
  uint32_t frontStiffness = 0, rearStiffness = 0;
  int32_t maxSteer = 0, rollSteer = 0, steerFade = 0;
  uint32_t engineTorque = 0;
  uint32_t maxRpm = 0;  // 4.12
  std::array<uint32_t, 6> sway{};
  uint8_t soundClass = 0;
  uint16_t flags = 0;
  std::array<int8_t, 4> hasDoor{};
  std::array<std::array<int32_t, 2>, 4> doorPos{};
  std::array<int32_t, 3> roofLightPos{};
  std::array<std::array<int32_t, 3>, 2> lightPos{};
  std::array<std::array<int32_t, 3>, 4> seatPos{};
  uint32_t seatCount = 1;
  int8_t hasHatch = 0;

  Bytes bytes() const;

  // The samples.
  static VehicleModelRecord car();
  static VehicleModelRecord bike();
  static VehicleModelRecord longVehicle();
  static VehicleModelRecord emergency();
};

// The model table entry: count (by default the number of records), then
// the records.
Bytes vehicle_models_entry(std::span<const VehicleModelRecord> models);
Bytes vehicle_models_entry(std::span<const VehicleModelRecord> models, uint32_t count);

}  // namespace testkit
