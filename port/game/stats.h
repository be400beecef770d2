// The player's statistics. The 256-byte block is stored byte for byte in
// the saved game, so its layout is a file format: every counter is a field
// of a little-endian word at a fixed offset, most of them narrow bit fields
// packed into 64-, 24- and 32-bit words. Increments wrap inside their field
// and never carry into a neighbour.
#pragma once

#include <array>
#include <cstdint>

class Game;

// One field of the block: `width` bits from bit `shift` of the
// little-endian word of `bytes` bytes at `offset`; `count` such words
// follow each other for a table.
struct StatsField {
  uint16_t offset;
  uint8_t bytes;
  uint8_t shift;
  uint8_t width;
  uint8_t count = 1;

  constexpr uint64_t maximum() const { return width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
};

namespace StatField {
inline constexpr StatsField criminalRating{0, 4, 0, 32};  // signed
inline constexpr StatsField minutesPlayed{4, 4, 0, 32};
inline constexpr StatsField topRankVariant{12, 4, 0, 32};
inline constexpr StatsField mediaValue{16, 4, 0, 32};
// On foot, on foot with the flag of processDistance, vehicles of kind 0, 1, 2.
inline constexpr StatsField distanceTravelled{20, 4, 0, 32, 5};  // signed
inline constexpr StatsField policeFees{56, 4, 0, 32};
inline constexpr StatsField hospitalFees{60, 4, 0, 32};
inline constexpr StatsField moneyPickedUp{72, 4, 0, 32};
inline constexpr StatsField valueOfGoodsSold{76, 4, 0, 32};    // signed
inline constexpr StatsField valueOfGoodsBought{80, 4, 0, 32};  // signed
inline constexpr StatsField shotsFired{84, 4, 0, 32};
inline constexpr StatsField bulletHits{88, 4, 0, 32};
inline constexpr StatsField longestTimeSpentInAVehicle{92, 4, 0, 32};  // seconds
inline constexpr StatsField ratingPoints{96, 4, 0, 32};                // signed
inline constexpr StatsField pedsKilled{112, 2, 0, 16};
inline constexpr StatsField wantedLevelsLost{120, 2, 0, 16};
inline constexpr StatsField wantedLevelsGained{122, 2, 0, 16};
inline constexpr StatsField type1Kills{124, 2, 0, 16};
inline constexpr StatsField longestPoliceChase{126, 2, 0, 16};
inline constexpr StatsField longestChaseWithA6StaRating{128, 2, 0, 16};
inline constexpr StatsField goodsSoldCount{130, 2, 0, 16};
inline constexpr StatsField goodsBoughtCount{132, 2, 0, 16};
inline constexpr StatsField ratingUnitsA{134, 2, 0, 16};
inline constexpr StatsField ratingUnitsB{136, 2, 0, 16};
inline constexpr StatsField specialKills{138, 2, 0, 16};
inline constexpr StatsField weaponKills{142, 2, 0, 16, 24};
inline constexpr StatsField timesBusted{190, 2, 0, 12};
inline constexpr StatsField timesWasted{192, 8, 0, 12};
inline constexpr StatsField uniqueCommoditiesOwned{192, 8, 12, 8};
inline constexpr StatsField missionsFailed{192, 8, 20, 12};
inline constexpr StatsField fishesFed{192, 8, 32, 12};
inline constexpr StatsField missionsPassed{192, 8, 44, 8};
inline constexpr StatsField daysPassedInGame{192, 8, 52, 12};
inline constexpr StatsField timesCheated{200, 8, 0, 12};
inline constexpr StatsField shipmentsRobbed{200, 8, 12, 8};
inline constexpr StatsField timesSaved{200, 8, 20, 12};
inline constexpr StatsField longestWheelieDistance{200, 8, 32, 12};
inline constexpr StatsField warehouseRaidsPulledOff{200, 8, 44, 8};
inline constexpr StatsField longestStoppieDistance{200, 8, 52, 12};
inline constexpr StatsField longest2WheelDistance{208, 8, 0, 12};
inline constexpr StatsField mostFlipsInOneJump{208, 8, 12, 8};
inline constexpr StatsField farthestJumpDistance{208, 8, 20, 12};
inline constexpr StatsField highestJumpReached{208, 8, 32, 12};
inline constexpr StatsField mostSpinInOneJump{208, 8, 44, 8};
inline constexpr StatsField explosionCount{208, 8, 52, 12};
inline constexpr StatsField weaponsPickedUp{216, 3, 0, 12};
inline constexpr StatsField missionRetries{216, 3, 12, 12};
inline constexpr StatsField tradesDone{220, 4, 0, 20};
inline constexpr StatsField radioTime{228, 2, 0, 16, 12};

// Every field of the block, in block order.
inline constexpr StatsField kAll[] = {
    criminalRating, minutesPlayed, topRankVariant, mediaValue, distanceTravelled, policeFees, hospitalFees,
    moneyPickedUp, valueOfGoodsSold, valueOfGoodsBought, shotsFired, bulletHits, longestTimeSpentInAVehicle,
    ratingPoints, pedsKilled, wantedLevelsLost, wantedLevelsGained, type1Kills, longestPoliceChase,
    longestChaseWithA6StaRating, goodsSoldCount, goodsBoughtCount, ratingUnitsA, ratingUnitsB, specialKills,
    weaponKills, timesBusted, timesWasted, uniqueCommoditiesOwned, missionsFailed, fishesFed, missionsPassed,
    daysPassedInGame, timesCheated, shipmentsRobbed, timesSaved, longestWheelieDistance, warehouseRaidsPulledOff,
    longestStoppieDistance, longest2WheelDistance, mostFlipsInOneJump, farthestJumpDistance, highestJumpReached,
    mostSpinInOneJump, explosionCount, weaponsPickedUp, missionRetries, tradesDone, radioTime};
}  // namespace StatField

// Story progress that some statistics are derived from.
struct SaveProgress {
  static constexpr int kFirstRace = 76;
  static constexpr int kRaces = 16;

