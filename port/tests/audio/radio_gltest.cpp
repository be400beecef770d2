// The radio on a synthetic data folder: stations from radio_tables.bin with
// MP3 tracks made by sox and lame, the car's station, the ambience beds and
// radio.dat across a restart. The audio device is kept paused and mixed by
// the test, so positions move only when a test pulls buffers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/radio.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "mixer_harness.h"
#include "tables/extract_tables.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gamelib_variants.h"
#include "testkit/mp3_writer.h"
#include "testkit/png_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

using testkit::Bytes;
using testkit::Mp3Tone;

// Each MP3 once for the whole suite, kept as bytes.
const std::map<std::string, Bytes>& trackBytes() {
  static const std::map<std::string, Bytes> tracks = [] {
    testkit::TempDir dir("zoq-radio-mp3");
    const std::map<std::string, std::vector<Mp3Tone>> tones = {
        {"jazz.mp3", {{2, 300}}},       {"rock.mp3", {{3, 600}}},     {"Chinese.mp3", {{1, 900}}},
        {"bed_city.mp3", {{1, 200}}},   {"bed_rain.mp3", {{1, 250}}}, {"bed_harbour.mp3", {{1, 350}}},
        {"bed_storm.mp3", {{1, 400}}},  {"Radio_Track.mp3", {{1, 500}}},
    };
    std::map<std::string, Bytes> out;
    for (const auto& [name, t] : tones) {
      testkit::write_mp3(dir / name, t, testkit::Mp3Format{44100, 2, 64});
      out[name] = testkit::read_file(dir / name);
    }
    return out;
  }();
  return tracks;
}

std::vector<std::u16string> texts(size_t count, const std::map<size_t, std::u16string>& set) {
  std::vector<std::u16string> t(count);
  for (const auto& [i, s] : set) t[i] = s;
  return t;
}

// Station files: 0 jazz, 2 missing, 20 Chinese, 4 rock; the beds at 1, 3,
// 23 and 24.
testkit::RadioTablesData radioTables() {
  testkit::RadioTablesData d;
  for (size_t i = 0; i < d.settings.size(); ++i) d.settings[i] = static_cast<uint8_t>(i + 1);
  d.stations = {{0, 0, 1, 2}, {3, 2, 3, 4}, {6, 20, 5, 999}, {9, 4, 6, 7}};
  d.trackNames.resize(26);
  for (size_t i = 0; i < d.trackNames.size(); ++i) d.trackNames[i] = "unused" + std::to_string(i) + ".mp3";
  d.trackNames[0] = "jazz.mp3";
  d.trackNames[1] = "bed_city.mp3";
  d.trackNames[2] = "missing.mp3";
  d.trackNames[3] = "bed_rain.mp3";
  d.trackNames[4] = "rock.mp3";
  d.trackNames[20] = "Chinese.mp3";
  d.trackNames[23] = "bed_harbour.mp3";
  d.trackNames[24] = "bed_storm.mp3";
  return d;
}

// The radio's text tables. Each ends in a record the radio does not read,
// so a table can be cut after the last text the radio uses.
std::vector<std::u16string> pdaTexts() {
  return texts(114, {{1, u"Jazz PDA"}, {3, u"Gone PDA"}, {5, u"Chinese PDA"}, {6, u"Rock PDA"}, {100, u"First"},
                     {112, u"Ambience"}, {113, u"Unused"}});
}
std::vector<std::u16string> mainTexts() {
  return texts(65, {{2, u"Jazz FM"}, {4, u"Gone FM"}, {7, u"Rock \u00c9t\u00e9"}, {63, u"Music Box"}, {64, u"Unused"}});
}

// A table's bytes cut one byte into record `record`: the records before it
// are whole.
Bytes cutInside(const std::vector<std::u16string>& strings, size_t record) {
  Bytes bytes = testkit::tbq_bytes(strings);
  size_t at = 8;
  for (size_t i = 0; i < record; ++i) at += 2 + 2 * strings[i].size();
  bytes.resize(at + 1);
  return bytes;
}

