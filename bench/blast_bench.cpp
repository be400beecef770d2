// One blast (Game::affectBlast) over the game's ped cap of 64 peds on foot
// and 56 vehicles, once with everything around the centre and once with the
// crowd a few cells away, where the cell range turns every target down
// before a distance is measured. The peds and vehicles are restored between
// iterations (untimed), so every blast meets the same untouched crowd. The
// loose props take their part through PropDynamics::explosion.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "combat/explosions.h"
#include "game/game.h"
#include "game/random.h"
#include "testkit/vehicle_model_writer.h"

namespace {

constexpr int32_t U = 4096;
constexpr int kPeds = 64;
constexpr int kVehicles = 56;

// Peds on an 8 × 8 grid 2 units apart and vehicles on an 8 × 7 grid 5 units
// apart, both centred on the origin; the player stands among them.
Game& crowd() {
  Game& game = TheGame();
  game.explosions.clear();
  game.peds.peds.clear();
  game.vehicles.clear();
  game.player = Player{};
  game.player.pos[0] = U;
  game.player.pos[1] = U;
  game.player.pos[2] = 0;
  game.playerVehicle = -1;
  game.multiplayer.role = MultiplayerWorld::Off;
  RandInit(3);
  for (int i = 0; i < kPeds; ++i) {
    Pedestrians::Ped ped;
    ped.key = uint32_t(i + 1);
    ped.body.pos[0] = (i % 8) * 2 * U - 7 * U;
    ped.body.pos[1] = (i / 8) * 2 * U - 7 * U;
    game.peds.peds.push_back(ped);
  }
  std::vector<VehicleInfo> infos;
  ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos);
  for (int i = 0; i < kVehicles; ++i) {
    const int32_t at[3] = {(i % 8) * 5 * U - 17 * U, (i / 8) * 5 * U - 15 * U, 0};
    Vehicle v;
    v.init(infos.at(0), 0, at, 0, 0);
    v.id = uint32_t(100 + i);
    game.vehicles.push_back(v);
  }
  return game;
}

// state.range(0): how far from the crowd the blast goes off, in units.
void BM_AffectBlast(benchmark::State& state) {
  Game& game = crowd();
  const std::vector<Pedestrians::Ped> peds = game.peds.peds;
  const std::vector<Vehicle> vehicles = game.vehicles;
  const Player player = game.player;
  const int32_t centre[3] = {int32_t(state.range(0)) * U, 0, 0};
  // A rocket's blast with a weapon damage of 100.
  const ExplosionBlast blast(centre, 3, int16_t{4096}, 100);
  for (auto _ : state) {
    game.affectBlast(blast);
    benchmark::ClobberMemory();
    state.PauseTiming();
    game.peds.peds = peds;
    game.vehicles = vehicles;
    game.player = player;
    state.ResumeTiming();
  }
  state.counters["targets"] = double(kPeds + kVehicles + 1);
}

}  // namespace

BENCHMARK(BM_AffectBlast)->Arg(0)->Arg(150)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
