// The gameplay, sound, ped comment, radio, wanted, population, weather,
// weapon, shard and restart table files, laid out through TableWriter. Each
// *Data holds a file's fields in file order with plain types, so a test can
// set any one of them, in or out of range; sample() fills them with plausible
// values that every reader accepts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

// gameplay_tables.bin: "ZOQGAME1", 240 bytes.
struct GameplayTablesData {
  std::array<int64_t, 8> gearFactors{};
  std::array<int32_t, 6> gearCountFactors{};
  std::array<int8_t, 7> laneRows{};
  std::array<int8_t, 7> laneColumns{};
  std::array<uint8_t, 52> laneTableA{};
  std::array<uint8_t, 52> laneTableB{};
  std::array<uint16_t, 5> doorOpenLimits{};
  std::array<int32_t, 4> doorSideOffsets{};  // x, y of side 0, then of side 1
  static GameplayTablesData sample();
  // The sample with a lane grid that a city can drive on: every car goes on
  // in lane 0 (the sample's grid is a test pattern whose lanes lie off the
  // road).
  static GameplayTablesData drivable();
};
Bytes gameplay_tables_bin(const GameplayTablesData& data);

// sound_tables.bin: "ZOQSND<version>", 3744, 3828 or 3868 bytes.
struct SoundTablesData {
  struct Event {
    uint32_t source = 0;
    uint32_t playMode = 1;
    uint16_t defaultSample = 0;
    uint16_t extra8 = 0;  // bytes +10, +11
    int8_t pan = -1;
    std::array<uint8_t, 3> extra13{};
  };
  struct VehicleSound {
    std::array<uint8_t, 12> head{};
    uint32_t at12 = 0;  // ≤ 24
    int8_t at16 = 0;    // ≥ 0
    uint8_t at17 = 0;   // ≤ 6
    std::array<uint8_t, 30> tail{};
  };
  struct PropSound {
    uint16_t sample = 0;
    uint8_t volume = 0;
    uint8_t extra = 0;
  };

  int version = 4;  // the magic's digit; versions 3 and 4 add the horns, 4 the grunts
  std::array<Event, 156> events{};
  std::array<VehicleSound, 20> vehicleSounds{};
  std::array<uint32_t, 9> crashEvents{};  // light, medium, heavy lists of 3
  std::array<uint8_t, 16> carried{};
  std::array<PropSound, 57> propSounds{};
  std::array<uint8_t, 80> hornPatterns{};  // 5 patterns × 4 steps {kind, extra, u16 duration}
  std::array<uint8_t, 4> hornVolumes{};
  std::array<uint16_t, 20> fightGrunts{};
  static SoundTablesData sample();
};
Bytes sound_tables_bin(const SoundTablesData& data);

// ped_comments.bin: "ZOQPEDV1", 1280 bytes.
struct PedCommentsData {
  std::array<int32_t, 104> sampleRanges{};  // 2 sets × 26 kinds × {first, count}
  std::array<uint8_t, 832> kinds{};         // 26 records of 32 bytes
  std::array<uint32_t, 2> recentShort{};
  std::array<uint32_t, 4> recentLong{};
  static PedCommentsData sample();
};
Bytes ped_comments_bin(const PedCommentsData& data);

// radio_tables.bin: "ZOQRAD2", 26 + 16 × stations + 40 × tracks bytes. The
// counts written are those of the arrays unless overridden.
struct RadioTablesData {
  struct Station {
    uint32_t spriteId = 0;
    int32_t firstTrack = 0;
    uint32_t pdaTextId = 0;
    uint32_t mainTextId = 0;
  };
  std::array<uint8_t, 10> settings{};
  std::vector<Station> stations;
  std::vector<std::string> trackNames;  // each written into 40 bytes, NUL-padded; 40 characters leave no NUL
  int64_t stationCount = -1;  // -1: stations.size()
  int64_t trackCount = -1;    // -1: trackNames.size()
  static RadioTablesData sample();  // 11 stations, 33 tracks: 1522 bytes
};
Bytes radio_tables_bin(const RadioTablesData& data);

// wanted_tables.bin: "ZOQWANT1", 484 bytes.
struct WantedTablesData {
  std::array<uint32_t, 8> levelThresholds{};
  std::array<uint16_t, 26> crimePoints{};
  std::array<uint32_t, 13> crimeCodes{};
  std::array<std::array<uint32_t, 7>, 12> levelSettings{};
  uint32_t wantedExtra = 0;
  static WantedTablesData sample();
};
Bytes wanted_tables_bin(const WantedTablesData& data);

// population_tables.bin: "ZOQZONE1", 16 + 40 × zones + 48 × profiles bytes.
struct PopulationTablesData {
  struct Zone {
    std::string name = "ZONE";  // NUL-padded to 8 bytes
    std::array<int32_t, 8> fields{};  // period, profile, model list, makeup, ped and car density, dress, flag
  };
  std::vector<Zone> zones;
  std::vector<std::array<int32_t, 12>> profiles;
  int64_t zoneCount = -1;     // -1: zones.size()
  int64_t profileCount = -1;  // -1: profiles.size()
  static PopulationTablesData sample();
};
Bytes population_tables_bin(const PopulationTablesData& data);

// weather_tables.bin: "ZOQWTHR1", 92 bytes.
struct WeatherTablesData {
  std::array<std::array<uint8_t, 8>, 8> transitions{};
  std::array<uint32_t, 5> thunderSounds{};
  static WeatherTablesData sample();
};
Bytes weather_tables_bin(const WeatherTablesData& data);

// weapon_tables.bin: "ZOQWPN01", 1756 bytes.
struct WeaponTablesData {
  // A 60-byte record as 15 little-endian words; the checked ones are words
  // 2 (+8), 5 (+20), 6 (+24) and 11 (+44).
  using Record = std::array<uint32_t, 15>;
  std::array<Record, 28> weaponRecords{};
  std::array<uint16_t, 28> defaultAmmo{};
  std::array<uint32_t, 3> weaponShared{};
  static WeaponTablesData sample();
};
Bytes weapon_tables_bin(const WeaponTablesData& data);

// shard_tables.bin: "ZOQSHRD1", nine groups of counted shards.
struct ShardTablesData {
  struct Point {
    int16_t x = 0, y = 0, u = 0, v = 0;
  };
  struct Shard {
    std::vector<Point> start;  // the point count written is start.size()
    std::vector<Point> end;
  };
  std::vector<std::vector<Shard>> groups;  // nine in a valid file
  static ShardTablesData sample();
};
Bytes shard_tables_bin(const ShardTablesData& data);

// restart_tables.bin: "ZOQRESP1" (hospital points only) or "ZOQRESP2".
struct RestartTablesData {
  struct Point {
    int32_t x = 0, y = 0, z = 0, heading = 0;
  };
  int version = 2;
  std::vector<Point> hospital;
  std::vector<Point> police;
  static RestartTablesData sample();
};
Bytes restart_tables_bin(const RestartTablesData& data);

}  // namespace testkit
