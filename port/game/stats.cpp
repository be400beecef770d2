/*
 * Keeps the player's statistics packed into one 256-byte block that saves store as it is. Each
 * StatsField names a byte offset, a word size, a bit shift, a width and a count of slots, and get
 * and set read and write those bits as little-endian words. A compile-time check proves that no
 * two fields overlap. The counters and maximum-trackers are built on get, set, add and raise. The
 * calc functions derive the shown values, such as criminal rating, rank, favourite station and
 * accuracy, from these fields or from SaveProgress. The Stats_ functions are the game's per-tick
 * and per-event hooks.
 */
#include "game/stats.h"

#include <algorithm>

#include "base/fixedpoint.h"
#include "game/game.h"

static_assert(sizeof(Stats::Block) == 256, "the saved game stores exactly 256 bytes");

namespace {

// The fields lie inside the block, before its last four bytes (which reset
// keeps), each inside its word, and no two share a bit.
constexpr bool fieldsFitTheBlock() {
  // One flag per bit of the block; a bit claimed twice fails the check.
  bool used[Stats::kBlockSize * 8] = {};
  for (const StatsField& field : StatField::kAll) {
    if (field.width == 0 || field.width > 32 || field.count == 0) return false;
    if (field.shift + field.width > field.bytes * 8) return false;
    if (field.offset + field.bytes * field.count > Stats::kBlockSize - 4) return false;
    for (int i = 0; i < field.count; ++i) {
      const int first = (field.offset + i * field.bytes) * 8 + field.shift;
      for (int bit = first; bit < first + field.width; ++bit) {
        if (used[bit]) return false;
        used[bit] = true;
      }
    }
  }
  return true;
}
static_assert(fieldsFitTheBlock(), "a statistics field leaves the block or overlaps another");

uint64_t readWord(const Stats::Block& block, int offset, int bytes) {
  uint64_t word = 0;
  // Little-endian: the highest byte is shifted in first. Example: bytes {0x34, 0x12} give 0x1234.
  for (int i = bytes - 1; i >= 0; --i) word = (word << 8) | block[offset + i];
  return word;
}

void writeWord(Stats::Block& block, int offset, int bytes, uint64_t word) {
  for (int i = 0; i < bytes; ++i) block[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

// An index outside the field's slots makes get return 0 and set do nothing.
bool validIndex(StatsField field, int index) { return index >= 0 && index < field.count; }

// The signed value of the low 20 bits.
int32_t signed20(uint32_t v) { return static_cast<int32_t>((v & 0xFFFFF) ^ 0x80000) - 0x80000; }

// ⌊a ÷ b⌋ for b > 0.
int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }

uint32_t stationText(int station) {
  // Station 0 has its own text; stations from 1 up index kStationText at one less.
  return station == 0 ? Stats::kStation0Text : Stats::kStationText[static_cast<size_t>(station - 1)];
}

template <size_t N>
uint32_t countEqual(const uint8_t (&bytes)[N], uint8_t value) {
  return static_cast<uint32_t>(std::count(bytes, bytes + N, value));
}

template <size_t N>
uint32_t sum(const uint8_t (&bytes)[N]) {
  uint32_t total = 0;
  for (uint8_t b : bytes) total += b;
  return total;
}

}  // namespace

const std::array<Stats::Rank, 50> Stats::kRanks = [] {
  constexpr uint32_t thresholds[50] = {
      20,    50,    75,    100,   120,   150,   200,   240,    270,    300,    335,    370,    400,
      450,   500,   550,   600,   610,   650,   700,   850,    1000,   1005,   1150,   1300,   1500,
      1700,  2000,  2100,  2300,  2500,  2750,  3000,  3500,   4000,   5000,   7500,   10000,  20000,
      30000, 40000, 50000, 65000, 80000, 100000, 150000, 200000, 300000, 375000, 500000};
  std::array<Rank, 50> rows{};
  // Row 24 (threshold 1300) is reached only by ratings 1150 to 1299, which rank answers before it
  // looks at the table, so that row's 0 is never returned.
  for (uint32_t r = 0; r < 50; ++r) rows[r] = {thresholds[r], r == 24 ? 0u : 1490 + r};
  return rows;
}();

const std::array<uint32_t, 11> Stats::kStationText = {225, 226, 227, 228, 231, 232, 233, 1327, 1328, 1329, 229};

void Stats::reset() {
  // The last four bytes survive a reset, and fieldsFitTheBlock keeps every field out of them.
  std::fill(block.begin(), block.end() - 4, uint8_t{0});
  levelBeforeDrop = 0;
  // Turns wanted-level tracking on, so processWantedChange counts again after a reset.
  wantedTracking = 1;
}

// ---------------------------------------------------------------------------
// Fields.

uint32_t Stats::get(StatsField field, int index) const {
  if (!validIndex(field, index)) return 0;
  const uint64_t word = readWord(block, field.offset + index * field.bytes, field.bytes);
  return static_cast<uint32_t>((word >> field.shift) & field.maximum());
}

void Stats::set(StatsField field, uint32_t value, int index) {
  if (!validIndex(field, index)) return;
  const int offset = field.offset + index * field.bytes;
  const uint64_t mask = field.maximum() << field.shift;
  const uint64_t word = readWord(block, offset, field.bytes);
  // Only the field's own bits change; value bits outside maximum() are dropped, so an add past the
  // top keeps only the bits the mask covers.
  writeWord(block, offset, field.bytes, (word & ~mask) | ((uint64_t{value} << field.shift) & mask));
}

void Stats::add(StatsField field, uint32_t amount, int index) { set(field, get(field, index) + amount, index); }

void Stats::raise(StatsField field, uint32_t value, int index) {
  // Capping first means a value above the field's range stores the maximum instead of losing its
  // high bits.
  const auto capped = static_cast<uint32_t>(std::min<uint64_t>(value, field.maximum()));
  if (get(field, index) < capped) set(field, capped, index);
}

// ---------------------------------------------------------------------------
// Counters.

void Stats::updateTime(int minutes) { add(StatField::minutesPlayed, static_cast<uint32_t>(minutes)); }

void Stats::maxLongestTimeSpentInAVehicle(uint32_t seconds) { raise(StatField::longestTimeSpentInAVehicle, seconds); }
void Stats::maxLongestPoliceChase(uint32_t v) { raise(StatField::longestPoliceChase, v); }
void Stats::maxLongestChaseWithA6StaRating(uint32_t v) { raise(StatField::longestChaseWithA6StaRating, v); }

void Stats::incWeaponKills(int weapon) { add(StatField::weaponKills, 1, weapon); }

void Stats::incNumberOfTimesBusted() { add(StatField::timesBusted, 1); }
void Stats::incNumberOfTimesWasted() { add(StatField::timesWasted, 1); }
void Stats::incUniqueCommoditiesOwned() { add(StatField::uniqueCommoditiesOwned, 1); }
void Stats::incMissionsFailed() { add(StatField::missionsFailed, 1); }
void Stats::incFishesFed() { add(StatField::fishesFed, 1); }
void Stats::incMissionsPassed() { add(StatField::missionsPassed, 1); }
void Stats::incDaysPassedInGame() { add(StatField::daysPassedInGame, 1); }
void Stats::incTimesCheated() { add(StatField::timesCheated, 1); }
void Stats::incShipmentsRobbed() { add(StatField::shipmentsRobbed, 1); }
void Stats::incNumberOfTimesSaved() { add(StatField::timesSaved, 1); }
void Stats::incWarehouseRaidsPulledOff() { add(StatField::warehouseRaidsPulledOff, 1); }
void Stats::incExplosions() { add(StatField::explosionCount, 1); }
void Stats::incTradesDone() { add(StatField::tradesDone, 1); }
void Stats::incWeaponsPickedUp() { add(StatField::weaponsPickedUp, 1); }
void Stats::incMissionRetries() { add(StatField::missionRetries, 1); }

uint32_t Stats::warehouseRaidsPulledOff() const { return get(StatField::warehouseRaidsPulledOff); }

// One value fills two fields: its low bits go to weaponsPickedUp (cut to that field's width), and
// the bits from 12 up go to missionRetries.
void Stats::setWordD8(uint32_t v) {
  set(StatField::weaponsPickedUp, v);
  set(StatField::missionRetries, v >> 12);
}

void Stats::maxLongestWheelieDistance(uint32_t d) { raise(StatField::longestWheelieDistance, d); }
void Stats::maxLongestStoppieDistance(uint32_t v) { raise(StatField::longestStoppieDistance, v); }
void Stats::maxLongest2WheelDistance(uint32_t v) { raise(StatField::longest2WheelDistance, v); }
void Stats::maxMostFlipsInOneJump(uint32_t v) { raise(StatField::mostFlipsInOneJump, v); }
void Stats::maxFarthestJumpDistance(uint32_t v) { raise(StatField::farthestJumpDistance, v); }
void Stats::maxHighestJumpReached(uint32_t v) { raise(StatField::highestJumpReached, v); }
void Stats::maxMostSpinInOneJump(uint32_t v) { raise(StatField::mostSpinInOneJump, v); }

void Stats::addRadioTime(uint32_t station, uint32_t amount) {
  if (station >= kStations) return;
  const int s = static_cast<int>(station);
  // Halving every station before the add keeps their order and rough proportions. Example: station
  // 2 at 65,000 plus 1,000 would pass 65,535, so all are halved and station 2 ends at 32,500 +
  // 1,000 = 33,500.
  if (uint64_t{get(StatField::radioTime, s)} + amount > 65535) {
    for (int i = 0; i < kStations; ++i) set(StatField::radioTime, get(StatField::radioTime, i) >> 1, i);
  }
  add(StatField::radioTime, amount, s);
}

uint32_t Stats_DistanceStep(const int* vel) {
  uint64_t squares = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t v = vel[i];
    squares += static_cast<uint64_t>(v * v);
  }
  // The speed is the length of the three-axis velocity.
  const uint64_t speed = fixedpoint::isqrtU64(squares);
  // Scaled by 2176 ÷ 2^24. Example: since 2^24 ÷ 2176 ≈ 7,710.1, a speed of 7,710 adds 0 and 7,711
  // adds 1.
  return static_cast<uint32_t>(((speed * 2176) >> 12) >> 12);
}

