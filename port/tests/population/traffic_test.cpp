// Traffic generation: popinfo.bin, the wanted level's share of the types,
// the police and makeup models, and the spawn point on the road links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "population/traffic.h"
#include "tables/extract_tables.h"
#include "testkit/data_folder.h"
#include "testkit/gamelib_variants.h"
#include "testkit/game_tables_writer.h"
#include "testkit/population_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"
#include "ped_city.h"

namespace {

constexpr int32_t kUnit = 4096;
using Weights = std::array<int32_t, ZoneManager::kPopulationTypes>;
using pedcity::Draws16;

// ---- popinfo.bin ------------------------------------------------------------

TEST(PopInfo, ReadsTheListsInOrder) {
  testkit::PopInfo pop;
  pop.model_lists = {{{1, 10}, {2, 5}}, {}};
  pop.byte_lists = {{0, 1, 2}, {3, 18}};
  pop.makeups[0] = {{{0, 10}, {1, 3}}, 1, 0};
  pop.makeups[7] = {{}, 0, 1};
  Traffic traffic;
  ASSERT_TRUE(traffic.readPopInfo(testkit::popinfo_bin(pop)));
  using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;
  ASSERT_EQ(traffic.modelLists.size(), 2u);
  EXPECT_EQ(traffic.modelLists[0], (Pairs{{1, 10}, {2, 5}}));
  EXPECT_TRUE(traffic.modelLists[1].empty());
  ASSERT_EQ(traffic.byteLists.size(), 2u);
  EXPECT_EQ(traffic.byteLists[1], (std::vector<uint8_t>{3, 18}));
  ASSERT_EQ(traffic.makeups.size(), 8u);
  EXPECT_EQ(traffic.makeups[0].entries, (Pairs{{0, 10}, {1, 3}}));
  EXPECT_EQ(traffic.makeups[0].lowRoads, 1);
  EXPECT_EQ(traffic.makeups[7].ordinaryRoads, 1);
}

TEST(PopInfo, ShortFilesAndCutTables) {
  Traffic traffic;
  traffic.modelLists = {{{9, 9}}};
  EXPECT_FALSE(traffic.readPopInfo(testkit::Bytes(13, 0xFF)));
  EXPECT_EQ(traffic.modelLists.size(), 1u);  // untouched

  // A header whose tables all lie past the end loads with nothing in it.
  testkit::Bytes past(14, 0);
  past[0] = past[4] = 100;
  past[8] = 108;
  past[12] = 3;
  ASSERT_TRUE(traffic.readPopInfo(past));
  EXPECT_TRUE(traffic.modelLists.empty());
  EXPECT_TRUE(traffic.byteLists.empty());
  EXPECT_TRUE(traffic.makeups.empty());

  // Cutting the file inside the last list ends that list where the file
  // ends, and a table entry that no longer fits ends its table.
  testkit::PopInfo pop;
  pop.byte_lists = {{1, 2}};
  pop.makeups[0] = {{{0, 1}}, 0, 0};
  pop.model_lists = {{{4, 1}, {5, 2}, {6, 3}}};
  testkit::Bytes bytes = testkit::popinfo_bin(pop);
  ASSERT_TRUE(traffic.readPopInfo(bytes));
  const size_t full = traffic.modelLists[0].size() + traffic.byteLists[0].size() + traffic.makeups.size();
  bool shortened = false;
  for (size_t cut = 1; cut < bytes.size() - 14; ++cut) {
    testkit::Bytes part(bytes.begin(), bytes.end() - long(cut));
    ASSERT_TRUE(traffic.readPopInfo(part)) << cut;
    size_t n = traffic.makeups.size();
    for (const auto& l : traffic.modelLists) n += l.size();
    for (const auto& l : traffic.byteLists) n += l.size();
    EXPECT_LE(n, full) << cut;
    shortened |= n < full;
  }
  EXPECT_TRUE(shortened);
}

// ---- init ----------------------------------------------------------------------

// The population and navigation tables that the Dizoda extracts from the
// test kit's game library, beside the sample city's game files.
TEST(TrafficInit, LoadsTheTablesExtractedFromTheFixtureLibrary) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  auto files = dizoda::extract_tables(testkit::build_gamelib({"PLAUSIBLE_TABLES"}));
  ASSERT_TRUE(files.has_value()) << files.error();
  testkit::CityPopulation city = testkit::CityPopulation::sample();
  city.info_zones = {{"DOWNTOWN", -12, -12, 12, 12}};
  testkit::DataFolder data;
  testkit::add_city_population(data, city);
  bool population = false;
  for (const dizoda::TableFile& f : *files) {
    if (f.name == "population_tables.bin" || f.name == "navigation_tables.bin") data.loose(f.name, f.bytes);
    population |= f.name == "population_tables.bin";
  }
  ASSERT_TRUE(population);
  const std::string dir = data.write().string();

