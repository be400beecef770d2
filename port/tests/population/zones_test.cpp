/*
 * Checks the zone lookups used for city population. Zone files of rectangles load into geometries,
 * which turn a 20.12 fixed-point position into a cell and then into the first zone covering it; a
 * small ring of recent hits answers overlapping zones first. Navigation, island and population
 * tables are joined to the navigation, island and info zones by exact name. ZoneManager then
 * answers per-point queries for text keys, affluence, islands and day or night population, with
 * fixed defaults outside any zone. Building from a data folder, initialising from its table files,
 * Traffic's forwarding methods and the state left after failures are covered last.
 */
#include "population/zones.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "population/traffic.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/population_writer.h"

using testkit::Bytes;
using testkit::ZoneRecord;

namespace {

// Positions are 20.12 fixed point: one whole unit is 4096, and a cell spans five whole units.
constexpr int32_t kUnit = 4096;

// Population tables as their reader fills them, one zone at a time.
struct PopulationTablesBuilder : PopulationTables {
  // The remaining parameters fill the zone's fields in declaration order. Returning *this lets
  // zones be chained.
  PopulationTablesBuilder& zone(const std::string& name, int32_t period, int32_t profile, int32_t modelList,
                                int32_t makeup, int32_t ped, int32_t car, int32_t dress, int32_t flag) {
    // The name field starts value-initialised and the copy fills its front, so a shorter name
    // leaves the rest as initialised.
    Zone z{{}, period, profile, modelList, makeup, ped, car, dress, flag};
    std::copy(name.begin(), name.end(), z.name.begin());
    zones.push_back(z);
    return *this;
  }
};

ZoneManager::Geometry geometry(const std::vector<ZoneRecord>& zones) {
  ZoneManager::Geometry g;
  // A file that fails to load is reported through EXPECT_TRUE, and the geometry is still returned.
  EXPECT_TRUE(g.load(testkit::zone_file(zones)));
  return g;
}

// A zone covering exactly cell (c, c).
ZoneRecord cellZone(const std::string& name, int16_t c) { return {name, int16_t(c - 1), int16_t(c - 1), c, c}; }

// Records are 16 bytes: 15 bytes hold no whole record and 0x7FFFF bytes hold 0x7FFF records.
// Trailing bytes after the last whole record are ignored. Files of 512 KiB or more are refused.
TEST(ZoneGeometry, LoadRefusesBadRecordsAndLargeFiles) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    size_t zones;
  };
  // Names may fill all eight characters, and edges may be negative.
  const std::vector<ZoneRecord> two = {{"A", 0, 0, 1, 1}, {"BBBBBBBB", -3, -3, -3, 5}};
  Bytes trailing = testkit::zone_file(two);
  trailing.resize(trailing.size() + 5, 0xEE);
  const Case cases[] = {
      {"two records", testkit::zone_file(two), true, 2},
      {"16k + 5 bytes", trailing, true, 2},
      {"no whole record", Bytes(15, 'A'), true, 0},
      {"empty name", testkit::zone_file(std::vector<ZoneRecord>{{"A", 0, 0, 1, 1}, {"", 0, 0, 1, 1}}), false, 0},
      {"x1 above x2", testkit::zone_file(std::vector<ZoneRecord>{{"A", 2, 0, 1, 1}}), false, 0},
      {"y1 above y2", testkit::zone_file(std::vector<ZoneRecord>{{"A", 0, 2, 1, 1}}), false, 0},
      {"512 KiB", Bytes(0x80000, 'A'), false, 0},
      {"just under 512 KiB", Bytes(0x7FFFF, 'A'), true, 0x7FFF},
  };
  for (const Case& c : cases) {
    ZoneManager::Geometry g;
    // Every case starts with a stale zone and a used recent slot. The checks show that load clears
    // the zones and the recent ring and resets nextRecent to 2, even when it refuses the file.
    g.zones.push_back({"OLD", 0, 0, 1, 1, 3});
    g.recent[4] = 0;
    EXPECT_EQ(g.load(c.bytes), c.ok) << c.what;
    EXPECT_EQ(g.zones.size(), c.zones) << c.what;
    EXPECT_EQ(g.recent[4], -1) << c.what;
    EXPECT_EQ(g.nextRecent, 2) << c.what;
  }
  ZoneManager::Geometry g = geometry(two);
  EXPECT_EQ(g.zones[1].name, "BBBBBBBB");
  EXPECT_EQ(g.zones[1].y2, 5);
  // Zones are not yet joined to population, so the index is -1.
  EXPECT_EQ(g.zones[1].populationIndex, -1);
}