void Stats::processDistance(const int* vel, int mode, bool flag) {
  if (mode > 2) return;
  // Slots 0 and 1 are for a negative mode, split by flag; modes 0 to 2 use slots 2 to 4. Example:
  // on foot, mode -1 with flag false goes to slot 0.
  const int slot = mode >= 0 ? mode + 2 : (flag ? 1 : 0);
  add(StatField::distanceTravelled, Stats_DistanceStep(vel), slot);
}

void Stats::processWantedChange(uint32_t from, uint32_t to) {
  if (!wantedTracking) return;
  if (to > from) {
    add(StatField::wantedLevelsGained, to - from);
  } else if (to < from) {
    add(StatField::wantedLevelsLost, from - to);
    // The level before the drop is kept so that processEndOfHour can count it.
    levelBeforeDrop = from;
  }
}

void Stats::processEndOfHour(uint32_t level) {
  // Once the value passes 249 it stops growing.
  if (get(StatField::mediaValue) > 249) return;
  // Counts the higher of the current level and any level held before a drop within the hour; then
  // the memory is cleared.
  add(StatField::mediaValue, std::max(level, levelBeforeDrop));
  levelBeforeDrop = 0;
}

// ---------------------------------------------------------------------------
// Derived values.

uint32_t Stats::rank(int32_t rating) const {
  // This band bypasses the table and takes one of two texts, chosen by whether the player was ever
  // busted.
  if (rating >= 1150 && rating <= 1299) return get(StatField::timesBusted) == 0 ? 1513 : 1514;
  for (const Rank& row : kRanks) {
    // First row whose threshold exceeds the rating; the cast lets a negative rating compare below
    // every threshold. Example: rating 60 stops at threshold 75, row 2, text 1492.
    if (static_cast<int64_t>(row.threshold) > rating) return row.text;
  }
  // Ratings of 500,000 and above pass every row.
  return get(StatField::topRankVariant) == 0 ? 1540 : 1541;
}

