// One traffic tick of rail following: 56 cars each advance their spline by
// the distance of a tick and read back position and heading. Run on a grid
// of two-lane streets with four-way junctions, so that route choice, corner
// pieces and carrying past piece ends all take their share.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/random.h"
#include "population/aispline.h"
#include "population/roads.h"

namespace {

constexpr int kGrid = 8;           // nodes per side
constexpr int kBlock = 60;         // units between junctions
constexpr int kCars = 56;
constexpr int32_t kTickStep = 20 * 4096 / 30;  // 20 units/s over a 30 Hz tick

int nodeAt(int x, int y) { return y * kGrid + x; }

RoadNetwork grid() {
  RoadNetwork net;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      std::vector<int> links;
      if (x > 0) links.push_back(nodeAt(x - 1, y));
      if (x + 1 < kGrid) links.push_back(nodeAt(x + 1, y));
      if (y > 0) links.push_back(nodeAt(x, y - 1));
      if (y + 1 < kGrid) links.push_back(nodeAt(x, y + 1));
      const uint16_t flags = uint16_t(RoadNetwork::kTwoLanes | (links.size() << RoadNetwork::kLinkCountShift));
      net.nodes.push_back({uint16_t(net.links.size()), flags, int16_t(x * kBlock * 8), int16_t(y * kBlock * 8), 0, 0});
      for (int l : links) net.links.push_back(uint16_t(l));
    }
  return net;
}

void BM_RailTick(benchmark::State& state) {
  const RoadNetwork net = grid();
  RandInit(0);
  std::vector<AISpline> rails(kCars);
  for (int i = 0; i < kCars; ++i) {
    const int x = i % (kGrid - 1), y = (i / (kGrid - 1)) % kGrid;
    rails[size_t(i)].set(net, nodeAt(x, y), nodeAt(x + 1, y), (i * 613) % 4096, i & 1, 6, false, i & 0xFF);
  }
  int32_t pos[2], dir[2];
  for (auto _ : state) {
    for (AISpline& rail : rails) {
      rail.inc(net, kTickStep, false);
      rail.getPosAndDir(net, pos, dir);
      benchmark::DoNotOptimize(pos);
      benchmark::DoNotOptimize(dir);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_RailTick);

}  // namespace

BENCHMARK_MAIN();
