#include "testkit/vehicle_model_writer.h"

namespace testkit {

namespace {

constexpr int32_t U = 4096;

// Units (metres) as 20.12, rounded to nearest.
constexpr int32_t m(double units) { return int32_t(units * U + (units < 0 ? -0.5 : 0.5)); }
constexpr int16_t m16(double units) { return int16_t(m(units)); }

}  // namespace

Bytes VehicleModelRecord::bytes() const {
  ByteWriter w;
  w.u16(kind).u16(0).u32(palette).fixed_str(name, 32);
  for (int16_t v : halfSize) w.i16(v);
  for (int16_t v : cg) w.i16(v);
  w.i16(driveFront).i16(brakeFront).i16(wheelRadius).i16(frontAxleY).i16(rearAxleY).i16(drag);
  w.i16(frontSlideLong).i16(frontSlideLat).i16(rearSlideLong).i16(rearSlideLat);
  w.i16(tyreFriction).i16(engineBrake).u8(gearCount).u8(0).u16(topSpeed);
  w.u32(mass).u32(brakeForce).u32(frontStiffness).u32(rearStiffness);
  w.i32(maxSteer).i32(rollSteer).i32(steerFade).u32(engineTorque).u32(maxRpm);
  for (uint32_t v : sway) w.u32(v);
  w.u8(soundClass).u8(0).u16(flags).zeros(4);
  for (int8_t v : hasDoor) w.i8(v);
  for (const auto& d : doorPos)
    for (int32_t v : d) w.i32(v);
  for (int32_t v : roofLightPos) w.i32(v);
  for (const auto& l : lightPos)
    for (int32_t v : l) w.i32(v);
  for (const auto& s : seatPos)
    for (int32_t v : s) w.i32(v);
  w.u32(seatCount).i8(hasHatch).zeros(39);
  return w.take();
}

// A four-door family saloon of about 4.4 x 1.8 x 1.4 m and 1.3 t: front-wheel
// drive, five gears, 105 mph, the default centre of gravity (all cg 0).
VehicleModelRecord VehicleModelRecord::car() {
  VehicleModelRecord r;
  r.name = "Saloon";
  r.halfSize = {m16(0.9), m16(2.2), m16(0.7)};
  r.driveFront = m16(1.0);
  r.brakeFront = m16(0.65);
  r.wheelRadius = m16(0.32);
  r.frontAxleY = m16(1.35);
  r.rearAxleY = m16(-1.35);
  r.drag = m16(0.3);
  r.frontSlideLong = m16(0.8);
  r.frontSlideLat = m16(0.6);
  r.rearSlideLong = m16(0.7);
  r.rearSlideLat = m16(0.4);  // the rear lets go first in a handbrake turn
  r.tyreFriction = m16(1.2);
  r.engineBrake = m16(0.1);
  r.gearCount = 5;
  r.topSpeed = 105;
  r.mass = uint32_t(m(1.3));
  r.brakeForce = uint32_t(m(5.0));
  r.frontStiffness = uint32_t(m(15.0));
  r.rearStiffness = uint32_t(m(14.0));
  r.maxSteer = m(70.0);  // 35 degrees of lock at rest
  r.rollSteer = m(4.0);
  r.steerFade = m(0.25);
  r.engineTorque = uint32_t(m(300.0));
  r.maxRpm = uint32_t(m(6000.0));
  r.sway = {uint32_t(m(0.5)), uint32_t(m(0.6)), uint32_t(m(0.8)), uint32_t(m(0.8)), uint32_t(m(1.0)),
            uint32_t(m(1.0))};
  r.soundClass = 2;
  r.flags = 0x0200 | (1 << 3);  // burnouts, lock kind 1
  r.hasDoor = {1, 2, 3, 4};
  r.hasHatch = 5;
  r.doorPos = {{{m(-0.9), m(0.4)}, {m(0.9), m(0.4)}, {m(-0.9), m(-0.6)}, {m(0.9), m(-0.6)}}};
  r.roofLightPos = {0, 0, m(1.45)};
  r.lightPos = {{{m(-0.6), m(2.15), m(0.6)}, {m(0.6), m(2.15), m(0.6)}}};
  r.seatPos = {{{m(-0.4), m(0.2), m(0.5)}, {m(0.4), m(0.2), m(0.5)}, {m(-0.4), m(-0.8), m(0.5)},
                {m(0.4), m(-0.8), m(0.5)}}};
  r.seatCount = 4;
  return r;
}

// A road bike of 2.1 m and 250 kg with a rider's seat and a pillion: narrow
// enough for the smallest collision spheres, six gears, 120 mph, its centre
// of gravity low and a little behind the middle.
VehicleModelRecord VehicleModelRecord::bike() {
  VehicleModelRecord r;
  r.kind = 1;
  r.name = "Roadbike";
  r.halfSize = {m16(0.35), m16(1.05), m16(0.6)};
  r.cg = {0, m16(-0.05), m16(0.5)};
  r.driveFront = 0;
  r.brakeFront = m16(0.7);
  r.wheelRadius = m16(0.3);
  r.frontAxleY = m16(0.7);
  r.rearAxleY = m16(-0.7);
  r.drag = m16(0.4);
  r.frontSlideLong = m16(0.9);
  r.frontSlideLat = m16(0.7);
  r.rearSlideLong = m16(0.8);
  r.rearSlideLat = m16(0.5);
  r.tyreFriction = m16(1.1);
  r.engineBrake = m16(0.15);
  r.gearCount = 6;
  r.topSpeed = 120;
  r.mass = uint32_t(m(0.25));
  r.brakeForce = uint32_t(m(1.5));
  r.frontStiffness = uint32_t(m(6.0));
  r.rearStiffness = uint32_t(m(6.0));
  r.maxSteer = m(60.0);
  r.rollSteer = m(5.0);
  r.steerFade = m(0.3);
  r.engineTorque = uint32_t(m(90.0));
  r.maxRpm = uint32_t(m(11000.0));
  r.sway = {uint32_t(m(0.3)), uint32_t(m(0.4)), uint32_t(m(0.6)), uint32_t(m(0.6)), 0, uint32_t(m(0.5))};
  r.soundClass = 9;
  r.flags = 0x0200;
  r.seatPos = {{{0, m(-0.1), m(0.8)}, {0, m(-0.6), m(0.9)}, {}, {}}};
  r.seatCount = 2;
  return r;
}

// A city bus of 12 x 2.5 x 3 m and 11 t: long enough for the most collision
// spheres, rear-wheel drive, four gears, 65 mph, two front doors, never
// picked at random by the parked-car generators.
VehicleModelRecord VehicleModelRecord::longVehicle() {
  VehicleModelRecord r;
  r.name = "Citybus";
  r.halfSize = {m16(1.25), m16(6.0), m16(1.5)};
  r.cg = {0, m16(-0.5), m16(1.0)};
  r.driveFront = 0;
  r.brakeFront = m16(0.6);
  r.wheelRadius = m16(0.5);
  r.frontAxleY = m16(3.5);
  r.rearAxleY = m16(-3.0);
  r.drag = m16(0.7);
  r.frontSlideLong = m16(0.7);
  r.frontSlideLat = m16(0.5);
  r.rearSlideLong = m16(0.7);
  r.rearSlideLat = m16(0.5);
  r.tyreFriction = m16(1.0);
  r.engineBrake = m16(0.2);
  r.gearCount = 4;
  r.topSpeed = 65;
  r.mass = uint32_t(m(11.0));
  r.brakeForce = uint32_t(m(40.0));
  r.frontStiffness = uint32_t(m(90.0));
  r.rearStiffness = uint32_t(m(110.0));
  r.maxSteer = m(80.0);
  r.rollSteer = m(3.0);
  r.steerFade = m(0.4);
  r.engineTorque = uint32_t(m(1500.0));
  r.maxRpm = uint32_t(m(2600.0));
  r.sway = {uint32_t(m(0.3)), uint32_t(m(0.4)), uint32_t(m(0.5)), uint32_t(m(0.5)), uint32_t(m(1.2)),
            uint32_t(m(1.0))};
  r.soundClass = 15;
  r.flags = 0x0002;
  r.hasDoor = {1, 2, 0, 0};
  r.doorPos = {{{m(-1.25), m(5.0)}, {m(-1.25), m(1.0)}, {}, {}}};
  r.lightPos = {{{m(-1.0), m(5.95), m(0.8)}, {m(1.0), m(5.95), m(0.8)}}};
  r.seatPos = {{{m(-0.7), m(5.2), m(1.2)}, {m(0.5), m(2.0), m(1.2)}, {m(-0.5), m(-1.0), m(1.2)},
                {m(0.5), m(-3.0), m(1.2)}}};
  r.seatCount = 4;
  return r;
}

// A police car: the saloon's body with a stronger engine (125 mph), firmer
// tyres, a siren, light glows and a roof light bar.
VehicleModelRecord VehicleModelRecord::emergency() {
  VehicleModelRecord r = car();
  r.name = "Patrol";
  r.mass = uint32_t(m(1.5));
  r.driveFront = 0;
  r.tyreFriction = m16(1.3);
  r.topSpeed = 125;
  r.engineTorque = uint32_t(m(380.0));
  r.maxRpm = uint32_t(m(6500.0));
  r.soundClass = 4;
  r.flags = 0x0001 | 0x0002 | 0x0100 | 0x0200;  // siren, never at random, glows, burnouts
  r.roofLightPos = {0, m(-0.2), m(1.55)};
  return r;
}

Bytes vehicle_models_entry(std::span<const VehicleModelRecord> models) {
  return vehicle_models_entry(models, uint32_t(models.size()));
}

Bytes vehicle_models_entry(std::span<const VehicleModelRecord> models, uint32_t count) {
  ByteWriter w;
  w.u32(count);
  for (const VehicleModelRecord& r : models) w.bytes(r.bytes());
  return w.take();
}

}  // namespace testkit