// Computed in 64 bits, so that large counters clamp at the top of the
// range instead of wrapping to a negative rating.
uint32_t Stats::calcCriminalRating() {
  constexpr int64_t kTop = 10000000;
  int64_t base = 30 * (int64_t{get(StatField::ratingUnitsB)} + get(StatField::ratingUnitsA)) +
                 get(StatField::pedsKilled) + getSigned(StatField::ratingPoints);
  const uint32_t shots = get(StatField::shotsFired);
  // The integer ratio of hits to shots, counted only after more than 100 shots. Example: 250 hits
  // from 200 shots give 1, which adds 500.
  if (shots > 100) base += 500 * int64_t{signed20(get(StatField::bulletHits) / shots)};
  const int64_t cheats = get(StatField::timesCheated);
  const int64_t rating =
      base - 3 * int64_t{get(StatField::timesWasted)} - 3 * int64_t{get(StatField::timesBusted)} - 1000 * cheats;

  const auto store = [this](int64_t value) {
    set(StatField::criminalRating, static_cast<uint32_t>(static_cast<int32_t>(value)));
    return static_cast<int32_t>(value);
  };
  // Without cheats the rating is held between 0 and ten million before it is stored and ranked.
  if (cheats == 0) return rank(store(std::clamp<int64_t>(rating, 0, kTop)));
  // With cheats a negative rating picks a band text. Example: one cheat with a base of 700 gives
  // -300, which is stored and returns 1555.
  if (rating < -6500) {
    store(-6500);
    return 1559;
  }
  const int32_t stored = store(std::min(rating, kTop));
  if (stored < -6000) return 1559;
  if (stored < -4000) return 1558;
  if (stored < -2000) return 1557;
  if (stored < -500) return 1556;
  if (stored < 0) return 1555;
  return rank(stored);
}