  uint8_t medals[85] = {};  // 0 none, 1 bronze, 2 silver, 3 gold
  uint8_t stuntJumps[30] = {};
  uint8_t cameras[100] = {};
  uint8_t safehouses[21] = {};
  uint8_t dealers[81] = {};
  uint8_t commodities[6] = {};
  int8_t randomEncounters[8] = {};  // -128: not found
  uint32_t raceTimes[kRaces] = {};  // best times of races 76..91, 0 none yet
};

class Stats {
 public:
  static constexpr int kBlockSize = 256;
  static constexpr int kWeapons = 24;
  static constexpr int kStations = 12;
  using Block = std::array<uint8_t, kBlockSize>;

  // The rank table: the first row whose threshold is above the rating
  // names the rank.
  struct Rank {
    uint32_t threshold;
    uint32_t text;
  };
  static const std::array<Rank, 50> kRanks;
  // The text ids of stations 1..11 (station 0's is kStation0Text).
  static constexpr uint32_t kStation0Text = 224;
  static const std::array<uint32_t, 11> kStationText;

  Stats() { reset(); }

  // A new game: the block is zeroed except its last four bytes, wanted
  // changes are tracked. vehicleTicks keeps its value.
  void reset();

  // Raw access to a field: get and set keep to the field's width (set
  // takes the low bits), add wraps inside the field, raise stores v
  // (capped at the field's maximum) when the stored value is smaller.
  uint32_t get(StatsField field, int index = 0) const;
  int32_t getSigned(StatsField field, int index = 0) const { return static_cast<int32_t>(get(field, index)); }
  void set(StatsField field, uint32_t value, int index = 0);
  void add(StatsField field, uint32_t amount, int index = 0);
  void raise(StatsField field, uint32_t value, int index = 0);

