// Builds world.bin, the city's collision world: an index of one u32 word per
// cell (offset and size of the cell's zlib block in 64-byte units, and the
// extra room its inflated data needs) followed by the blocks, each
// 64-byte aligned. A cell's inflated data is a run of twelve sections, each
// a u32 length and its bytes. The records here are written field by field,
// independently of the game's reader.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/data_folder.h"

namespace testkit {

struct WorldBox {
  int32_t x = 0, y = 0, z = 0, hx = 0, hy = 0, hz = 0;
  int16_t yaw = 0;
  uint16_t flags = 0;
};

struct WorldCyl {
  int32_t x = 0, y = 0, z = 0, radius = 0, height = 0, kind = 0;
};

struct WorldTri {
  uint8_t i0 = 0, i1 = 0, i2 = 0;
};

struct WorldMesh {
  int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::vector<std::array<int32_t, 3>> points;
  std::vector<WorldTri> tris;  // written as 40-byte records, only the indices set
};

struct WorldProp {
  uint16_t type = 0;
  int16_t kind = 0, yaw = 0;
  uint16_t state = 0;
  int32_t x = 0, y = 0, z = 0;
};

struct WorldCarGen {
  int32_t x = 0, y = 0, z = 0;
  uint16_t heading = 0;
  uint8_t model = 0, flags = 0, car_byte = 0;
};

// Emitters and pickups share one 16-byte shape: 4 leading bytes, then x, y, z.
struct WorldPoint16 {
  std::array<uint8_t, 4> head{};
  int32_t x = 0, y = 0, z = 0;
};

struct WorldPathNode {
  uint16_t first = 0, flags = 0;
  int16_t x = 0, y = 0;
  int8_t z = 0;
};

struct WorldPedPaths {
  std::vector<std::pair<uint16_t, uint16_t>> links;  // {node, target}; up to 8 slots are written
  uint8_t link_count = 0;  // as stored; may claim more than the slots
  std::vector<uint16_t> list;
  std::vector<WorldPathNode> nodes;
};

struct WorldCell {
  int cx = 0, cy = 0;
  std::vector<WorldBox> boxes{};
  std::vector<WorldCyl> cyls{};
  std::vector<WorldMesh> meshes{};
  std::optional<WorldPedPaths> ped_paths{};
  std::vector<WorldPoint16> pickups{};
  std::vector<WorldProp> props{};
  std::vector<WorldCarGen> car_gens{};
  std::vector<WorldPoint16> emitters{};
  std::optional<std::array<uint8_t, 400>> ground{};
  std::optional<std::vector<uint16_t>> road_nodes{};
  // Sections written exactly as given, replacing the built ones (bad counts,
  // short records); empty sections are written with length 0.
  std::map<int, Bytes> raw{};
  // How many of the twelve sections are written at all.
  int section_count = 12;
  // When set, the block holds these bytes instead of the built sections.
  std::optional<Bytes> inflated{};
};

// The ground codes with every 1.25-unit square set to code.
std::array<uint8_t, 400> world_ground(int code);
// Sets the code of square (gx, gy).
void world_ground_set(std::array<uint8_t, 400>& ground, int gx, int gy, int code);

// The inflated data of one cell.
Bytes world_cell_sections(const WorldCell& cell);

// The index word of a block.
uint32_t world_index_word(uint32_t offset_units, uint32_t packed_units, uint32_t extra_units);

// The whole file. The index covers index_words cells (0: just enough for
// the highest key of the cells given; the game's grid has 14,000).
Bytes world_bin(const std::vector<WorldCell>& cells, size_t index_words = 0);

// A world.bin of flat solid ground over the cells cx0..cx1 by cy0..cy1.
Bytes world_bin_flat(int cx0, int cy0, int cx1, int cy1);

// Puts world.bin into the data folder's archive pair, where the game finds it.
void add_world_bin(DataFolder& folder, const Bytes& world);

}  // namespace testkit
