// The table readers: each takes a valid file field by field, and refuses
// every bad size, magic and range of its format. A refused load leaves the
// record empty where the reader starts by emptying it, else as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/lookups.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"

namespace {

using testkit::Bytes;

// Names one byte image for the checks below; expectAccepted also uses it for files that must load,
// so the type does not mean the bytes are bad.
struct BadCase {
  std::string name;
  Bytes bytes;
};

// What every reader refuses, given one of its valid files.
std::vector<BadCase> frameCases(const Bytes& valid) {
  // Builds the refusals common to all formats from one valid file. Each reader must insist on the
  // exact size, reject empty and truncated files, and accept its 8-byte magic only unchanged.
  // valid must hold at least 8 bytes, or pop_back and the slices below are undefined.
  std::vector<BadCase> cases;
  Bytes b = valid;
  b.pop_back();
  cases.push_back({"OneByteShort", b});
  b = valid;
  b.push_back(0);
  cases.push_back({"OneByteLong", b});
  cases.push_back({"Empty", {}});
  // A file that stops right after the magic must fail, so a reader cannot accept a header with no
  // body behind it.
  cases.push_back({"MagicOnly", Bytes(valid.begin(), valid.begin() + 8)});
  cases.push_back({"ShortMagic", Bytes(valid.begin(), valid.begin() + 7)});
  // Flipping bit 0 of each magic byte gives one near miss per position: for example '3' (0x33)
  // becomes '2' (0x32), and a NUL becomes 0x01.
  for (size_t i = 0; i < 8; ++i) {
    b = valid;
    b[i] ^= 0x01;  // another version digit, or a letter, or padding that is not NUL
    cases.push_back({"MagicByte" + std::to_string(i), b});
  }
  return cases;
}

// Each put writes the same file name, table.bin, in the fixture's temporary directory. Every load
// therefore reads the bytes of the put that comes just before it.
class TableFiles : public ::testing::Test {
 protected:
  std::string put(const Bytes& bytes) { return dir_.write("table.bin", bytes).string(); }
  // put writes only table.bin, so this path is never created, and a load from it must fail as an
  // unreadable file.
  std::string missing() const { return (dir_ / "absent.bin").string(); }

  // Loads valid, then each bad case on top of it: every one is refused, and
  // the record is then empty (clears) or unchanged.
  template <typename Reader>
  void expectRefused(const Bytes& valid, const std::vector<BadCase>& cases, bool clears) {
    // A fresh Reader gets the valid file first, so the record holds data before the bad load.
    // Otherwise the unchanged check would only compare empty with empty. Reader must be copyable
    // and comparable with ==.
    for (const BadCase& c : cases) {
      Reader r;
      // An ASSERT inside this helper returns only from the helper, not from the calling test. The
      // test is still marked failed, but the statements after the call still run.
      ASSERT_TRUE(r.load(put(valid))) << "the valid file of " << c.name;
      const Reader before = r;
      EXPECT_FALSE(r.load(put(c.bytes))) << c.name;
      // Reader{} is the value-initialised empty record. Readers that reset themselves before
      // parsing must match it; the others must equal the snapshot taken after the valid load.
      EXPECT_TRUE(clears ? r == Reader{} : r == before) << c.name;
    }
    // The missing-file case runs last, on its own record. It starts from a successful load so that
    // it can be told apart from a reader that never loaded.
    Reader r;
    ASSERT_TRUE(r.load(put(valid)));
    const Reader before = r;
    EXPECT_FALSE(r.load(missing())) << "a missing file";
    EXPECT_TRUE(clears ? r == Reader{} : r == before) << "a missing file";
  }

  // Loads each file and expects it to be taken.
  template <typename Reader>
  void expectAccepted(const std::vector<BadCase>& files) {
    // A new record for each file. Only the return value is checked, since the contents of these
    // edge files are covered by the read tests.
    for (const BadCase& f : files) {
      Reader r;
      EXPECT_TRUE(r.load(put(f.bytes))) << f.name;
    }
  }