// Whole units are rounded down, then divided by five towards zero.
TEST(ZoneGeometry, CellOfAPoint) {
  // Each cellZone covers one cell on the diagonal; the lookups pass the same value as x and y.
  const ZoneManager::Geometry g = geometry({cellZone("m2", -2), cellZone("m1", -1), cellZone("z", 0),
                                            cellZone("p1", 1)});
  struct Case {
    int32_t units4096;  // 20.12
    const char* zone;
  };
  const Case cases[] = {
      {0, "z"},
      {4 * kUnit + 3686, "z"},   // 4.9 units
      {5 * kUnit, "p1"},         // 5.0
      {9 * kUnit + 4095, "p1"},
      {-4 * kUnit, "z"},          // -4.0: whole unit -4
      {-4 * kUnit - 1, "m1"},     // just below -4: whole unit -5
      {-4 * kUnit - 3686, "m1"},  // -4.9
      {-5 * kUnit, "m1"},         // -5.0
      {-9 * kUnit, "m1"},
      {-9 * kUnit - 1, "m2"},  // whole unit -10
  };
  for (const Case& c : cases) {
    // at gives a zone index, or -1 where no zone covers the cell.
    const int zone = g.at(c.units4096, c.units4096);
    ASSERT_GE(zone, 0) << c.units4096;
    EXPECT_EQ(g.zones[size_t(zone)].name, c.zone) << c.units4096;
  }
}

// A zone covers cells with x1 < cx <= x2 and y1 < cy <= y2. So FLAT, with x1 == x2, covers no
// cell, and BOX covers cells 2..3 on each axis.
TEST(ZoneGeometry, LowEdgesAreExclusiveAndAFlatZoneCoversNothing) {
  const ZoneManager::Geometry g = geometry({{"FLAT", 0, 0, 0, 10}, {"BOX", 1, 1, 3, 3}});
  EXPECT_EQ(g.at(0, 5 * 5 * kUnit), -1);              // cell (0, 5): FLAT's x range is empty
  EXPECT_EQ(g.at(5 * kUnit, 5 * kUnit), -1);          // cell (1, 1): on BOX's low edges
  EXPECT_EQ(g.at(10 * kUnit, 10 * kUnit), 1);         // cell (2, 2)
  EXPECT_EQ(g.at(15 * kUnit, 15 * kUnit), 1);         // cell (3, 3): high edges belong
  EXPECT_EQ(g.at(20 * kUnit, 15 * kUnit), -1);        // cell (4, 3)
}

