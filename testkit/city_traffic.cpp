#include "testkit/city_traffic.h"

#include <algorithm>
#include <utility>

#include "testkit/world_bin_writer.h"

namespace testkit {

namespace {

constexpr size_t kWorldIndexWords = 14000;
constexpr int kFlatGround = 1;

}  // namespace

CityTraffic::CityTraffic(RoadGraph roads, int pedDensity, int carDensity) : city(CityPopulation::sample()) {
  city.roads = std::move(roads);
  // Fields: period, profile, model list, makeup, ped and car density, dress, flag.
  for (const char* name : {"DOWNTOWN", "SUBURB"}) tables.zones.push_back({name, {0, 0, 0, 0, pedDensity, carDensity, 0, 0}});
  // Spawn weights of population types 1, 10 (police), 0, 3, ...: ordinary
  // citizens only, so that no police spawn takes an ambient car's place.
  tables.profiles = {{10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
}

DataFolder& CityTraffic::addTo(DataFolder& folder, const std::vector<WorldCell>& worldCells) const {
  CityPopulation files = city;
  files.pavement = PavementPaths{};  // world.bin is written here, with the ground
  add_city_population(folder, files);
  folder.loose("population_tables.bin", population_tables_bin(tables));

  add_world_bin(folder, world_bin(worldCells, kWorldIndexWords));
  return folder;
}

std::vector<WorldCell> CityTraffic::cells() const {
  std::vector<WorldCell> cells = city.pavement.cells();
  for (int cy = kFirstCellY; cy <= kLastCellY; ++cy)
    for (int cx = kFirstCellX; cx <= kLastCellX; ++cx) {
      auto it = std::find_if(cells.begin(), cells.end(), [&](const WorldCell& c) { return c.cx == cx && c.cy == cy; });
      if (it == cells.end()) {
        cells.push_back(WorldCell{.cx = cx, .cy = cy});
        it = cells.end() - 1;
      }
      it->ground = world_ground(kFlatGround);
    }
  return cells;
}

}  // namespace testkit
