// The multiplayer world's per-tick work on a full client and a busy host:
// advanceVehicles over 1,024 copies of host vehicles with 12 snapshots each
// (the render time falls between the first two, so every bracket search
// walks the whole queue and nothing is trimmed), and the host's interest
// list with 32 remote players among 2,000 peds, rebuilt every tick and
// taken from the cache within one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/game.h"
#include "plugins/multiplayerworld.h"
#include "testkit/vehicle_model_writer.h"

namespace {

constexpr int U = 4096;
constexpr int kVehicles = 1024;
constexpr int kSamples = 12;
constexpr double kStep = 0.05;

std::unique_ptr<Game> gameAs(int role) {
  auto game = std::make_unique<Game>();
  ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}),
                    game->vehicleInfos);
  game->task.vehicle = -1;
  game->multiplayer.setRole(*game, role);
  return game;
}

void BM_AdvanceVehicles(benchmark::State& state) {
  auto client = gameAs(MultiplayerWorld::Client);
  for (int s = 0; s < kSamples; ++s) {
    for (int i = 0; i < kVehicles; ++i) {
      ZoqWorldVehicle r{};
      r.size = sizeof r;
      r.id = uint32_t(i + 1);
      r.health = 255;
      r.position[0] = float(i % 32) * 10.0f + float(s);
      r.position[1] = float(i / 32) * 10.0f;
      r.orientation[3] = 1.0f;
      r.velocity[0] = 20.0f;
      client->multiplayer.setVehicle(*client, &r, 1.0 + s * kStep);
    }
  }
  if (client->vehicles.size() != size_t(kVehicles)) state.SkipWithError("copies were refused");
  const double now = 1.0 + kStep / 2 + MultiplayerWorld::kInterpolationDelay;
  for (auto _ : state) {
    client->multiplayer.advanceVehicles(*client, now);
    benchmark::DoNotOptimize(client->vehicles.data());
  }
  state.counters["vehicles/s"] = benchmark::Counter(double(kVehicles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AdvanceVehicles)->Unit(benchmark::kMicrosecond);

std::unique_ptr<Game> busyHost() {
  auto host = gameAs(MultiplayerWorld::Host);
  for (int i = 0; i < 2000; ++i) {
    Pedestrians::Ped ped;
    ped.key = uint32_t(100000 + i);
    ped.body.pos[0] = (i % 50) * 3 * U;
    ped.body.pos[1] = (i / 50) * 3 * U;
    host->peds.peds.push_back(ped);
  }
  for (int i = 0; i < 32; ++i) {
    const int32_t at[3] = {(200 + 40 * (i % 8)) * U, (200 + 40 * (i / 8)) * U, 0};
    host->peds.spawnPuppet(*host, at, 0, 0, 0, 0);
  }
  return host;
}

void BM_InterestListRebuilt(benchmark::State& state) {
  auto host = busyHost();
  for (auto _ : state) {
    ++host->tickCount;
    benchmark::DoNotOptimize(host->multiplayer.interestCenters(*host).size());
  }
}
BENCHMARK(BM_InterestListRebuilt)->Unit(benchmark::kMicrosecond);

void BM_InterestListCached(benchmark::State& state) {
  auto host = busyHost();
  const int32_t point[3] = {1000 * U, 1000 * U, 0};
  for (auto _ : state) benchmark::DoNotOptimize(host->multiplayer.nearPlayer(*host, point, 60 * U));
}
BENCHMARK(BM_InterestListCached);

}  // namespace

BENCHMARK_MAIN();