// Overlapping zones: a remembered hit answers before the file order, but only
// the five most recent of the six written slots are consulted.
TEST(ZoneGeometry, RecentHitsAnswerOverlaps) {
  // A covers cells 1..10, B cells 6..15 (on the diagonal); C1..C6 far away.
  std::vector<ZoneRecord> zones = {{"A", 0, 0, 10, 10}, {"B", 5, 5, 15, 15}};
  // C0..C5 sit at cells 100, 102, ..., 110, away from A and B, and get indices 2..7.
  for (int i = 0; i < 6; ++i) zones.push_back(cellZone("C" + std::to_string(i), int16_t(100 + 2 * i)));
  // A point at c * 5 whole units falls into cell c, e.g. cell 8 is at 40 units.
  const auto pointOfCell = [](int c) { return c * 5 * kUnit; };
  const int32_t both = pointOfCell(8);
  const int32_t onlyB = pointOfCell(12);

  // A fresh geometry has no remembered hits, so the scan in file order finds A first.
  const ZoneManager::Geometry fresh = geometry(zones);
  EXPECT_EQ(fresh.at(both, both), 0);  // file order

  const ZoneManager::Geometry g = geometry(zones);
  // The hit is written into slot 2, the first written slot; slots 0 and 1 stay -1.
  EXPECT_EQ(g.at(onlyB, onlyB), 1);
  EXPECT_EQ(g.recent[2], 1);
  EXPECT_EQ(g.nextRecent, 3);
  EXPECT_EQ(g.at(both, both), 1);  // B was remembered
  // C0..C3 fill slots 3..6, so B in slot 2 is still among the five slots consulted.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.at(pointOfCell(100 + 2 * i), pointOfCell(100 + 2 * i)), 2 + i);
  EXPECT_EQ(g.at(both, both), 1);  // B is still among the five most recent
  // C4 lands in slot 7, the last slot, and nextRecent wraps to 2.
  EXPECT_EQ(g.at(pointOfCell(108), pointOfCell(108)), 6);
  EXPECT_EQ(g.nextRecent, 2);  // wrapped from 7 back to 2: B's slot is next to be written
  EXPECT_EQ(g.at(both, both), 0);  // so it is not consulted and the scan finds A
  // The scan's answer, A, is written into B's old slot.
  EXPECT_EQ(g.recent[2], 0);
  EXPECT_EQ(g.recent[0], -1);
  EXPECT_EQ(g.recent[1], -1);
}

// A file needs at least one navigation zone and one island, at most 4096 and 256 of them, and its
// exact size. Each record needs a non-empty name, affluence 0..3, a bleed flag of 0 or 1 and an
// island of 0..255.
TEST(NavigationTables, ParseChecksCountsSizeAndRecords) {
  using Nav = testkit::NavigationZoneRecord;
  using Isl = testkit::IslandZoneRecord;
  const std::vector<Nav> nav = {{"DOWNTOWN", 65535, 3, 1}, {"Q", 7, 0, 0}};
  const std::vector<Isl> isl = {{"ISLE", 255}};
  const Bytes good = testkit::navigation_tables_bin(nav, isl);
  auto with = [](std::vector<Nav> n, std::vector<Isl> i) { return testkit::navigation_tables_bin(n, i); };
  Bytes badMagic = good;
  // Byte 7 lies in the header, so changing it breaks the magic.
  badMagic[7] = '2';
  Bytes longer = good;
  longer.push_back(0);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 15)},
      {"magic", badMagic},
      {"no navigation zone", with({}, isl)},
      {"no island", with(nav, {})},
      {"4097 navigation zones", with(std::vector<Nav>(4097, Nav{"N", 0, 0, 0}), isl)},
      {"257 islands", with(nav, std::vector<Isl>(257, Isl{"I", 0}))},
      {"one byte missing", Bytes(good.begin(), good.end() - 1)},
      {"one byte too many", longer},
      {"empty navigation name", with({{"", 0, 0, 0}}, isl)},
      {"affluence 4", with({{"N", 0, 4, 0}}, isl)},
      {"bleed flag 2", with({{"N", 0, 0, 2}}, isl)},
      {"empty island name", with(nav, {{"", 0}})},
      {"island 256", with(nav, {{"I", 256}})},
  };
  for (const Case& c : cases) {
    NavigationTables t;
    // Parsing a good file first shows that a refused parse also empties whatever a previous parse
    // stored.
    ASSERT_TRUE(t.parse(good));
    EXPECT_FALSE(t.parse(c.bytes)) << c.what;
    EXPECT_TRUE(t.navigation.empty()) << c.what;
    EXPECT_TRUE(t.islands.empty()) << c.what;
  }
  NavigationTables t;
  // The limits themselves, 4096 navigation zones and 256 islands, are accepted.
  ASSERT_TRUE(t.parse(with(std::vector<Nav>(4096, Nav{"N", 0, 0, 0}), std::vector<Isl>(256, Isl{"I", 0}))));
  ASSERT_TRUE(t.parse(good));
  ASSERT_EQ(t.navigation.size(), 2u);
  EXPECT_EQ(t.navigation[0].name, "DOWNTOWN");
  EXPECT_EQ(t.navigation[0].textKey, 65535);
  EXPECT_EQ(t.navigation[0].affluence, 3);
  EXPECT_EQ(t.navigation[0].bleedDisallowed, 1);
  EXPECT_EQ(t.navigation[1].name, "Q");
  ASSERT_EQ(t.islands.size(), 1u);
  EXPECT_EQ(t.islands[0].name, "ISLE");
  EXPECT_EQ(t.islands[0].island, 255u);
  // A missing file fails to load, and the failure also empties the tables.
  EXPECT_FALSE(t.load("/nonexistent/navigation_tables.bin"));
  EXPECT_TRUE(t.navigation.empty());
}