// A data folder with the radio's files; the tables are given.
void addRadioFiles(testkit::DataFolder& folder, const Bytes& tables) {
  folder.loose("radio_tables.bin", tables);
  for (const auto& [name, bytes] : trackBytes()) folder.loose(name, bytes);
  const testkit::SpriteRecord logo{{0, 0, 0, 0}, 0, 0, 0, 0, 4, 4};
  folder.wad_entry("SS_Radio.bin", testkit::sprite_set(std::span(&logo, 1)));
  std::vector<uint8_t> rgba(8 * 8 * 4, 0xC0);
  folder.loose("ss_radio.png", testkit::rgba_png(8, 8, rgba));
  testkit::add_tbq(folder, "e_pda.tbq", pdaTexts());
  testkit::add_tbq(folder, "e_main.tbq", mainTexts());
}

class RadioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESTKIT_REQUIRE_TOOLS("sox", "lame");
    trackBytes();
    setenv("ZOQ_HEADLESS", "1", 1);
    Audio_Shutdown();
    ASSERT_TRUE(Audio_Init());
    SDL_PauseAudioDevice(AudioDevice::id(), 1);
    OS_SetDocumentsRoot(saves.path().string());
    addRadioFiles(folder, testkit::radio_tables_bin(radioTables()));
    folder.write();
    game = std::make_unique<Game>();
    Vehicle car;
    car.id = 5;
    game->vehicles.push_back(car);
    car.id = 6;
    game->vehicles.push_back(car);
  }
  void TearDown() override {
    radio.shutdown();
    Audio_Shutdown();
  }

  bool init() { return radio.init(folder.dir(), {}); }
  void enter(int vehicle) {
    game->playerVehicle = vehicle;
    radio.update(*game);
  }
  void rain(float value) { game->world.cycle.values[TimeCycle::kRain] = value; }

  testkit::TempDir saves{"zoq-radio-saves"};
  testkit::DataFolder folder;
  std::unique_ptr<Game> game;
  Radio radio;
};

TEST_F(RadioTest, StationsComeFromTheTablesWithTheExtraStationLast) {
  ASSERT_TRUE(init());
  ASSERT_EQ(radio.stations.size(), 5u);
  const bool available[] = {true, false, true, true, true};
  const double length[] = {2.0, 0.0, 1.0, 3.0, 0.0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Radio::Station& s = radio.stations[i];
    EXPECT_EQ(radio.stationAvailable(i), available[i]);
    EXPECT_DOUBLE_EQ(s.length, length[i]);
    EXPECT_GE(s.position, 0.0);
    EXPECT_LT(s.position, std::max(length[i], 1e-9));
    EXPECT_EQ(s.listened, 0.0);
  }
  EXPECT_STREQ(radio.stationName(0), "Jazz FM");
  EXPECT_STREQ(radio.stationName(1), "Gone FM");
  EXPECT_STREQ(radio.stationName(2), "SinoWav FM");  // file 20 named by its file; no e_main text
  EXPECT_STREQ(radio.stationName(3), "Rock \xc3\x89t\xc3\xa9");
  EXPECT_STREQ(radio.stationName(4), "Ambience");
  EXPECT_EQ(radio.stationName(5), nullptr);
  EXPECT_EQ(radio.stationName(-1), nullptr);
  EXPECT_FALSE(radio.stationAvailable(5));
  EXPECT_EQ(radio.stations[4].spriteId, 14);
  EXPECT_EQ(radio.stations[4].file, -1);
  EXPECT_EQ(radio.stations[3].path, folder.dir() + "/rock.mp3");
  EXPECT_EQ(radio.title, "Music Box");
  EXPECT_NE(radio.logoTexture, 0u);
  EXPECT_EQ(radio.selected, 0);
  EXPECT_EQ(radio.playing, -1);
  EXPECT_EQ(radio.volumeLevel, 8);
}

