/*
 * Builds fuzz-seed cells from the world_bin_writer types, placing every record at a fixed offset
 * inside whichever cell is asked for. world_bin_samples packs these cells into three named files;
 * one of them uses an index of 8 words, larger than its cells need.
 */
#include "testkit/world_bin_samples.h"

namespace testkit {

namespace {

// One unit in 20.12 fixed point.
constexpr int32_t U = 4096;

// The 20.12 position of a point inside cell (cx, cy), dx and dy units from
// its corner.
int32_t cell_x(int cx, int dx) { return (cx * 50 - 3500 + dx) * U; }
// Cell 0's corner is at x -3500 and y -2500, and each cell is 50 units wide. For example,
// cell_x(0, 10) = -3490 × 4096 = -14295040.
int32_t cell_y(int cy, int dy) { return (cy * 50 - 2500 + dy) * U; }

}  // namespace

WorldCell world_sample_boxes_cell(int cx, int cy) {
  WorldCell c;
  c.cx = cx;
  c.cy = cy;
  c.boxes = {{cell_x(cx, 10), cell_y(cy, 10), U, 2 * U, U, U, 0, 0},
             {cell_x(cx, 30), cell_y(cy, 20), 2 * U, 4 * U, U, 2 * U, 8192, 0x0004}};
  c.cyls = {{cell_x(cx, 40), cell_y(cy, 40), 0, U, 3 * U, 0}};
  c.ground = world_ground(1);
  // Row 20 cycles through the codes 0, 1, 2, 3 across its 40 squares; all other squares keep code
  // 1.
  for (int g = 0; g < 40; ++g) world_ground_set(*c.ground, g, 20, g % 4);
  c.road_nodes = std::vector<uint16_t>{5, 6, 700};
  return c;
}

WorldCell world_sample_mesh_cell(int cx, int cy) {
  WorldCell c;
  c.cx = cx;
  c.cy = cy;
  const int32_t x0 = cell_x(cx, 5), y0 = cell_y(cy, 5);
  c.meshes = {{x0, y0, x0 + 8 * U, y0 + 8 * U,
               {{x0, y0, 0}, {x0 + 8 * U, y0, 4 * U}, {x0, y0 + 8 * U, 0}, {x0 + 8 * U, y0 + 8 * U, 4 * U}},
               {{0, 1, 2}, {1, 3, 2}, {0, 9, 2}}}};
  c.props = {{0, 0, 1000, 0, cell_x(cx, 20), cell_y(cy, 20), 0}, {1, 1, -1000, 0, cell_x(cx, 25), cell_y(cy, 5), 0}};
  c.car_gens = {{cell_x(cx, 12), cell_y(cy, 30), 0, 16384, 3, 0x01, 0}};
  c.emitters = {{{1, 0, 0, 0}, cell_x(cx, 45), cell_y(cy, 45), 0}};
  c.pickups = {{{10, 0, 0x03, 0}, cell_x(cx, 2), cell_y(cy, 48), U}};
  WorldPedPaths paths;
  paths.list = {1, 0};
  paths.nodes = {{0, 0x0004, 16, 16, 0}, {1, 0x0084, 80, 16, 0}};
  // For cx 0, cy 1 the target is 0 + 140 × 2 = 280.
  paths.links = {{1, uint16_t(cx + 140 * (cy + 1))}};
  paths.link_count = 1;
  c.ped_paths = paths;
  return c;
}

std::vector<std::pair<std::string, Bytes>> world_bin_samples() {
  return {
      {"boxes_ground.bin", world_bin({world_sample_boxes_cell(0, 0)})},
      {"mesh_props.bin", world_bin({world_sample_mesh_cell(0, 1)})},
      {"two_cells.bin", world_bin({world_sample_mesh_cell(0, 0), world_sample_boxes_cell(0, 2)}, 8)},
  };
}

}  // namespace testkit
