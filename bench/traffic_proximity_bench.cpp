// The free distance ahead of every car (Traffic::proximity): cars on their
// rails in columns 6 units apart, nose to tail 8 units apart, and one
// walker on foot beside every car, at the density of the full city's
// crowd. The sweep doubles the cars and walkers over a doubled area, so the
// density stays the same and the time per call should only double.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "game/game.h"
#include "population/traffic.h"

namespace {

constexpr int32_t U = 4096;

Game& street(int cars) {
  Game& game = TheGame();
  game.vehicles.clear();
  game.peds = Pedestrians{};
  game.traffic.drivers.clear();
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = -5000 * U;
  game.playerVehicle = -1;
  const int columns = int(std::ceil(std::sqrt(double(cars))));
  for (int i = 0; i < cars; ++i) {
    Vehicle& v = game.vehicles.emplace_back();
    v.id = uint32_t(i + 1);
    v.halfExt[0] = U;
    v.halfExt[1] = 2 * U;
    v.halfExt[2] = 3 * U / 4;
    v.lookAhead = 6 * U;
    const int at[3] = {(i % columns) * 6 * U, (i / columns) * 8 * U, 0};
    v.placeUpright(at, 0);
    game.traffic.drivers[v.id] = Traffic::Driver{};
    Pedestrians::Ped& ped = game.peds.peds.emplace_back();
    ped.key = uint32_t(i + 1);
    ped.body.pos[0] = at[0] + 3 * U;
    ped.body.pos[1] = at[1] + 2 * U;
  }
  return game;
}

void BM_TrafficProximity(benchmark::State& state) {
  Game& game = street(int(state.range(0)));
  for (auto _ : state) {
    game.traffic.proximity(game);
    benchmark::ClobberMemory();
  }
  int blocked = 0;
  for (const Vehicle& v : game.vehicles) blocked += v.blocked;
  state.counters["blocked"] = blocked;
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_TrafficProximity)->Arg(56)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMicrosecond)->Complexity();

BENCHMARK_MAIN();
