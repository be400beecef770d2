// The navigation tables that the Dizoda extracts from the test kit's game
// library fixture, as a port writes them into the data folder, load in the
// game and join the zone files of the archive.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "apk/convert.h"
#include "base/progress.h"
#include "population/zones.h"
#include "testkit/apk_builder.h"
#include "testkit/population_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/wad_writer.h"

namespace {

class NoEvents final : public dizoda::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

std::string text(const testkit::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(NavigationTables, ThoseAPortExtractsFromTheFixtureLibraryLoad) {
  // One zone file of each kind naming the zones the fixture's initialiser sets up.
  const std::vector<testkit::ZoneRecord> nav = {
      {"DOWNTOWN", 0, 0, 2, 2}, {"HARBOR", 2, 0, 4, 2}, {"PARK", 4, 0, 6, 2}, {"Q", 6, 0, 8, 2}};
  const std::vector<testkit::ZoneRecord> islands = {{"ISLAND_A", 0, 0, 4, 2}, {"ISLE", 4, 0, 8, 2}};
  testkit::WadWriter wad;
  wad.add("navzones.bin", testkit::zone_file(nav))
      .add("islzones.bin", testkit::zone_file(islands))
      .add("infozones.bin", testkit::zone_file(std::vector<testkit::ZoneRecord>{{"INFO", 0, 0, 8, 2}}));

  testkit::ApkBuilder apk = testkit::ApkBuilder::game();
  apk.library(testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so"));
  apk.remove("assets/rom.wad").remove("assets/rom.toc");
  apk.asset("rom.wad", text(wad.wad())).asset("rom.toc", text(wad.toc()));
  testkit::TempDir dir("zoq-navigation");
  testkit::write_file(dir / "game.apk", apk.bytes());
  NoEvents sink;
  dizoda::ProgressReporter reporter(sink);
  std::atomic<bool> cancel{false};
  const auto data = dir / "NHBZOQ" / "data";
  auto converted = dizoda::convert_apk(dir / "game.apk", data, reporter, cancel);
  ASSERT_TRUE(converted) << converted.error().message();

  NavigationTables tables;
  ASSERT_TRUE(tables.load((data / "navigation_tables.bin").string()));
  ASSERT_EQ(tables.navigation.size(), 4u);
  ASSERT_EQ(tables.islands.size(), 2u);

  ZoneManager zones;
  ASSERT_TRUE(zones.loadGeometries(data.string()));
  zones.setupDefaultZones(tables);
  struct Case {
    int column;  // 2-cell columns from x = 0
    int textKey, affluence;
    bool bleed;
    int island;
  };
  const Case cases[] = {
      {0, 65535, 3, true, 255},  // DOWNTOWN on ISLAND_A
      {1, 0, 0, false, 255},     // HARBOR
      {2, 1234, 2, true, 0},     // PARK on ISLE
      {3, 7, 1, false, 0},       // Q
  };
  for (const Case& c : cases) {
    const int32_t x = (2 * c.column + 1) * 5 * 4096, y = 5 * 4096;
    EXPECT_EQ(zones.textKey(x, y), c.textKey) << c.column;
    EXPECT_EQ(zones.affluenceAt(x, y), c.affluence) << c.column;
    EXPECT_EQ(zones.populationBleedDisallowedAt(x, y), c.bleed) << c.column;
    EXPECT_EQ(zones.islandAt(x, y), c.island) << c.column;
  }
}

}  // namespace