TEST(ZoneManager, ProfilesMapTableValuesToPopulationTypes) {
  // Twelve table values map to twenty population weights. Value 0 goes to weight 1 after masking
  // with 0x7F (200 gives 72), value 1 to weight 10, value 2 to weight 0, and the last value to
  // weight 18 (255 gives 127). Weights that no value maps to stay 0.
  const std::array<int32_t, 12> values = {200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255};
  const auto w = ZoneManager::profileWeights(values);
  const std::array<int32_t, 20> want = {2, 72, 0, 3, 0, 4, 0, 6, 9, 0, 1, 7, 8, 0, 0, 10, 0, 0, 127, 5};
  EXPECT_EQ(w, want);
}

// The navigation, island and info zones of the sample city with their tables.
class ZoneJoin : public testing::Test {
 protected:
  void SetUp() override {
    // All three zone files must load, or the fixture fails before the test body runs.
    ASSERT_TRUE(zones.loadGeometries(testkit::zone_file(nav), testkit::zone_file(island), testkit::zone_file(info)));
  }

  // All zones share one row of cells 1..2. The nav zones fill five two-cell columns. Island MAIN
  // covers columns 0..1 and FAR covers 2..4. Info zones cover columns 0..3 only.
  std::vector<ZoneRecord> nav = {{"CENTRE", 0, 0, 2, 2}, {"EDGE", 2, 0, 4, 2}, {"CENTRE", 4, 0, 6, 2},
                                 {"LOST", 6, 0, 8, 2}, {"centre", 8, 0, 10, 2}};
  std::vector<ZoneRecord> island = {{"MAIN", 0, 0, 4, 2}, {"FAR", 4, 0, 10, 2}};
  std::vector<ZoneRecord> info = {{"DOWN", 0, 0, 2, 2}, {"SUB", 2, 0, 4, 2}, {"DOWN", 4, 0, 6, 2},
                                  {"BARE", 6, 0, 8, 2}};
  ZoneManager zones;
};

// x of a point in the n-th 2-cell column (cells 2n+1, 2n+2), y in cell 1.
int32_t columnX(int n) { return (2 * n + 1) * 5 * kUnit; }
constexpr int32_t kRowY = 5 * kUnit;

