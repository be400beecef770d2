// The wanted level: crimes add rating points, the rating gives the level.
#pragma once

#include <cstdint>
#include <string>

class WantedManager {
 public:
  static constexpr int kMaxLevel = 6;
  static constexpr int kCrimeCodes = 26;  // 0..25

  // Loads wanted_tables.bin; false when missing or invalid (no wanted level).
  bool init(const std::string& dataDir);
  // Adds a crime's rating points; ignored while the tables are not loaded
  // or for a code above 25.
  void registerCrime(int code, uint32_t tick);
  // Clears the level, the rating, the flags and the take-down counter.
  void reset();
  // Sets the level (clamped to 0..6); nothing when it equals the current
  // one, or with onlyRaise when it is not above it.
  void setLevel(int level, bool onlyRaise, bool quiet);

  bool loaded = false;
  int32_t level = 0;
  int32_t state = 0;  // an arrest is dropped in state 2
  int32_t rating = 0;
  uint8_t takeDowns = 0;
};
