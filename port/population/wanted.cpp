/*
 * Keeps a wanted rating and derives the level from it through thresholds read from
 * wanted_tables.bin, so most changes set the rating and leave it to sync to move the level.
 * registerCrime replaces the rating with a per-crime figure, and setCopInView records sightings.
 * process, called each tick, decays the rating, reapplies the max and min levels and counts down
 * the no-crime grace state. The setters all go through onLevelChange, which either parks the
 * rating at a level's middle or clears it. Take-downs count against per-level quotas from the
 * settings table, and without loaded tables crimes and ticks do nothing while the setters write
 * the level directly.
 */
#include "population/wanted.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"

namespace {

// Fixed ratings for level 1 and the top level, which levelRating uses instead of threshold
// midpoints.
constexpr uint32_t kFirstStarRating = 80;
constexpr uint32_t kTopStarRating = 4800;
constexpr uint32_t kBigCrime = 50;       // a rating from here on takes the big rule
constexpr uint32_t kKindThreeFloor = 550;
constexpr uint32_t kKindThreeRating = 580;
constexpr uint32_t kCopCrimeFloor = 180;
constexpr uint32_t kCopCrimeRating = 210;
constexpr uint32_t kCopSightTicks = 5;   // a sighting this recent counts as "in view"
constexpr int32_t kWitnessTicks = 4;     // a pursuing car's sighting this recent witnesses a crime
constexpr double kDecayDistanceStep = 819200.0;  // 200 units in 20.12

// The crimes against the police and the pursuit kinds.
bool copCrime(int code) { return code == 6 || code == 8 || code == 10; }

// The crimes whose small unwitnessed rating starts the first star.
bool firstStarCrime(int code) {
  switch (code) {
    case 2: case 4: case 12: case 14: case 15: case 16: case 17:
    case 19: case 20: case 21: case 22: case 24: case 25:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WantedManager::init(const std::string& dataDir) {
  // reset runs even when loading fails, so the state starts the same either way.
  loaded = tables.load(dataDir + "/wanted_tables.bin");
  reset();
  return loaded;
}

void WantedManager::reset() {
  level = 0;
  rating = 0;
  decayMode = 1;
  crimeState = kActive;
  flashTicks = 0;
  maxLevel = kMaxLevel;
  minLevel = 0;
  copSeenTick = 0;
  pursuitSeenTick = 0;
  noCrimeTicks = 0;
  crimePercent = 100;
  levelChanged = 0;
  takeDowns = 0;
  copSeenPos[0] = copSeenPos[1] = 0;
}

// ---------------------------------------------------------------------------
// Tables.

uint32_t WantedManager::setting(int row, int at) const {
  // Rows or levels out of range read as 0.
  if (row < 0 || row >= int(tables.levelSettings.size()) || at < 0 || at > kMaxLevel) return 0;
  return tables.levelSettings[size_t(row)][size_t(at)];
}

uint32_t WantedManager::threshold(int i) const {
  // The index is clamped to 0..7 and only the low 16 bits of a threshold are used.
  return tables.levelThresholds[size_t(std::clamp(i, 0, 7))] & 0xFFFFu;
}

uint32_t WantedManager::levelRating(int at) const {
  if (at == 1) return kFirstStarRating;
  if (at >= kMaxLevel) return kTopStarRating;
  at = std::max(at, 0);
  // Other levels get the midpoint of their own threshold and the next one: thresholds 100 and 300
  // give 200.
  return (threshold(at) + threshold(at + 1)) >> 1;
}

int WantedManager::maxTakeDownsForLevel(int at) const {
  int sum = 0;
  // Sum of the take-down quotas of levels 1 to at, or 0 when at is 0 or less.
  for (int i = 1; i <= std::min(at, int(kMaxLevel)); ++i) sum += int(setting(kTakeDownQuota, i));
  return sum;
}

int WantedManager::starsTakenDown(int n) const {
  // A level of 0 or below is returned as it is.
  if (level <= 0) return level;
  const int top = std::min(level, int(kMaxLevel));
  int k = 0;
  // Counts the whole quotas that n pays off, from the top level down. Example: level 3 with quota
  // 2 at level 3 and quota 3 at level 2: n = 4 pays the first (leaving 2) but not the second,
  // giving 1.
  while (k < top && n >= int(setting(kTakeDownQuota, top - k))) {
    n -= int(setting(kTakeDownQuota, top - k));
    ++k;
  }
  return k;
}

// ---------------------------------------------------------------------------
// The level from the rating.

int WantedManager::sync() {
  // Without tables the level is only what the setters put there.
  if (!loaded) return level;
  const int before = level;
  // Leaving level 0 raises the rating to at least kFirstStarRating. The climb stops at 7, then the
  // second loop drops any level whose threshold the rating no longer reaches.
  while (level < 7 && rating >= threshold(level + 1)) {
    if (level == 0 && rating < kFirstStarRating) rating = kFirstStarRating;
    ++level;
  }
  while (level > 0 && rating < threshold(level)) --level;
  // Any change restarts the flash countdown that update runs down.
  if (level != before) flashTicks = kFlashTicks;
  return level;
}

// A level set from outside rests within 0..6 whatever the tables hold: only
// the per-tick step lets a 7 pass, until its cap.
void WantedManager::syncSet() {
  sync();
  level = std::min(level, int(kMaxLevel));
}

// Decay mode 0 makes decay do nothing, and process counts noCrimeTicks down.
void WantedManager::enterNoCrime() {
  crimeState = kNoCrime;
  decayMode = 0;
  noCrimeTicks = kNoCrimeTicks;
}

void WantedManager::onLevelChange(int from, int to, bool probation_, bool clearRating, bool keepRating) {
  // Any level change discards the take-down progress.
  takeDowns = 0;
  if (!loaded) {
    // No rating to derive it from: the level is simply the one asked for.
    if (to != level) flashTicks = kFlashTicks;
    level = std::clamp(to, 0, int(kMaxLevel));
    return;
  }
  // Raising the level under probation stops decay.
  if (probation_ && to > from) decayMode = 0;
  // On a drop under probation, or a drop to zero: with clearRating the rating goes to 0 and any
  // grace state ends with mode 3 decay. Without clearRating the rating is parked at the old
  // level's middle and a grace state begins, which process clears when noCrimeTicks runs out.
  if ((probation_ && to < from) || to == 0) {
    if (clearRating) {
      rating = 0;
      syncSet();
      if (crimeState != kActive) {
        crimeState = kActive;
        decayMode = 3;
      }
    } else {
      rating = levelRating(from);
      syncSet();
      enterNoCrime();
    }
    return;
  }
  // process passes keepRating, because there the rating has already produced the new level.
  if (!keepRating) {
    rating = levelRating(to);
    syncSet();
  }
}

void WantedManager::failAnyNoCrimeState() {
  // The rating goes back to the current level's middle, and levelChanged makes the next process
  // report a change.
  if (crimeState != kNoCrime) return;
  takeDowns = 0;
  decayMode = 3;
  crimeState = kActive;
  rating = levelRating(level);
  syncSet();
  levelChanged = 1;
}

// ---------------------------------------------------------------------------
// Crimes.

uint32_t WantedManager::crimeRating(int code, bool witnessed) const {
  // The low 13 bits hold the points and the top two bits the kind. The points are scaled by
  // crimePercent and added to the current rating, saturating at UINT32_MAX. The caller keeps code
  // below kCrimeCodes.
  const uint16_t entry = tables.crimePoints[size_t(code)];
  const uint32_t points = entry & 0x1FFFu;
  const int kind = entry >> 14;
  const uint64_t sum = uint64_t(rating) + uint64_t(points) * crimePercent / 100;
  uint32_t v = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
  const bool byKind = kind == 1 || kind == 2;

  // From kBigCrime up, only a figure below a floor is raised: kind 3 from 50 to 549 becomes 580,
  // and cop crimes of kind 1 or 2 from 50 to 179 become 210.
  if (v >= kBigCrime) {
    if (kind == 3 && v < kKindThreeFloor) return kKindThreeRating;
    if (byKind && copCrime(code) && v < kCopCrimeFloor) return kCopCrimeRating;
    return v;
  }
  // Below 50, a witnessed crime or code 25 takes a fixed rating. Example: rating 0, 30 points,
  // percent 100 gives 80 when witnessed; unwitnessed it stays 30 unless the crime is a listed
  // first-star crime of kind 1 or 2.
  if (witnessed || code == 25) {
    if (kind == 3) return kKindThreeRating;
    if (byKind && copCrime(code)) return kCopCrimeRating;
    return kFirstStarRating;
  }
  if (kind == 3) return kKindThreeRating;
  if (byKind && copCrime(code)) return kCopCrimeRating;  // v is below 50 here
  if (byKind && firstStarCrime(code)) return kFirstStarRating;
  return v;
}

void WantedManager::takeDownsAfterCrime(bool ratingChanged) {
  // From level 2 up, a crime that changed the rating while every star is worked off, with at least
  // three take-downs, takes one take-down back.
  if (level == 1) {
    takeDowns = 0;
  } else if (level >= 2 && ratingChanged && starsTakenDown(takeDowns) == level && takeDowns >= 3) {
    --takeDowns;
  }
}

void WantedManager::registerCrime(int code, uint32_t tick) {
  if (!loaded || code < 0 || code >= kCrimeCodes) return;
  // A signed tick difference, so counter wrap-around does not matter. A crime within kWitnessTicks
  // of a pursuing sighting is witnessed.
  const bool witnessed = int32_t(tick - pursuitSeenTick) <= kWitnessTicks;

  bool unseenInGrace = false;
  if (crimeState == kNoCrime) {
    // An unseen cop-car crime or car-jacking keeps the grace state.
    unseenInGrace = (code == 12 || code == 13) && tick - copSeenTick >= kCopSightTicks;
    // Any other crime ends the grace state before it is rated.
    if (!unseenInGrace) failAnyNoCrimeState();
  }
  // With a level already set, codes 16, 23 and 24 leave the rating alone and only adjust
  // take-downs.
  if (!unseenInGrace && level > 0 && (code == 16 || code == 23 || code == 24)) {
    takeDownsAfterCrime(false);
    return;
  }
  const uint32_t before = rating;
  // The figure replaces the rating, since crimeRating already includes the current one; a max
  // level of 0 keeps it at zero.
  rating = maxLevel == 0 ? 0 : crimeRating(code, witnessed);
  takeDownsAfterCrime(rating != before);
}

void WantedManager::setCopInView(uint32_t tick, const int32_t pos[3], bool pursuing) {
  // Only x and y are kept, and decay measures the planar distance from them.
  copSeenTick = tick;
  copSeenPos[0] = pos[0];
  copSeenPos[1] = pos[1];
  if (pursuing) pursuitSeenTick = tick;
}

// ---------------------------------------------------------------------------
// The tick.

void WantedManager::decay(uint32_t, const int32_t focus[3], int32_t sincePursuit) {
  // Mode 1 takes one point, mode 3 decays faster, and any other mode (0 included) keeps the
  // rating.
  switch (decayMode) {
    case 1:
      --rating;
      break;
    case 3: {
      // At or below kFirstStarRating only one point goes per call, so the rating can run out.
      if (rating <= kFirstStarRating) {
        --rating;
        break;
      }
      if (sincePursuit > 0) {
        // One extra point per 256 ticks since the pursuing sighting, at most 5, never taking the
        // rating below kFirstStarRating.
        const uint32_t step = uint32_t(std::min(sincePursuit >> 8, 5));
        rating = std::max(rating - std::min(step, rating), kFirstStarRating);
      }
      if (rating > kFirstStarRating) {
        const double dx = double(int64_t(focus[0]) - copSeenPos[0]);
        const double dy = double(int64_t(focus[1]) - copSeenPos[1]);
        // One more point per 200 units between focus and the last cop sighting, at most 6, with
        // the same floor; std::min(step, rating) keeps the unsigned subtraction from wrapping.
        // Example: rating 300, 600 ticks since pursuit, 450 units away: 300 - 2 - 2 - 1 = 295.
        const double d = std::floor(std::sqrt(dx * dx + dy * dy));
        const uint32_t step = uint32_t(std::min(std::floor(d / kDecayDistanceStep), 6.0));
        rating = std::max(rating - std::min(step, rating), kFirstStarRating);
      }
      --rating;
      break;
    }
    default:
      break;
  }
}

void WantedManager::update(uint32_t tick, const int32_t focus[3], bool copSeenRecently, int32_t sincePursuit) {
  if (flashTicks != 0) --flashTicks;
  // Decay runs on one tick in eight, only with a non-zero rating and no recent cop sighting; the
  // non-zero test keeps the plain decrements from wrapping.
  if (rating != 0 && !copSeenRecently && (tick & 7) == 7) decay(tick, focus, sincePursuit);
  sync();
}

void WantedManager::applyCap() {
  if (level <= maxLevel) return;
  // Above the max level, the rating is parked the kCapMargin setting below the threshold of the
  // level after the max, and never below 0.
  const int64_t parked = int64_t(threshold(maxLevel + 1)) - int64_t(setting(kCapMargin, maxLevel));
  rating = uint32_t(std::max<int64_t>(parked, 0));
  sync();
  if (level < 1) {
    takeDowns = 0;
    return;
  }
  // upTo is one above the stars still standing, limited to maxLevel. Take-downs become the quotas
  // of the levels above upTo, clamped to fit the uint8 counter.
  const int upTo = std::min(level - starsTakenDown(takeDowns) + 1, int(maxLevel));
  takeDowns = uint8_t(std::clamp(maxTakeDownsForLevel(level) - maxTakeDownsForLevel(upTo), 0, 255));
}

bool WantedManager::process(uint32_t tick, const int32_t focus[3], bool inVehicle) {
  if (!loaded) return false;
  const bool beganActive = crimeState != kNoCrime;
  const int before = level;
  if (beganActive) {
    const bool wasProbation = probation();
    // Each active tick picks the decay mode afresh: mode 3 at level 0 or under probation,
    // otherwise 0, so a level above 0 decays only under probation.
    decayMode = (level == 0 || wasProbation) ? 3 : 0;
    update(tick, focus, tick - copSeenTick < kCopSightTicks, int32_t(tick - pursuitSeenTick));
    applyCap();
    // A min level lifts the rating to that level's threshold.
    if (level < minLevel) {
      rating = threshold(minLevel);
      sync();
    }
    // keepRating keeps the rating that produced this level.
    if (level != before) onLevelChange(before, level, wasProbation, false, true);
  }
  // The countdown runs whatever the state. If it ends while still in grace and there is no min
  // level, the rating is wiped and crimes count again.
  if (noCrimeTicks > 0 && --noCrimeTicks == 0 && crimeState == kNoCrime && minLevel == 0) {
    rating = 0;
    sync();
    decayMode = 3;
    crimeState = kActive;
  }
  // The draw keeps the critical stream in step; its value is not used.
  if (inVehicle && crimeState != kNoCrime && level >= 3 && (tick & 127) == 127) Rand32Critical(100);
  // Reports a change requested by a setter or by failAnyNoCrimeState since the last call, or a
  // level move in this tick's active step.
  const bool changed = levelChanged || (beganActive && level != before);
  levelChanged = 0;
  return changed;
}

// ---------------------------------------------------------------------------
// Setters.

void WantedManager::setLevel(int newLevel, bool onlyRaise, bool clearRating) {
  // An equal level, or a lower one with onlyRaise, changes nothing.
  newLevel = std::clamp(newLevel, 0, int(kMaxLevel));
  if (newLevel == level) return;
  if (onlyRaise && newLevel < level) return;
  levelChanged = 1;
  // The rating is set to the new level's middle, or handled as a drop under probation or to zero.
  onLevelChange(level, newLevel, probation(), clearRating, false);
  takeDowns = 0;
}

void WantedManager::scriptSetLevel(int newLevel, bool onlyRaise, bool clearRating, bool restart) {
  newLevel = std::clamp(newLevel, 0, int(kMaxLevel));
  // The max level is raised to the new level so that applyCap does not pull it back on the next
  // tick.
  if (maxLevel < newLevel) maxLevel = newLevel;
  if (restart) failAnyNoCrimeState();
  setLevel(newLevel, onlyRaise, clearRating);
}

void WantedManager::forceDropWantedLevel(bool clearRating) {
  // Level 0 has nothing to drop.
  if (level <= 0) return;
  levelChanged = 1;
  onLevelChange(level, level - 1, probation(), clearRating, false);
  takeDowns = 0;
}

void WantedManager::setMaxLevel(int m) {
  maxLevel = std::clamp(m, 0, int(kMaxLevel));
  // In the grace state the level counts as 0 here, so a lower max does not change it.
  const int current = inGrace() ? 0 : level;
  if (current > maxLevel) onLevelChange(level, maxLevel, probation(), false, false);
}

void WantedManager::setMinLevel(int m) {
  minLevel = std::clamp(m, 0, int(kMaxLevel));
  // In the grace state any non-zero min level other than the current level is applied; otherwise
  // only a level below the min is raised.
  const bool below = inGrace() ? (minLevel > 0 && minLevel != level) : level < minLevel;
  if (below) onLevelChange(level, minLevel, probation(), false, false);
}

void WantedManager::onTakeDown() {
  // No take-down counts once the quotas of every level up to the current one are filled.
  if (takeDowns >= maxTakeDownsForLevel(level)) return;
  const int starsBefore = starsTakenDown(takeDowns);
  ++takeDowns;
  // Never work off the stars below the floor.
  if (level - starsTakenDown(takeDowns) < minLevel) {
    --takeDowns;
    return;
  }
  // Only completing a quota moves the rating, and decay mode 3 then runs it down.
  if (starsTakenDown(takeDowns) > starsBefore) {
    // A completed quota parks the rating just above this level's threshold.
    rating = threshold(level) + 8;
    decayMode = 3;
  }
}