  // Counters.
  void updateTime(int minutes);
  void maxLongestTimeSpentInAVehicle(uint32_t seconds);
  void maxLongestPoliceChase(uint32_t v);
  void maxLongestChaseWithA6StaRating(uint32_t v);
  // Weapon types outside 0..23 are ignored.
  void incWeaponKills(int weapon);
  void incNumberOfTimesBusted();
  void incNumberOfTimesWasted();
  void incUniqueCommoditiesOwned();
  void incMissionsFailed();
  void incFishesFed();
  void incMissionsPassed();
  void incDaysPassedInGame();
  void incTimesCheated();
  void incShipmentsRobbed();
  void incNumberOfTimesSaved();
  void incWarehouseRaidsPulledOff();
  void incExplosions();
  void incTradesDone();
  void incWeaponsPickedUp();
  void incMissionRetries();
  uint32_t warehouseRaidsPulledOff() const;
  // The 24-bit word of weaponsPickedUp and missionRetries at once.
  void setWordD8(uint32_t v);
  void maxLongestWheelieDistance(uint32_t d);
  void maxLongestStoppieDistance(uint32_t v);
  void maxLongest2WheelDistance(uint32_t v);
  void maxMostFlipsInOneJump(uint32_t v);
  void maxFarthestJumpDistance(uint32_t v);
  void maxHighestJumpReached(uint32_t v);
  void maxMostSpinInOneJump(uint32_t v);
  // Stations outside 0..11 are ignored.
  void addRadioTime(uint32_t station, uint32_t amount);
  // One tick's distance at a velocity: mode 0..2 a vehicle of that kind,
  // a negative mode on foot (slot 1 with flag, else slot 0).
  void processDistance(const int* vel, int mode, bool flag);
  void processWantedChange(uint32_t from, uint32_t to);
  void processEndOfHour(uint32_t level);

  // Derived values.
  // The rank text id; stores the rating in criminalRating.
  uint32_t calcCriminalRating();
  static uint32_t calcGoldMedals(const SaveProgress& progress);
  static uint32_t calcSilverMedals(const SaveProgress& progress);
  static uint32_t calcBronzeMedals(const SaveProgress& progress);
  static uint32_t calcUSJsCompleted(const SaveProgress& progress);
  static uint32_t calcCamsDestroyed(const SaveProgress& progress);
  static uint32_t calcSafehousesOwned(const SaveProgress& progress);
  static uint32_t calculateNumDealersFound(const SaveProgress& progress);
  static uint32_t calculateUniqueCommoditiesOwned(const SaveProgress& progress);
  static uint32_t calcRandomEncountersFound(const SaveProgress& progress);
  int32_t calcTotalDistanceTravelled() const;
  uint32_t calcMostFavRadioStation() const;
  uint32_t calcLeastFavRadioStation() const;
  int32_t calcAverageValueOfGoodsSold() const;
  int32_t calcAverageValueOfGoodsBought() const;
  // A 20.12 percentage, at most 100.0.
  uint32_t calcAccuracy() const;
  int calcFavouriteWeapon() const;
  uint32_t calcMediaValue(int level) const;
  static void logRaceTime(SaveProgress& progress, int race, uint32_t time);
  static uint32_t bestRaceTime(const SaveProgress& progress, int race);

  int32_t vehicleTicks = 0;  // ticks in the current vehicle, 0 on foot
  Block block = {};          // saved and loaded as it is
  uint32_t levelBeforeDrop = 0;
  uint8_t wantedTracking = 0;

 private:
  uint32_t rank(int32_t rating) const;
};

// The distance one tick at a velocity covers, in the units of
// distanceTravelled.
uint32_t Stats_DistanceStep(const int* vel);

// Once a tick: the player's time and distance on foot and in vehicles.
void Stats_PlayerProcess(Game& game);
// A pedestrian killed by the player; pedType 1 counts twice.
void Stats_PedKilledByPlayer(Game& game, int pedType);
// A hit by the player: victimHealth is the victim's health after the hit,
// 0 for a kill.
void Stats_PlayerDamage(Game& game, int victimHealth, int hitKind, int weapon);
