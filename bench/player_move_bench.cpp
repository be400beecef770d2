// Walking bodies moving against the collision world: 100 bodies walking in
// circles for 300 ticks, on open flat ground (where the free sphere lets
// most moves skip the collision query) and in a cell crowded with posts
// (where every move sweeps). Reported per body-tick, together with the
// number of candidate queries per body-tick.
//
// The candidate queries are counted by wrapping Collision::candidates at
// link time (see bench/CMakeLists.txt).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "testkit/candidate_query_count.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/player.h"

namespace {

constexpr int kBodies = 100;
constexpr int kTicks = 300;
constexpr int U = 4096;

// Cell (70, 50): [0, 50) x [0, 50) units of flat solid ground; with posts,
// a 0.6-unit square post 2 units high every 3 units.
Collision cellWorld(bool posts) {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.ground = testkit::world_ground(1);
  if (posts) {
    for (int x = 2; x < 50; x += 3) {
      for (int y = 2; y < 50; y += 3) c.boxes.push_back({x * U, y * U, U, U * 3 / 10, U * 3 / 10, U, 0, 0});
    }
  }
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

// Ten rows of ten bodies between 10 and 37 units, each facing its own way.
std::vector<Player> walkers() {
  std::vector<Player> bodies(kBodies);
  for (int i = 0; i < kBodies; ++i) {
    Player& b = bodies[size_t(i)];
    b.pos[0] = (10 * U + (i % 10) * 3 * U) + U / 2;
    b.pos[1] = (10 * U + (i / 10) * 3 * U) + U / 2;
    b.pos[2] = 0;
    b.isPlayer = i == 0;
    b.setHeading(static_cast<int16_t>(i * 6553));
  }
  return bodies;
}

// Each body turns 200 a tick (a circle of about 10 units) at walking pace.
void walkCircles(benchmark::State& state, bool posts) {
  Collision world = cellWorld(posts);
  const std::vector<Player> start = walkers();
  testkit::candidateQueries = 0;
  for (auto _ : state) {
    std::vector<Player> bodies = start;
    for (int tick = 0; tick < kTicks; ++tick) {
      for (int i = 0; i < kBodies; ++i) {
        Player& b = bodies[size_t(i)];
        Player::Input in;
        in.move = true;
        in.heading = static_cast<int16_t>(i * 6553 + tick * 200);
        in.speedClass = 1;
        in.skipAnimate = true;
        b.act(in, nullptr);
        b.advance(&world, b.isPlayer == 0);
      }
    }
    benchmark::DoNotOptimize(bodies.data());
  }
  const double bodyTicks = double(kBodies) * kTicks;
  state.counters["per_body_tick"] = benchmark::Counter(
      bodyTicks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["queries_per_body_tick"] =
      double(testkit::candidateQueries) / (bodyTicks * double(state.iterations()));
}

void BM_WalkingOpenGround(benchmark::State& state) { walkCircles(state, false); }
void BM_WalkingAmongPosts(benchmark::State& state) { walkCircles(state, true); }
BENCHMARK(BM_WalkingOpenGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkingAmongPosts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
