// Nanoseconds per loose-prop body and tick (process, damping and gravity,
// as the prop store runs them) in a small yard of shapes: a body in free
// flight, one resting on the ground, one resting on a floor of triangles,
// one tumbling against a wall, and the worst case, a body whose every one of
// the eight sub-steps ends at a contact. Each benchmark restarts its body
// from the same state every 30 ticks so that it measures one steady case.
#include <benchmark/benchmark.h>

#include "effects/rigidbody.h"
#include "testkit/prop_yard.h"

namespace {

using Vec3 = RigidBody::Vec3;
constexpr int32_t U = 4096;

RigidBody bodyAt(Vec3 pos, Vec3 vel, int mass) {
  Collision::Prop prop;
  prop.x = pos[0];
  prop.y = pos[1];
  prop.z = pos[2];
  PropLibrary::Physics phys;
  phys.halfExtents[0] = 4096;
  phys.halfExtents[1] = 2048;
  phys.halfExtents[2] = 2048;
  phys.shapeOffset[2] = phys.pivot[2] = 2048;
  RigidBody b;
  b.init(prop, phys, mass, false);
  b.setToPhysics(true);
  b.vel = vel;
  return b;
}

void bodyTick(RigidBody& b, Collision& world) {
  b.process(world);
  b.damp();
  int cg[3];
  b.worldCG(cg);
  const int gravity[3] = {0, 0, int((int64_t(b.mass) * -118784) >> 12)};
  b.applyWorldForce(cg, gravity);
}

// Runs ticks of a body that starts from `start`, settled for `warm` ticks
// first when asked.
void runBody(benchmark::State& state, RigidBody start, int warm) {
  Collision world;
  world.data = testkit::prop_yard::world();
  for (int i = 0; i < warm; ++i) bodyTick(start, world);
  RigidBody b = start;
  int ticks = 0;
  int stalls = 0;
  for (auto _ : state) {
    if (++ticks == 30) {
      ticks = 0;
      b = start;
    }
    bodyTick(b, world);
    stalls += b.stalled;
    benchmark::DoNotOptimize(b.cgPos);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["stalled"] = benchmark::Counter(double(stalls), benchmark::Counter::kAvgIterations);
}

void BM_BodyTickFreeFlight(benchmark::State& state) {
  runBody(state, bodyAt({25 * U, 40 * U, 30 * U}, {4096, 0, 0}, 8192), 0);
}

void BM_BodyTickRestingOnGround(benchmark::State& state) {
  runBody(state, bodyAt({25 * U, 40 * U, U / 2}, {}, 8192), 60);
}

void BM_BodyTickRestingOnTriangles(benchmark::State& state) {
  runBody(state, bodyAt({25 * U, 25 * U, U + U / 2}, {}, 8192), 60);
}

void BM_BodyTickAgainstWall(benchmark::State& state) {
  runBody(state, bodyAt({7 * U, 25 * U, U / 4}, {8 * U, 0, 0}, 8192), 0);
}

// Eight sub-steps every tick: too heavy for its contacts to slow it, it
// keeps driving into the crate.
void BM_BodyTickEightSubSteps(benchmark::State& state) {
  runBody(state, bodyAt({10 * U, 10 * U, 2 * U + U / 2}, {0, 0, -30 * U}, 1 << 25), 0);
}

}  // namespace

BENCHMARK(BM_BodyTickFreeFlight);
BENCHMARK(BM_BodyTickRestingOnGround);
BENCHMARK(BM_BodyTickRestingOnTriangles);
BENCHMARK(BM_BodyTickAgainstWall);
BENCHMARK(BM_BodyTickEightSubSteps);
BENCHMARK_MAIN();
