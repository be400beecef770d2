// Time per vehicle-tick of the rigid body: 40 vehicles at the physics level
// (the four sample models in turn) run 1000 ticks each of pushes, the
// velocity update, integration and the body sway, without a collision world.
// Half of them drive upright (grounded, pushed by their tyres off the centre
// line), the other half tumble through the air under gravity.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/lookups.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"

namespace {

using testkit::VehicleModelRecord;

constexpr int kVehicles = 40;
constexpr int kTicks = 1000;
constexpr int U = 4096;

std::vector<VehicleInfo> sampleModels() {
  const std::vector<VehicleModelRecord> records = {VehicleModelRecord::car(), VehicleModelRecord::bike(),
                                                   VehicleModelRecord::longVehicle(),
                                                   VehicleModelRecord::emergency()};
  std::vector<VehicleInfo> models;
  ParseVehicleInfos(testkit::vehicle_models_entry(records), models);
  return models;
}

std::vector<Vehicle> fleet(const std::vector<VehicleInfo>& models) {
  std::vector<Vehicle> vehicles(kVehicles);
  for (int i = 0; i < kVehicles; ++i) {
    Vehicle& v = vehicles[size_t(i)];
    const int at[3] = {(i % 8) * 20 * U, (i / 8) * 20 * U, i % 2 == 0 ? 0 : 30 * U};
    v.init(models[size_t(i) % models.size()], i % 4, at, short(i * 1637), 0);
    v.teleport(at, short(i * 1637));
    v.setToSimple(i % 2 == 0);
    if (i % 2 == 1) {
      v.angVel[0] = U / 2;
      v.angVel[1] = U / 3;
    }
  }
  return vehicles;
}

void tick(Vehicle& v) {
  int cgw[3];
  v.worldCG(cgw);
  if (v.grounded) {
    // Drive along the forward axis at the rear axle, a little to the right.
    const int drive = v.mass / 2;
    const int f[3] = {v.orient[3] * drive >> 12, v.orient[4] * drive >> 12, 0};
    const int at[3] = {cgw[0] + (v.orient[0] >> 4), cgw[1] + (v.orient[1] >> 4), cgw[2]};
    v.applyWorldForce(at, f, Vehicle::kPushTyre);
  } else {
    const int gravity[3] = {0, 0, -int(int64_t(v.mass) * 40141 >> 12)};
    v.applyWorldForce(cgw, gravity, Vehicle::kPushGravity);
  }
  v.integrate(nullptr);
  v.processAlways(false);
}

void BM_PhysicsVehicles(benchmark::State& state) {
  g_gameplayTables.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
  const std::vector<VehicleInfo> models = sampleModels();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Vehicle> vehicles = fleet(models);
    state.ResumeTiming();
    for (int t = 0; t < kTicks; ++t)
      for (Vehicle& v : vehicles) tick(v);
    benchmark::DoNotOptimize(vehicles.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_vehicle_tick"] = benchmark::Counter(
      double(kVehicles) * kTicks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PhysicsVehicles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
