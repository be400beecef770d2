// The Dizoda and the game agree on the table files: what extract_tables
// writes from the test kit's game library is what every game-side reader
// accepts, and each value comes out as the field the library holds it in.
// The library is built in its PLAUSIBLE_TABLES form, whose checked values lie
// in the game's ranges (the golden form holds address patterns instead).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/gametext.h"
#include "engine/rendertables.h"
#include "engine/lookups.h"
#include "story/markers.h"
#include "tables/extract_tables.h"
#include "testkit/gamelib_variants.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

// Writes every extracted table into one folder, hands each file to the game-side reader that owns
// it, and checks that chosen entries land in the right field with the right sign and width.
TEST(ExtractedTables, EveryGameReaderAcceptsItsFile) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  const testkit::Bytes library = testkit::build_gamelib({"PLAUSIBLE_TABLES"});
  auto files = dizoda::extract_tables(library);
  // extract_tables returns either the file list or an error text, which the assertion prints when
  // it fails.
  ASSERT_TRUE(files.has_value()) << files.error();
  // Adding a table to the extractor, or dropping one, changes this count and fails here first.
  ASSERT_EQ(files->size(), 16u);

  testkit::TempDir dir("zoq-tables");
  // Keeps each file's bytes by name, so the marker check can compare against the raw data and the
  // font check can be fed it directly.
  std::map<std::string, std::vector<uint8_t>> bytes;
  for (const dizoda::TableFile& f : *files) {
    dir.write(f.name, f.bytes);
    bytes[f.name] = f.bytes;
  }
  // Most readers take a file path, but the gameplay tables and the markers take the folder.
  auto path = [&](const char* name) { return (dir / name).string(); };

  ASSERT_TRUE(LoadGameplayTables(dir.path().string()));
  const GameplayTables& gameplay = *TheGameplayTables();
  // Built from int64_t so that the shift by 35 stays in range. The first and last gear factors are
  // the same magnitude with opposite signs.
  EXPECT_EQ(gameplay.gearFactors[0], -(int64_t{1} << 35));
  EXPECT_EQ(gameplay.gearFactors[7], int64_t{1} << 35);
  EXPECT_EQ(gameplay.gearCountFactors[5], 683);
  EXPECT_EQ(gameplay.doorOpenLimits[4], 2048);

  SoundTables sound;
  ASSERT_TRUE(sound.load(path("sound_tables.bin")));
  EXPECT_TRUE(sound.hasHorns && sound.hasGrunts);
  EXPECT_EQ(sound.events[5].source(), 1u);
  EXPECT_EQ(sound.events[5].playMode(), 2u);
  EXPECT_EQ(sound.events[5].defaultSample(), 305);
  EXPECT_EQ(sound.events[5].pan(), 5);
  // A pan of -1 reads back negative, so the field comes out signed.
  EXPECT_EQ(sound.events[6].pan(), -1);
  EXPECT_EQ(sound.vehicleSounds[19].u32(12), 19u);
  EXPECT_EQ(sound.crashEvents[2][2], 155u);
  EXPECT_EQ(sound.propSounds[56].sample, 1056);
  EXPECT_EQ(sound.propSounds[56].volume, 112);

  PedCommentTables comments;
  ASSERT_TRUE(comments.load(path("ped_comments.bin")));
  EXPECT_EQ(comments.sampleRanges[1][25].first, 5100);
  // The count works out as 1 + 51 % 9 = 1 + 6 = 7.
  EXPECT_EQ(comments.sampleRanges[1][25].count, 1 + 51 % 9);

  RadioTables radio;
  ASSERT_TRUE(radio.load(path("radio_tables.bin")));
  ASSERT_EQ(radio.stations.size(), 11u);
  ASSERT_EQ(radio.trackNames.size(), 33u);
  EXPECT_EQ(radio.stations[10].spriteId, 31u);
  // The first track of station 10 is 32, which is the last of the 33 track names.
  EXPECT_EQ(radio.stations[10].firstTrack, 32);
  EXPECT_EQ(radio.stations[10].pdaTextId, 4095u);
  EXPECT_EQ(radio.stations[1].mainTextId, 201u);
  EXPECT_EQ(radio.trackNames[0], "Radio_Track.mp3");
  EXPECT_EQ(radio.settings[9], 31);

  WantedTables wanted;
  ASSERT_TRUE(wanted.load(path("wanted_tables.bin")));
  EXPECT_EQ(wanted.levelThresholds[7], 6000u);
  EXPECT_EQ(wanted.crimeCodes[12], 25u);
  EXPECT_EQ(wanted.levelSettings[0][6], 50u);

  PopulationTables population;
  ASSERT_TRUE(population.load(path("population_tables.bin")));
  ASSERT_EQ(population.zones.size(), 3u);
  ASSERT_EQ(population.profiles.size(), 4u);
  const PopulationTables::Zone& harbor = population.zones[1];
  // The name is a char array, so building the string from data() reads up to its first NUL.
  EXPECT_EQ(std::string(harbor.name.data()), "HARBOR");
  EXPECT_EQ(harbor.period, 1);
  EXPECT_EQ(harbor.profile, 3);
  EXPECT_EQ(harbor.makeup, 7);
  EXPECT_EQ(harbor.pedDensity, 255);
  EXPECT_EQ(harbor.flag, 1);
  EXPECT_EQ(population.profiles[1][0], 255);

  WeatherTables weather;
  ASSERT_TRUE(weather.load(path("weather_tables.bin")));
  EXPECT_EQ(weather.transitions[7][0], 40);
  EXPECT_EQ(weather.thunderSounds[4], 65535u);

  WeaponTables weapons;
  ASSERT_TRUE(weapons.load(path("weapon_tables.bin")));
  // u32(8) gives 8 × 27 = 216, and u32(44) gives 27 % 11 = 5.
  EXPECT_EQ(weapons.weaponRecords[27].u32(8), 8u * 27);
  EXPECT_EQ(weapons.weaponRecords[27].u32(44), 27u % 11);
  EXPECT_EQ(weapons.weaponShared[2], 127u);

  ShardTables shards;
  ASSERT_TRUE(shards.load(path("shard_tables.bin")));
  EXPECT_EQ(shards.variants[0].size(), 64u);
  EXPECT_EQ(shards.variants[8].size(), 2u);
  // (3 × 9 + 5) % 16 = 32 % 16 = 0, so the count is 1.
  EXPECT_EQ(shards.variants[8][1].count, 1u + (3 * 9 + 5) % 16);

  RestartTables restarts;
  ASSERT_TRUE(restarts.load(path("restart_tables.bin")));
  ASSERT_EQ(restarts.hospital.size(), 5u);
  ASSERT_EQ(restarts.police.size(), 12u);
  EXPECT_EQ(restarts.hospital[0].x, -0x200000);
  EXPECT_EQ(restarts.hospital[4].y, -0x200000);
  EXPECT_EQ(restarts.hospital[4].z, 0x2000);
  EXPECT_EQ(restarts.hospital[0].heading, -180);
  EXPECT_EQ(restarts.police[0].x, 40960000);
  EXPECT_EQ(restarts.police[0].y, -40960000);
  EXPECT_EQ(restarts.police[11].heading, -300);

  // No game.pak here, so the glow texture stays unnamed; the table is valid.
  Markers markers;
  // The result of load is not checked here; valid is what says whether the table was taken.
  markers.load(dir.path().string());
  ASSERT_TRUE(markers.valid);
  const std::vector<uint8_t>& marker = bytes.at("marker_tables.bin");
  for (int i = 0; i < 11; ++i) {
    // Each of the 11 colours is a triple starting at offset 8, packed into one 16-bit value as
    // fields at bits 0, 5 and 10.
    const uint8_t* t = &marker[8 + 3 * i];
    EXPECT_EQ(markers.colour(i), uint16_t(t[0] | t[1] << 5 | t[2] << 10)) << i;
  }
  // The 11 triples end at offset 41, so palette entry 8 is read from byte 41 + 8 = 49.
  EXPECT_EQ(markers.palette[8], marker[49]);

  RenderTables render;
  // The render and font tables are checked only for acceptance, and the font colours go in as the
  // raw bytes kept above.
  EXPECT_TRUE(render.load(path("render_tables.bin")));
  GameText::FontManager fonts;
  EXPECT_TRUE(fonts.setColours(bytes.at("font_tables.bin")));
}

}  // namespace
