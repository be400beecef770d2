// Arbitrary bytes through every table reader of the game: each must refuse
// or load, never read or allocate past what the file holds, and a loaded
// record must keep the promises its readers' users rely on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/lookups.h"

namespace {

// The readers take a path, so every input goes through one scratch file,
// in memory where the system offers it, removed when the process ends.
const std::string& scratchPath() {
  static const std::string path = [] {
    for (const char* dir : {"/dev/shm", "/tmp"}) {
      std::string p = std::string(dir) + "/lookups_fuzz_XXXXXX";
      const int fd = mkstemp(p.data());
      if (fd < 0) continue;
      close(fd);
      return p;
    }
    std::abort();
  }();
  static const bool removedAtExit = std::atexit([] { unlink(scratchPath().c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

void writeScratch(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(scratchPath().c_str(), "wb");
  if (!f) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeScratch(data, size);
  const std::string& path = scratchPath();

  GameplayTables gameplay;
  if (gameplay.load(path))
    for (uint32_t i = 0; i < 8; ++i) gameplay.laneLookup(i, 7 - i, static_cast<int32_t>(i) - 3, i & 1);

  SoundTables sound;
  if (sound.load(path))
    for (const auto& list : sound.crashEvents)
      for (uint32_t e : list) check(e < SoundTables::kEvents);

  PedCommentTables comments;
  check(comments.load(path) == comments.loaded);

  RadioTables radio;
  if (radio.load(path)) {
    check(!radio.stations.empty() && radio.stations.size() <= RadioTables::kMaxStations);
    for (const auto& s : radio.stations)
      check(s.firstTrack >= 0 && static_cast<size_t>(s.firstTrack) < radio.trackNames.size());
  }

  WantedTables wanted;
  wanted.load(path);

  PopulationTables population;
  if (population.load(path))
    for (const auto& z : population.zones)
      check(z.profile >= 0 && static_cast<size_t>(z.profile) < population.profiles.size());

  WeatherTables weather;
  weather.load(path);

  WeaponTables weapons;
  weapons.load(path);

  ShardTables shards;
  if (shards.load(path))
    for (const auto& variant : shards.variants) {
      check(!variant.empty() && variant.size() <= ShardTables::kMaxShards);
      for (const auto& shard : variant) check(shard.count >= 1 && shard.count <= ShardTables::kMaxPoints);
    }

  RestartTables restarts;
  if (restarts.load(path)) check(!restarts.hospital.empty() && restarts.hospital.size() <= RestartTables::kMaxPoints);
  return 0;
}