uint32_t Stats::calcGoldMedals(const SaveProgress& progress) { return countEqual(progress.medals, 3); }
uint32_t Stats::calcSilverMedals(const SaveProgress& progress) { return countEqual(progress.medals, 2); }
uint32_t Stats::calcBronzeMedals(const SaveProgress& progress) { return countEqual(progress.medals, 1); }
uint32_t Stats::calcUSJsCompleted(const SaveProgress& progress) { return sum(progress.stuntJumps); }
uint32_t Stats::calcCamsDestroyed(const SaveProgress& progress) { return sum(progress.cameras); }
uint32_t Stats::calcSafehousesOwned(const SaveProgress& progress) { return sum(progress.safehouses); }
uint32_t Stats::calculateNumDealersFound(const SaveProgress& progress) { return sum(progress.dealers); }
uint32_t Stats::calculateUniqueCommoditiesOwned(const SaveProgress& progress) { return sum(progress.commodities); }

uint32_t Stats::calcRandomEncountersFound(const SaveProgress& progress) {
  return static_cast<uint32_t>(
      std::count_if(std::begin(progress.randomEncounters), std::end(progress.randomEncounters),
                    [](int8_t found) { return found != INT8_MIN; }));
}

int32_t Stats::calcTotalDistanceTravelled() const {
  uint32_t total = 0;
  for (int i = 0; i < StatField::distanceTravelled.count; ++i) total += get(StatField::distanceTravelled, i);
  return static_cast<int32_t>(total);
}

uint32_t Stats::calcMostFavRadioStation() const {
  int best = 0;
  for (int i = 1; i < kStations; ++i) {
    if (get(StatField::radioTime, i) > get(StatField::radioTime, best)) best = i;
  }
  return stationText(best);
}

uint32_t Stats::calcLeastFavRadioStation() const {
  // Only a station below 256 can be chosen; if every station has 256 or more, station 0 is
  // returned. Ties go to the lowest index.
  uint32_t smallest = 256;
  int choice = 0;
  for (int i = 0; i < kStations; ++i) {
    if (get(StatField::radioTime, i) < smallest) {
      smallest = get(StatField::radioTime, i);
      choice = i;
    }
  }
  return stationText(choice);
}

namespace {

// The total is tested as a 20.12 value, as the menu showing it keeps it.
int32_t average(int32_t total, uint32_t count) {
  // Example: a total of 100 from 3 goods gives 100 << 12 = 409,600, which is positive, so the
  // result is 33. A total of -5 shifts to a negative value and gives 0.
  if (count == 0 || static_cast<int32_t>(static_cast<uint32_t>(total) << 12) <= 0) return 0;
  return floorDiv(total, static_cast<int32_t>(count));
}

}  // namespace

