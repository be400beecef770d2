// Every refusal of the population, navigation, radio, weather and restart
// writers, each reached by a variant of the fixture library built with the
// cross compiler (the -D<NAME> code paths of testkit/fixtures/gamelib).
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "gamelib_fixture.h"
#include "tables/extract_tables.h"
#include "tables/writers.h"
#include "testkit/gamelib_variants.h"
#include "testkit/tools.h"

using namespace dizoda;

namespace {

struct Case {
  const char* variant;     // the define that switches it on
  TableWriterFn writer;
  std::string result;      // the error text, or "" for the golden library's file
};

const std::string kProfileArgs = "Could not resolve population profile arguments.";
const std::string kZoneLayout = "Unsupported population zone layout.";
const std::string kNavName = "Could not resolve navigation zone name.";
const std::string kNavArgs = "Unsupported navigation zone arguments.";
const std::string kRestart = "Could not resolve restart coordinates.";
const std::string kTooWide = "A table value does not fit in 32 bits.";

const std::vector<Case> kCases = {
    {"NO_DEFINE_POP_PROFILES", write_population_tables,
     "Missing initializer _ZN12cZoneManager17DefinePopProfilesEv."},
    {"PROFILE_FIFTH_SLOT_UNSET", write_population_tables, kProfileArgs},
    {"PROFILE_ARG_256", write_population_tables, kProfileArgs},
    {"PROFILE_STACK_UNKNOWN", write_population_tables, kProfileArgs},
    {"NO_PROFILES", write_population_tables, "No population profiles found."},
    {"ZONE_PROFILE_UNKNOWN", write_population_tables, "Could not resolve population zone arguments."},
    {"ZONE_PROFILE_REMAINDER", write_population_tables, kZoneLayout},
    {"ZONE_PROFILE_PAST_COUNT", write_population_tables, kZoneLayout},
    {"ZONE_PROFILE_BELOW_MANAGER", write_population_tables, kZoneLayout},
    {"ZONE_NAME_TOO_LONG", write_population_tables, kZoneLayout},
    {"ZONE_NAME_EMPTY", write_population_tables, kZoneLayout},
    {"ZONE_NAME_ABOVE_64_BITS", write_population_tables, kZoneLayout},
    {"ZONE_STACK_ARGS_UNSET", write_population_tables, kZoneLayout},
    {"ZONE_VALUE_TOO_WIDE", write_population_tables, kTooWide},
    // The name "TAIL" ends inside its segment, but its 16-byte window does not.
    {"ZONE_NAME_AT_SEGMENT_END", write_population_tables, "Address 0x4a0000 is not file-backed."},
    {"NO_POPULATION_ZONES", write_population_tables, "No population zones found."},

    {"NAV_NAME_UNKNOWN", write_navigation_tables, kNavName},
    {"ISLAND_NAME_ABOVE_64_BITS", write_navigation_tables, kNavName},
    {"NAV_NAME_TOO_LONG", write_navigation_tables, "Unsupported navigation zone name."},
    {"ISLAND_NAME_EMPTY", write_navigation_tables, "Unsupported navigation zone name."},
    {"ISLAND_VALUE_256", write_navigation_tables, "Unsupported island zone arguments."},
    {"NAV_LANES_4", write_navigation_tables, kNavArgs},
    {"NAV_FLAG_UNKNOWN", write_navigation_tables, kNavArgs},
    {"NAV_SPEED_NEGATIVE", write_navigation_tables, kNavArgs},
    {"NO_ISLAND_ZONES", write_navigation_tables, "No navigation or island zones found."},

    {"RADIO_WITHOUT_LEVELS", write_radio_tables, "Address 0x484728 is not file-backed."},
    {"WEATHER_THUNDER_MEMORY_ONLY", write_weather_tables, "Address 0x48706c is not file-backed."},

    {"Z_UNSET", write_restart_tables, kRestart},
    {"HEADING_NEGATIVE_64", write_restart_tables, kRestart},
    {"Z_NEGATIVE_32", write_restart_tables, kTooWide},
    {"EXTRA_HOSPITAL", write_restart_tables, "Unexpected hospital or police restart point count."},
    // A callee that names both adders adds a hospital point: the file is unchanged.
    {"EITHER_ADDER", write_restart_tables, ""},
};

TEST(TableRefusals, EachVariantGivesItsText) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);

  // The writers are independent, so one library carries one variant of each
  // writer: build i holds the i-th case of every writer.
  std::vector<std::vector<std::string>> builds;
  std::vector<size_t> build_of(kCases.size());
  std::map<TableWriterFn, size_t> seen;
  for (size_t i = 0; i < kCases.size(); ++i) {
    build_of[i] = seen[kCases[i].writer]++;
    if (builds.size() <= build_of[i]) builds.resize(build_of[i] + 1);
    builds[build_of[i]].push_back(kCases[i].variant);
  }
  std::vector<std::future<testkit::Bytes>> pending;
  for (const auto& defines : builds)
    pending.push_back(std::async(std::launch::async, [defines] { return testkit::build_gamelib(defines); }));
  std::vector<testkit::Bytes> libraries;
  for (auto& p : pending) libraries.push_back(p.get());

  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    const testkit::Bytes& library = libraries[build_of[i]];
    auto elf = load_game_elf(library);
    ASSERT_TRUE(elf) << c.variant << ": " << elf.error();
    auto bytes = c.writer(*elf);
    if (c.result.empty()) {
      ASSERT_TRUE(bytes) << c.variant << ": " << bytes.error();
      EXPECT_EQ(*bytes, *c.writer(gamelib_elf())) << c.variant;
      continue;
    }
    EXPECT_EQ(bytes ? "a file" : bytes.error(), c.result) << c.variant;
    // Population is the first table: its refusal ends the whole extraction.
    if (c.writer == write_population_tables) {
      EXPECT_EQ(extract_tables(library).error(), c.result) << c.variant;
    }
  }
}

}  // namespace
