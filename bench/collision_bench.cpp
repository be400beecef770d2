// Nanoseconds per call of each box test and of the ground query, over a
// small table of typical inputs: moves of about a tick's length near boxes
// of street size, some turned, some missed. Every benchmark cycles through
// its table so that hits, grazes and misses all count.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "testkit/world_bin_samples.h"
#include "world/collision.h"
#include "world/collisionsweep.h"

namespace {

using V3 = Collision::V3;
constexpr int32_t U = 4096;

struct Move {
  V3 a, b;
};

const std::array<Collision::Box, 4> kBoxes = {{
    {0, 0, U, 2 * U, U, U, 0, 0},
    {0, 0, 2 * U, 4 * U, U, 2 * U, 8192, 0},
    {U, -U, 0, U / 2, 3 * U, 4 * U, -20000, 0},
    {-U, 0, U, 6 * U, 6 * U, U / 4, 0, 0},
}};

const std::array<Move, 6> kMoves = {{
    {{-6 * U, 0, U}, {-5 * U, 0, U}},                // approaching, no contact yet
    {{-3 * U, U / 3, U}, {-U, U / 3, U}},            // into a face
    {{-3 * U, -3 * U, U / 2}, {-U, -U, U / 2}},      // at an edge
    {{-U, 0, 3 * U}, {-U, 0, U}},                    // down onto a top
    {{U / 2, U / 4, U}, {U, U / 4, U}},              // starting inside
    {{8 * U, 8 * U, U}, {9 * U, 8 * U, U}},          // far away
}};

template <class Test>
void runTable(benchmark::State& state, Test test) {
  size_t i = 0;
  for (auto _ : state) {
    const Collision::Box& box = kBoxes[i % kBoxes.size()];
    const Move& m = kMoves[i % kMoves.size()];
    benchmark::DoNotOptimize(test(box, m));
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

Collision::Aabb aabbOf(const Collision::Box& b) {
  return {{b.x - b.hx, b.y - b.hy, b.z - b.hz}, {b.x + b.hx, b.y + b.hy, b.z + b.hz}};
}

void BM_rayVAABB(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 p;
    int32_t t;
    return rayVAABB(m.a, m.b, aabbOf(box), p, t);
  });
}

void BM_segVSphere(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c;
    int32_t t;
    return segVSphere(m.a, m.b, {box.x, box.y, box.z}, box.hx, c, t);
  });
}

void BM_segVAxisCapsule(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c;
    int32_t t;
    return segVAxisCapsule(2, m.a, m.b, U / 2, {box.x, box.y, box.z - box.hz}, {box.x, box.y, box.z + box.hz}, c,
                           t);
  });
}

void BM_sweptSphereVAABB(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c;
    int32_t t;
    return sweptSphereVAABB(m.a, m.b, U / 2, aabbOf(box), c, t);
  });
}

void BM_sweptSphereVBox(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c;
    int32_t t;
    return Collision::sweptSphereVBox(m.a, m.b, U / 2, box, c, t);
  });
}

void BM_sweptVertVBox(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 p, n;
    int32_t t;
    return Collision::sweptVertVBox(m.a, m.b, box, p, n, t);
  });
}

void BM_sweptCircleVBox(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c;
    int32_t t;
    return Collision::sweptCircleVBox(m.a, m.b, U / 2, 2 * U, box, c, t);
  });
}

void BM_sphereVBox(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c, n;
    int32_t depth;
    return Collision::sphereVBox(m.b, U, box, c, n, depth);
  });
}

void BM_circleVBox(benchmark::State& state) {
  runTable(state, [](const Collision::Box& box, const Move& m) {
    V3 c, n;
    int32_t depth;
    return Collision::circleVBox(m.b, U, 2 * U, box, c, n, depth);
  });
}

// Points over the two sample cells: boxes, a turned box, a sloped mesh,
// ground codes, and a column without a cell.
void BM_ground(benchmark::State& state) {
  Collision world;
  world.data = testkit::world_bin_samples().at(2).second;
  std::vector<std::array<float, 3>> points;
  for (float x : {-3494.0f, -3490.0f, -3470.0f, -3460.0f}) {
    for (float y : {-2494.0f, -2490.0f, -2420.0f, -2380.0f, -2355.0f}) points.push_back({x, y, 6.0f});
  }
  for (const auto& p : points) world.ground(p[0], p[1], p[2]);  // decode the cells once
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = points[i++ % points.size()];
    benchmark::DoNotOptimize(world.ground(p[0], p[1], p[2]));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_rayVAABB);
BENCHMARK(BM_segVSphere);
BENCHMARK(BM_segVAxisCapsule);
BENCHMARK(BM_sweptSphereVAABB);
BENCHMARK(BM_sweptSphereVBox);
BENCHMARK(BM_sweptVertVBox);
BENCHMARK(BM_sweptCircleVBox);
BENCHMARK(BM_sphereVBox);
BENCHMARK(BM_circleVBox);
BENCHMARK(BM_ground);

}  // namespace

BENCHMARK_MAIN();
