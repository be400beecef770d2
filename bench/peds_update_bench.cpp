// The ped tick (Pedestrians::update) in the sample city: the game's ped cap
// of 64 fleeing peds with 4 puppets among 56 vehicles (a third of them
// parked, so roof boxes too), then a sweep of the ped count to 4,096 that
// shows how the pairwise contact tests grow, and one of peds and vehicles
// together, 7 vehicles to every 8 peds spread over a square as large as
// the peds' beside it (so that none runs a ped over), so
// that the density stays the same. Peds stand on a grid 3 units apart, so
// a share of them touch; the camera sees them all, so none is despawned.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"
#include "testkit/population_writer.h"
#include "testkit/world_bin_writer.h"

namespace {

constexpr int32_t U = 4096;
constexpr int kVehicles = 56;
constexpr int kPuppets = 4;

// With spreadVehicles 0, the cap's vehicles in 7 rows of 8 north of the
// peds; else that many in as many rows and columns over a square as large
// as the peds', east of theirs.
Game& cityGame(int pedCount, int spreadVehicles = 0) {
  static const testkit::CityPopulation city = testkit::CityPopulation::sample();
  Game& game = TheGame();
  game.collision.cells.clear();
  game.collision.data = testkit::world_bin(city.pavement.cells(), 14000);
  game.roads.nodes.clear();
  game.roads.links.clear();
  game.roads.parse(city.roads.bytes());
  game.peds = Pedestrians{};
  game.peds.parseInfo(testkit::pedinfo_bin(city.peds));
  game.vehicles.clear();
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
  game.playerVehicle = -1;
  game.cameraView = CameraView{};
  RandInit(7);

  const int side = 1 + int(std::sqrt(double(pedCount)));
  for (int i = 0; i < pedCount; ++i) {
    Pedestrians::Ped ped;
    ped.key = uint32_t(game.peds.nextKey++);
    ped.body.pos[0] = (i % side) * 3 * U - side * U;
    ped.body.pos[1] = (i / side) * 3 * U - side * U;
    ped.fleeing = 1;
    ped.fleeFree = 1;
    ped.fleeFrom[1] = -500 * U;
    game.peds.peds.push_back(ped);
  }
  for (int i = 0; i < kPuppets; ++i) {
    const int32_t at[3] = {i * 4 * U, -20 * U, 0};
    const uint32_t key = game.peds.spawnPuppet(game, at, 0, 1, 4, 5);
    Pedestrians::Ped& puppet = *game.peds.find(key);
    puppet.drivePosition[0] = at[0] + 3 * U;
    puppet.drivePosition[1] = at[1];
    puppet.drivePosition[2] = puppet.body.pos[2];
    puppet.driveGait = 1;
  }
  const bool spread = spreadVehicles != 0;
  const int vehicleCount = spread ? spreadVehicles : kVehicles;
  const int columns = spread ? 1 + int(std::sqrt(double(vehicleCount))) : 8;
  const int32_t step = spread ? 3 * side * U / columns : 8 * U;
  for (int i = 0; i < vehicleCount; ++i) {
    Vehicle v;
    v.id = uint32_t(100 + i);
    v.pos[0] = (i % columns) * step + (spread ? 2 * side * U + 8 * U : -32 * U);
    v.pos[1] = (i / columns) * (spread ? step : 10 * U) + (spread ? step / 2 - side * U : 40 * U);
    const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    std::copy_n(identity, 9, v.orient);
    v.halfExt[0] = U;
    v.halfExt[1] = 2 * U;
    v.halfExt[2] = 3 * U / 4;
    if (i % 3 != 0) v.vel[1] = 10 * U;
    game.vehicles.push_back(v);
  }
  return game;
}

void BM_PedsUpdate(benchmark::State& state) {
  const int pedCount = int(state.range(0));
  Game& game = cityGame(pedCount);
  for (auto _ : state) {
    game.peds.update(game);
    benchmark::ClobberMemory();
  }
  state.counters["peds"] = double(game.peds.peds.size());
  state.counters["ped_ticks"] = benchmark::Counter(double(state.iterations()) * double(game.peds.peds.size()),
                                                   benchmark::Counter::kIsRate);
  state.SetComplexityN(pedCount);
}

void BM_PedsAndVehiclesUpdate(benchmark::State& state) {
  const int pedCount = int(state.range(0));
  Game& game = cityGame(pedCount, pedCount * 7 / 8);
  for (auto _ : state) {
    game.peds.update(game);
    benchmark::ClobberMemory();
  }
  state.counters["peds"] = double(game.peds.peds.size());
  state.counters["vehicles"] = double(game.vehicles.size());
}

}  // namespace

BENCHMARK(BM_PedsUpdate)->Arg(64)->Unit(benchmark::kMicrosecond);
// The same number of ticks at every size, so that instruction counts a
// tick compare across sizes and do not depend on the machine's speed.
BENCHMARK(BM_PedsAndVehiclesUpdate)->RangeMultiplier(2)->Range(64, 1024)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PedsUpdate)->RangeMultiplier(2)->Range(128, 4096)->Unit(benchmark::kMicrosecond)->Complexity();

BENCHMARK_MAIN();
