/*
 * Builds driving-property tables for tests and serialises them. sample() fills every gear entry
 * through setGear, and driving_props_bin writes each array as a block behind a magic that carries
 * the version, leaving out the pursuit blocks below version 3.
 */
#include "testkit/driving_props_writer.h"

#include <string>

#include "testkit/table_writer.h"

namespace testkit {

void DrivingPropsData::setGear(int model, int gear, int8_t acceleration, int8_t deceleration) {
  // Entries run model by model, five gears each with two bytes per gear, and gear counts from 1;
  // for example, model 2, gear 3 gives (2*5+2)*2 = 24.
  const size_t at = (static_cast<size_t>(model) * 5 + static_cast<size_t>(gear - 1)) * 2;
  gears[at] = acceleration;
  gears[at + 1] = deceleration;
}

DrivingPropsData DrivingPropsData::sample() {
  DrivingPropsData d;
  // Pull falls off through the gears; the brakes stay the same.
  for (int model = 0; model < 103; ++model)
    for (int gear = 1; gear <= 5; ++gear)
      d.setGear(model, gear, static_cast<int8_t>(40 - 6 * gear + model % 4), static_cast<int8_t>(-30 - model % 5));
  d.reverseTime = {150, 200, 0, 0};
  d.reverseSwitch = {90, 120, 0, 0};
  for (int row = 0; row < 10; ++row) {
    d.reverseSteer[size_t(2 * row)] = 4096 - 300 * row;
    d.reverseSteer[size_t(2 * row + 1)] = -2048 + 200 * row;
  }
  for (int i = 0; i < 15; ++i) {
    // The offsets form a 5 × 3 grid: x is -8, -4, 0, 4 or 8 and y is -12, 0 or 12, each times
    // 4096.
    d.pursuitOffsets[size_t(2 * i)] = (i % 5 - 2) * 4 * 4096;
    d.pursuitOffsets[size_t(2 * i + 1)] = (i / 5 - 1) * 12 * 4096;
  }
  for (size_t i = 0; i < d.pursuitNext.size(); ++i) d.pursuitNext[i] = static_cast<uint32_t>((i * 7) % 15);
  // The eight remap entries run from 14 down to 7.
  for (size_t i = 0; i < d.pursuitRemap.size(); ++i) d.pursuitRemap[i] = 14 - i;
  d.speedValues = {20, 35, 50, 70, 90};
  return d;
}

Bytes driving_props_bin(const DrivingPropsData& d) {
  TableWriter w("ZOQDRIV" + std::to_string(d.version));
  w.block(d.gears).block(d.reverseTime).block(d.reverseSwitch).block(d.reverseSteer);
  if (d.version >= 3) w.block(d.pursuitOffsets).block(d.pursuitNext).block(d.pursuitRemap).block(d.speedValues);
  return w.bytes();
}

}  // namespace testkit