  testkit::TempDir dir_;
};

// Data is deduced from both arguments. The wrappers below therefore hand in a std::function, not a
// raw lambda, because a lambda's type cannot be matched to std::function<void(Data&)> during
// deduction.
template <typename Data>
Bytes build(Bytes (*write)(const Data&), std::function<void(Data&)> change) {
  Data d = Data::sample();
  change(d);
  return write(d);
}

// ---- gameplay_tables.bin ----------------------------------------------------

using testkit::GameplayTablesData;

// Serialises the sample gameplay data after change has edited it.
Bytes gameplay(std::function<void(GameplayTablesData&)> change) {
  return build(testkit::gameplay_tables_bin, change);
}

TEST_F(TableFiles, GameplayTablesReadEveryField) {
  GameplayTablesData d = GameplayTablesData::sample();
  // Plus and minus 2^35 are the edges the refusal test shows to be accepted; one past either edge
  // is refused.
  d.gearFactors[0] = -(int64_t{1} << 35);
  d.gearFactors[7] = int64_t{1} << 35;
  // 1 and 32768 are the ends of the accepted range for this field; 0 and 32769 are refused below.
  d.gearCountFactors[0] = 1;
  d.gearCountFactors[5] = 32768;
  d.laneRows[3] = -2;
  // 4096 is the largest accepted value; 4097 is refused below.
  d.doorOpenLimits[4] = 4096;
  // The writer takes the four values flat, and the reader pairs them as x then y: {-123456, 7}
  // becomes entry 0 and {654321, -8} becomes entry 1.
  d.doorSideOffsets = {-123456, 7, 654321, -8};
  const Bytes bytes = testkit::gameplay_tables_bin(d);
  // The format has one fixed length, so the edited sample must still serialise to exactly
  // kFileSize bytes.
  ASSERT_EQ(bytes.size(), GameplayTables::kFileSize);

  GameplayTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  EXPECT_EQ(t.gearFactors, d.gearFactors);
  EXPECT_EQ(t.gearCountFactors, d.gearCountFactors);
  EXPECT_EQ(t.laneRows, d.laneRows);
  EXPECT_EQ(t.laneColumns, d.laneColumns);
  EXPECT_EQ(t.laneTableA, d.laneTableA);
  EXPECT_EQ(t.laneTableB, d.laneTableB);
  EXPECT_EQ(t.doorOpenLimits, d.doorOpenLimits);
  EXPECT_EQ(t.doorSideOffsets[0].x, -123456);
  EXPECT_EQ(t.doorSideOffsets[0].y, 7);
  EXPECT_EQ(t.doorSideOffsets[1].x, 654321);
  EXPECT_EQ(t.doorSideOffsets[1].y, -8);
}

// Passing true means a refused load must leave GameplayTables equal to its value-initialised
// state, not keep the earlier valid data.
TEST_F(TableFiles, GameplayTablesRefuseBadFilesAndEndAllZero) {
  std::vector<BadCase> cases = frameCases(testkit::gameplay_tables_bin(GameplayTablesData::sample()));
  const int64_t bound = int64_t{1} << 35;
  // bound + 1 is 34359738369. This case, and the one below it, checks that both limits are
  // inclusive and nothing beyond them is accepted.
  cases.push_back({"GearFactorAbove", gameplay([&](auto& d) { d.gearFactors[2] = bound + 1; })});
  cases.push_back({"GearFactorBelow", gameplay([&](auto& d) { d.gearFactors[0] = -bound - 1; })});
  // The extreme int64 values must also fail, and not slip past the range test.
  cases.push_back({"GearFactorHuge", gameplay([](auto& d) { d.gearFactors[1] = INT64_MAX; })});
  cases.push_back({"GearFactorLowest", gameplay([](auto& d) { d.gearFactors[1] = INT64_MIN; })});
  cases.push_back({"GearCountFactor0", gameplay([](auto& d) { d.gearCountFactors[3] = 0; })});
  cases.push_back({"GearCountFactor32769", gameplay([](auto& d) { d.gearCountFactors[5] = 32769; })});
  cases.push_back({"GearCountFactorNegative", gameplay([](auto& d) { d.gearCountFactors[0] = -1; })});
  cases.push_back({"DoorLimit4097", gameplay([](auto& d) { d.doorOpenLimits[4] = 4097; })});
  expectRefused<GameplayTables>(testkit::gameplay_tables_bin(GameplayTablesData::sample()), cases, true);
}

// LoadGameplayTables takes a directory and reads the file named gameplay_tables.bin in it. The
// result lands in the global g_gameplayTables, which persists across tests in this process.
TEST_F(TableFiles, GameplayTablesLoadIntoTheSharedRecord) {
  GameplayTablesData d = GameplayTablesData::sample();
  d.gearCountFactors[2] = 777;
  dir_.write("gameplay_tables.bin", testkit::gameplay_tables_bin(d));
  ASSERT_TRUE(LoadGameplayTables(dir_.path().string()));
  // TheGameplayTables hands out the address of the global record itself, so callers see every
  // later load.
  EXPECT_EQ(TheGameplayTables(), &g_gameplayTables);
  EXPECT_EQ(TheGameplayTables()->gearCountFactors[2], 777);

  // Pointing at a directory that does not exist must fail and reset the global record to its empty
  // value, not leave the 777 from the load above.
  EXPECT_FALSE(LoadGameplayTables((dir_ / "nowhere").string()));
  EXPECT_TRUE(g_gameplayTables == GameplayTables{});
}

// Judged by the cases, the index is laneColumns[off] + 4 × (laneRows[pos] + lane), taken from
// table A or table B. The result is 0 when pos or off passes the 7 entries, or when the index is
// negative or above 51.
TEST_F(TableFiles, LaneLookupPicksATableEntryOrZero) {
  GameplayTablesData d = GameplayTablesData::sample();
  // Row 3 is 12, so lane 0 lands on 48 and lane 1 on 52, one past the end. Column 4 is -4, which
  // makes small negative sums possible.
  d.laneRows = {0, 1, 2, 12, -1, 5, 6};
  d.laneColumns = {0, 1, 2, 3, -4, 1, 2};
  GameplayTables t;
  ASSERT_TRUE(t.load(put(testkit::gameplay_tables_bin(d))));

  // One lookup call and its expected byte. The expected values are taken from the edited sample,
  // so the check does not depend on the sample's contents.
  struct Case {
    uint32_t pos, off;
    int32_t lane;
    bool tableA;
    uint8_t expected;
  };
  // For example {1, 2, 1}: laneRows[1] = 1, plus lane 1, gives 2; laneColumns[2] = 2; so the index
  // is 2 + 4 × 2 = 10, in either table.
  const Case cases[] = {
      {0, 0, 0, true, d.laneTableA[0]},
      {1, 2, 1, true, d.laneTableA[2 + 4 * 2]},
      {1, 2, 1, false, d.laneTableB[10]},
      {2, 3, 10, false, d.laneTableB[3 + 4 * 12]},  // index 51, the last
      {3, 0, 0, true, d.laneTableA[48]},
      {3, 0, 1, true, 0},  // index 52
      {4, 4, 2, true, d.laneTableA[0]},  // -4 + 4 × (-1 + 2) = 0
      {4, 4, 1, true, 0},  // negative index
      {0, 4, 0, true, 0},  // -4
      {7, 0, 0, true, 0},
      {0, 7, 0, true, 0},
      {0xFFFFFFFF, 0, 0, true, 0},
  };
  // The stream message prints the inputs, so a failing case can be identified.
  for (const Case& c : cases)
    EXPECT_EQ(t.laneLookup(c.pos, c.off, c.lane, c.tableA), c.expected) << c.pos << " " << c.off << " " << c.lane;
}

// ---- sound_tables.bin -------------------------------------------------------

using testkit::SoundTablesData;

// Sets the version before applying change, so a change can still override any field. The default
// change leaves the sample as it is.
Bytes sound(int version, std::function<void(SoundTablesData&)> change = [](auto&) {}) {
  // The wrapper captures version and change by reference. build calls it before sound returns,
  // while both still exist.
  return build(testkit::sound_tables_bin, std::function<void(SoundTablesData&)>([&](SoundTablesData& d) {
                 d.version = version;
                 change(d);
               }));
}

// Each newer version only appends a block: 3744 to 3828 adds 84 bytes of horn data, and 3828 to
// 3868 adds 40 bytes of grunt data.
TEST_F(TableFiles, SoundTablesReadEachVersion) {
  const SoundTablesData d = SoundTablesData::sample();
  struct Version {
    int version;
    size_t size;
  };
  for (Version v : {Version{2, 3744}, Version{3, 3828}, Version{4, 3868}}) {
    const Bytes bytes = sound(v.version);
    ASSERT_EQ(bytes.size(), v.size);
    SoundTables t;
    ASSERT_TRUE(t.load(put(bytes))) << v.version;
    // Horns exist from version 3 on; grunts exist only in version 4.
    EXPECT_EQ(t.hasHorns, v.version >= 3);
    EXPECT_EQ(t.hasGrunts, v.version == 4);

    const SoundTables::Event& e = t.events[7];
    EXPECT_EQ(e.source(), d.events[7].source);
    EXPECT_EQ(e.playMode(), d.events[7].playMode);
    EXPECT_EQ(e.defaultSample(), d.events[7].defaultSample);
    EXPECT_EQ(e.pan(), d.events[7].pan);
    // The raw byte accessor at offset 15 maps to extra13[2], so extra13 begins at byte 13 of an
    // event record.
    EXPECT_EQ(t.events[155].u8(15), d.events[155].extra13[2]);
    // at12 is a little-endian u32 at byte 12. tail[29] sits at byte 47, so tail begins at byte 18.
    EXPECT_EQ(t.vehicleSounds[19].u32(12), d.vehicleSounds[19].at12);
    EXPECT_EQ(t.vehicleSounds[19].u8(47), d.vehicleSounds[19].tail[29]);
    // The sample's flat crash list puts 155 at row 2, column 2; 155 is the highest event value the
    // reader accepts.
    EXPECT_EQ(t.crashEvents[2][2], 155u);
    // The flat list is cut into rows of three, so flat index 3 is row 1, column 0.
    EXPECT_EQ(t.crashEvents[1][0], d.crashEvents[3]);
    EXPECT_EQ(t.carried, d.carried);
    EXPECT_EQ(t.propSounds[56].sample, d.propSounds[56].sample);
    EXPECT_EQ(t.propSounds[56].volume, d.propSounds[56].volume);
    if (v.version >= 3) {
      // Step 1 of pattern 1 is bytes 20..23 of the block.
      EXPECT_EQ(t.hornPatterns[1][1].kind, d.hornPatterns[20]);
      // The duration is a little-endian u16 built from bytes 22 and 23 of the horn block.
      EXPECT_EQ(t.hornPatterns[1][1].duration, d.hornPatterns[22] | d.hornPatterns[23] << 8);
      EXPECT_EQ(t.hornVolumes, d.hornVolumes);
    } else {
      // Files older than version 3 leave the horn fields zero, not carried over from anywhere.
      EXPECT_EQ(t.hornPatterns[1][1].kind, 0);
      EXPECT_EQ(t.hornVolumes[0], 0);
    }
    // Rows of ten: row 1, column 9 is flat index 19. Versions without grunts read it as 0.
    EXPECT_EQ(t.fightGrunts[1][9], v.version == 4 ? d.fightGrunts[19] : 0);
  }
}

// Each refused value below sits one step past a bound that SoundTablesAcceptTheBoundsOfEachRange
// shows to be accepted, for example volume 128 against 127 and source 4 against 3.
TEST_F(TableFiles, SoundTablesRefuseBadFilesAndEndEmpty) {
  for (int version : {2, 3, 4}) {
    std::vector<BadCase> cases = frameCases(sound(version));
    cases.push_back({"PropVolume128", sound(version, [](auto& d) { d.propSounds[56].volume = 128; })});
    cases.push_back({"EventSource4", sound(version, [](auto& d) { d.events[0].source = 4; })});
    cases.push_back({"PlayMode0", sound(version, [](auto& d) { d.events[9].playMode = 0; })});
    cases.push_back({"PlayMode3", sound(version, [](auto& d) { d.events[155].playMode = 3; })});
    cases.push_back({"PanMinus2", sound(version, [](auto& d) { d.events[4].pan = -2; })});
    cases.push_back({"VehicleAt12Is25", sound(version, [](auto& d) { d.vehicleSounds[3].at12 = 25; })});
    cases.push_back({"VehicleAt16Negative", sound(version, [](auto& d) { d.vehicleSounds[19].at16 = -1; })});
    cases.push_back({"VehicleAt17Is7", sound(version, [](auto& d) { d.vehicleSounds[0].at17 = 7; })});
    cases.push_back({"CrashEvent156", sound(version, [](auto& d) { d.crashEvents[8] = 156; })});
    expectRefused<SoundTables>(sound(version), cases, true);
  }
  // The magic decides the blocks: a version 3 magic on version 4's bytes
  // leaves 40 bytes over, a version 4 magic on version 3's bytes runs short.
  Bytes v4AsV3 = sound(4);
  // Byte 6 of this format's magic holds the version digit. Changing it alone makes the reader
  // expect the block layout of the other version.
  v4AsV3[6] = '3';
  Bytes v3AsV4 = sound(3);
  v3AsV4[6] = '4';
  Bytes v5 = sound(4);
  // A version the reader does not know must be refused, even though the body is a valid version 4
  // body.
  v5[6] = '5';
  expectRefused<SoundTables>(sound(4), {{"Version4AsVersion3", v4AsV3}, {"Version3AsVersion4", v3AsV4}, {"Version5", v5}},
                             true);
}

// Each file puts fields right on their limits: pan -1 and 127, source 3, play mode 2, the vehicle
// values 24, 127 and 6, crash event 155 and volume 127.
TEST_F(TableFiles, SoundTablesAcceptTheBoundsOfEachRange) {
  expectAccepted<SoundTables>({
      {"PanMinus1AndFixed127", sound(4, [](auto& d) { d.events[0].pan = -1, d.events[1].pan = 127; })},
      {"Source3Mode2", sound(4, [](auto& d) { d.events[0].source = 3, d.events[0].playMode = 2; })},
      {"VehicleBounds", sound(2, [](auto& d) { d.vehicleSounds[0] = {{}, 24, 127, 6, {}}; })},
      {"CrashEvent155Volume127", sound(3, [](auto& d) { d.crashEvents[0] = 155, d.propSounds[0].volume = 127; })},
  });
}

// ---- ped_comments.bin -------------------------------------------------------

using testkit::PedCommentsData;

// Serialises the sample comment tables after change has edited them.
Bytes comments(std::function<void(PedCommentsData&)> change) { return build(testkit::ped_comments_bin, change); }

TEST_F(TableFiles, PedCommentsReadEveryBlockAndSetLoaded) {
  PedCommentsData d = PedCommentsData::sample();
  // Kind 25's record: the u32 delays and the u64 next use.
  for (size_t i = 0; i < 32; ++i) d.kinds[25 * 32 + i] = static_cast<uint8_t>(i + 1);
  const Bytes bytes = testkit::ped_comments_bin(d);
  // The file has a fixed length: 1280 bytes.
  ASSERT_EQ(bytes.size(), 1280u);

  PedCommentTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  EXPECT_TRUE(t.loaded);
  // sampleRanges is stored flat as (first, count) pairs, 26 kinds per set. So [0][25].count is
  // flat index 51, and set 1 begins at flat index 52.
  EXPECT_EQ(t.sampleRanges[0][0].first, d.sampleRanges[0]);
  EXPECT_EQ(t.sampleRanges[0][25].count, d.sampleRanges[51]);
  EXPECT_EQ(t.sampleRanges[1][0].first, d.sampleRanges[52]);  // the second set follows the first
  EXPECT_EQ(t.sampleRanges[1][25].count, d.sampleRanges[103]);
  const PedCommentTables::Kind& k = t.kinds[25];
  EXPECT_EQ(k.leastSinceLast, 0x04030201u);
  EXPECT_EQ(k.randomDelay, 0x08070605u);
  EXPECT_EQ(k.leastBeforeRepeat, 0x0C0B0A09u);
  EXPECT_EQ(k.fixedDelay, 0x14131211u);
  EXPECT_EQ(k.nextUse, 0x201F1E1D1C1B1A19u);
  EXPECT_EQ(t.recentShort, d.recentShort);
  EXPECT_EQ(t.recentLong, d.recentLong);
}

TEST_F(TableFiles, PedCommentsRefuseBadRangesAndEndEmpty) {
  std::vector<BadCase> cases = frameCases(testkit::ped_comments_bin(PedCommentsData::sample()));
  // Writes one (first, count) pair at flat index 2 × (26 × set + kind), matching the layout read
  // above.
  auto range = [](size_t set, size_t kind, int32_t first, int32_t count) {
    return comments([=](auto& d) {
      d.sampleRanges[2 * (26 * set + kind)] = first;
      d.sampleRanges[2 * (26 * set + kind) + 1] = count;
    });
  };
  // Taken with the accepted cases, the rule is first ≤ 65535, count ≥ 0 and first + count ≤ 65536.
  // So 65535 + 2 fails, while 65535 + 1 and 0 + 65536 pass.
  cases.push_back({"First65535Count2", range(0, 3, 65535, 2)});
  // A first of 65536 fails even with a count of 0, so the bound on first holds on its own.
  cases.push_back({"First65536", range(1, 0, 65536, 0)});
  cases.push_back({"FirstNegative", range(1, 25, -1, 1)});
  cases.push_back({"CountNegative", range(0, 0, 0, -1)});
  cases.push_back({"Count65537", range(0, 10, 0, 65537)});
  expectRefused<PedCommentTables>(testkit::ped_comments_bin(PedCommentsData::sample()), cases, true);

  expectAccepted<PedCommentTables>({{"First65535Count1", range(0, 3, 65535, 1)},
                                    {"First0Count65536", range(1, 25, 0, 65536)},
                                    {"First65535Count0", range(1, 0, 65535, 0)}});
}

// ---- radio_tables.bin -------------------------------------------------------

using testkit::RadioTablesData;

// Serialises the sample radio tables after change has edited them.
Bytes radio(std::function<void(RadioTablesData&)> change) { return build(testkit::radio_tables_bin, change); }

TEST_F(TableFiles, RadioTablesReadStationsAndNames) {
  RadioTablesData d = RadioTablesData::sample();
  // 39 characters plus the NUL fill a 40-byte name field. Empty names and "..." are accepted,
  // while ".." is refused.
  d.trackNames[32] = std::string(39, 'n');
  d.trackNames[31] = "";
  d.trackNames[30] = "...";
  // Puts station 10 on the edges: sprite 31 (32 is refused), the last track index 32, and text id
  // 4095 (4096 is refused).
  d.stations[10] = {31, 32, 4095, 0};
  const Bytes bytes = testkit::radio_tables_bin(d);
  ASSERT_EQ(bytes.size(), 1522u);

  RadioTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  ASSERT_EQ(t.stations.size(), 11u);
  ASSERT_EQ(t.trackNames.size(), 33u);
  EXPECT_EQ(t.trackNames, d.trackNames);
  EXPECT_EQ(t.stations[10].spriteId, 31u);
  EXPECT_EQ(t.stations[10].firstTrack, 32);
  EXPECT_EQ(t.stations[10].pdaTextId, 4095u);
  EXPECT_EQ(t.stations[3].mainTextId, d.stations[3].mainTextId);
  EXPECT_EQ(t.settings, d.settings);
}

TEST_F(TableFiles, RadioTablesRefuseBadCountsRangesAndNames) {
  std::vector<BadCase> cases = frameCases(testkit::radio_tables_bin(RadioTablesData::sample()));
  // Sixteen stations is the most accepted; 17 is refused.
  cases.push_back({"Stations17", radio([](auto& d) {
                     while (d.stations.size() < 17) d.stations.push_back({});
                   })});
  cases.push_back({"Stations0", radio([](auto& d) { d.stations.clear(); })});
  // Every firstTrack is also reset to 0, so the only fault left is the empty track list.
  cases.push_back({"Tracks0", radio([](auto& d) {
                     d.trackNames.clear();
                     for (auto& s : d.stations) s.firstTrack = 0;
                   })});
  cases.push_back({"Tracks65", radio([](auto& d) { d.trackNames.resize(65, "x.mp3"); })});
  // A station count that disagrees with the 11 stations written must fail; so must an absurd track
  // count.
  cases.push_back({"StationCountTooLarge", radio([](auto& d) { d.stationCount = 12; })});
  cases.push_back({"TrackCountHuge", radio([](auto& d) { d.trackCount = 0xFFFFFFFF; })});
  // firstTrack must be below the track count; 33 equals the count here.
  cases.push_back({"FirstTrackIsTheCount", radio([](auto& d) { d.stations[2].firstTrack = 33; })});
  cases.push_back({"FirstTrackNegative", radio([](auto& d) { d.stations[0].firstTrack = -1; })});
  cases.push_back({"SpriteId32", radio([](auto& d) { d.stations[5].spriteId = 32; })});
  cases.push_back({"PdaText4096", radio([](auto& d) { d.stations[5].pdaTextId = 4096; })});
  cases.push_back({"MainText4096", radio([](auto& d) { d.stations[10].mainTextId = 4096; })});
  cases.push_back({"Setting32", radio([](auto& d) { d.settings[9] = 32; })});
  // A name that fills all 40 bytes has no terminator and is refused.
  cases.push_back({"NameWithoutNul", radio([](auto& d) { d.trackNames[4] = std::string(40, 'a'); })});
  // Names that hold a path separator, a drive colon or ".." are refused, so a track name cannot
  // leave its own folder.
  cases.push_back({"NameWithSlash", radio([](auto& d) { d.trackNames[0] = "music/a.mp3"; })});
  cases.push_back({"NameWithBackslash", radio([](auto& d) { d.trackNames[1] = "a\\b.mp3"; })});
  cases.push_back({"NameWithColon", radio([](auto& d) { d.trackNames[32] = "c:a.mp3"; })});
  cases.push_back({"NameTwoDots", radio([](auto& d) { d.trackNames[7] = ".."; })});
  expectRefused<RadioTables>(testkit::radio_tables_bin(RadioTablesData::sample()), cases, true);

  // Bytes after the first NUL of a name are not part of it.
  Bytes tail = testkit::radio_tables_bin(RadioTablesData::sample());
  tail[tail.size() - 1] = '/';
  RadioTables t;
  ASSERT_TRUE(t.load(put(tail)));
  EXPECT_EQ(t.trackNames.back(), RadioTablesData::sample().trackNames.back());
  // One station with one track, and 16 stations over 64 tracks, are the smallest and largest
  // accepted counts.
  expectAccepted<RadioTables>({{"OneStationOneTrack", radio([](auto& d) {
                                  d.stations.resize(1);
                                  d.stations[0].firstTrack = 0;
                                  d.trackNames.resize(1);
                                })},
                               {"SixteenStations64Tracks", radio([](auto& d) {
                                  d.stations.resize(16);
                                  d.trackNames.resize(64, "z.mp3");
                                  d.stations[15].firstTrack = 63;
                                })}});
}

// ---- wanted_tables.bin ------------------------------------------------------

using testkit::WantedTablesData;

// Serialises the sample wanted tables after change has edited them.
Bytes wanted(std::function<void(WantedTablesData&)> change) { return build(testkit::wanted_tables_bin, change); }

TEST_F(TableFiles, WantedTablesReadEveryField) {
  WantedTablesData d = WantedTablesData::sample();
  // The reader keeps all 32 bits, even though the order check further down looks only at the low
  // 16 (0x1770 here).
  d.levelThresholds[7] = 0xABCD1770;
  const Bytes bytes = testkit::wanted_tables_bin(d);
  ASSERT_EQ(bytes.size(), 484u);
  WantedTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  EXPECT_EQ(t.levelThresholds, d.levelThresholds);
  EXPECT_EQ(t.crimePoints, d.crimePoints);
  EXPECT_EQ(t.crimeCodes, d.crimeCodes);
  EXPECT_EQ(t.levelSettings, d.levelSettings);
  EXPECT_EQ(t.wantedExtra, d.wantedExtra);
}

TEST_F(TableFiles, WantedTablesRefuseBadValuesAndKeepTheRecord) {
  std::vector<BadCase> cases = frameCases(testkit::wanted_tables_bin(WantedTablesData::sample()));
  // Thresholds must rise strictly, judged on their low 16 bits.
  cases.push_back({"EqualThresholds", wanted([](auto& d) { d.levelThresholds[4] = d.levelThresholds[3]; })});
  cases.push_back({"FallingThreshold", wanted([](auto& d) { d.levelThresholds[7] = 1; })});
  // Compared as u16: 0x10000 is 0.
  cases.push_back({"ThresholdWrapsTo0", wanted([](auto& d) { d.levelThresholds[1] = 0x10000; })});
  cases.push_back({"CrimeCode26", wanted([](auto& d) { d.crimeCodes[12] = 26; })});
  // Row 0 may not go above 50, while other rows accept any value (see the accepted file below).
  cases.push_back({"TakeDownQuota51", wanted([](auto& d) { d.levelSettings[0][6] = 51; })});
  // Passing false means this reader keeps the earlier valid record when a load fails, instead of
  // emptying it.
  expectRefused<WantedTables>(testkit::wanted_tables_bin(WantedTablesData::sample()), cases, false);

  expectAccepted<WantedTables>({
      {"UpperHalvesDiffer", wanted([](auto& d) {
         // The low halves run 0 to 7 and rise, while the full values fall from 0x80000 to 0x10007,
         // so the file is accepted.
         for (size_t i = 0; i < 8; ++i) d.levelThresholds[i] = (uint32_t(8 - i) << 16) | uint32_t(i);
       })},
      {"QuotaOf50AndOtherRows51", wanted([](auto& d) {
         d.levelSettings[0].fill(50);
         d.levelSettings[1].fill(51);
         d.levelSettings[11].fill(0xFFFFFFFF);
         d.crimeCodes.fill(25);
       })},
  });
}

// ---- population_tables.bin --------------------------------------------------

using testkit::PopulationTablesData;

// Serialises the sample population tables after change has edited them.
Bytes population(std::function<void(PopulationTablesData&)> change) {
  return build(testkit::population_tables_bin, change);
}

TEST_F(TableFiles, PopulationTablesReadZonesAndProfiles) {
  PopulationTablesData d = PopulationTablesData::sample();
  // The eight int32 fields of a zone map in order to period, profile, modelList, makeup,
  // pedDensity, carDensity, dress and flag. The last two accept any int32.
  d.zones[3].fields = {1, 2, 123456, 7, 0, 255, INT32_MIN, INT32_MAX};
  const Bytes bytes = testkit::population_tables_bin(d);
  // 16 header bytes, then 40 bytes per zone (an 8-byte name and eight int32 fields) and 48 bytes
  // per profile (twelve int32 values).
  ASSERT_EQ(bytes.size(), 16u + 40 * 4 + 48 * 3);
  PopulationTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  ASSERT_EQ(t.zones.size(), 4u);
  ASSERT_EQ(t.profiles.size(), 3u);
  const PopulationTables::Zone& z = t.zones[3];
  // An 8-character name uses the whole field with no NUL, so it is read with an explicit length.
  EXPECT_EQ(std::string(z.name.data(), 8), "HARBOUR1");
  EXPECT_EQ(std::string(t.zones[0].name.data()), "DOCKS");
  EXPECT_EQ(z.period, 1);
  EXPECT_EQ(z.profile, 2);
  EXPECT_EQ(z.modelList, 123456);
  EXPECT_EQ(z.makeup, 7);
  EXPECT_EQ(z.pedDensity, 0);
  EXPECT_EQ(z.carDensity, 255);
  EXPECT_EQ(z.dress, INT32_MIN);
  EXPECT_EQ(z.flag, INT32_MAX);
  EXPECT_EQ(t.profiles[2], d.profiles[2]);
}

// Refused field values, each one past an accepted edge: period only 0 or 1, profile below the
// profile count, modelList at least 0, makeup below 8, densities 0 to 255, and profile values 0 to
// 255.
TEST_F(TableFiles, PopulationTablesRefuseBadCountsAndFields) {
  std::vector<BadCase> cases = frameCases(testkit::population_tables_bin(PopulationTablesData::sample()));
  auto field = [](size_t at, int32_t value) {
    return population([=](auto& d) { d.zones[1].fields[at] = value; });
  };
  cases.push_back({"Zones0", population([](auto& d) { d.zones.clear(); })});
  cases.push_back({"Zones4097", population([](auto& d) { d.zones.resize(4097, d.zones[0]); })});
  // Every zone's profile is reset to 0, so only the empty profile list is at fault.
  cases.push_back({"Profiles0", population([](auto& d) {
                     d.profiles.clear();
                     for (auto& z : d.zones) z.fields[1] = 0;
                   })});
  cases.push_back({"Profiles257", population([](auto& d) { d.profiles.resize(257); })});
  cases.push_back({"ZoneCountHuge", population([](auto& d) { d.zoneCount = 0xFFFFFFFF; })});
  // A name that is empty from its first byte is refused.
  cases.push_back({"NameStartsWithNul", population([](auto& d) { d.zones[2].name = ""; })});
  cases.push_back({"Period2", field(0, 2)});
  cases.push_back({"PeriodNegative", field(0, -1)});
  cases.push_back({"ProfileIsTheCount", field(1, 3)});
  cases.push_back({"ProfileNegative", field(1, -1)});
  cases.push_back({"ModelListNegative", field(2, -1)});
  cases.push_back({"Makeup8", field(3, 8)});
  cases.push_back({"PedDensity256", field(4, 256)});
  cases.push_back({"CarDensityNegative", field(5, -1)});
  cases.push_back({"ProfileValue256", population([](auto& d) { d.profiles[2][11] = 256; })});
  cases.push_back({"ProfileValueNegative", population([](auto& d) { d.profiles[0][0] = -1; })});
  expectRefused<PopulationTables>(testkit::population_tables_bin(PopulationTablesData::sample()), cases, true);

  // 4096 zones and 256 profiles are the largest accepted counts. Profile index 255 is the last
  // valid one.
  expectAccepted<PopulationTables>({{"LargestCounts", population([](auto& d) {
                                       d.zones.resize(4096, d.zones[0]);
                                       d.profiles.resize(256);
                                       d.zones[4095].fields[1] = 255;
                                     })},
                                    {"OneZoneOneProfile", population([](auto& d) {
                                       d.zones.resize(1);
                                       d.profiles.resize(1);
                                       d.zones[0].fields[1] = 0;
                                     })}});
}

// ---- weather_tables.bin -----------------------------------------------------

using testkit::WeatherTablesData;

// Serialises the sample weather tables after change has edited them.
Bytes weather(std::function<void(WeatherTablesData&)> change) { return build(testkit::weather_tables_bin, change); }

TEST_F(TableFiles, WeatherTablesReadRowsAndThunder) {
  const WeatherTablesData d = WeatherTablesData::sample();
  const Bytes bytes = testkit::weather_tables_bin(d);
  // A fixed 92-byte file.
  ASSERT_EQ(bytes.size(), 92u);
  WeatherTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  EXPECT_EQ(t.transitions, d.transitions);
  EXPECT_EQ(t.thunderSounds, d.thunderSounds);
}

TEST_F(TableFiles, WeatherTablesRefuseBadRowsAndKeepTheRecord) {
  std::vector<BadCase> cases = frameCases(testkit::weather_tables_bin(WeatherTablesData::sample()));
  // Raising one entry makes row 0 sum to 101. Each row may sum to at most 100, and an all-zero row
  // is allowed (see EmptyRows).
  cases.push_back({"RowSum101", weather([](auto& d) { d.transitions[0][7] = 11; })});
  // Bytes are unsigned: 200 + 200 is not a small signed sum.
  cases.push_back({"RowOfLargeBytes", weather([](auto& d) { d.transitions[5] = {200, 200, 0, 0, 0, 0, 0, 0}; })});
  // Thunder sound ids must fit in 16 bits.
  cases.push_back({"Thunder65536", weather([](auto& d) { d.thunderSounds[2] = 65536; })});
  // A refused weather load keeps the earlier record.
  expectRefused<WeatherTables>(testkit::weather_tables_bin(WeatherTablesData::sample()), cases, false);
  expectAccepted<WeatherTables>({{"EmptyRows", weather([](auto& d) {
                                    for (auto& row : d.transitions) row.fill(0);
                                    d.transitions[3][3] = 100;
                                  })}});
}

// ---- weapon_tables.bin ------------------------------------------------------

using testkit::WeaponTablesData;

// Serialises the sample weapon tables after change has edited them.
Bytes weapons(std::function<void(WeaponTablesData&)> change) { return build(testkit::weapon_tables_bin, change); }

TEST_F(TableFiles, WeaponTablesReadEveryRecord) {
  WeaponTablesData d = WeaponTablesData::sample();
  // Records are read as u32 words, so word 14 is byte offset 56, as the u32(56) check shows.
  d.weaponRecords[27][14] = 0xDEADBEEF;
  const Bytes bytes = testkit::weapon_tables_bin(d);
  ASSERT_EQ(bytes.size(), 1756u);
  WeaponTables t;
  ASSERT_TRUE(t.load(put(bytes)));
  EXPECT_EQ(t.weaponRecords[27].u32(56), 0xDEADBEEFu);
  EXPECT_EQ(t.weaponRecords[20].u32(8), d.weaponRecords[20][2]);
  EXPECT_EQ(t.weaponRecords[21].u32(44), d.weaponRecords[21][11]);
  EXPECT_EQ(t.defaultAmmo, d.defaultAmmo);
  EXPECT_EQ(t.weaponShared, d.weaponShared);
}

TEST_F(TableFiles, WeaponTablesRefuseBadValuesAndKeepTheRecord) {
  std::vector<BadCase> cases = frameCases(testkit::weapon_tables_bin(WeaponTablesData::sample()));
  // Sets one u32 word of one record; word w is at byte offset 4 × w.
  auto word = [](size_t weapon, size_t w, uint32_t value) {
    return weapons([=](auto& d) { d.weaponRecords[weapon][w] = value; });
  };
  // Shared values must lie from 1 to 127.
  cases.push_back({"SharedValue0", weapons([](auto& d) { d.weaponShared[0] = 0; })});
  cases.push_back({"SharedValue128", weapons([](auto& d) { d.weaponShared[2] = 128; })});
  // Word 11 may be at most 10 and word 2 at most 255. Words 5 and 6 must not be negative when read
  // as signed 32-bit values, so 0x7FFFFFFF is the largest accepted.
  cases.push_back({"At44Is11", word(0, 11, 11)});
  cases.push_back({"At8Is256", word(27, 2, 256)});
  cases.push_back({"At20Negative", word(13, 5, 0xFFFFFFFF)});
  cases.push_back({"At24Negative", word(20, 6, 0x80000000)});
  // A refused weapon load keeps the earlier record.
  expectRefused<WeaponTables>(testkit::weapon_tables_bin(WeaponTablesData::sample()), cases, false);
  expectAccepted<WeaponTables>({{"Bounds", weapons([](auto& d) {
                                   d.weaponRecords[0][11] = 10;
                                   d.weaponRecords[0][2] = 255;
                                   d.weaponRecords[0][5] = 0x7FFFFFFF;
                                   d.weaponShared = {127, 1, 127};
                                 })}});
}

// ---- shard_tables.bin -------------------------------------------------------

using testkit::ShardTablesData;

// Serialises the sample shard tables after change has edited them.
Bytes shards(std::function<void(ShardTablesData&)> change) { return build(testkit::shard_tables_bin, change); }

// There are nine groups. Each shard holds count points in fixed start and end arrays of
// kMaxPoints, and the slots past count must stay default Points.
TEST_F(TableFiles, ShardTablesFillOnlyTheCountedPoints) {
  const ShardTablesData d = ShardTablesData::sample();
  ShardTables t;
  ASSERT_TRUE(t.load(put(testkit::shard_tables_bin(d))));
  EXPECT_TRUE(t.loaded);
  for (size_t g = 0; g < 9; ++g) {
    ASSERT_EQ(t.variants[g].size(), d.groups[g].size()) << g;
    for (size_t s = 0; s < d.groups[g].size(); ++s) {
      const ShardTables::Shard& shard = t.variants[g][s];
      const ShardTablesData::Shard& want = d.groups[g][s];
      ASSERT_EQ(shard.count, want.start.size());
      // The loop covers every slot up to kMaxPoints, not just the counted ones, to prove the
      // unused slots are left zero.
      for (size_t p = 0; p < ShardTables::kMaxPoints; ++p) {
        const ShardTables::Point zero;
        const ShardTables::Point start = p < shard.count ? ShardTables::Point{want.start[p].x, want.start[p].y,
                                                                              want.start[p].u, want.start[p].v}
                                                         : zero;
        const ShardTables::Point end =
            p < shard.count ? ShardTables::Point{want.end[p].x, want.end[p].y, want.end[p].u, want.end[p].v} : zero;
        EXPECT_TRUE(shard.start[p] == start) << g << " " << s << " " << p;
        EXPECT_TRUE(shard.end[p] == end) << g << " " << s << " " << p;
      }
    }
  }
}

TEST_F(TableFiles, ShardTablesRefuseBadCountsAndKeepTheRecord) {
  std::vector<BadCase> cases = frameCases(testkit::shard_tables_bin(ShardTablesData::sample()));
  // Makes n distinct points so that shifted or swapped slots would show up; int16(-i) wraps only
  // for large i, which is not used here.
  auto points = [](size_t n) {
    std::vector<ShardTablesData::Point> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = {int16_t(i), int16_t(-i), 3, 4};
    return out;
  };
  // Groups hold 1 to 64 shards and shards hold 1 to 16 points. There must be exactly nine groups.
  cases.push_back({"Shards65", shards([&](auto& d) { d.groups[4].resize(65, {points(3), points(3)}); })});
  cases.push_back({"Shards0", shards([](auto& d) { d.groups[8].clear(); })});
  cases.push_back({"Points0", shards([](auto& d) { d.groups[0][0] = {}; })});
  cases.push_back({"Points17", shards([&](auto& d) { d.groups[2][1] = {points(17), points(17)}; })});
  cases.push_back({"EightGroups", shards([](auto& d) { d.groups.pop_back(); })});
  cases.push_back({"TenGroups", shards([](auto& d) { d.groups.push_back(d.groups[0]); })});
  // A refused shard load keeps the earlier record.
  expectRefused<ShardTables>(testkit::shard_tables_bin(ShardTablesData::sample()), cases, false);

  expectAccepted<ShardTables>({{"LargestGroupsAndShards", shards([&](auto& d) {
                                  for (auto& group : d.groups) group.assign(64, {points(16), points(16)});
                                })},
                               {"OnePointShards", shards([&](auto& d) {
                                  for (auto& group : d.groups) group.assign(1, {points(1), points(1)});
                                })}});
}

// A failed load on a new record leaves loaded false and every group empty.
TEST_F(TableFiles, ShardTablesStayUnloadedAfterAFailedFirstLoad) {
  ShardTables t;
  EXPECT_FALSE(t.load(missing()));
  EXPECT_FALSE(t.loaded);
  EXPECT_TRUE(t.variants[0].empty());
}

// ---- restart_tables.bin -----------------------------------------------------

using testkit::RestartTablesData;

Bytes restarts(std::function<void(RestartTablesData&)> change) { return build(testkit::restart_tables_bin, change); }

// Version 2 has a 16-byte header and two lists of 16-byte points (x, y, z, heading). Version 1 has
// a 12-byte header and the hospital list only.
TEST_F(TableFiles, RestartTablesReadBothVersions) {
  const RestartTablesData d = RestartTablesData::sample();
  const Bytes v2 = testkit::restart_tables_bin(d);
  ASSERT_EQ(v2.size(), 16u + 16 * 5 + 16 * 12);
  RestartTables t;
  ASSERT_TRUE(t.load(put(v2)));
  ASSERT_EQ(t.hospital.size(), 5u);
  ASSERT_EQ(t.police.size(), 12u);
  EXPECT_EQ(t.hospital[4].x, d.hospital[4].x);
  EXPECT_EQ(t.hospital[4].heading, d.hospital[4].heading);
  EXPECT_EQ(t.police[11].x, d.police[11].x);
  EXPECT_EQ(t.police[11].y, d.police[11].y);
  EXPECT_EQ(t.police[11].z, d.police[11].z);

  const Bytes v1 = restarts([](auto& d) { d.version = 1; });
  ASSERT_EQ(v1.size(), 12u + 16 * 5);
  // Loading version 1 over a version 2 record must clear the police list, not keep the earlier
  // twelve points.
  ASSERT_TRUE(t.load(put(v1)));
  EXPECT_EQ(t.hospital.size(), 5u);
  EXPECT_TRUE(t.police.empty());
  EXPECT_EQ(t.hospital[0].y, d.hospital[0].y);
}

TEST_F(TableFiles, RestartTablesRefuseBadCountsAndPoints) {
  // Coordinates must lie within ±40960000 and headings within ±360, both inclusive, as the Bounds
  // file shows.
  constexpr int32_t kReach = 40960000;
  for (int version : {1, 2}) {
    // Builds a file in the loop's version and then applies change, so every case is tested under
    // both magics.
    auto file = [&](std::function<void(RestartTablesData&)> change) {
      return restarts([&](auto& d) {
        d.version = version;
        change(d);
      });
    };
    std::vector<BadCase> cases = frameCases(file([](auto&) {}));
    cases.push_back({"Hospitals0", file([](auto& d) { d.hospital.clear(); })});
    cases.push_back({"Hospitals65", file([](auto& d) { d.hospital.resize(65); })});
    cases.push_back({"XAbove", file([](auto& d) { d.hospital[0].x = kReach + 1; })});
    cases.push_back({"YBelow", file([](auto& d) { d.hospital[4].y = -kReach - 1; })});
    cases.push_back({"ZAbove", file([](auto& d) { d.hospital[2].z = kReach + 1; })});
    cases.push_back({"Heading361", file([](auto& d) { d.hospital[1].heading = 361; })});
    cases.push_back({"HeadingMinus361", file([](auto& d) { d.hospital[1].heading = -361; })});
    // Police points exist only in version 2, so their checks apply only there.
    if (version == 2) {
      cases.push_back({"Police0", file([](auto& d) { d.police.clear(); })});
      cases.push_back({"Police65", file([](auto& d) { d.police.resize(65); })});
      cases.push_back({"PoliceHeading361", file([](auto& d) { d.police[11].heading = 361; })});
      cases.push_back({"PoliceZBelow", file([](auto& d) { d.police[0].z = -kReach - 1; })});
    }
    expectRefused<RestartTables>(file([](auto&) {}), cases, true);
  }
  // Version 1's points under version 2's magic lack the police count.
  Bytes relabelled = restarts([](auto& d) { d.version = 1; });
  // In this format the version digit is byte 7 of the magic. Relabelling makes the reader look for
  // a police count that the version 1 body never wrote.
  relabelled[7] = '2';
  expectRefused<RestartTables>(testkit::restart_tables_bin(RestartTablesData::sample()),
                               {{"Version1BodyUnderVersion2", relabelled}}, true);

  // Puts every coordinate and heading on its limit and fills both lists to 64, the largest count
  // accepted.
  expectAccepted<RestartTables>({{"Bounds", restarts([](auto& d) {
                                    d.hospital[0] = {kReach, -kReach, kReach, -360};
                                    d.police[0] = {-kReach, kReach, -kReach, 360};
                                    d.hospital.resize(64, d.hospital[0]);
                                    d.police.resize(64, d.police[0]);
                                  })}});
}

}  // namespace
