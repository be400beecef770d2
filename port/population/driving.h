// The AI driving model's per-model numbers from driving_props.bin.
#pragma once

#include <cstdint>
#include <string>

class DrivingProps {
 public:
  static constexpr int kModels = 103;
  static constexpr int kGears = 5;

  // Reads driving_props.bin; false leaves the table unloaded.
  bool load(const std::string& path);
  // The acceleration of a model in gear 1..5 (the stored byte × 4096); 0
  // when the table is not loaded or the model or gear is out of range.
  int maxAcceleration(int model, int gear) const;

  int8_t gears[kModels][kGears][2] = {};  // acceleration, deceleration in whole units
  bool loaded = false;
};