  Traffic traffic;
  traffic.spawnRotor = 5;
  ASSERT_TRUE(traffic.init(dir)) << traffic.initFailure;
  EXPECT_EQ(traffic.spawnRotor, 0u);
  EXPECT_TRUE(traffic.drivingProps.loaded);
  const ZoneManager::PopulationInfo& day = traffic.zoneOrDefault(0, 0, false);
  EXPECT_EQ(traffic.zoneName(0, 0), "DOWNTOWN");
  EXPECT_EQ(day.pedModelList, 3);
  EXPECT_EQ(day.carMakeup, 2);
  EXPECT_EQ(day.pedDensity, 100);  // 120, capped
  EXPECT_EQ(day.carDensity, 80);
  const std::array<int32_t, 12> profile0{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const Weights weights = ZoneManager::profileWeights(profile0);
  EXPECT_TRUE(std::equal(weights.begin(), weights.end(), day.weights));
  EXPECT_EQ(traffic.byteLists.size(), city.pop.byte_lists.size());
  EXPECT_EQ(traffic.makeups.size(), 8u);

  // Each missing file is named.
  struct Case {
    const char* remove;
    const char* named;
  };
  for (const Case& c : {Case{"population_tables.bin", "population_tables.bin"},
                        Case{"navigation_tables.bin", "navigation_tables.bin"}}) {
    const std::filesystem::path path = std::filesystem::path(dir) / c.remove;
    const std::vector<uint8_t> kept = testkit::read_file(path);
    std::filesystem::remove(path);
    EXPECT_FALSE(traffic.init(dir));
    EXPECT_EQ(traffic.initFailure, c.named);
    testkit::write_file(path, kept);
  }
}

TEST(TrafficInit, WithoutPopInfoFails) {
  testkit::CityPopulation city = testkit::CityPopulation::sample();
  testkit::DataFolder data;
  data.wad_entry("ai.bin", city.roads.bytes())
      .wad_entry("navzones.bin", testkit::zone_file(city.nav_zones))
      .wad_entry("islzones.bin", testkit::zone_file(city.island_zones))
      .wad_entry("infozones.bin", testkit::zone_file(city.info_zones))
      .loose("navigation_tables.bin", testkit::navigation_tables_bin(city.navigation, city.islands));
  testkit::PopulationTablesData tables;
  tables.profiles = {{5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  tables.zones = {{"DOWNTOWN", {0, 0, 1, 2, 60, 70, 0, 0}}};
  data.loose("population_tables.bin", testkit::population_tables_bin(tables));
  Traffic traffic;
  EXPECT_FALSE(traffic.init(data.write().string()));
  EXPECT_EQ(traffic.initFailure, "popinfo.bin");
  EXPECT_FALSE(traffic.drivingProps.loaded);
}

// ---- the game around the player -----------------------------------------------

// A road graph of straight roads given by their end points in units.
struct Road {
  double ax, ay, bx, by;
  uint16_t flagsA = 0;
  double az = 0;
};

// The game with these roads as the local road links (one link a → b each),
// the player at the origin facing +y, the camera looking along +y, and the
// models: 0..2 cars, 3 a bike, 4 a truck (kind 2).
Game& roadGame(const std::vector<Road>& roads, unsigned seed = 7) {
  Game& game = TheGame();
  testkit::RoadGraph graph;
  game.localArea.roadLinks.clear();
  for (const Road& r : roads) {
    const int a = graph.node(r.ax, r.ay, r.az, r.flagsA);
    const int b = graph.node(r.bx, r.by, 0);
    graph.link(a, b);
    LocalArea::Link link;
    link.from = pedcity::road(uint16_t(a));
    link.to = pedcity::road(uint16_t(b));
    game.localArea.roadLinks.push_back(link);
  }
  game.roads = RoadNetwork{};
  game.roads.parse(graph.bytes());
  game.vehicles.clear();
  game.vehicleInfos.assign(5, VehicleInfo{});
  game.vehicleInfos[3].kind = 1;
  game.vehicleInfos[4].kind = 2;
  game.peds.peds.clear();
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
  game.playerVehicle = -1;
  game.focusOverride = false;
  game.multiplayer.role = MultiplayerWorld::Off;
  game.sectors.reset();
  game.wanted = WantedManager{};
  game.traffic = Traffic{};
  const int32_t eye[3] = {0, 0, 2 * kUnit};
  game.cameraView.set(eye, 0, 0, 640, 480, 0x1000);
  RandInit(seed);
  return game;
}

// ---- the spawn point --------------------------------------------------------------

TEST(CreatePos, TakesAPointOnTheCircleBehindTheView) {
  // A road 50 units behind the player crosses the circle near x = ±47.55;
  // the chord test's fractions of the 400-unit link are 1548 and 2514,
  // 400 × 1548 and 400 × 2514 raw units from its start at x = -200.
  Game& game = roadGame({{-200, -50, 200, -50}});
  const Draws16 draws(7);
  int node = -1, next = -1, lane = -1, ratio = -1;
  int32_t pos[3] = {};
  ASSERT_TRUE(game.traffic.createPos(game, Traffic::AnyRoads, node, next, pos, lane, ratio));
  EXPECT_EQ(node, 0);
  EXPECT_EQ(next, 1);
  const bool first = draws.value(0, 2) == 0;
  EXPECT_EQ(pos[0], first ? -200000 : 186400);
  EXPECT_EQ(pos[1], -50 * kUnit);
  EXPECT_EQ(lane, int(draws.value(1, 6)));
  EXPECT_EQ(ratio, first ? 1548 : 2514);
  EXPECT_EQ(pedcity::draws16Since(7), 2);
  EXPECT_EQ(game.traffic.spawnRotor, 0u);  // back where the search began
}

TEST(CreatePos, RejectsLinksAndPointsItMayNotUse) {
  struct Case {
    const char* what;
    Road road;
    int roads = Traffic::AnyRoads;
    bool carNearby = false;
  };
  const Case cases[] = {
      {"in view ahead", {-200, 50, 200, 50}},
      {"wholly inside the circle", {-10, -10, 10, -10}},
      {"missing the circle", {-200, -100, 200, -100}},
      {"closed node", {-200, -50, 200, -50, RoadNetwork::kClosed}},
      {"low roads only, ordinary road", {-200, -50, 200, -50}, Traffic::LowRoadsOnly},
      {"ordinary roads only, low road", {-200, -50, 200, -50, 0, -2.5}, Traffic::OrdinaryRoadsOnly},
      {"a car at either crossing", {-200, -50, 200, -50}, Traffic::AnyRoads, true},
  };
  for (const Case& c : cases) {
    Game& game = roadGame({c.road});
    if (c.carNearby) {
      for (double x : {-47.55, 47.55}) {
        Vehicle v;
        v.pos[0] = int32_t(x * kUnit);
        v.pos[1] = -48 * kUnit;  // 2 units off in the ground plane
        game.vehicles.push_back(v);
      }
    }
    int node, next, lane, ratio;
    int32_t pos[3];
    EXPECT_FALSE(game.traffic.createPos(game, c.roads, node, next, pos, lane, ratio)) << c.what;
  }
  // A low road (height below -4 half units) serves the low-only search.
  Game& game = roadGame({{-200, -50, 200, -50, 0, -2.5}});
  int node, next, lane, ratio;
  int32_t pos[3];
  EXPECT_TRUE(game.traffic.createPos(game, Traffic::LowRoadsOnly, node, next, pos, lane, ratio));
}

TEST(CreatePos, PrefersTheLinkNearestTheCentreAndRelaxesToTheFirst) {
  // Roads behind the player, 60 units away but one at 20. The search looks
  // at half the links once it has found one: links 1, 2 and 3.
  const Road far{-200, -60, 200, -60}, near{-200, -20, 200, -20};
  const std::vector<Road> roads = {far, far, near, far, far, far};
  Game& game = roadGame(roads);
  int node, next, lane, ratio;
  int32_t pos[3];
  ASSERT_TRUE(game.traffic.createPos(game, Traffic::AnyRoads, node, next, pos, lane, ratio));
  EXPECT_EQ(pos[1], -20 * kUnit);
  EXPECT_EQ(game.traffic.spawnRotor, 0u);

  // Relaxed, the first acceptable link after the rotor wins and the rotor
  // stays on it.
  Game& relaxed = roadGame(roads);
  relaxed.traffic.relaxSpawns = 4;
  ASSERT_TRUE(relaxed.traffic.createPos(relaxed, Traffic::AnyRoads, node, next, pos, lane, ratio));
  EXPECT_EQ(pos[1], -60 * kUnit);
  EXPECT_EQ(relaxed.traffic.spawnRotor, 1u);
  ASSERT_TRUE(relaxed.traffic.createPos(relaxed, Traffic::AnyRoads, node, next, pos, lane, ratio));
  EXPECT_EQ(pos[1], -20 * kUnit);
  EXPECT_EQ(relaxed.traffic.spawnRotor, 2u);
}

TEST(CreatePos, ServingARemoteCentreJudgesAheadAndNearFromThatCentre) {
  // A remote centre 1,000 units behind the local player (who faces +y).
  const auto serving = [](const std::vector<Road>& roads) -> Game& {
    Game& game = roadGame(roads);
    game.focusOverride = true;
    game.focusPoint[0] = 0;
    game.focusPoint[1] = -1000 * kUnit;
    game.focusPoint[2] = 0;
    return game;
  };
  int node, next, lane, ratio;
  int32_t pos[3];
  // A road 50 units ahead of the centre: both crossings are ahead of it and
  // the road runs across the facing, so neither may be taken. From the
  // local player both would lie behind.
  Game& ahead = serving({{-200, -950, 200, -950}});
  EXPECT_FALSE(ahead.traffic.createPos(ahead, Traffic::AnyRoads, node, next, pos, lane, ratio));
  // Roads 20 and 60 units behind the centre: the nearer one wins. From the
  // local player both are farther than 1,000 units and none would.
  const Road far{-200, -1060, 200, -1060}, near{-200, -1020, 200, -1020};
  Game& behind = serving({far, far, near, far, far, far});
  ASSERT_TRUE(behind.traffic.createPos(behind, Traffic::AnyRoads, node, next, pos, lane, ratio));
  EXPECT_EQ(pos[1], -1020 * kUnit);
}

// ---- models ---------------------------------------------------------------------------

TEST(TrafficModels, MakeupWeightsKindsAndBikes) {
  Game& game = roadGame({});
  Traffic& t = game.traffic;
  t.byteLists = {{0, 1}, {3}, {4, 99}};
  t.makeups = {{{{0, 30}}, 0, 0}, {{{1, 10}}, 0, 0}, {{{2, 10}, {7, 50}}, 0, 0}};
  // Makeup 0: models 0 and 1, 15 each.
  const Draws16 draws(7);
  const int first = draws.value(0, 30) < 15 ? 0 : 1;
  EXPECT_EQ(t.vehicleFromMakeup(game, 0, false), first);
  // Bikes count among cars, never among the other kinds.
  EXPECT_EQ(t.vehicleFromMakeup(game, 1, false), 3);
  EXPECT_EQ(t.vehicleFromMakeup(game, 1, true), Traffic::kNoModel);
  // The truck counts only as another kind; 99 is no model, list 7 none.
  EXPECT_EQ(t.vehicleFromMakeup(game, 2, true), 4);
  EXPECT_EQ(t.vehicleFromMakeup(game, 2, false), Traffic::kNoModel);
  EXPECT_EQ(t.vehicleFromMakeup(game, -1, false), Traffic::kNoModel);
  EXPECT_EQ(t.vehicleFromMakeup(game, 3, false), Traffic::kNoModel);
}

TEST(TrafficModels, PoliceByLevelCooldownAndSubType) {
  Game& game = roadGame({});
  Traffic& t = game.traffic;
  game.wanted.level = 3;  // quotas of 0 would take every star down
  game.wanted.tables.levelSettings[WantedManager::kTakeDownQuota].fill(5);
  const Draws16 draws(7);
  EXPECT_EQ(t.copsVehicleId(game, 1, Traffic::AnyRoads), draws.value(0, 100) < 50 ? 3 : 18);
  EXPECT_EQ(t.copCooldown, 60);
  // While the cooldown runs the sub type decides, without a draw.
  const int bySubType[] = {18, 7, 34, 4};
  for (int sub = 0; sub < 4; ++sub) EXPECT_EQ(t.copsVehicleId(game, sub, Traffic::OrdinaryRoadsOnly), bySubType[sub]);
  EXPECT_EQ(pedcity::draws16Since(7), 1);
  EXPECT_EQ(t.copsVehicleId(game, 0, Traffic::LowRoadsOnly), 37);

  // Probation (fewer than two stars left) and level 2 use the sub type.
  t.copCooldown = 0;
  game.wanted.takeDowns = 10;
  EXPECT_EQ(t.copsVehicleId(game, 2, Traffic::AnyRoads), 34);
  game.wanted.takeDowns = 0;
  game.wanted.level = 2;
  EXPECT_EQ(t.copsVehicleId(game, 3, Traffic::AnyRoads), 4);
  EXPECT_EQ(t.copCooldown, 0);

  game.wanted.level = 6;
  game.wanted.crimeState = 2;
  EXPECT_EQ(t.copSubType(game), 0);
}

// ---- the wanted level's share ------------------------------------------------------------

TEST(WantedModifier, LevelZeroAndGraceKeepTheWeights) {
  Game& game = roadGame({});
  Weights w{};
  w[1] = 40;
  w[10] = 5;
  const Weights n{};
  Weights kept = w;
  game.traffic.wantedModifier(game, kept, n, 10);
  EXPECT_EQ(kept, w);
  game.wanted.level = 3;
  game.wanted.crimeState = 2;
  game.traffic.wantedModifier(game, kept, n, 10);
  EXPECT_EQ(kept, w);
}

TEST(WantedModifier, SharesOfTheCapLessTheCarsThere) {
  Game& game = roadGame({});
  WantedManager& wanted = game.wanted;
  wanted.level = 2;
  auto& s = wanted.tables.levelSettings;
  s[WantedManager::kTakeDownQuota].fill(5);
  s[WantedManager::kCopWeightTenths][2] = 30;  // three times the zone's police weight
  s[WantedManager::kCopCapOnFoot][2] = 2;
  s[WantedManager::kProbationCopPercent][2] = 50;

  // Weights 1:40, 2:5, 10:3 → police 9; S = 54, cap 12, half 27.
  // Type 1: 480 = 8 × 54 + 48 → 9, less 3 there → 6.
  // Type 2: 60 = 1 × 54 + 6 → 1.
  // Police: 108 = 2 × 54 → share 2 within the cap of 2.
  // Given 12: nothing to carry.
  Weights w{};
  w[1] = 40;
  w[2] = 5;
  w[10] = 3;
  Weights n{};
  n[1] = 3;
  game.traffic.wantedModifier(game, w, n, 12);
  Weights want{};
  want[1] = 6;
  want[2] = 1;
  want[10] = 2;
  EXPECT_EQ(w, want);

  // Under probation the police weight is halved: 4; S = 49, half 24.
  // Type 1: 480 = 9 × 49 + 39 → 10 - 3 = 7; type 2: 60 = 49 + 11 → 1;
  // police: 48 < 49, rem 48 ≥ 24 → a share of 1. Given 12.
  wanted.takeDowns = 5;
  w = {};
  w[1] = 40;
  w[2] = 5;
  w[10] = 3;
  game.traffic.wantedModifier(game, w, n, 12);
  want[1] = 7;
  want[10] = 1;
  EXPECT_EQ(w, want);
}

TEST(WantedModifier, PoliceOverTheCapGoToCitizensAndTheRestToTheCarry) {
  Game& game = roadGame({});
  WantedManager& wanted = game.wanted;
  wanted.level = 4;
  auto& s = wanted.tables.levelSettings;
  s[WantedManager::kTakeDownQuota].fill(5);
  s[WantedManager::kCopWeightTenths][4] = 100;  // ten times: 5 → 50, over 20
  s[WantedManager::kCopCapOnFoot][4] = 1;

  // Police 50 > 20: weights × 20 / 50: type 1 30 → 12, type 5 2 → 0; police 20.
  // S = 32, cap 8, half 16. Type 1: 96 = 3 × 32 → 3. Police: 160 = 5 × 32 →
  // share 5 over the cap 1: count 1, excess 4. Given 8.
  Weights w{};
  w[1] = 30;
  w[5] = 2;
  w[10] = 5;
  const Weights n{};
  game.traffic.wantedModifier(game, w, n, 8);
  Weights want{};
  want[1] = 3 + 4;
  want[10] = 1;
  EXPECT_EQ(w, want);

  // No weights at all: one of each type, none of the police when its cap is
  // 0 (its one going to the citizens); the cap's remainder to type 1.
  s[WantedManager::kCopCapOnFoot][4] = 0;
  w = {};
  game.traffic.wantedModifier(game, w, n, 25);
  Weights ones;
  ones.fill(1);
  ones[10] = 0;
  ones[1] = 1 + (25 - 19) + 1;
  EXPECT_EQ(w, ones);
}

// ---- spawning -------------------------------------------------------------------------------

std::string captured(const std::function<void()>& step) {
  Traffic::traces() = true;
  testing::internal::CaptureStdout();
  step();
  Traffic::traces() = false;
  return testing::internal::GetCapturedStdout();
}

TEST(Generate, TracesWhatItDecidesAndStopsAtTheFirstRefusal) {
  ZoneManager::PopulationInfo profile;
  profile.carMakeup = 0;
  {
    // No spawn point: relaxed mode for the next four.
    Game& game = roadGame({{-200, 50, 200, 50}});
    EXPECT_EQ(captured([&] { game.traffic.generate(game, 4, profile); }),
              "traffic: no create pos (type 4 network 2)\n");
    EXPECT_EQ(game.traffic.relaxSpawns, 4);
  }
  {
    // A type without traffic vehicle.
    Game& game = roadGame({{-200, -50, 200, -50}});
    const std::string out = captured([&] { game.traffic.generate(game, 4, profile); });
    EXPECT_NE(out.find("traffic: type 4 vehicle 127 at "), std::string::npos) << out;
    EXPECT_NE(out.find(" -50.0 link 0->1 lane "), std::string::npos) << out;
    EXPECT_NE(out.find("traffic: unsupported vehicle 127 (type -1)\n"), std::string::npos) << out;
  }
  {
    // A makeup of bikes gives a bike, which traffic refuses.
    Game& game = roadGame({{-200, -50, 200, -50}});
    game.traffic.byteLists = {{3}};
    game.traffic.makeups = {{{{0, 10}}, 0, 0}};
    const std::string out = captured([&] { game.traffic.generate(game, 1, profile); });
    EXPECT_NE(out.find("traffic: unsupported vehicle 3 (type 1)\n"), std::string::npos) << out;
  }
  {
    // A car of the makeup goes to the game's spawn.
    Game& game = roadGame({{-200, -50, 200, -50}});
    game.traffic.byteLists = {{2}};
    game.traffic.makeups = {{{{0, 10}}, 0, 0}};
    const std::string out = captured([&] { game.traffic.generate(game, 1, profile); });
    EXPECT_NE(out.find("traffic: type 1 vehicle 2 at "), std::string::npos) << out;
    // The car stands in the list with its driver at the wheel and its
    // traffic record.
    EXPECT_NE(out.find("traffic: created uid "), std::string::npos) << out;
    ASSERT_EQ(game.vehicles.size(), 1u);
    const Vehicle& car = game.vehicles[0];
    EXPECT_EQ(car.model, 2);
    EXPECT_EQ(car.ambient, 1);
    EXPECT_TRUE(game.traffic.drivers.contains(car.id));
    EXPECT_GE(car.occupants[0], 0);
  }
}

// Around the player, every car decided comes from the zone's makeup and
// stands on the circle out of the camera's sight.
TEST(Generate, CarsAroundThePlayerAppearOutOfSight) {
  const std::vector<Road> roads = {{-200, -50, 200, -50}, {-200, 50, 200, 50}, {-60, -200, -60, 200},
                                   {60, 200, 60, -200},   {-30, -200, -30, 200}};
  Game& game = roadGame(roads, 11);
  game.traffic.byteLists = {{0, 1}, {2}};
  game.traffic.makeups = {{{{0, 20}, {1, 10}}, 0, 0}};
  game.traffic.carCap = 10;
  ZoneManager::PopulationInfo profile;
  profile.weights[1] = 1;
  profile.carMakeup = 0;
  int decided = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string out = captured([&] { game.traffic.generateRandom(game, profile); });
    int type, model, a, b, lane, ratio;
    float x, y;
    const size_t at = out.find("traffic: type ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "traffic: type %d vehicle %d at %f %f link %d->%d lane %d ratio %d", &type,
                          &model, &x, &y, &a, &b, &lane, &ratio),
              8)
        << out;
    ++decided;
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(model == 0 || model == 1 || model == 2) << model;
    // On the circle, within the chord test's precision on 400-unit links.
    EXPECT_NEAR(std::hypot(x, y), 69.0, 2.0) << x << " " << y;
    const int32_t p[3] = {int32_t(x * kUnit), int32_t(y * kUnit), 0};
    EXPECT_FALSE(game.cameraView.canSee(p, 5 * kUnit)) << x << " " << y;
    EXPECT_GE(lane, 0);
    EXPECT_LT(lane, 6);
    // The decided car is there; it makes room for the next decision.
    ASSERT_EQ(game.vehicles.size(), 1u) << out;
    game.vehicles.clear();
    game.traffic.drivers.clear();
    game.peds.peds.clear();
  }
  EXPECT_GT(decided, 20);
}

}  // namespace
