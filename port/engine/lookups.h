// Readers of the small tables that the Dizoda writes into the data folder
// (<name>_tables.bin, ped_comments.bin), one class with a load per file.
//
// Every reader follows one frame: the whole file is read into memory, an
// 8-byte magic (compared as one 64-bit value) selects the accepted version,
// the blocks are read in file order with one exact read each, the file must
// end right after the last block, the range checks run in a fixed order, and
// only when all of that passed are the values committed. A reader never
// prints and never throws; load returns false and the caller reports it.
// Readers that empty their record before reading say so; the others keep
// their earlier contents when a load fails.
//
// Records hold the blocks in file order without the magic. Fields whose use
// belongs to another subsystem are carried as they are, named by offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The bytes of the file at a host path as a binary input stream. The read's
// result is not consulted: a file that does not open (or is larger than any
// table can be) gives an empty stream, so a missing file fails like an
// invalid one at the first read.
std::istringstream openTable(const std::string& path);

// A record carried byte for byte, with little-endian field access by offset.
template <size_t N>
struct TableRecord {
  std::array<uint8_t, N> bytes{};

  uint8_t u8(size_t at) const { return bytes[at]; }
  int8_t i8(size_t at) const { return static_cast<int8_t>(bytes[at]); }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  uint32_t u32(size_t at) const { return uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16; }
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }

  bool operator==(const TableRecord&) const = default;
};

// ---- gameplay_tables.bin ------------------------------------------------

struct GameplayTables {
  static constexpr char kMagic[9] = "ZOQGAME1";
  static constexpr size_t kFileSize = 240;

  struct Offset {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const Offset&) const = default;
  };

  std::array<int64_t, 8> gearFactors{};       // gear + 1 for gears -1..6; ±2^35
  std::array<int32_t, 6> gearCountFactors{};  // gear count - 1; 1..32768
  std::array<int8_t, 7> laneRows{};
  std::array<int8_t, 7> laneColumns{};
  std::array<uint8_t, 52> laneTableA{};  // 13 rows of 4
  std::array<uint8_t, 52> laneTableB{};
  std::array<uint16_t, 5> doorOpenLimits{};   // doors 0..3 and the fifth opening; 0..4096
  std::array<Offset, 2> doorSideOffsets{};    // by door index & 1

  bool operator==(const GameplayTables&) const = default;

  // Empties the record, then reads it. False (the record all zero) when the
  // file is missing or invalid.
  bool load(const std::string& path);

  // The AI lane conversion: 0 when posIndex or offIndex is above 6 or the
  // combined index falls outside the 52-entry tables; else the entry of
  // table A (useTableA) or B.
  uint8_t laneLookup(uint32_t posIndex, uint32_t offIndex, int32_t lane, bool useTableA) const;
};

extern GameplayTables g_gameplayTables;
const GameplayTables* TheGameplayTables();
// Loads dataDir + "/gameplay_tables.bin" into g_gameplayTables.
bool LoadGameplayTables(const std::string& dataDir);

// ---- sound_tables.bin ---------------------------------------------------

struct SoundTables {
  struct Event : TableRecord<16> {
    uint32_t source() const { return u32(0); }       // 0..3
    uint32_t playMode() const { return u32(4); }     // 1 or 2
    uint16_t defaultSample() const { return u16(8); }
    int8_t pan() const { return i8(12); }            // -1 by direction, else fixed 0..127
  };
  // Checked: u32 at +12 ≤ 24, i8 at +16 ≥ 0, byte at +17 ≤ 6.
  struct VehicleSound : TableRecord<48> {};
  struct PropSound {
    uint16_t sample = 0;  // resident sample
    uint8_t volume = 0;   // 0..127
    uint8_t extra = 0;

    bool operator==(const PropSound&) const = default;
  };
  struct HornStep {
    uint8_t kind = 0;
    uint8_t extra = 0;
    uint16_t duration = 0;

    bool operator==(const HornStep&) const = default;
  };

  static constexpr size_t kEvents = 156;

  std::array<Event, kEvents> events{};
  std::array<VehicleSound, 20> vehicleSounds{};
  std::array<std::array<uint32_t, 3>, 3> crashEvents{};  // light, medium, heavy impacts
  std::array<uint8_t, 16> carried{};
  std::array<PropSound, 57> propSounds{};
  std::array<std::array<HornStep, 4>, 5> hornPatterns{};  // versions 3 and 4
  std::array<uint8_t, 4> hornVolumes{};                   // versions 3 and 4
  bool hasHorns = false;
  std::array<std::array<uint16_t, 10>, 2> fightGrunts{};  // version 4
  bool hasGrunts = false;

  bool operator==(const SoundTables&) const = default;

  // Empties the record, then reads version 2, 3 or 4.
  bool load(const std::string& path);
};

// ---- ped_comments.bin ---------------------------------------------------

struct PedCommentTables {
  static constexpr size_t kKinds = 26;

  struct SampleRange {
    int32_t first = 0;  // 0..65535
    int32_t count = 0;  // 0..65536 - first

    bool operator==(const SampleRange&) const = default;
  };
  struct Kind {
    uint32_t leastSinceLast = 0;     // +0: since the same ped's last comment
    uint32_t randomDelay = 0;        // +4: random extra delay before reuse
    uint32_t leastBeforeRepeat = 0;  // +8: before the same ped repeats the kind
    uint32_t field12 = 0;
    uint32_t fixedDelay = 0;  // +16: fixed delay before reuse
    uint32_t field20 = 0;
    uint64_t nextUse = 0;  // +24: earliest time of the next use; the comment logic rewrites it

    bool operator==(const Kind&) const = default;
  };

