// Traffic for the synthetic city: a road graph with the population files of
// the sample city and flat collision ground under the roads. The synthetic
// data folders carry no population files of their own, so only the tests
// that add this get roads, zones and ped types.
#pragma once

#include <vector>

#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/population_writer.h"
#include "testkit/world_bin_writer.h"

namespace testkit {

struct CityTraffic {
  // The collision cells given flat ground at z 0: x -150..50 and
  // y -200..150, the blocks left of the water and around the centre.
  static constexpr int kFirstCellX = 67, kLastCellX = 70;
  static constexpr int kFirstCellY = 46, kLastCellY = 52;

  // The sample city's zones, ped types, model lists and pavement with these
  // roads, and one population profile whose zones ask for pedDensity and
  // carDensity (0: no ped or car appears by itself).
  explicit CityTraffic(RoadGraph roads, int pedDensity = 0, int carDensity = 0);

  // Adds the population files (population_tables.bin among them) and
  // world.bin with the ground and the pavement.
  DataFolder& addTo(DataFolder& folder) const { return addTo(folder, cells()); }
  // The same with world.bin made of these cells (cells() with more in them).
  DataFolder& addTo(DataFolder& folder, const std::vector<WorldCell>& worldCells) const;
  // The cells of that world.bin: the pavement's, with the ground set.
  std::vector<WorldCell> cells() const;

  CityPopulation city;
  PopulationTablesData tables;
};

}  // namespace testkit