TEST_F(ZoneJoin, NavigationAndIslandValuesByName) {
  NavigationTables t;
  // Records join to zones by exact name. A later record with the same name replaces an earlier
  // one, and a record that names no zone goes unused.
  t.navigation = {{"CENTRE", 21, 3, 0}, {"EDGE", 22, 1, 1}, {"CENTRE", 23, 2, 1}, {"NOWHERE", 1, 1, 1}};
  // The island 0x1FF keeps only its low byte, 255.
  t.islands = {{"MAIN", 0x1FF}, {"FAR", 7}};
  zones.setupDefaultZones(t);
  struct Case {
    int column;
    int textKey, affluence;
    bool bleed;
    int island;
  };
  const Case cases[] = {
      {0, 23, 2, true, 255},   // the later CENTRE record wins; the island's low byte
      {1, 22, 1, true, 255},
      {2, 23, 2, true, 7},     // both CENTRE zones take the values
      {3, 143, 0, false, 7},   // no record names LOST
      {4, 143, 0, false, 7},   // names compare with case
  };
  for (const Case& c : cases) {
    // Each column is probed in its first cell, in row 1.
    const int32_t x = columnX(c.column);
    ASSERT_NE(zones.navigationAt(x, kRowY), nullptr) << c.column;
    EXPECT_EQ(zones.textKey(x, kRowY), c.textKey) << c.column;
    EXPECT_EQ(zones.affluenceAt(x, kRowY), c.affluence) << c.column;
    EXPECT_EQ(zones.populationBleedDisallowedAt(x, kRowY), c.bleed) << c.column;
    EXPECT_EQ(zones.islandAt(x, kRowY), c.island) << c.column;
  }
  // Outside every zone the lookups give fixed defaults. A zone whose name no record matches gets
  // text key 143, affluence 0 and bleed allowed instead.
  const int32_t outside = -100 * kUnit;
  EXPECT_EQ(zones.navigationAt(outside, outside), nullptr);
  EXPECT_EQ(zones.textKey(outside, outside), 0);
  EXPECT_EQ(zones.affluenceAt(outside, outside), 1);
  EXPECT_TRUE(zones.populationBleedDisallowedAt(outside, outside));
  EXPECT_EQ(zones.islandAt(outside, outside), -1);
}

TEST_F(ZoneJoin, PopulationByNameAndPeriod) {
  // Period 0 records fill the day list and period 1 records the night list. Entries are keyed by
  // zone name, so the later DOWN night record replaces the earlier one, and GHOST, which has no
  // info zone, is dropped.
  PopulationTablesBuilder t;
  t.profiles = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  t.zone("DOWN", 0, 0, 4, 6, 150, 180, 9, 3)   // day
      .zone("SUB", 1, 1, 2, 3, 40, 50, 1, 2)   // night only
      .zone("GHOST", 0, 1, 1, 1, 1, 1, 1, 1)   // no info zone of that name
      .zone("DOWN", 1, 1, 5, 7, 100, 0, 0, 0)
      .zone("DOWN", 1, 0, 6, 2, 99, 101, 8, 0);  // overwrites the night entry
  // Each entry's weights come from its profile index through the mapping above, so profile 0 gives
  // weights[1] = 1, weights[10] = 2 and weights[18] = 12.
  zones.definePopulationProfiles(t);
  zones.setupDefaultPopulation(t);

  // Each list has one entry per distinct info-zone name, in order of first appearance, and each
  // info zone stores that index.
  ASSERT_EQ(zones.population[0].size(), 3u);  // DOWN, SUB, BARE
  ASSERT_EQ(zones.population[1].size(), 3u);
  EXPECT_EQ(zones.infoZones.zones[0].populationIndex, 0);
  EXPECT_EQ(zones.infoZones.zones[1].populationIndex, 1);
  EXPECT_EQ(zones.infoZones.zones[2].populationIndex, 0);
  EXPECT_EQ(zones.infoZones.zones[3].populationIndex, 2);

  const ZoneManager::PopulationInfo& downDay = zones.populationOrDefault(columnX(2), kRowY, false);
  EXPECT_EQ(&downDay, zones.populationAt(columnX(0), kRowY, false));  // one entry for both DOWN zones
  EXPECT_EQ(downDay.weights[1], 1);
  EXPECT_EQ(downDay.weights[10], 2);
  EXPECT_EQ(downDay.weights[18], 12);
  EXPECT_EQ(downDay.pedModelList, 4);
  EXPECT_EQ(downDay.carMakeup, 6);
  // Densities above 100 read as 100: here 150 and 180, and 101 at night.
  EXPECT_EQ(downDay.pedDensity, 100);
  EXPECT_EQ(downDay.carDensity, 100);
  EXPECT_EQ(downDay.dressRule, 9);
  // The spare flag keeps its low bit: 3 gives 1, and SUB's 2 gives 0.
  EXPECT_EQ(downDay.spareFlag, 1);

  const ZoneManager::PopulationInfo& downNight = zones.populationOrDefault(columnX(0), kRowY, true);
  EXPECT_EQ(downNight.pedModelList, 6);
  EXPECT_EQ(downNight.pedDensity, 99);
  EXPECT_EQ(downNight.carDensity, 100);
  EXPECT_EQ(downNight.weights[1], 1);

  const ZoneManager::PopulationInfo& subNight = zones.populationOrDefault(columnX(1), kRowY, true);
  EXPECT_EQ(subNight.weights[1], 72);  // 200 & 0x7F
  EXPECT_EQ(subNight.spareFlag, 0);
  EXPECT_EQ(zones.populationName(columnX(1), kRowY), "SUB");

  const ZoneManager::PopulationInfo& def = ZoneManager::defaultPopulation();
  // SUB's day slot exists but was never filled, so it holds default values instead of pointing at
  // the shared default object.
  EXPECT_EQ(&zones.populationOrDefault(columnX(1), kRowY, false), &zones.population[0][1]);
  for (bool night : {false, true}) {
    // BARE has no record for day or night and gets the default values 10, 5, 25 and 25.
    const ZoneManager::PopulationInfo& bare = zones.populationOrDefault(columnX(3), kRowY, night);
    EXPECT_EQ(bare.weights[1], 10);
    EXPECT_EQ(bare.carMakeup, 5);
    EXPECT_EQ(bare.pedDensity, 25);
    EXPECT_EQ(bare.carDensity, 25);
    // Outside every info zone, populationAt gives null and populationOrDefault gives the shared
    // default object.
    EXPECT_EQ(zones.populationAt(-kUnit * 100, 0, night), nullptr);
    EXPECT_EQ(&zones.populationOrDefault(-kUnit * 100, 0, night), &def);
  }
  const ZoneManager::PopulationInfo& subDay = zones.population[0][1];
  EXPECT_EQ(subDay.pedDensity, 25);  // SUB has no day entry
  EXPECT_EQ(zones.populationName(-kUnit * 100, 0), "");
}

