/*
 * Builds byte images of the game's table files for tests. Each *_bin function writes a *Data
 * struct in field order through one TableWriter: the magic first, then array fields through
 * block() and single values through the ByteWriter from raw(), interleaved so that the order of
 * calls is the file order. sample() fills each struct with patterned values, and drivable()
 * derives its data from sample(). The radio and population counts go through count_or, and the
 * sound and restart layouts depend on version.
 */
#include "testkit/game_tables_writer.h"

#include <cstdio>

#include "testkit/table_writer.h"

namespace testkit {

namespace {

// A negative override means "write the real size", so -1 with 11 stations writes 11, while an
// override of 5 writes 5 whatever the vector holds; values past 32 bits keep only their low 32
// bits.
uint32_t count_or(int64_t override_count, size_t actual) {
  return static_cast<uint32_t>(override_count < 0 ? static_cast<int64_t>(actual) : override_count);
}

}  // namespace

// ---- gameplay_tables.bin ----------------------------------------------------

GameplayTablesData GameplayTablesData::sample() {
  GameplayTablesData d;
  d.gearFactors = {-9000000, 0, 12000000, 8000000, 6000000, 4500000, 3500000, 3000000};
  d.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
  d.laneRows = {0, 1, 2, 3, 4, 5, 6};
  d.laneColumns = {0, 1, 2, 3, 0, 1, 2};
  // Both lane tables get distinct patterns, with A running 1 to 52 and B running 200 down to 149.
  for (size_t i = 0; i < d.laneTableA.size(); ++i) {
    d.laneTableA[i] = static_cast<uint8_t>(i + 1);
    d.laneTableB[i] = static_cast<uint8_t>(200 - i);
  }
  d.doorOpenLimits = {4096, 4096, 3500, 3500, 2048};
  d.doorSideOffsets = {-6144, 0, 6144, 0};
  return d;
}

GameplayTablesData GameplayTablesData::drivable() {
  // Only the two lane tables differ from the sample; every other field is the sample's.
  GameplayTablesData d = sample();
  d.laneTableA.fill(0);
  d.laneTableB.fill(0);
  return d;
}

Bytes gameplay_tables_bin(const GameplayTablesData& d) {
  // The eight blocks come to 64 + 24 + 7 + 7 + 52 + 52 + 10 + 16 = 232 bytes after the magic.
  return TableWriter("ZOQGAME1")
      .block(d.gearFactors)
      .block(d.gearCountFactors)
      .block(d.laneRows)
      .block(d.laneColumns)
      .block(d.laneTableA)
      .block(d.laneTableB)
      .block(d.doorOpenLimits)
      .block(d.doorSideOffsets)
      .bytes();
}

// ---- sound_tables.bin -------------------------------------------------------

SoundTablesData SoundTablesData::sample() {
  SoundTablesData d;
  // Event i has source i % 4, play mode alternating 1 and 2, and pan -1 on every third event; for
  // example, event 4 gets source 0, mode 1, sample 304 and pan 4, with extra8 left at 0.
  for (size_t i = 0; i < d.events.size(); ++i) {
    SoundTablesData::Event& e = d.events[i];
    e.source = static_cast<uint32_t>(i % 4);
    e.playMode = 1 + static_cast<uint32_t>(i % 2);
    e.defaultSample = static_cast<uint16_t>(300 + i);
    e.pan = static_cast<int8_t>(i % 3 == 0 ? -1 : i % 128);
    e.extra13 = {uint8_t(i), 0xA5, 0x5A};
  }
  // The modulos keep the header's ranges: at12 = i % 25 stays at most 24, at17 = i % 7 at most 6,
  // and at16 = 5i reaches at most 95, so it stays non-negative.
  for (size_t i = 0; i < d.vehicleSounds.size(); ++i) {
    SoundTablesData::VehicleSound& s = d.vehicleSounds[i];
    s.head.fill(static_cast<uint8_t>(i));
    s.at12 = static_cast<uint32_t>(i % 25);
    s.at16 = static_cast<int8_t>(i * 5);
    s.at17 = static_cast<uint8_t>(i % 7);
    s.tail.fill(static_cast<uint8_t>(0x80 | i));
  }
  d.crashEvents = {10, 11, 12, 20, 21, 22, 153, 154, 155};
  for (size_t i = 0; i < d.carried.size(); ++i) d.carried[i] = static_cast<uint8_t>(0xF0 | i);
  for (size_t i = 0; i < d.propSounds.size(); ++i)
    d.propSounds[i] = {static_cast<uint16_t>(1000 + i), static_cast<uint8_t>(i * 2 % 128), static_cast<uint8_t>(i)};
  for (size_t i = 0; i < d.hornPatterns.size(); ++i) d.hornPatterns[i] = static_cast<uint8_t>(i * 3);
  d.hornVolumes = {100, 90, 80, 70};
  for (size_t i = 0; i < d.fightGrunts.size(); ++i) d.fightGrunts[i] = static_cast<uint16_t>(500 + i);
  return d;
}

Bytes sound_tables_bin(const SoundTablesData& d) {
  // The version becomes the magic's last characters, so version 4 gives "ZOQSND4".
  TableWriter t("ZOQSND" + std::to_string(d.version));
  ByteWriter& w = t.raw();
  // Each event takes 4 + 4 + 2 + 2 + 1 + 3 = 16 bytes, so the 156 events take 2496 bytes; each
  // vehicle sound takes 48.
  for (const auto& e : d.events) {
    w.u32(e.source).u32(e.playMode).u16(e.defaultSample).u16(e.extra8).i8(e.pan);
    t.block(e.extra13);
  }
  for (const auto& s : d.vehicleSounds) {
    t.block(s.head);
    w.u32(s.at12).i8(s.at16).u8(s.at17);
    t.block(s.tail);
  }
  t.block(d.crashEvents).block(d.carried);
  for (const auto& s : d.propSounds) w.u16(s.sample).u8(s.volume).u8(s.extra);
  // Below version 3 the file ends after the prop sounds. The horns add 80 + 4 bytes and the grunts
  // add 40, which gives the 3744, 3828 and 3868 sizes.
  if (d.version >= 3) t.block(d.hornPatterns).block(d.hornVolumes);
  if (d.version >= 4) t.block(d.fightGrunts);
  return t.bytes();
}

// ---- ped_comments.bin -------------------------------------------------------

PedCommentsData PedCommentsData::sample() {
  PedCommentsData d;
  // There are 52 {first, count} pairs: first = 100k, and count cycles from 1 to 9, so pair 10 is
  // {1000, 2}.
  for (size_t k = 0; k < 52; ++k) {
    d.sampleRanges[2 * k] = static_cast<int32_t>(100 * k);
    d.sampleRanges[2 * k + 1] = static_cast<int32_t>(1 + k % 9);
  }
  for (size_t i = 0; i < d.kinds.size(); ++i) d.kinds[i] = static_cast<uint8_t>(i * 7);
  d.recentShort = {0xFFFFFFFF, 0xFFFFFFFF};
  d.recentLong = {1, 2, 3, 4};
  return d;
}

Bytes ped_comments_bin(const PedCommentsData& d) {
  return TableWriter("ZOQPEDV1").block(d.sampleRanges).block(d.kinds).block(d.recentShort).block(d.recentLong).bytes();
}

// ---- radio_tables.bin -------------------------------------------------------

RadioTablesData RadioTablesData::sample() {
  RadioTablesData d;
  for (size_t i = 0; i < d.settings.size(); ++i) d.settings[i] = static_cast<uint8_t>(i * 3);
  // Station i gets first track 3i, which matches the three names per station below; for example,
  // track 7 is "Station02_1.mp3".
  for (uint32_t i = 0; i < 11; ++i) d.stations.push_back({i, static_cast<int32_t>(3 * i), 100 * i, 4095 - i});
  for (int i = 0; i < 33; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Station%02d_%d.mp3", i / 3, i % 3);
    d.trackNames.push_back(name);
  }
  return d;
}

Bytes radio_tables_bin(const RadioTablesData& d) {
  TableWriter t("ZOQRAD2");
  ByteWriter& w = t.raw();
  // The counts written can disagree with the vectors, but the records that follow are always the
  // vectors' own.
  w.u32(count_or(d.stationCount, d.stations.size())).u32(count_or(d.trackCount, d.trackNames.size()));
  t.block(d.settings);
  for (const auto& s : d.stations) w.u32(s.spriteId).i32(s.firstTrack).u32(s.pdaTextId).u32(s.mainTextId);
  for (const std::string& name : d.trackNames) w.fixed_str(name, 40);
  return t.bytes();
}

// ---- wanted_tables.bin ------------------------------------------------------

WantedTablesData WantedTablesData::sample() {
  WantedTablesData d;
  d.levelThresholds = {0, 60, 180, 400, 800, 1600, 3000, 6000};
  for (size_t i = 0; i < d.crimePoints.size(); ++i) d.crimePoints[i] = static_cast<uint16_t>(5 * i);
  for (size_t i = 0; i < d.crimeCodes.size(); ++i) d.crimeCodes[i] = static_cast<uint32_t>(2 * i);
  for (size_t row = 0; row < d.levelSettings.size(); ++row)
    for (size_t level = 0; level < 7; ++level) d.levelSettings[row][level] = static_cast<uint32_t>(row + 7 * level);
  d.wantedExtra = 600;
  return d;
}

Bytes wanted_tables_bin(const WantedTablesData& d) {
  TableWriter t("ZOQWANT1");
  t.block(d.levelThresholds).block(d.crimePoints).block(d.crimeCodes);
  // The twelve rows go one after another, 7 words each.
  for (const auto& row : d.levelSettings) t.block(row);
  t.raw().u32(d.wantedExtra);
  return t.bytes();
}

// ---- population_tables.bin --------------------------------------------------

PopulationTablesData PopulationTablesData::sample() {
  PopulationTablesData d;
  const char* names[] = {"DOCKS", "MARKET", "OLDTOWN", "HARBOUR1"};
  // "HARBOUR1" has eight characters and fills its 8-byte name field.
  for (int i = 0; i < 4; ++i) d.zones.push_back({names[i], {i % 2, i % 3, 10 * i, i, 200, 255, -1, 7}});
  for (int p = 0; p < 3; ++p) {
    std::array<int32_t, 12> profile{};
    // Profile p, entry k holds (40p + 20k) % 256, so p = 2, k = 11 gives 300 % 256 = 44.
    for (int k = 0; k < 12; ++k) profile[size_t(k)] = (p * 40 + k * 20) % 256;
    d.profiles.push_back(profile);
  }
  return d;
}

Bytes population_tables_bin(const PopulationTablesData& d) {
  TableWriter t("ZOQZONE1");
  t.raw().u32(count_or(d.zoneCount, d.zones.size())).u32(count_or(d.profileCount, d.profiles.size()));
  for (const auto& z : d.zones) {
    // Each zone takes an 8-byte name plus 8 words, which is 40 bytes.
    t.raw().fixed_str(z.name, 8);
    t.block(z.fields);
  }
  for (const auto& p : d.profiles) t.block(p);
  return t.bytes();
}

// ---- weather_tables.bin -----------------------------------------------------

WeatherTablesData WeatherTablesData::sample() {
  WeatherTablesData d;
  for (size_t row = 0; row < 8; ++row) {
    d.transitions[row].fill(10);
    d.transitions[row][row] = static_cast<uint8_t>(30 - 3 * row);  // sums 100 down to 79
  }
  d.thunderSounds = {700, 701, 702, 703, 65535};
  return d;
}

Bytes weather_tables_bin(const WeatherTablesData& d) {
  TableWriter t("ZOQWTHR1");
  for (const auto& row : d.transitions) t.block(row);
  t.block(d.thunderSounds);
  return t.bytes();
}

// ---- weapon_tables.bin ------------------------------------------------------

WeaponTablesData WeaponTablesData::sample() {
  WeaponTablesData d;
  for (size_t i = 0; i < d.weaponRecords.size(); ++i) {
    // Every word starts as 100i + w; words 2 and 11 are then replaced so that they stay in range,
    // with weapon 27 getting 243 and 5.
    for (size_t w = 0; w < 15; ++w) d.weaponRecords[i][w] = static_cast<uint32_t>(i * 100 + w);
    d.weaponRecords[i][2] = static_cast<uint32_t>(i * 9);   // +8, ≤ 255
    d.weaponRecords[i][11] = static_cast<uint32_t>(i % 11);  // +44, ≤ 10
    d.defaultAmmo[i] = static_cast<uint16_t>(i * 30);
  }
  d.weaponShared = {1, 64, 127};
  return d;
}

Bytes weapon_tables_bin(const WeaponTablesData& d) {
  TableWriter t("ZOQWPN01");
  // The 28 records of 60 bytes are followed by 56 bytes of ammo and 12 shared bytes.
  for (const auto& r : d.weaponRecords) t.block(r);
  return t.block(d.defaultAmmo).block(d.weaponShared).bytes();
}

// ---- shard_tables.bin -------------------------------------------------------

ShardTablesData ShardTablesData::sample() {
  ShardTablesData d;
  // Group g holds g % 3 + 1 shards, and shard s holds 3 + s points, so group 5 has three shards of
  // 3, 4 and 5 points.
  for (int g = 0; g < 9; ++g) {
    std::vector<Shard> group;
    for (int s = 0; s <= g % 3; ++s) {
      Shard shard;
      for (int p = 0; p < 3 + s; ++p) {
        const auto x = static_cast<int16_t>(100 * p + g), y = static_cast<int16_t>(50 * s + p);
        shard.start.push_back({x, y, static_cast<int16_t>(2 * x), static_cast<int16_t>(2 * y)});
        shard.end.push_back({static_cast<int16_t>(x + 7), static_cast<int16_t>(y + 700), 0, 0});
      }
      group.push_back(shard);
    }
    d.groups.push_back(group);
  }
  return d;
}

Bytes shard_tables_bin(const ShardTablesData& d) {
  TableWriter t("ZOQSHRD1");
  ByteWriter& w = t.raw();
  for (const auto& group : d.groups) {
    // No group count is written, only each group's shard count.
    w.u32(static_cast<uint32_t>(group.size()));
    for (const auto& shard : group) {
      // Only start's size is written; the end points follow the start points without a count of
      // their own.
      w.u32(static_cast<uint32_t>(shard.start.size()));
      for (const auto* points : {&shard.start, &shard.end})
        for (const auto& p : *points) w.i16(p.x).i16(p.y).i16(p.u).i16(p.v);
    }
  }
  return t.bytes();
}

// ---- restart_tables.bin -----------------------------------------------------

RestartTablesData RestartTablesData::sample() {
  RestartTablesData d;
  // Hospital headings run from -180 to 180 in steps of 90; police headings run from 0 to -330 in
  // steps of -30.
  for (int i = 0; i < 5; ++i) d.hospital.push_back({4096 * (100 * i - 200), 4096 * 50 * i, 4096 * 2, 90 * i - 180});
  for (int i = 0; i < 12; ++i) d.police.push_back({-4096 * 30 * i, 4096 * (i - 6), 0, -30 * i});
  return d;
}

Bytes restart_tables_bin(const RestartTablesData& d) {
  // Version 1 writes only the hospital count and points; any other version writes both counts and
  // then both lists.
  TableWriter t(d.version == 1 ? "ZOQRESP1" : "ZOQRESP2");
  ByteWriter& w = t.raw();
  w.u32(static_cast<uint32_t>(d.hospital.size()));
  if (d.version != 1) w.u32(static_cast<uint32_t>(d.police.size()));
  for (const auto* points : {&d.hospital, &d.police}) {
    // This skip is what leaves the police points out of a version 1 file.
    if (d.version == 1 && points == &d.police) continue;
    for (const auto& p : *points) w.i32(p.x).i32(p.y).i32(p.z).i32(p.heading);
  }
  return t.bytes();
}

}  // namespace testkit
