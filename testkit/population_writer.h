// The Android game's files of the city population and the tables that the
// Dizoda writes for its zones and its computer driving: ai.bin (road graph),
// the zone files (navzones.bin, islzones.bin, infozones.bin), pedinfo.bin
// (ped types), popinfo.bin (model lists and makeups), navigation_tables.bin
// and driving_props.bin. The game files go into the archive pair, the tables
// beside it, as the game reads them.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/data_folder.h"
#include "testkit/driving_props_writer.h"
#include "testkit/world_bin_writer.h"

namespace testkit {

// ---- ai.bin ---------------------------------------------------------------

// One 10-byte node record as stored.
struct RoadNodeRecord {
  uint16_t first_link = 0;
  uint16_t flags = 0;
  int16_t x = 0, y = 0;  // 1/8 units
  int8_t z = 0;          // 1/2 units
  uint8_t spare = 0;
};

// Header {L, N, unused, O}, the links from offset 16, the nodes at O (at or
// after the end of the links; zeros in between). With no offset given the
// nodes follow the links.
Bytes ai_bin(std::span<const uint16_t> links, std::span<const RoadNodeRecord> nodes,
             std::optional<uint32_t> node_offset = std::nullopt);

// A road graph built node by node; each node's links are stored together
// and its link count goes into flag bits 2-4.
class RoadGraph {
 public:
  // Adds a node at a position in whole units (x, y to 1/8, z to 1/2) with
  // extra flag bits; returns its number.
  int node(double x, double y, double z, uint16_t flags = 0);
  // A one-way link; at most seven per node.
  RoadGraph& link(int from, int to);
  // Links both ways.
  RoadGraph& road(int a, int b) { return link(a, b).link(b, a); }

  Bytes bytes() const;
  size_t size() const { return nodes_.size(); }

 private:
  struct Node {
    RoadNodeRecord record;
    std::vector<uint16_t> links;
  };
  std::vector<Node> nodes_;
};

// ---- zone files --------------------------------------------------------------

// One 16-byte zone record; edges in 5-unit cells.
struct ZoneRecord {
  std::string name;  // up to 8 bytes, NUL-padded
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
Bytes zone_file(std::span<const ZoneRecord> zones);

// ---- navigation_tables.bin ------------------------------------------------

struct NavigationZoneRecord {
  std::string name;
  uint16_t text_key = 0;
  uint8_t affluence = 0;
  uint8_t bleed_disallowed = 0;
};
struct IslandZoneRecord {
  std::string name;
  uint32_t island = 0;
};
// Magic "ZOQNAV1", the two counts, then the records.
Bytes navigation_tables_bin(std::span<const NavigationZoneRecord> navigation,
                            std::span<const IslandZoneRecord> islands);

// ---- pedinfo.bin ------------------------------------------------------------

struct PedTypeRecord {
  uint8_t type = 1;
  uint8_t sub_type = 0;
  std::vector<std::array<uint8_t, 3>> reactions;  // chance, reaction, stimulus
  std::array<uint8_t, 7> ignores{};
  std::array<uint8_t, 7> notices{};
  uint8_t weapon_a = 255, weapon_b = 255;
  uint8_t chance_a = 0, chance_b = 0;
  uint8_t variant_a = 0, variant_b = 0;
  uint8_t fixed_skin2 = 0, fixed_skin = 0;
  uint8_t drops_weapon = 0;
};

struct PedInfo {
  std::array<uint32_t, 20> first_record{};
  std::vector<PedTypeRecord> records;

  // The records as given, each type's first-record index set to the first
  // record of that type (0 for a type without one).
  static PedInfo grouped(std::vector<PedTypeRecord> records);
};
// The header, every record's two sets and reaction list, then the record
// table up to the end of the file.
Bytes pedinfo_bin(const PedInfo& info);

// ---- popinfo.bin -------------------------------------------------------------

struct PopInfo {
  struct Makeup {
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // byte-list index, weight
    uint8_t low_roads = 0;
    uint8_t ordinary_roads = 0;
  };
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> model_lists;  // value, weight
  std::vector<std::vector<uint8_t>> byte_lists;                        // vehicle models
  std::array<Makeup, 8> makeups;
};
// Header {byte table, pair table, makeup table, u16 byte-list count}, then
// the byte table, the pair table ending where the makeup table starts, the
// makeup table and the lists.
Bytes popinfo_bin(const PopInfo& info);

// ---- ped paths ----------------------------------------------------------------

// The walking network of the collision cells, built node by node; each
// node's links are stored together and its link count goes into flag bits
// 2-4. Cells are the 50-unit collision cells (cx + 140 × cy).
class PavementPaths {
 public:
  static constexpr uint16_t kBridge = 1u << 7;
  static constexpr uint16_t kIdlePoint = 1u << 13;

  // Adds a node to cell (cx, cy) at a position in whole units (x, y to 1/8,
  // z to 1/2) with extra flag bits; returns its index in that cell.
  int node(int cx, int cy, double x, double y, double z = 0, uint16_t flags = 0);
  // A one-way link inside a cell; at most seven per node.
  PavementPaths& link(int cx, int cy, int from, int to);
  // Links both ways.
  PavementPaths& walk(int cx, int cy, int a, int b) { return link(cx, cy, a, b).link(cx, cy, b, a); }
  // Makes node `node` of (cx, cy) a bridge into the neighbouring cell.
  PavementPaths& bridge(int cx, int cy, int node, int ncx, int ncy);

  // One collision cell per cell used, with its ped paths.
  std::vector<WorldCell> cells() const;
  bool empty() const { return cells_.empty(); }

 private:
  struct Node {
    WorldPathNode record;
    std::vector<uint16_t> links;
  };
  struct Cell {
    std::vector<Node> nodes;
    std::vector<std::pair<uint16_t, uint16_t>> bridges;
  };
  std::map<std::pair<int, int>, Cell> cells_;
};

// ---- the city's population files ------------------------------------------

struct CityPopulation {
  RoadGraph roads;
  std::vector<ZoneRecord> nav_zones, island_zones, info_zones;
  std::vector<NavigationZoneRecord> navigation;
  std::vector<IslandZoneRecord> islands;
  PedInfo peds;
  PopInfo pop;
  DrivingPropsData driving = DrivingPropsData::sample();
  PavementPaths pavement;

  // The pavement of the sample city: a path along y = 20 from x = -40 to
  // x = 40 across the border of collision cells (69, 50) and (70, 50) at
  // x = 0, where a bridge node stands on each side at (-1, 20). West cell:
  // nodes 0 (-40, 20), 1 (-20, 20), 2 the bridge. East cell: node 0 the
  // bridge, 1 (20, 20), 2 (40, 20), an idle point at the path's end.
  static constexpr int kWestCellX = 69, kEastCellX = 70, kCellY = 50;

  // A small city: a square block of two-way roads with a major road through
  // it, a pavement inside it, a zone of each kind covering it and a few ped
  // types.
  static CityPopulation sample();
};
// Adds ai.bin, the zone files, pedinfo.bin and popinfo.bin to the archive
// and navigation_tables.bin and driving_props.bin as loose files; world.bin
// with the pavement's cells too when there is a pavement.
void add_city_population(DataFolder& folder, const CityPopulation& city);

}  // namespace testkit