int32_t Stats::calcAverageValueOfGoodsSold() const {
  return average(getSigned(StatField::valueOfGoodsSold), get(StatField::goodsSoldCount));
}

int32_t Stats::calcAverageValueOfGoodsBought() const {
  return average(getSigned(StatField::valueOfGoodsBought), get(StatField::goodsBoughtCount));
}

uint32_t Stats::calcAccuracy() const {
  const uint32_t shots = get(StatField::shotsFired);
  if (shots == 0) return 0;
  const uint32_t percent = get(StatField::bulletHits) * 100u / shots;
  // Capped at 100 and returned in 20.12. Example: 30 hits from 120 shots give 25, i.e. 102,400.
  return std::min<uint32_t>(percent, 100) << 12;
}

int Stats::calcFavouriteWeapon() const {
  int best = 0;
  for (int i = 1; i < kWeapons; ++i) {
    // Strictly greater, so on a tie the lower weapon index wins.
    if (get(StatField::weaponKills, i) > get(StatField::weaponKills, best)) best = i;
  }
  return best;
}

uint32_t Stats::calcMediaValue(int level) const {
  const uint32_t v = get(StatField::mediaValue);
  // The two level checks come before the value bands. Example: v = 57 at level 6 gives 1363 + 5 =
  // 1368.
  if (level <= 4 && v >= 100) return 1372;
  if (level == 5 && v >= 160) return 1378;
  if (v < 3) return 1363;
  if (v < 20) return 1364;
  if (v < 200) return 1363 + v / 10;
  return 1383;
}

void Stats::logRaceTime(SaveProgress& progress, int race, uint32_t time) {
  const int slot = race - SaveProgress::kFirstRace;
  if (slot < 0 || slot >= SaveProgress::kRaces) return;
  uint32_t& best = progress.raceTimes[slot];
  // A stored 0 means no time yet; otherwise only a faster time replaces it.
  if (best == 0 || time < best) best = time;
}

uint32_t Stats::bestRaceTime(const SaveProgress& progress, int race) {
  const int slot = race - SaveProgress::kFirstRace;
  if (slot < 0 || slot >= SaveProgress::kRaces) return 0;
  return progress.raceTimes[slot];
}

// ---------------------------------------------------------------------------
// The game's calls.

void Stats_PlayerProcess(Game& game) {
  Stats& stats = game.stats;
  const int index = game.playerVehicle;
  // With no valid vehicle the stay-in-vehicle count restarts, and the player's own movement goes
  // to slot 0.
  if (index < 0 || index >= static_cast<int>(game.vehicles.size())) {
    stats.vehicleTicks = 0;
    stats.processDistance(game.player.vel, -1, false);
    return;
  }
  const Vehicle& vehicle = game.vehicles[static_cast<size_t>(index)];
  int kind = 0;  // a model outside the table counts as a car
  if (vehicle.model >= 0 && vehicle.model < static_cast<int>(game.vehicleInfos.size())) {
    kind = game.vehicleInfos[static_cast<size_t>(vehicle.model)].kind;
  }
  // Only kinds 0 to 2 count distance.
  if (kind <= 2) stats.processDistance(vehicle.vel, kind, false);
  // The count is raised through unsigned arithmetic so that passing the int32 top wraps instead of
  // overflowing a signed value; ÷ 30 turns ticks into the seconds stored.
  stats.vehicleTicks = static_cast<int32_t>(static_cast<uint32_t>(stats.vehicleTicks) + 1);
  stats.maxLongestTimeSpentInAVehicle(static_cast<uint32_t>(stats.vehicleTicks) / 30);
}

void Stats_PedKilledByPlayer(Game& game, int pedType) {
  game.stats.add(StatField::pedsKilled, 1);
  if (pedType == 1) game.stats.add(StatField::type1Kills, 1);
}

void Stats_PlayerDamage(Game& game, int victimHealth, int hitKind, int weapon) {
  const bool kill = victimHealth == 0;
  // A special kill needs both a kill and hit kind 0, 11 or 12.
  if (kill && (hitKind == 0 || hitKind == 11 || hitKind == 12)) game.stats.add(StatField::specialKills, 1);
  // A weapon kill is counted on any kill, and also on hit kind 3 when the victim still has health.
  if (!kill && hitKind != 3) return;
  game.stats.incWeaponKills(weapon);
}