TEST_F(RadioTest, InitFailsWithoutItsFilesOrWhenTheWindowCloses) {
  std::filesystem::remove(folder.path() / "radio_tables.bin");
  EXPECT_FALSE(init());
  EXPECT_TRUE(radio.stations.empty());

  testkit::DataFolder noSprites;
  noSprites.loose("radio_tables.bin", testkit::radio_tables_bin(radioTables()));
  noSprites.write();
  EXPECT_FALSE(radio.init(noSprites.dir(), {}));

  addRadioFiles(folder, testkit::radio_tables_bin(radioTables()));
  folder.write();
  int calls = 0;
  EXPECT_FALSE(radio.init(folder.dir(), [&calls] { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(radio.stations.empty());
  EXPECT_EQ(radio.logoTexture, 0u);
  radio.update(*game);  // a radio without stations does nothing
  EXPECT_FALSE(Audio_MusicPlaying());
  EXPECT_FALSE(std::filesystem::exists(saves / "radio.dat"));
}

// A text table that fails to load is a missing table, even when the texts
// the radio uses came before the damage: its names stay empty and, without
// e_main's title, the app shows its own, as it does when the title text is
// empty in a whole table.
TEST_F(RadioTest, TextTableThatFailsToLoadNamesNothing) {
  constexpr size_t kWhole = SIZE_MAX;
  using Names = std::array<const char*, 5>;
  const Names pdaWhole = {"Jazz PDA", "Gone PDA", "SinoWav FM", "Rock PDA", "Ambience"};
  const Names mainWhole = {"Jazz FM", "Gone FM", "", "Rock \xc3\x89t\xc3\xa9", ""};
  const Names pdaMissing = {"", "", "SinoWav FM", "", ""};  // file 20 is still named by its file
  const Names mainMissing = {"", "", "", "", ""};
  const std::vector<std::u16string> mainFull = mainTexts(), mainEmpty(65);
  struct Case {
    const char* what;
    size_t pdaCut, mainCut;  // the record each table is cut inside
    const std::vector<std::u16string>& mainStrings;
    const Names& pda;
    const Names& main;
    const char* title;
    const char* heading;
  };
  const Case cases[] = {
      {"both cut inside record 5", 5, 5, mainFull, pdaMissing, mainMissing, "", "Music Player"},
      {"both cut after the last text used", 113, 64, mainFull, pdaMissing, mainMissing, "", "Music Player"},
      {"e_pda.tbq cut", 5, kWhole, mainFull, pdaMissing, mainWhole, "Music Box", "Music Box"},
      {"e_main.tbq cut", kWhole, 5, mainFull, pdaWhole, mainMissing, "", "Music Player"},
      {"whole tables", kWhole, kWhole, mainFull, pdaWhole, mainWhole, "Music Box", "Music Box"},
      {"e_main.tbq of empty texts", kWhole, kWhole, mainEmpty, pdaWhole, mainMissing, "", "Music Player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto table = [](const std::vector<std::u16string>& strings, size_t cut) {
      return cut == kWhole ? testkit::tbq_bytes(strings) : cutInside(strings, cut);
    };
    folder.loose("e_pda.tbq", table(pdaTexts(), c.pdaCut));
    folder.loose("e_main.tbq", table(c.mainStrings, c.mainCut));
    folder.write();
    ASSERT_TRUE(init());
    ASSERT_EQ(radio.stations.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(radio.stations[i].pdaName, c.pda[i]);
      EXPECT_EQ(radio.stations[i].name, c.main[i]);
    }
    EXPECT_EQ(radio.title, c.title);
    EXPECT_STREQ(radio.heading(), c.heading);
  }
}

// The table file that the Dizoda extracts from the test kit's game library.
TEST_F(RadioTest, TablesExtractedFromTheGameLibraryLoad) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  auto files = dizoda::extract_tables(testkit::build_gamelib({"PLAUSIBLE_TABLES"}));
  ASSERT_TRUE(files.has_value()) << files.error();
  for (const dizoda::TableFile& f : *files)
    if (f.name == "radio_tables.bin") folder.loose("radio_tables.bin", f.bytes);
  folder.write();
  ASSERT_TRUE(init());
  ASSERT_EQ(radio.stations.size(), 12u);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(radio.stationAvailable(i));
    EXPECT_DOUBLE_EQ(radio.stations[i].length, 1.0);
    EXPECT_LT(radio.stations[i].position, 1.0);
  }
  EXPECT_STREQ(radio.stationName(0), "First");  // e_pda text 100; e_main has no text 200
  EXPECT_EQ(radio.stations[10].file, 32);
  EXPECT_EQ(radio.stations[10].pdaName, "Radio_Track");
  EXPECT_EQ(radio.stations[11].file, -1);
  EXPECT_TRUE(radio.stationAvailable(11));
}

TEST_F(RadioTest, CarAdoptsTheStationAndKeepsItsOwn) {
  ASSERT_TRUE(init());
  enter(0);  // a car without a station takes the radio's
  EXPECT_EQ(game->vehicles[0].radioStation, 0);
  EXPECT_EQ(radio.playing, 0);
  EXPECT_TRUE(Audio_MusicPlaying());
  radio.select(3, *game);
  EXPECT_EQ(game->vehicles[0].radioStation, 3);
  EXPECT_EQ(radio.playing, 3);

  enter(-1);  // on foot: the bed
  EXPECT_EQ(radio.playing, -1);
  EXPECT_EQ(radio.lastCar, 0u);
  EXPECT_EQ(radio.bed, 1);

  enter(1);
  EXPECT_EQ(game->vehicles[1].radioStation, 3);
  radio.select(0, *game);
  EXPECT_EQ(game->vehicles[1].radioStation, 0);
  EXPECT_EQ(radio.playing, 0);

  enter(0);  // the first car again: its own station
  EXPECT_EQ(radio.selected, 3);
  EXPECT_EQ(radio.playing, 3);
  EXPECT_EQ(radio.lastCar, 5u);

  radio.select(-1, *game);  // wraps to the extra station: beds in the car
  EXPECT_EQ(radio.selected, 4);
  EXPECT_EQ(radio.playing, -1);
  EXPECT_EQ(radio.bed, 1);

  game->vehicles[1].isBike = 1;
  enter(1);
  EXPECT_EQ(radio.lastCar, 0u);
  EXPECT_EQ(radio.playing, -1);
  EXPECT_EQ(game->vehicles[1].radioStation, 0);  // not touched on a bike
}

TEST_F(RadioTest, SwitchingBackResumesWhereTheStationWouldBe) {
  ASSERT_TRUE(init());
  const double start = radio.stations[3].position;
  radio.select(3, *game);
  enter(0);
  ASSERT_EQ(radio.playing, 3);
  EXPECT_DOUBLE_EQ(Audio_MusicPosition(), start);
  for (int i = 0; i < 20; ++i) audiotest::pull();
  const double expected = std::fmod(start + 20.0 * kAudioBufferFrames / kAudioRate, 3.0);
  radio.select(0, *game);
  EXPECT_NEAR(radio.stations[3].position, expected, 1e-9);
  radio.select(3, *game);
  EXPECT_NEAR(Audio_MusicPosition(), expected, 1e-9);
}

TEST_F(RadioTest, CycleAndTuneSkipStationsWithoutATrack) {
  ASSERT_TRUE(init());
  enter(0);
  radio.cycle(1, *game);
  EXPECT_EQ(radio.selected, 2);  // station 1 has no track
  radio.cycle(-1, *game);
  EXPECT_EQ(radio.selected, 0);
  EXPECT_FALSE(radio.tune(1, *game));
  EXPECT_FALSE(radio.tune(7, *game));
  EXPECT_TRUE(radio.tune(3, *game));
  EXPECT_EQ(radio.playing, 3);
  enter(-1);
  EXPECT_FALSE(radio.tune(0, *game));  // on foot
}

// Crossing x = 1540 units: the old bed fades out 10 a tick while it plays
// above 10, then the harbour bed starts and fades in to 75.
TEST_F(RadioTest, AmbienceBedsFadeAcrossTheHarbourLineAndFollowTheRain) {
  ASSERT_TRUE(init());
  game->player.pos[0] = 1000 * 4096;
  for (int i = 0; i < 5; ++i) enter(-1);
  EXPECT_EQ(radio.bed, 1);
  EXPECT_EQ(radio.bedVolume, 50);

  game->player.pos[0] = 0x604001;
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 13; ++i) {
    enter(-1);
    seen.push_back({radio.bed, radio.bedVolume});
  }
  const std::vector<std::pair<int, int>> want = {{1, 40},  {1, 30},  {1, 20},  {1, 10},  {23, 10},
                                                 {23, 20}, {23, 30}, {23, 40}, {23, 50}, {23, 60},
                                                 {23, 70}, {23, 75}, {23, 75}};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(Audio_MusicPlaying());

  rain(2048.0f);
  for (int i = 0; i < 20; ++i) enter(-1);
  EXPECT_EQ(radio.bed, 24);
  EXPECT_EQ(radio.bedVolume, 40);
  game->player.pos[0] = 0x604000;  // the line itself is the city
  for (int i = 0; i < 20; ++i) enter(-1);
  EXPECT_EQ(radio.bed, 3);
  EXPECT_EQ(radio.bedVolume, 25);
}

