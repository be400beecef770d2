// Nanoseconds per call of each box test and of the ground query, over a
// small table of typical inputs: moves of about a tick's length near boxes
// of street size, some turned, some missed. Every benchmark cycles through
// its table so that hits, grazes and misses all count. Then the
// neighbourhood and segment queries over a block of densely filled cells:
// candidates with a reach of one to three cells, and staticLine along a
// 100-unit segment in each of its modes.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "testkit/world_bin_samples.h"
#include "testkit/world_bin_writer.h"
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

// A 9 x 9 block of cells around (70, 50), the cell of the origin, each as
// full as a busy street corner: 60 boxes (a third of them turned), 12
// cylinders and a mesh of 48 triangles in steps.
Collision& denseWorld() {
  static Collision world = [] {
    std::vector<testkit::WorldCell> cells;
    for (int cx = 66; cx <= 74; ++cx) {
      for (int cy = 46; cy <= 54; ++cy) {
        testkit::WorldCell c;
        c.cx = cx;
        c.cy = cy;
        const int32_t x0 = (cx * 50 - 3500) * U, y0 = (cy * 50 - 2500) * U;
        for (int i = 0; i < 60; ++i) {
          c.boxes.push_back({x0 + (i % 10) * 5 * U + 2 * U, y0 + (i / 10) * 8 * U + 3 * U, 2 * U, U + (i % 3) * U / 2,
                             U, 2 * U, int16_t(i % 3 == 0 ? 4000 * i : 0), 0});
        }
        for (int i = 0; i < 12; ++i) c.cyls.push_back({x0 + (i % 4) * 12 * U + 4 * U, y0 + (i / 4) * 16 * U + 6 * U, 0, U / 2, 3 * U, 0});
        testkit::WorldMesh mesh{x0, y0, x0 + 50 * U, y0 + 50 * U, {}, {}};
        for (int j = 0; j < 5; ++j) {
          for (int i = 0; i < 5; ++i) mesh.points.push_back({x0 + i * 12 * U, y0 + j * 12 * U, (i + j) * U / 4});
        }
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) {
            uint8_t k = uint8_t(j * 5 + i);
            mesh.tris.push_back({k, uint8_t(k + 1), uint8_t(k + 5)});
            mesh.tris.push_back({uint8_t(k + 1), uint8_t(k + 6), uint8_t(k + 5)});
            mesh.tris.push_back({k, uint8_t(k + 6), uint8_t(k + 5)});
          }
        }
        c.meshes.push_back(mesh);
        c.ground = testkit::world_ground(1);
        cells.push_back(c);
      }
    }
    Collision w;
    w.data = testkit::world_bin(cells, 14000);
    return w;
  }();
  return world;
}

// candidates around points of the middle cell with a reach of
// state.range(0) cells (3 x 3, 5 x 5 and 7 x 7 cells).
void BM_candidates(benchmark::State& state) {
  Collision& world = denseWorld();
  const int32_t reach = int32_t(state.range(0)) * 204800;
  const std::array<V3, 4> points = {{{5 * U, 5 * U, U}, {25 * U, 25 * U, 0}, {44 * U, 13 * U, 2 * U}, {31 * U, 47 * U, U}}};
  Collision::Candidates out;
  for (const V3& p : points) world.candidates(p, reach, true, out, false);  // decode, grow the lists
  size_t i = 0, found = 0;
  for (auto _ : state) {
    world.candidates(points[i++ % points.size()], reach, true, out, false);
    found += out.boxes.size() + out.cyls.size() + out.tris.size();
    benchmark::DoNotOptimize(out.boxes.data());
  }
  state.counters["shapes"] = benchmark::Counter(double(found) / double(state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// staticLine along 100-unit segments through the dense block, from 3 units
// up down to the ground, with the mode and kinds in state.range(0).
void BM_staticLine(benchmark::State& state) {
  Collision& world = denseWorld();
  const uint32_t flags = uint32_t(state.range(0));
  const std::array<std::pair<V3, V3>, 3> segments = {{
      {{-50 * U, 1 * U, 3 * U}, {50 * U, 1 * U, -U}},
      {{-35 * U, -35 * U, 3 * U}, {35 * U, 36 * U, 0}},
      {{7 * U, -40 * U, 5 * U}, {7 * U, 60 * U, 5 * U}},
  }};
  Collision::LineHit hit;
  for (const auto& s : segments) world.staticLine(s.first, s.second, flags, &hit);  // decode
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ % segments.size()];
    benchmark::DoNotOptimize(world.staticLine(s.first, s.second, flags, &hit));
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
BENCHMARK(BM_candidates)->DenseRange(1, 3);
// First box hit, nearest of boxes and ground, nearest of every kind.
BENCHMARK(BM_staticLine)->Arg(int64_t(0x80000200u))->Arg(0x40000A00)->Arg(0x40000F00);

}  // namespace

BENCHMARK_MAIN();
