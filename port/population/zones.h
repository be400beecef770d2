// Zones of the city: named rectangles of the three zone files (navigation,
// island and information zones), joined by name with the values of
// navigation_tables.bin and population_tables.bin. Information zones carry
// the population profiles that the pedestrians and the traffic spawn from.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lookups.h"

// navigation_tables.bin: the values of the navigation and island zones, by
// zone name.
class NavigationTables {
 public:
  static constexpr size_t kMaxNavigation = 4096;
  static constexpr size_t kMaxIslands = 256;

  struct NavigationSetup {
    std::string name;  // 1..8 characters
    uint16_t textKey = 0;
    uint8_t affluence = 0;  // 0..3
    uint8_t bleedDisallowed = 0;  // 0 or 1
  };
  struct IslandSetup {
    std::string name;
    uint32_t island = 0;  // 0..255
  };

  // Reads the whole file; false (both vectors empty) when it does not read
  // or is invalid.
  bool load(const std::string& path);
  bool parse(std::span<const uint8_t> bytes);

  std::vector<NavigationSetup> navigation;
  std::vector<IslandSetup> islands;
};

class ZoneManager {
 public:
  static constexpr int kPopulationTypes = 20;
  static constexpr uint16_t kNoTextKey = 143;

  // What lives in one information zone, by day or by night.
  struct PopulationInfo {
    int32_t weights[kPopulationTypes] = {};  // spawn weight of each population type (10 = police)
    int32_t pedModelList = 0;  // weighted model list of popinfo.bin for type-1 peds
    int32_t carMakeup = 0;     // 0..7, makeup of type-1 traffic cars
    int32_t pedDensity = 0;    // 0..100
    int32_t carDensity = 0;    // 0..100
    int32_t dressRule = 0;     // handed to the dresser for type-1 peds
    int32_t spareFlag = 0;     // not read by the game
  };

  struct NavigationInfo {
    uint16_t textKey = kNoTextKey;
    uint8_t affluence = 0;
    uint8_t populationBleedDisallowed = 0;
  };

  // One rectangle of a zone file, edges in 5-unit cells; it covers the cells
  // x1 < cx <= x2, y1 < cy <= y2.
  struct Zone {
    std::string name;
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t populationIndex = -1;

    bool covers(int cx, int cy) const { return x1 < cx && cx <= x2 && y1 < cy && cy <= y2; }
  };

  // The zones of one file with a cache of the zones that answered lately.
  struct Geometry {
    static constexpr size_t kRecordSize = 16;
    static constexpr size_t kMaxFileSize = 0x80000;
    static constexpr int kFirstRecentSlot = 2;

    std::vector<Zone> zones;
    // Zone indices of recent hits, written round slots 2..7; part of the
    // geometry's state even in constant queries.
    mutable std::array<int32_t, 8> recent{-1, -1, -1, -1, -1, -1, -1, -1};
    mutable int nextRecent = kFirstRecentSlot;

    // The records of a zone file; false (no zones) for a file of 512 KiB or
    // more or a record with an empty name or reversed edges.
    bool load(std::span<const uint8_t> bytes);
    // The zone at a 20.12 point, or -1.
    int at(int32_t x, int32_t y) const;
    void forget() const;
  };

  // Loads the tables and the zone files of the data folder; false (and the
  // manager empty) on any failure.
  bool init(const std::string& dataDir);
  // The part of init after its two tables are loaded: reads the zone files
  // through the game's files and joins them with the tables; on failure this
  // manager is left untouched.
  bool build(const std::string& dataDir, const NavigationTables& navigation, const PopulationTables& population);
  void clear();

  // The three geometries from the zone files' bytes; false when one fails.
  bool loadGeometries(std::span<const uint8_t> nav, std::span<const uint8_t> island, std::span<const uint8_t> info);
  // The same, read from the game's files of a data folder.
  bool loadGeometries(const std::string& dataDir);
  void setupDefaultZones(const NavigationTables& tables);
  void definePopulationProfiles(const PopulationTables& tables);
  void setupDefaultPopulation(const PopulationTables& tables);

  // Queries at a 20.12 point.
  const PopulationInfo* populationAt(int32_t x, int32_t y, bool night) const;
  const PopulationInfo& populationOrDefault(int32_t x, int32_t y, bool night) const;
  std::string populationName(int32_t x, int32_t y) const;
  const NavigationInfo* navigationAt(int32_t x, int32_t y) const;
  int textKey(int32_t x, int32_t y) const;
  int affluenceAt(int32_t x, int32_t y) const;
  bool populationBleedDisallowedAt(int32_t x, int32_t y) const;
  int islandAt(int32_t x, int32_t y) const;

  // The profile of places that lie in no information zone.
  static const PopulationInfo& defaultPopulation();

  // The weights of one profile of the population table (12 values).
  static std::array<int32_t, kPopulationTypes> profileWeights(std::span<const int32_t, 12> values);
  // A zone name as stored: the bytes before the first NUL, at most 8.
  static std::string storedName(std::span<const char> field);

  Geometry navZones, islandZones, infoZones;
  std::vector<NavigationInfo> navigation;
  std::vector<uint8_t> islands;
  std::vector<std::array<int32_t, kPopulationTypes>> profiles;
  std::vector<PopulationInfo> population[2];  // day, night; one entry per distinct info-zone name

 private:
  // Gives every info zone the index of its name among the distinct names and
  // fills both lists with the default profile.
  void indexPopulationNames();
  // One zone entry of the population table.
  void setPopulation(const std::string& name, int32_t period, int32_t profile, const PopulationInfo& values);
};

