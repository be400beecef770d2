// A top-down picture of a road network and what moves on it, for looking at
// a traffic run: `scale` pixels a unit, each dot 3 pixels across.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "population/roads.h"
#include "testkit/bytes.h"
#include "testkit/png_writer.h"
#include "testkit/tempdir.h"

class RoadPlot {
 public:
  RoadPlot(int x0, int y0, int sizeUnits, int scale) : x0_(x0), y0_(y0), scale_(scale), width_(sizeUnits * scale) {
    rgba_.assign(size_t(width_) * size_t(width_) * 4, 255);
  }
  // A dot at (x, y) units.
  void dot(double x, double y, std::array<uint8_t, 3> c) {
    const int px = int((x - x0_) * scale_), py = width_ - 1 - int((y - y0_) * scale_);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = px + dx, qy = py + dy;
        if (qx < 0 || qy < 0 || qx >= width_ || qy >= width_) continue;
        uint8_t* p = &rgba_[(size_t(qy) * size_t(width_) + size_t(qx)) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      }
  }
  // Every link of the network as a grey line.
  void roads(const RoadNetwork& net) {
    constexpr int kSteps = 400;
    for (size_t a = 0; a < net.nodes.size(); ++a)
      for (int l = 0; l < net.linkCount(int(a)); ++l) {
        int pa[2], pb[2];
        net.pos2d(int(a), pa);
        net.pos2d(net.linkTarget(int(a), l), pb);
        for (int t = 0; t <= kSteps; ++t) {
          const double f = double(t) / kSteps;
          dot((pa[0] + (pb[0] - pa[0]) * f) / 4096.0, (pa[1] + (pb[1] - pa[1]) * f) / 4096.0, {195, 195, 195});
        }
      }
  }
  void save(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    testkit::write_file(path, testkit::rgba_png(uint32_t(width_), uint32_t(width_), rgba_));
  }

 private:
  int x0_, y0_, scale_, width_;
  std::vector<uint8_t> rgba_;
};