TEST_F(RadioTest, RadioDatKeepsPositionsListeningSelectionAndVolumeAcrossARestart) {
  ASSERT_TRUE(init());
  radio.select(3, *game);
  enter(0);
  for (int i = 0; i < 10; ++i) audiotest::pull();
  radio.stations[0].listened = 12.5;
  EXPECT_FALSE(radio.setVolume(11));
  EXPECT_FALSE(radio.setVolume(-1));
  EXPECT_EQ(radio.volumeLevel, 8);
  EXPECT_TRUE(radio.setVolume(3));
  EXPECT_TRUE(std::filesystem::exists(saves / "radio.dat"));
  const double rock = Audio_MusicPosition();
  const double jazz = radio.stations[0].position;
  radio.shutdown();  // records the playing station and writes radio.dat
  EXPECT_FALSE(Audio_MusicPlaying());

  Radio again;
  ASSERT_TRUE(again.init(folder.dir(), {}));
  EXPECT_EQ(again.selected, 3);
  EXPECT_EQ(again.volumeLevel, 3);
  EXPECT_DOUBLE_EQ(again.stations[3].position, rock);
  EXPECT_DOUBLE_EQ(again.stations[0].position, jazz);
  EXPECT_EQ(again.stations[0].listened, 12.5);
  again.shutdown();

  // A file of another station count is ignored whole.
  RadioDat other;
  other.selected = 1;
  other.volume = 1;
  other.stations.resize(6);
  ASSERT_TRUE(other.write());
  ASSERT_TRUE(again.init(folder.dir(), {}));
  EXPECT_EQ(again.selected, 0);
  EXPECT_EQ(again.volumeLevel, 8);
  again.shutdown();
}

// A track that can no longer be played turns its station off instead of
// being opened again every tick; once the radio moves on it may try again.
TEST_F(RadioTest, TrackThatFailsIsNotRetriedEveryTick) {
  ASSERT_TRUE(init());
  const auto rock = folder.path() / "rock.mp3";
  testkit::write_file(rock, std::vector<uint8_t>(4000, 0x20));
  enter(0);
  radio.select(3, *game);
  EXPECT_EQ(radio.playing, -1);
  EXPECT_FALSE(radio.stationAvailable(3));
  enter(0);
  EXPECT_EQ(radio.bed, 1);  // the beds fill in

  testkit::write_file(rock, trackBytes().at("rock.mp3"));
  for (int i = 0; i < 3; ++i) enter(0);
  EXPECT_EQ(radio.playing, -1);  // not tried again while still selected

  radio.select(0, *game);
  EXPECT_EQ(radio.playing, 0);
  EXPECT_TRUE(radio.stationAvailable(3));
  radio.select(3, *game);
  EXPECT_EQ(radio.playing, 3);
}

}  // namespace
