// The statistics record: its 256-byte block bit for bit, counters that wrap
// inside their fields, the ratings and rankings, radio time, race times,
// and the per-tick distance and time in vehicles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "game/game.h"
#include "game/stats.h"

namespace {

// Every field of the block, each element of a table separately.
struct Slot {
  // The field descriptor, copied by value; tests tell two descriptors apart by offset and shift,
  // not by comparing them whole.
  StatsField field;
  // Element of a table field, from 0 to field.count - 1.
  int index;
};

// Expands every field of StatField::kAll into one slot per element, so a table of 24 entries gives
// 24 slots. Tests that must reach every bit of the block loop over this list.
std::vector<Slot> everySlot() {
  std::vector<Slot> slots;
  for (const StatsField& field : StatField::kAll) {
    for (int i = 0; i < field.count; ++i) slots.push_back({field, i});
  }
  return slots;
}

// Widened to uint32_t so it compares directly with get(). For every field except criminalRating
// (bytes 0 to 3 all 0xFF), the tests below expect maximum() to set exactly the field's width in
// bits.
uint32_t maximumOf(StatsField field) { return static_cast<uint32_t>(field.maximum()); }

// Setting a fresh Stats to one slot's maximum must set exactly width bits in the whole block.
// Every other slot must still read 0, so an overlapping offset, a wrong shift or a loose mask
// fails here.
TEST(StatsBlock, EachFieldAtItsMaximumOwnsExactlyItsBits) {
  const std::vector<Slot> slots = everySlot();
  for (const Slot& slot : slots) {
    Stats stats;
    stats.set(slot.field, maximumOf(slot.field), slot.index);
    EXPECT_EQ(stats.get(slot.field, slot.index), maximumOf(slot.field)) << "offset " << slot.field.offset;
    int bitsSet = 0;
    // Counts the set bits over all bytes of the block. This relies on a default Stats having an
    // all-zero block.
    for (uint8_t byte : stats.block) bitsSet += __builtin_popcount(byte);
    EXPECT_EQ(bitsSet, slot.field.width) << "offset " << slot.field.offset << " shift " << int{slot.field.shift};
    for (const Slot& other : slots) {
      // Packed fields share a byte offset and differ only in shift, so offset, shift and index
      // together pick out the slot under test.
      if (other.field.offset == slot.field.offset && other.field.shift == slot.field.shift &&
          other.index == slot.index) {
        continue;
      }
      EXPECT_EQ(stats.get(other.field, other.index), 0u);
    }
  }
}

// Where the packed fields sit, computed from the block's layout by hand.
TEST(StatsBlock, PackedFieldsLandOnTheirBytes) {
  // offset is the first byte examined and bytes the expected contents from there. The trailing
  // bytes must stay as shown, proving the field ends where it should.
  struct Case {
    StatsField field;
    int index;
    int offset;
    std::vector<uint8_t> bytes;
  };
  // For example, tradesDone is 20 bits from byte 220, giving FF FF 0F with byte 223 untouched.
  // timesBusted is 12 bits from 190, giving FF 0F.
  const Case cases[] = {
      {StatField::timesBusted, 0, 190, {0xFF, 0x0F}},
      {StatField::uniqueCommoditiesOwned, 0, 193, {0xF0, 0x0F}},
      {StatField::daysPassedInGame, 0, 198, {0xF0, 0xFF}},
      {StatField::warehouseRaidsPulledOff, 0, 205, {0xF0, 0x0F}},
      {StatField::missionRetries, 0, 216, {0x00, 0xF0, 0xFF}},
      {StatField::tradesDone, 0, 220, {0xFF, 0xFF, 0x0F, 0x00}},
      {StatField::weaponKills, 23, 188, {0xFF, 0xFF}},
      {StatField::radioTime, 11, 250, {0xFF, 0xFF, 0x00}},
      {StatField::criminalRating, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    Stats stats;
    stats.set(c.field, maximumOf(c.field), c.index);
    // Takes exactly bytes.size() bytes starting at the case's offset.
    const std::vector<uint8_t> got(stats.block.begin() + c.offset, stats.block.begin() + c.offset + c.bytes.size());
    EXPECT_EQ(got, c.bytes) << "offset " << c.offset;
  }
}

// Runs twice, first with every slot at its maximum and then with scattered values. Reading back
// after a copy must match, and bytes no field owns must keep their old contents.
TEST(StatsBlock, RoundTripsEveryFieldAndKeepsTheReservedBytes) {
  const std::vector<Slot> slots = everySlot();
  for (const bool atMaximum : {true, false}) {
    Stats saved;
    // The 0xA5 pattern makes any write outside a field visible in the reserved bytes.
    saved.block.fill(0xA5);  // reserved bytes as an older save left them
    uint32_t n = 1;
    for (const Slot& slot : slots) {
      // Successive n times a large odd multiplier spreads values over the bits. The mask by
      // maximum keeps each value inside its field.
      const uint32_t value = atMaximum ? maximumOf(slot.field) : (n++ * 2654435761u) & maximumOf(slot.field);
      saved.set(slot.field, value, slot.index);
    }
    Stats loaded;
    // A copy of the block alone stands for a save and load, since get() reads only the block.
    loaded.block = saved.block;
    for (const Slot& slot : slots) {
      EXPECT_EQ(loaded.get(slot.field, slot.index), saved.get(slot.field, slot.index));
    }
    EXPECT_EQ(loaded.block, saved.block);
    // Offsets no field covers; set() must never write them.
    for (int reserved : {8, 11, 40, 55, 64, 71, 100, 111, 114, 119, 140, 141, 219, 224, 227, 252, 255}) {
      EXPECT_EQ(loaded.block[static_cast<size_t>(reserved)], 0xA5) << reserved;
    }
    // 0xA5 & 0xF0 is 0xA0, so the reserved top nibble survived.
    EXPECT_EQ(loaded.block[191] & 0xF0, 0xA0);  // bits 12-15 beside timesBusted
    EXPECT_EQ(loaded.block[222] & 0xF0, 0xA0);  // bits 20-31 beside tradesDone
    EXPECT_EQ(loaded.block[223], 0xA5);
  }
}

// reset() zeroes all but the last four bytes and leaves vehicleTicks alone. It also clears
// levelBeforeDrop and sets wantedTracking back to 1.
TEST(StatsBlock, ResetClearsAllButTheLastFourBytes) {
  Stats stats;
  stats.block.fill(0x5A);
  stats.vehicleTicks = 77;
  stats.levelBeforeDrop = 3;
  stats.wantedTracking = 0;
  stats.reset();
  EXPECT_TRUE(std::all_of(stats.block.begin(), stats.block.end() - 4, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(stats.block.end() - 4, stats.block.end(), [](uint8_t b) { return b == 0x5A; }));
  EXPECT_EQ(stats.vehicleTicks, 77);
  EXPECT_EQ(stats.levelBeforeDrop, 0u);
  EXPECT_EQ(stats.wantedTracking, 1);
}

TEST(StatsCounters, IncrementsWrapInsideTheirFields) {
  Stats stats;
  // Ones above the 12-bit field show whether the wrap carries into neighbouring bits.
  stats.block[191] = 0xF0;  // the reserved top of the busted word
  // 4095 is 2^12 - 1, the field's maximum; one more increment wraps to 0.
  for (int i = 0; i < 4095; ++i) stats.incNumberOfTimesBusted();
  EXPECT_EQ(stats.get(StatField::timesBusted), 4095u);
  stats.incNumberOfTimesBusted();
  EXPECT_EQ(stats.get(StatField::timesBusted), 0u);
  EXPECT_EQ(stats.block[191], 0xF0);

  stats.incFishesFed();
  stats.incDaysPassedInGame();
  // 256 increments bring the 8-bit missionsPassed back to 0, while the other counters keep their
  // single increment.
  for (int i = 0; i < 256; ++i) stats.incMissionsPassed();
  EXPECT_EQ(stats.get(StatField::missionsPassed), 0u);
  EXPECT_EQ(stats.get(StatField::fishesFed), 1u);
  EXPECT_EQ(stats.get(StatField::daysPassedInGame), 1u);

  // 1048575 is 2^20 - 1; the next increment wraps to 0 and leaves the upper nibble of byte 222
  // clear.
  stats.set(StatField::tradesDone, 1048575);
  stats.incTradesDone();
  EXPECT_EQ(stats.get(StatField::tradesDone), 0u);
  EXPECT_EQ(stats.block[222] & 0xF0, 0);

  // The 16-bit pedsKilled wraps from 65535 to 0 without spilling into wantedLevelsLost.
  stats.set(StatField::pedsKilled, 65535);
  stats.add(StatField::pedsKilled, 1);
  EXPECT_EQ(stats.get(StatField::pedsKilled), 0u);
  EXPECT_EQ(stats.get(StatField::wantedLevelsLost), 0u);
}

TEST(StatsCounters, MaximaKeepTheLargestValueWithinTheField) {
  Stats stats;
  // 5000 exceeds the 12-bit field, so the stored value is clamped to 4095, not wrapped.
  // warehouseRaidsPulledOff beside it stays 0.
  stats.maxLongestWheelieDistance(5000);
  EXPECT_EQ(stats.get(StatField::longestWheelieDistance), 4095u);
  EXPECT_EQ(stats.get(StatField::warehouseRaidsPulledOff), 0u);
  stats.maxLongestPoliceChase(300);
  // A smaller value never replaces a larger one.
  stats.maxLongestPoliceChase(200);
  EXPECT_EQ(stats.get(StatField::longestPoliceChase), 300u);
  stats.maxMostFlipsInOneJump(1000);  // wider than the field: the field's maximum
  EXPECT_EQ(stats.get(StatField::mostFlipsInOneJump), 255u);
  EXPECT_EQ(stats.get(StatField::farthestJumpDistance), 0u);
  // A single word holds two 12-bit fields: 0x123 lands in weaponsPickedUp and 0xABC in
  // missionRetries.
  stats.setWordD8(0xABC123);
  EXPECT_EQ(stats.get(StatField::weaponsPickedUp), 0x123u);
  EXPECT_EQ(stats.get(StatField::missionRetries), 0xABCu);
}

TEST(StatsCounters, OutOfRangeWeaponsAndStationsAreIgnored) {
  Stats stats;
  const Stats::Block before = stats.block;
  // weaponKills has entries 0 to 23 and radioTime 0 to 11. Index 24, index -1 and station 12 must
  // leave the block byte for byte unchanged.
  stats.incWeaponKills(24);
  stats.incWeaponKills(-1);
  stats.addRadioTime(12, 100);
  EXPECT_EQ(stats.block, before);
  stats.incWeaponKills(23);
  EXPECT_EQ(stats.get(StatField::weaponKills, 23), 1u);
}

TEST(StatsRating, CriminalRatingRanks) {
  struct Case {
    int32_t ratingPoints;
    uint32_t busted;
    uint32_t cheats;
    uint32_t topVariant;
    int32_t stored;
    uint32_t text;
  };
  // Each row gives the input fields, the returned text id and the stored rating. Without cheats
  // the rating is clamped to 0 through 10,000,000. Each cheat subtracts 1000, as in 999 - 1000 =
  // -1 and -2500 - 2000 = -4500, with a floor of -6500. Text 1490 covers 0 to 19 and 1491 starts
  // at 20; 500,000 gives 1540, or 1541 with topRankVariant. Negative ratings give 1555 to 1559.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 1490},
      {19, 0, 0, 0, 19, 1490},
      {20, 0, 0, 0, 20, 1491},
      {1005, 0, 0, 0, 1005, 1513},
      {1150, 0, 0, 0, 1150, 1513},
      {1299, 0, 0, 0, 1299, 1513},
      {1203, 1, 0, 0, 1200, 1514},
      {1300, 0, 0, 0, 1300, 1515},
      {499999, 0, 0, 0, 499999, 1539},
      {500000, 0, 0, 0, 500000, 1540},
      {500000, 0, 0, 1, 500000, 1541},
      {-50, 0, 0, 0, 0, 1490},
      {20000000, 0, 0, 0, 10000000, 1540},
      {0, 0, 1, 0, -1000, 1556},
      {1000, 0, 1, 0, 0, 1490},
      {999, 0, 1, 0, -1, 1555},
      {-5000, 0, 1, 0, -6000, 1558},
      {-5200, 0, 1, 0, -6200, 1559},
      {-6000, 0, 1, 0, -6500, 1559},
      {-2500, 0, 2, 0, -4500, 1558},
      {20000000, 0, 1, 0, 10000000, 1540},
  };
  for (const Case& c : cases) {
    Stats stats;
    stats.set(StatField::ratingPoints, static_cast<uint32_t>(c.ratingPoints));
    stats.set(StatField::timesBusted, c.busted);
    stats.set(StatField::timesCheated, c.cheats);
    stats.set(StatField::topRankVariant, c.topVariant);
    EXPECT_EQ(stats.calcCriminalRating(), c.text) << c.ratingPoints << " cheats " << c.cheats;
    EXPECT_EQ(stats.getSigned(StatField::criminalRating), c.stored) << c.ratingPoints << " cheats " << c.cheats;
  }
}

// The stored rating is 30 × (A + B) + pedsKilled - 3 × timesWasted, so 30 × 3 + 10 - 12 = 88.
TEST(StatsRating, CriminalRatingSumsItsParts) {
  Stats stats;
  stats.set(StatField::ratingUnitsA, 1);
  stats.set(StatField::ratingUnitsB, 2);
  stats.set(StatField::pedsKilled, 10);
  stats.set(StatField::timesWasted, 4);
  stats.calcCriminalRating();
  EXPECT_EQ(stats.getSigned(StatField::criminalRating), 30 * 3 + 10 - 12);

  // Accuracy counts only past 100 shots, 500 for each whole hit per shot.
  stats.set(StatField::shotsFired, 100);
  stats.set(StatField::bulletHits, 250);
  stats.calcCriminalRating();
  EXPECT_EQ(stats.getSigned(StatField::criminalRating), 88);
  // 202 hits in 101 shots is 2 whole hits per shot, adding 2 × 500. At exactly 100 shots, 250 hits
  // added nothing.
  stats.set(StatField::shotsFired, 101);
  stats.set(StatField::bulletHits, 202);
  stats.calcCriminalRating();
  EXPECT_EQ(stats.getSigned(StatField::criminalRating), 88 + 1000);
}

// INT32_MAX plus the maxed counters would overflow 32 bits. The result must clamp to 10,000,000
// with text 1540.
TEST(StatsRating, HugeCountersClampInsteadOfWrapping) {
  Stats stats;
  stats.set(StatField::ratingPoints, INT32_MAX);
  stats.set(StatField::pedsKilled, 65535);
  stats.set(StatField::ratingUnitsA, 65535);
  EXPECT_EQ(stats.calcCriminalRating(), 1540u);
  EXPECT_EQ(stats.getSigned(StatField::criminalRating), 10000000);
}

TEST(StatsRating, MediaValue) {
  struct Case {
    uint32_t value;
    int level;
    uint32_t text;
  };
  // At level 6 the text rises with the value: 0 to 2 gives 1363, 3 to 19 gives 1364, and 200 or
  // more gives 1383. Levels 4 and 5 stop at 1372 and 1378, while level 0 at value 50 still reaches
  // 1368.
  const Case cases[] = {
      {0, 6, 1363},   {2, 6, 1363},   {3, 6, 1364},   {19, 6, 1364},  {20, 6, 1365},  {29, 6, 1365},
      {99, 6, 1372},  {100, 6, 1373}, {199, 6, 1382}, {200, 6, 1383}, {5000, 6, 1383}, {99, 4, 1372},
      {150, 4, 1372}, {150, 6, 1378}, {159, 5, 1378}, {160, 5, 1378}, {200, 5, 1378}, {50, 0, 1368},
  };
  for (const Case& c : cases) {
    Stats stats;
    stats.set(StatField::mediaValue, c.value);
    EXPECT_EQ(stats.calcMediaValue(c.level), c.text) << c.value << " at level " << c.level;
  }
}

TEST(StatsRating, WantedChangesFeedTheMediaValueAtTheEndOfTheHour) {
  Stats stats;
  // From 1 to 4 counts 3 levels gained. From 4 to 2 counts 2 lost and remembers 4 in
  // levelBeforeDrop; 2 to 2 changes nothing.
  stats.processWantedChange(1, 4);
  stats.processWantedChange(4, 2);
  stats.processWantedChange(2, 2);
  EXPECT_EQ(stats.get(StatField::wantedLevelsGained), 3u);
  EXPECT_EQ(stats.get(StatField::wantedLevelsLost), 2u);
  EXPECT_EQ(stats.levelBeforeDrop, 4u);
  // The first hour adds 4, the remembered level, and clears it. The next hour adds the current 3,
  // giving 7.
  stats.processEndOfHour(2);
  EXPECT_EQ(stats.get(StatField::mediaValue), 4u);
  EXPECT_EQ(stats.levelBeforeDrop, 0u);
  stats.processEndOfHour(3);
  EXPECT_EQ(stats.get(StatField::mediaValue), 7u);

  // With wantedTracking at 0, a rise from 0 to 5 is not counted.
  stats.wantedTracking = 0;
  stats.processWantedChange(0, 5);
  EXPECT_EQ(stats.get(StatField::wantedLevelsGained), 3u);

  // At 250 with level 6 the media value stays 250, and the remembered level 5 is not cleared.
  stats.set(StatField::mediaValue, 250);
  stats.levelBeforeDrop = 5;
  stats.processEndOfHour(6);
  EXPECT_EQ(stats.get(StatField::mediaValue), 250u);
  EXPECT_EQ(stats.levelBeforeDrop, 5u);
}

TEST(StatsRadio, FavouriteStations) {
  struct Case {
    std::vector<uint16_t> counters;
    uint32_t most;
    uint32_t least;
  };
  std::vector<uint16_t> station5Low(12, 300);
  station5Low[5] = 10;
  std::vector<uint16_t> station3High(12, 7);
  station3High[11] = 9;
  station3High[3] = 9;
  // Equal counters, whether all full or all zero, give 224 for both most and least. When stations
  // 3 and 11 tie for most, the answer is 227. Station 11 alone gives 229, so ids do not follow the
  // index in order.
  const Case cases[] = {
      {std::vector<uint16_t>(12, 300), 224, 224},
      {std::vector<uint16_t>(12, 0), 224, 224},
      {station5Low, 224, 231},
      {station3High, 227, 224},
  };
  for (const Case& c : cases) {
    Stats stats;
    for (int i = 0; i < 12; ++i) stats.set(StatField::radioTime, c.counters[static_cast<size_t>(i)], i);
    EXPECT_EQ(stats.calcMostFavRadioStation(), c.most);
    EXPECT_EQ(stats.calcLeastFavRadioStation(), c.least);
  }
  Stats stats;
  stats.set(StatField::radioTime, 9, 11);
  EXPECT_EQ(stats.calcMostFavRadioStation(), 229u);
}

TEST(StatsRadio, AFullCounterHalvesAllBeforeAdding) {
  Stats stats;
  stats.set(StatField::radioTime, 65000, 3);
  stats.set(StatField::radioTime, 101, 7);
  // 65000 + 535 fills the 16-bit counter exactly to 65535.
  stats.addRadioTime(3, 535);
  EXPECT_EQ(stats.get(StatField::radioTime, 3), 65535u);
  // The full counter makes every station halve before the add: 65535 becomes 32767, then 32768,
  // and 101 becomes 50.
  stats.addRadioTime(3, 1);
  EXPECT_EQ(stats.get(StatField::radioTime, 3), 32767u + 1);
  EXPECT_EQ(stats.get(StatField::radioTime, 7), 50u);
}

TEST(StatsDerived, AveragesAccuracyWeaponAndProgress) {
  Stats stats;
  EXPECT_EQ(stats.calcAccuracy(), 0u);
  EXPECT_EQ(stats.calcAverageValueOfGoodsSold(), 0);
  EXPECT_EQ(stats.calcFavouriteWeapon(), 0);

  stats.set(StatField::valueOfGoodsSold, 1000);
  // A zero count gives 0 instead of dividing; 1000 / 3 sold gives 333.
  EXPECT_EQ(stats.calcAverageValueOfGoodsSold(), 0);  // no goods counted
  stats.set(StatField::goodsSoldCount, 3);
  EXPECT_EQ(stats.calcAverageValueOfGoodsSold(), 333);
  stats.set(StatField::valueOfGoodsBought, static_cast<uint32_t>(-30));
  stats.set(StatField::goodsBoughtCount, 3);
  EXPECT_EQ(stats.calcAverageValueOfGoodsBought(), 0);
  // 2^19 × 4096 is 2^31, which is negative as int32, and that case also returns 0.
  stats.set(StatField::valueOfGoodsBought, 1 << 19);  // × 4096 is negative in 32 bits
  EXPECT_EQ(stats.calcAverageValueOfGoodsBought(), 0);

  stats.set(StatField::shotsFired, 3);
  stats.set(StatField::bulletHits, 2);
  // Accuracy is a percentage shifted left by 12: 2 of 3 is 66 × 4096. 9 hits in 3 shots caps at
  // 100 << 12 = 409600.
  EXPECT_EQ(stats.calcAccuracy(), 66u << 12);
  stats.set(StatField::bulletHits, 9);
  EXPECT_EQ(stats.calcAccuracy(), 409600u);

  stats.set(StatField::weaponKills, 4, 7);
  stats.set(StatField::weaponKills, 4, 2);
  stats.set(StatField::weaponKills, 3, 0);
  // Weapons 7 and 2 tie at 4 kills, and 2 is returned.
  EXPECT_EQ(stats.calcFavouriteWeapon(), 2);

  for (int i = 0; i < 5; ++i) stats.set(StatField::distanceTravelled, static_cast<uint32_t>(10 * (i + 1)), i);
  // 10 + 20 + 30 + 40 + 50 = 150 over the five slots.
  EXPECT_EQ(stats.calcTotalDistanceTravelled(), 150);

  SaveProgress progress;
  progress.medals[0] = 3;
  progress.medals[84] = 3;
  progress.medals[5] = 2;
  progress.medals[6] = 1;
  progress.stuntJumps[29] = 2;
  progress.stuntJumps[0] = 1;
  progress.cameras[99] = 1;
  progress.safehouses[20] = 4;
  progress.dealers[80] = 5;
  progress.commodities[5] = 6;
  // INT8_MIN marks an encounter as not found; entries of 0 and -1 are both counted, giving 2.
  std::fill(std::begin(progress.randomEncounters), std::end(progress.randomEncounters), INT8_MIN);
  progress.randomEncounters[7] = 0;
  progress.randomEncounters[2] = -1;
  // Gold counts medals of value 3, silver 2 and bronze 1. Stunt jumps add their values, 2 + 1 = 3.
  EXPECT_EQ(Stats::calcGoldMedals(progress), 2u);
  EXPECT_EQ(Stats::calcSilverMedals(progress), 1u);
  EXPECT_EQ(Stats::calcBronzeMedals(progress), 1u);
  EXPECT_EQ(Stats::calcUSJsCompleted(progress), 3u);
  EXPECT_EQ(Stats::calcCamsDestroyed(progress), 1u);
  EXPECT_EQ(Stats::calcSafehousesOwned(progress), 4u);
  EXPECT_EQ(Stats::calculateNumDealersFound(progress), 5u);
  EXPECT_EQ(Stats::calculateUniqueCommoditiesOwned(progress), 6u);
  EXPECT_EQ(Stats::calcRandomEncountersFound(progress), 2u);
}

TEST(StatsDerived, RaceTimes) {
  SaveProgress progress;
  // Only a faster time replaces the stored one: 600 after 500 is ignored, 400 is kept.
  Stats::logRaceTime(progress, 76, 500);
  Stats::logRaceTime(progress, 76, 600);
  EXPECT_EQ(Stats::bestRaceTime(progress, 76), 500u);
  Stats::logRaceTime(progress, 76, 400);
  EXPECT_EQ(Stats::bestRaceTime(progress, 76), 400u);
  Stats::logRaceTime(progress, 91, 9);
  // Race 91 lands in raceTimes[15], so race 76 is entry 0. Races 92 and 75 fall outside, are not
  // stored, and read back as 0, as does -5.
  EXPECT_EQ(progress.raceTimes[15], 9u);
  const SaveProgress before = progress;
  Stats::logRaceTime(progress, 92, 1);
  Stats::logRaceTime(progress, 75, 1);
  EXPECT_TRUE(std::equal(std::begin(before.raceTimes), std::end(before.raceTimes), std::begin(progress.raceTimes)));
  EXPECT_EQ(Stats::bestRaceTime(progress, 92), 0u);
  EXPECT_EQ(Stats::bestRaceTime(progress, -5), 0u);
}

TEST(StatsDistance, OneTicksStep) {
  struct Case {
    int vel[3];
    uint32_t step;
  };
  // The step is the speed's length × 2176 / 4096 / 4096, truncated. For example, (3, 4, 0) × 4096
  // has length 20480 and gives 2.
  const Case cases[] = {
      {{7710, 0, 0}, 0},                    // below about 1.88 units a second
      {{0, -7711, 0}, 1},                   // 7711 × 2176 / 4096 = 4096.4
      {{3 * 4096, 4 * 4096, 0}, 2},         // 20480 × 2176 / 4096 / 4096 = 2.66
      {{INT_MIN, INT_MIN, INT_MIN}, 482424},  // ⌊√(3 × 2^62)⌋ = 3719550786
  };
  for (const Case& c : cases) EXPECT_EQ(Stats_DistanceStep(c.vel), c.step) << c.vel[0];

  Stats stats;
  const int vel[3] = {3 * 4096, 4 * 4096, 0};
  const struct {
    int mode;
    bool flag;
    int slot;
  } modes[] = {{-1, false, 0}, {-1, true, 1}, {0, false, 2}, {1, true, 3}, {2, false, 4}};
  for (const auto& m : modes) {
    stats.processDistance(vel, m.mode, m.flag);
    EXPECT_EQ(stats.get(StatField::distanceTravelled, m.slot), 2u) << m.mode;
  }
  // Mode 3 adds no distance, so the total stays at 5 × 2 = 10.
  stats.processDistance(vel, 3, false);
  EXPECT_EQ(stats.calcTotalDistanceTravelled(), 10);
}

// TheGame() is one game shared by all tests, so its stats, vehicles and player are cleared before
// and after each one.
class StatsGame : public ::testing::Test {
 protected:
  void SetUp() override {
    Game& game = TheGame();
    game.stats = Stats{};
    game.vehicles.clear();
    game.vehicleInfos.clear();
    game.playerVehicle = -1;
    game.player = Player{};
  }
  void TearDown() override { SetUp(); }
};

TEST_F(StatsGame, PlayerProcessCountsDistanceAndTimeWhereThePlayerIs) {
  Game& game = TheGame();
  game.vehicleInfos.resize(3);
  game.vehicleInfos[0].kind = 1;
  game.vehicleInfos[1].kind = 3;
  game.vehicleInfos[2].kind = 2;
  struct Case {
    int model;
    int slot;  // -1: no distance
  };
  // Model 0 (kind 1) counts in slot 3, model 2 (kind 2) in slot 4, and model 9, which has no info
  // entry, in slot 2. Model 1 (kind 3) counts no distance.
  const Case cases[] = {{0, 3}, {1, -1}, {2, 4}, {9, 2}};
  for (const Case& c : cases) {
    game.stats = Stats{};
    game.vehicles.assign(1, Vehicle{});
    game.vehicles[0].model = c.model;
    game.vehicles[0].vel[0] = 3 * 4096;
    game.vehicles[0].vel[1] = 4 * 4096;
    game.playerVehicle = 0;
    // 60 ticks at 2 units each give 120 and a longest time in a vehicle of 2.
    for (int i = 0; i < 60; ++i) Stats_PlayerProcess(game);
    EXPECT_EQ(game.stats.vehicleTicks, 60);
    EXPECT_EQ(game.stats.get(StatField::longestTimeSpentInAVehicle), 2u);
    EXPECT_EQ(game.stats.calcTotalDistanceTravelled(), c.slot < 0 ? 0 : 120) << c.model;
    if (c.slot >= 0) {
      EXPECT_EQ(game.stats.get(StatField::distanceTravelled, c.slot), 120u);
    }
  }

  // On foot at 7711 a single tick adds 1 to slot 0 and sets vehicleTicks back to 0. The longest
  // time stays 2.
  game.playerVehicle = -1;
  game.player.vel[0] = 7711;
  Stats_PlayerProcess(game);
  EXPECT_EQ(game.stats.vehicleTicks, 0);
  EXPECT_EQ(game.stats.get(StatField::distanceTravelled, 0), 1u);
  EXPECT_EQ(game.stats.get(StatField::longestTimeSpentInAVehicle), 2u);
}

TEST_F(StatsGame, KillsAndHitsByThePlayer) {
  Game& game = TheGame();
  Stats_PedKilledByPlayer(game, 0);
  // Both kills count in pedsKilled; only type 1 also counts in type1Kills.
  Stats_PedKilledByPlayer(game, 1);
  EXPECT_EQ(game.stats.get(StatField::pedsKilled), 2u);
  EXPECT_EQ(game.stats.get(StatField::type1Kills), 1u);

  struct Case {
    int health;
    int hitKind;
    int weapon;
    uint32_t special;
    uint32_t weaponKills;
  };
  // With health 0, hit kinds 0, 11 and 12 count a special kill and 3 does not. With health 40 only
  // hit kind 3 counts a weapon kill. Weapon 24 is out of range and counts nothing.
  const Case cases[] = {
      {0, 0, 4, 1, 1},   {0, 11, 4, 1, 1}, {0, 12, 4, 1, 1}, {0, 3, 4, 0, 1},
      {0, 5, 24, 0, 0},  {40, 3, 4, 0, 1}, {40, 0, 4, 0, 0}, {40, 11, 4, 0, 0},
  };
  for (const Case& c : cases) {
    game.stats = Stats{};
    Stats_PlayerDamage(game, c.health, c.hitKind, c.weapon);
    EXPECT_EQ(game.stats.get(StatField::specialKills), c.special) << c.health << "/" << c.hitKind;
    // For weapon 24 the check reads slot 0, which must stay 0.
    EXPECT_EQ(game.stats.get(StatField::weaponKills, c.weapon < 24 ? c.weapon : 0), c.weaponKills)
        << c.health << "/" << c.hitKind;
  }
}

}  // namespace
