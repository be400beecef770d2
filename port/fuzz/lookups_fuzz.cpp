// Arbitrary bytes through every table reader of the game: each must refuse
// or load, never read or allocate past what the file holds, and a loaded
// record must keep the promises its readers' users rely on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "engine/lookups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every reader takes a path, so the input is written to one scratch file and all the readers
  // below load that same file.
  const std::string& path = fuzzscratch::path("lookups_fuzz");
  fuzzscratch::write(path, data, size);

  GameplayTables gameplay;
  // The third argument runs from -3 to 4, so negative values reach laneLookup as well.
  if (gameplay.load(path))
    for (uint32_t i = 0; i < 8; ++i) gameplay.laneLookup(i, 7 - i, static_cast<int32_t>(i) - 3, i & 1);

  SoundTables sound;
  if (sound.load(path))
    for (const auto& list : sound.crashEvents)
      for (uint32_t e : list) fuzzscratch::check(e < SoundTables::kEvents);

  PedCommentTables comments;
  // The return value must agree with the loaded flag, on failure as well as success.
  fuzzscratch::check(comments.load(path) == comments.loaded);

  RadioTables radio;
  if (radio.load(path)) {
    fuzzscratch::check(!radio.stations.empty() && radio.stations.size() <= RadioTables::kMaxStations);
    for (const auto& s : radio.stations)
      fuzzscratch::check(s.firstTrack >= 0 && static_cast<size_t>(s.firstTrack) < radio.trackNames.size());
  }

  WantedTables wanted;
  // Wanted, weather and weapon tables are loaded only to catch faults while reading; nothing about
  // their contents is checked.
  wanted.load(path);

  PopulationTables population;
  if (population.load(path))
    for (const auto& z : population.zones)
      fuzzscratch::check(z.profile >= 0 && static_cast<size_t>(z.profile) < population.profiles.size());

  WeatherTables weather;
  weather.load(path);

  WeaponTables weapons;
  weapons.load(path);

  ShardTables shards;
  if (shards.load(path))
    for (const auto& variant : shards.variants) {
      // A loaded shard variant is never empty and never longer than kMaxShards, and each shard has
      // between 1 and kMaxPoints points.
      fuzzscratch::check(!variant.empty() && variant.size() <= ShardTables::kMaxShards);
      for (const auto& shard : variant) fuzzscratch::check(shard.count >= 1 && shard.count <= ShardTables::kMaxPoints);
    }

  RestartTables restarts;
  // A successful load needs at least one hospital restart point and at most kMaxPoints.
  if (restarts.load(path)) fuzzscratch::check(!restarts.hospital.empty() && restarts.hospital.size() <= RestartTables::kMaxPoints);
  return 0;
}