  // Set 0 for every body model but 0, set 1 for body model 0.
  std::array<std::array<SampleRange, kKinds>, 2> sampleRanges{};
  std::array<Kind, kKinds> kinds{};
  std::array<uint32_t, 2> recentShort{};
  std::array<uint32_t, 4> recentLong{};
  bool loaded = false;

  bool operator==(const PedCommentTables&) const = default;

  // Empties the record (loaded false), then reads it.
  bool load(const std::string& path);
};

// ---- radio_tables.bin ---------------------------------------------------

struct RadioTables {
  static constexpr size_t kMaxStations = 16;
  static constexpr size_t kMaxTracks = 64;
  static constexpr size_t kNameField = 40;

  struct Station {
    uint32_t spriteId = 0;    // 0..31
    int32_t firstTrack = 0;   // index into trackNames
    uint32_t pdaTextId = 0;   // 0..4095
    uint32_t mainTextId = 0;  // 0..4095

    bool operator==(const Station&) const = default;
  };

  std::vector<Station> stations;
  std::vector<std::string> trackNames;  // plain file names: no "/", "\", ":" and not ".."
  std::array<uint8_t, 10> settings{};   // volume sprite ids of volumes 1..10, each 0..31

  bool operator==(const RadioTables&) const = default;

  // Empties the record, then reads it.
  bool load(const std::string& path);
};

// ---- wanted_tables.bin --------------------------------------------------

struct WantedTables {
  std::array<uint32_t, 8> levelThresholds{};  // low 16 bits: the rating bound of levels 0..7
  std::array<uint16_t, 26> crimePoints{};     // by crime code
  std::array<uint32_t, 13> crimeCodes{};      // each 0..25
  std::array<std::array<uint32_t, 7>, 12> levelSettings{};  // row 0: take-down quota, 0..50
  uint32_t wantedExtra = 0;

  bool operator==(const WantedTables&) const = default;

  // Keeps the record when the load fails.
  bool load(const std::string& path);
};

// ---- population_tables.bin ----------------------------------------------

struct PopulationTables {
  static constexpr size_t kMaxZones = 4096;
  static constexpr size_t kMaxProfiles = 256;

  struct Zone {
    std::array<char, 8> name{};  // NUL-padded, never empty
    int32_t period = 0;          // 0 day, 1 night
    int32_t profile = 0;         // index into profiles
    int32_t modelList = 0;       // ≥ 0
    int32_t makeup = 0;          // 0..7
    int32_t pedDensity = 0;      // 0..255
    int32_t carDensity = 0;      // 0..255
    int32_t dress = 0;
    int32_t flag = 0;

    bool operator==(const Zone&) const = default;
  };
  using Profile = std::array<int32_t, 12>;  // each 0..255

  std::vector<Zone> zones;
  std::vector<Profile> profiles;

  bool operator==(const PopulationTables&) const = default;

  // Empties both arrays, then reads them.
  bool load(const std::string& path);
};

// ---- weather_tables.bin -------------------------------------------------

struct WeatherTables {
  // Row: current weather 0..7; column: next weather; percent, row sum ≤ 100.
  std::array<std::array<uint8_t, 8>, 8> transitions{};
  std::array<uint32_t, 5> thunderSounds{};  // each ≤ 65535

  bool operator==(const WeatherTables&) const = default;

  // Keeps the record when the load fails.
  bool load(const std::string& path);
};

// ---- weapon_tables.bin --------------------------------------------------

struct WeaponTables {
  static constexpr size_t kWeaponTypes = 28;

  // Checked: u32 at +8 ≤ 255, i32 at +20 ≥ 0, i32 at +24 ≥ 0, u32 at +44 ≤ 10.
  struct WeaponRecord : TableRecord<60> {};

  std::array<WeaponRecord, kWeaponTypes> weaponRecords{};
  std::array<uint16_t, kWeaponTypes> defaultAmmo{};
  std::array<uint32_t, 3> weaponShared{};  // each 1..127

  bool operator==(const WeaponTables&) const = default;

  // Keeps the record when the load fails.
  bool load(const std::string& path);
};

// ---- shard_tables.bin ---------------------------------------------------

struct ShardTables {
  static constexpr size_t kVariants = 9;
  static constexpr size_t kMaxShards = 64;
  static constexpr size_t kMaxPoints = 16;

  struct Point {
    int16_t x = 0;  // 1024 × 768 layout
    int16_t y = 0;
    int16_t u = 0;  // u / 2048 and v / 1536 across the frozen frame
    int16_t v = 0;

    bool operator==(const Point&) const = default;
  };
  struct Shard {
    uint32_t count = 0;  // 1..16; the points past it stay zero
    std::array<Point, kMaxPoints> start{};
    std::array<Point, kMaxPoints> end{};

    bool operator==(const Shard&) const = default;
  };

  std::array<std::vector<Shard>, kVariants> variants;  // one per death-screen variant
  bool loaded = false;

  bool operator==(const ShardTables&) const = default;

  // Keeps the record when the load fails.
  bool load(const std::string& path);
};

// ---- restart_tables.bin -------------------------------------------------

struct RestartTables {
  static constexpr size_t kMaxPoints = 64;

  struct Point {
    int32_t x = 0;  // world position in 1/4096 units, each within ±40960000
    int32_t y = 0;
    int32_t z = 0;
    int32_t heading = 0;  // degrees, -360..360

    bool operator==(const Point&) const = default;
  };

  std::vector<Point> hospital;
  std::vector<Point> police;  // empty for a version 1 file

  bool operator==(const RestartTables&) const = default;

  // Empties both arrays, then reads version 1 or 2.
  bool load(const std::string& path);
};
