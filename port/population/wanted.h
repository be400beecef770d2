// The wanted level: crimes add rating points, the rating gives the star
// level, and the rating decays while no police car sees the player.
#pragma once

#include <cstdint>
#include <string>

#include "engine/lookups.h"

class WantedManager {
 public:
  static constexpr int kMaxLevel = 6;
  static constexpr int kCrimeCodes = 26;  // 0..25
  static constexpr uint8_t kActive = 1;
  static constexpr uint8_t kNoCrime = 2;  // the grace state after a drop
  static constexpr uint8_t kFlashTicks = 90;
  static constexpr uint16_t kNoCrimeTicks = 300;

  // Loads wanted_tables.bin into `tables` and `loaded`, then resets; false
  // when missing or invalid (no wanted level).
  bool init(const std::string& dataDir);
  // Clears the level, the rating, the flags and the take-down counter; level
  // cap 6, floor 0.
  void reset();
  // Adds a crime's rating points; ignored while the tables are not loaded
  // or for a code outside 0..25. The next update re-derives the level.
  void registerCrime(int code, uint32_t tick);
  // A police car has the player (at pos) in view this tick.
  void setCopInView(uint32_t tick, const int32_t pos[3], bool pursuing);
  // The per-tick step; true when the level changed.
  bool process(uint32_t tick, const int32_t focus[3], bool inVehicle);
  // Decay and level re-derivation, the part of process that runs each tick.
  void update(uint32_t tick, const int32_t focus[3], bool copSeenRecently, int32_t sincePursuit);
  // Re-derives the level from the rating; returns it.
  int sync();
  // The common consequences of a level change from `from` to `to`.
  void onLevelChange(int from, int to, bool probation, bool clearRating, bool keepRating);
  // Sets the level (clamped to 0..6); nothing when it equals the current
  // one, or with onlyRaise when it is lower.
  void setLevel(int level, bool onlyRaise, bool clearRating);
  // The mission scripts' form: may raise the cap, and with restart ends the
  // no-crime state first.
  void scriptSetLevel(int level, bool onlyRaise, bool clearRating, bool restart);
  // Drops one star (under probation into the no-crime state).
  void forceDropWantedLevel(bool clearRating);
  void setMaxLevel(int level);
  void setMinLevel(int level);
  // Ends the no-crime state with the rating of the current level.
  void failAnyNoCrimeState();
  // Counts one police take-down against the current stars.
  void onTakeDown();

  // Rows of the per-level settings of the tables.
  enum LevelRow : int {
    kTakeDownQuota = 0,
    kCapMargin = 1,
    kCopCapDriving = 3,
    kCopCapOnFoot = 4,
    kCopWeightTenths = 5,
    kPursuitEscalation = 7,
    kProbationCopPercent = 10,
  };
  // A per-level setting; 0 for a level outside 0..6.
  uint32_t setting(int row, int level) const;
  // The low 16 bits of threshold i (0..7) as the level derivation compares it.
  uint32_t threshold(int i) const;
  // The rating that stands for a level.
  uint32_t levelRating(int level) const;
  // The take-downs that work off every star up to a level.
  int maxTakeDownsForLevel(int level) const;
  // The stars that n take-downs work off counting from the top at the
  // current level (for a level of 0 or less, the level).
  int starsTakenDown(int n) const;
  // The stars left after the take-downs.
  int starsLeft() const { return level - starsTakenDown(takeDowns); }
  // At most one star left after the take-downs.
  bool probation() const { return level > 0 && starsLeft() < 2; }
  // The no-crime grace state after a drop.
  bool inGrace() const { return crimeState == kNoCrime; }

  WantedTables tables;
  bool loaded = false;
  int32_t level = 0;
  uint32_t rating = 0;
  uint8_t decayMode = 1;  // 0 none, 1 slow, 3 towards zero
  uint8_t crimeState = kActive;
  uint8_t flashTicks = 0;
  int32_t maxLevel = kMaxLevel;
  int32_t minLevel = 0;
  uint32_t copSeenTick = 0;
  uint32_t pursuitSeenTick = 0;
  uint16_t noCrimeTicks = 0;
  uint8_t crimePercent = 100;
  uint8_t levelChanged = 0;
  uint8_t takeDowns = 0;
  int32_t copSeenPos[2] = {};

 private:
  // The rating a crime leaves; `witnessed` by a pursuing police car.
  uint32_t crimeRating(int code, bool witnessed) const;
  void takeDownsAfterCrime(bool ratingChanged);
  void decay(uint32_t tick, const int32_t focus[3], int32_t sincePursuit);
  void applyCap();
  void enterNoCrime();
  // sync for the setters: the level never rests above 6.
  void syncSet();
};
