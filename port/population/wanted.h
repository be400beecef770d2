// The wanted level: crimes add rating points, the rating gives the level.
#pragma once

#include <cstdint>
#include <string>

#include "game/lookups.h"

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

  // Rows of the per-level settings of the tables.
  enum LevelRow : int {
    kTakeDownQuota = 0,
    kCopCapDriving = 3,
    kCopCapOnFoot = 4,
    kCopWeightTenths = 5,
    kProbationCopPercent = 10,
  };
  // A per-level setting; 0 for a level outside 0..6.
  uint32_t setting(int row, int level) const;
  // The stars that n take-downs work off counting from the top at the
  // current level (for a level of 0 or less, the level).
  int starsTakenDown(int n) const;
  // The stars left after the take-downs.
  int starsLeft() const { return level - starsTakenDown(takeDowns); }
  // The no-crime grace state after a drop.
  bool inGrace() const { return crimeState == 2; }

  WantedTables tables;
  bool loaded = false;
  int32_t level = 0;
  int32_t state = 0;
  uint8_t crimeState = 1;  // 1 active, 2 no-crime grace state  // an arrest is dropped in state 2
  int32_t rating = 0;
  uint8_t takeDowns = 0;
};