TEST(ZoneManager, BuildsFromTheDataFolderAndTrafficForwards) {
  // The sample city supplies the three zone files and navigation_tables.bin. The population tables
  // are built in memory with a single day record for DOWNTOWN.
  testkit::DataFolder data;
  const testkit::CityPopulation city = testkit::CityPopulation::sample();
  testkit::add_city_population(data, city);
  data.write();
  NavigationTables nav;
  ASSERT_TRUE(nav.load(data.dir() + "/navigation_tables.bin"));
  PopulationTablesBuilder pop;
  pop.profiles = {{5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  pop.zone("DOWNTOWN", 0, 0, 1, 2, 60, 70, 0, 0);

  Traffic traffic;
  // Traffic's zone methods forward to its ZoneManager, so the answers below match the manager's
  // own.
  ASSERT_TRUE(traffic.zones.build(data.dir(), nav, pop));
  EXPECT_EQ(traffic.zoneName(0, 0), "DOWNTOWN");
  EXPECT_EQ(traffic.zoneOrDefault(0, 0, false).pedDensity, 60);
  EXPECT_EQ(traffic.zoneAt(0, 0, true), &traffic.zones.population[1][0]);
  // DOWNTOWN has no night record, so its night slot keeps the default density of 25.
  EXPECT_EQ(traffic.zoneOrDefault(0, 0, true).pedDensity, 25);
  const int32_t suburb = 100 * kUnit;
  EXPECT_EQ(traffic.zoneName(suburb, suburb), "SUBURB");
  // CENTRE lies inside EDGE and comes first in the file.
  EXPECT_EQ(traffic.zones.affluenceAt(0, 0), 3);
  EXPECT_FALSE(traffic.zones.populationBleedDisallowedAt(0, 0));
  EXPECT_EQ(traffic.zones.textKey(0, 0), 21);
  EXPECT_EQ(traffic.zones.affluenceAt(suburb, suburb), 1);
  EXPECT_TRUE(traffic.zones.populationBleedDisallowedAt(suburb, suburb));
  EXPECT_EQ(traffic.zones.textKey(suburb, suburb), 22);
  // Now EDGE is the more recent hit and answers at the centre too.
  EXPECT_EQ(traffic.zones.textKey(0, 0), 22);
  // The suburb lies on island 1; a point far out along x lies in no island zone.
  EXPECT_EQ(traffic.zones.islandAt(suburb, suburb), 1);
  EXPECT_EQ(traffic.zones.islandAt(1000 * kUnit, 0), -1);
}

TEST(ZoneManager, InitReadsBothTablesAndTheZoneFiles) {
  // Here the population tables come from population_tables.bin in the folder, and init reads that
  // file together with navigation_tables.bin and the zone files.
  testkit::DataFolder data;
  testkit::add_city_population(data, testkit::CityPopulation::sample());
  testkit::PopulationTablesData tables;
  tables.profiles = {{5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  tables.zones = {{"DOWNTOWN", {0, 0, 1, 2, 60, 70, 0, 0}}};
  data.loose("population_tables.bin", testkit::population_tables_bin(tables));
  data.write();

  ZoneManager zones;
  ASSERT_TRUE(zones.init(data.dir()));
  EXPECT_EQ(zones.populationName(0, 0), "DOWNTOWN");
  EXPECT_EQ(zones.populationOrDefault(0, 0, false).pedDensity, 60);
  EXPECT_EQ(zones.populationOrDefault(0, 0, false).carDensity, 70);

  // Without the population tables there is nothing to join the zones to.
  std::filesystem::remove(data.dir() + "/population_tables.bin");
  EXPECT_FALSE(zones.init(data.dir()));
  // The failed init leaves the population lists empty instead of keeping the earlier join.
  EXPECT_TRUE(zones.population[0].empty());
}

TEST(ZoneManager, FailedBuildOrInitLeavesTheManagerAsStated) {
  testkit::DataFolder data;
  testkit::CityPopulation city = testkit::CityPopulation::sample();
  // An island zone with reversed edges makes its geometry refuse to load, so the build fails.
  city.island_zones.push_back({"BAD", 3, 3, 2, 2});  // reversed edges
  testkit::add_city_population(data, city);
  data.write();
  NavigationTables nav;
  ASSERT_TRUE(nav.load(data.dir() + "/navigation_tables.bin"));
  PopulationTablesBuilder pop;
  pop.profiles = {{}};

  ZoneManager zones;
  // A marker entry shows that the failed build leaves the existing navigation list as it was.
  zones.navigation.push_back({});
  EXPECT_FALSE(zones.build(data.dir(), nav, pop));
  EXPECT_EQ(zones.navigation.size(), 1u);  // a failed build changes nothing

  testkit::DataFolder noInfo;
  // This folder has no info zone file; the island entry reuses the nav zones, so only the info
  // zones are absent.
  noInfo.wad_entry("navzones.bin", testkit::zone_file(city.nav_zones))
      .wad_entry("islzones.bin", testkit::zone_file(city.nav_zones));
  noInfo.write();
  EXPECT_FALSE(zones.build(noInfo.dir(), nav, pop));

  // init empties the manager before anything can fail.
  zones.infoZones.recent[3] = 0;
  EXPECT_FALSE(zones.init(noInfo.dir()));  // no navigation_tables.bin
  EXPECT_TRUE(zones.navigation.empty());
  EXPECT_EQ(zones.infoZones.recent[3], -1);
  // An emptied manager answers with the defaults: the shared population default, affluence 1 and
  // no island.
  EXPECT_EQ(&zones.populationOrDefault(0, 0, false), &ZoneManager::defaultPopulation());
  EXPECT_EQ(zones.affluenceAt(0, 0), 1);
  EXPECT_EQ(zones.islandAt(0, 0), -1);
}

}  // namespace
