// Driving on a flat synthetic world: 40 saloons under throttle and gentle
// steering, each tick act then integrate, as the game tick runs them.
// Reports the time per vehicle-tick and how often a tyre of a grounded car
// asks the collision world for its ground (Collision::ground calls per
// grounded tyre per tick; one in four is expected). The fleet is restarted
// from its warmed-up state every 150 ticks so that it stays on the world.
//
// The ground queries are counted by wrapping Collision::ground at link time
// (see bench/CMakeLists.txt).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/lookups.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"

namespace {
int64_t g_groundCalls = 0;
}  // namespace

extern "C" Collision::GroundHit __real__ZN9Collision6groundEfff(Collision* self, float x, float y, float z);
extern "C" Collision::GroundHit __wrap__ZN9Collision6groundEfff(Collision* self, float x, float y, float z) {
  ++g_groundCalls;
  return __real__ZN9Collision6groundEfff(self, x, y, z);
}

namespace {

constexpr int kVehicles = 40;
constexpr int kRestartTicks = 150;
constexpr int U = 4096;

// 8 × 8 cells of solid flat ground from the middle of the grid: (0, 0) to
// (400, 400) units.
Collision flatWorld() {
  std::vector<testkit::WorldCell> cells;
  for (int cx = 70; cx < 78; ++cx) {
    for (int cy = 50; cy < 58; ++cy) {
      testkit::WorldCell c;
      c.cx = cx;
      c.cy = cy;
      c.ground = testkit::world_ground(1);
      cells.push_back(std::move(c));
    }
  }
  Collision w;
  w.data = testkit::world_bin(cells, 14000);
  return w;
}

void setGearTables() {
  constexpr int64_t one = int64_t{1} << 32;
  g_gameplayTables.gearFactors = {-one, 0, one, one / 2, one / 3, one / 4, one / 5, one / 6};
  g_gameplayTables.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
}

Vehicle::Controls controlsOf(int i, int tick) {
  Vehicle::Controls c;
  c.throttle = 2048 + (i % 3) * 1024;
  c.steer = ((tick / 40 + i) % 3 - 1) * 1024;
  return c;
}

std::vector<Vehicle> warmFleet(Collision& world) {
  std::vector<VehicleInfo> infos;
  ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos);
  std::vector<Vehicle> fleet(kVehicles);
  for (int i = 0; i < kVehicles; ++i) {
    Vehicle& v = fleet[size_t(i)];
    const int at[3] = {((i % 8) * 50 + 25) * U, ((i / 8) * 12 + 20) * U, 0};
    v.init(infos.at(0), 0, at, 0, 0);
    v.engineOn = 1;
    v.groundPhase = i;
  }
  for (int t = 0; t < 30; ++t) {
    for (int i = 0; i < kVehicles; ++i) {
      fleet[size_t(i)].act(controlsOf(i, t), false, &world);
      fleet[size_t(i)].integrate(&world);
    }
  }
  return fleet;
}

void BM_DrivingFleet(benchmark::State& state) {
  setGearTables();
  Collision world = flatWorld();
  const std::vector<Vehicle> start = warmFleet(world);
  std::vector<Vehicle> fleet = start;
  int tick = 0;
  int64_t groundedTyreTicks = 0;
  int64_t callsAtGrounded = 0;
  for (auto _ : state) {
    if (++tick == kRestartTicks) {
      tick = 0;
      fleet = start;
    }
    for (int i = 0; i < kVehicles; ++i) {
      Vehicle& v = fleet[size_t(i)];
      const bool grounded = v.grounded && v.tyres[0].onGround && v.tyres[1].onGround;
      const int64_t before = g_groundCalls;
      v.act(controlsOf(i, tick), false, &world);
      if (grounded) {
        groundedTyreTicks += 2;
        callsAtGrounded += g_groundCalls - before;
      }
      v.integrate(&world);
    }
    benchmark::DoNotOptimize(fleet.data());
  }
  state.counters["per_vehicle_tick"] = benchmark::Counter(
      double(kVehicles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ground_calls_per_grounded_tyre_tick"] =
      groundedTyreTicks == 0 ? 0.0 : double(callsAtGrounded) / double(groundedTyreTicks);
}
BENCHMARK(BM_DrivingFleet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
