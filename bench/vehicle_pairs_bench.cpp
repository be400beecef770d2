// Vehicles against each other: one collideCars pass over 50 saloons, once
// clustered (a 7 × 7 grid with 2.5 units between neighbours sideways and 5
// units nose to tail, so that many bounding spheres overlap and chains
// touch) and once spread over a 300-unit square (few overlaps). Reports
// the time per tick, the pair tests per tick (bounding-sphere checks) and
// how many of them went on to the sphere chains. The fleet is restored
// before every tick so that each iteration measures the same scene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/lookups.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"

namespace {

constexpr int kVehicles = 50;
constexpr int U = 4096;

Vehicle saloonAt(const VehicleInfo& info, int x, int y, short heading, int vy) {
  const int at[3] = {x, y, 0};
  Vehicle v;
  v.init(info, 0, at, heading, 0);
  v.setToPhysics(true);
  v.vel[1] = vy;
  return v;
}

std::vector<Vehicle> fleet(bool clustered) {
  std::vector<VehicleInfo> infos;
  ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos);
  std::vector<Vehicle> cars;
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < kVehicles; ++i) {
    int x, y;
    if (clustered) {
      x = (i % 7) * (5 * U / 2);
      y = (i / 7) * 5 * U;
    } else {
      x = next(300) * U;
      y = next(300) * U;
    }
    // Every other row drives the other way, so that neighbours close in.
    const bool back = (i / 7) % 2 == 1;
    Vehicle v = saloonAt(infos.at(0), x, y, back ? short(-32768) : short(0), back ? -8 * U : 8 * U);
    v.id = uint32_t(i);
    cars.push_back(v);
  }
  return cars;
}

// The pairs whose bounding spheres collideCars compares on this tick, and
// those that overlap.
void countPairs(const std::vector<Vehicle>& cars, unsigned tick, int64_t& tests, int64_t& overlaps) {
  std::vector<uint8_t> visited(cars.size(), 0);
  for (size_t i = 0; i < cars.size(); ++i) {
    if (!cars[i].physics) continue;
    visited[i] = 1;
    if ((tick + unsigned(i)) & 1) continue;
    int32_t ci[3];
    cars[i].collisionCentre(ci);
    const int64_t ri = fixedpoint::isqrt64(fixedpoint::dot64(cars[i].halfExt, cars[i].halfExt));
    for (size_t k = 0; k < cars.size(); ++k) {
      if (visited[k]) continue;
      ++tests;
      int32_t ck[3];
      cars[k].collisionCentre(ck);
      const int64_t rk = fixedpoint::isqrt64(fixedpoint::dot64(cars[k].halfExt, cars[k].halfExt));
      const int64_t d[3] = {int64_t(ci[0]) - ck[0], int64_t(ci[1]) - ck[1], int64_t(ci[2]) - ck[2]};
      if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < (ri + rk) * (ri + rk)) ++overlaps;
    }
  }
}

void BM_CollideCars(benchmark::State& state) {
  g_gameplayTables.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
  const bool clustered = state.range(0) != 0;
  const std::vector<Vehicle> start = fleet(clustered);
  std::vector<Vehicle> cars = start;
  unsigned tick = 0;
  int64_t tests = 0, overlaps = 0, ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cars = start;
    countPairs(cars, tick, tests, overlaps);
    state.ResumeTiming();
    Vehicle::collideCars(cars, -1, tick);
    benchmark::ClobberMemory();
    ++tick;
    ++ticks;
  }
  state.counters["us_per_tick"] =
      benchmark::Counter(double(ticks) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pair_tests"] = double(tests) / double(ticks);
  state.counters["sphere_pairs"] = double(overlaps) / double(ticks);
  state.SetLabel(clustered ? "clustered" : "spread");
}

}  // namespace

BENCHMARK(BM_CollideCars)->Arg(1)->Arg(0);

BENCHMARK_MAIN();
