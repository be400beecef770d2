// Small world.bin files with cells in column 0, rows 0 to 2, holding every
// kind of record: the seed inputs of the cell decoder's fuzz target (kept
// as files beside it and checked against these by a test).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testkit/world_bin_writer.h"

namespace testkit {

// A cell with boxes (one turned), a cylinder, mixed ground codes and road
// node ids.
WorldCell world_sample_boxes_cell(int cx, int cy);
// A cell with a mesh of two triangles (one with an index out of range),
// props, car generators, emitters, pickups and pedestrian paths.
WorldCell world_sample_mesh_cell(int cx, int cy);

// {file name, bytes} of each seed.
std::vector<std::pair<std::string, Bytes>> world_bin_samples();

}  // namespace testkit
