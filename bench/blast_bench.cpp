// One blast (Game::affectBlast) over the game's ped cap of 64 peds on foot
// and 56 vehicles, once with everything around the centre and once with the
// crowd a few cells away, where the cell range turns every target down
// before a distance is measured. The peds and vehicles are restored between
// iterations (untimed), so every blast meets the same untouched crowd. 100
// loose props stand among them and take their part through
// PropDynamics::explosion.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "combat/explosions.h"
#include "effects/particles.h"
#include "effects/propdynamics.h"
#include "engine/pak.h"
#include "game/game.h"
#include "base/random.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"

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

// The prop library and the street cell's props, as the game's files hold
// them; the cell's 100 bins (a 10 × 10 grid 4 units apart around the
// origin) are knocked loose before the blasts.
struct LooseProps {
  explicit LooseProps(Game& game) {
    testkit::PropTables t;
    t.types = {{.behaviour = 0, .shapes = {testkit::PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2)}}};
    t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 7 * U, .scaleB = U / 4}};
    testkit::prop_pak(t).write(dir.path() / "game.pak");
    pak.open((dir.path() / "game.pak").string());
    game.props.load(pak);
    testkit::WorldCell cell;
    Collision::cellOfPos(0, 0, cell.cx, cell.cy);
    cell.ground = testkit::world_ground(1);
    for (int i = 0; i < kCount; ++i)
      cell.props.push_back({.type = 0, .x = ((i % 10) * 4 - 18) * U + U / 4, .y = ((i / 10) * 4 - 18) * U, .z = 0});
    game.collision.data = testkit::world_bin({cell}, 14000);
    game.collision.cells.clear();
    game.collision.propLibrary = &game.props;
    cx = cell.cx;
    cy = cell.cy;
    loosen(game);
  }

  // Knocks every bin loose again: the start state of each blast.
  void loosen(Game& game) const {
    PropDynamics& dyn = game.propDynamics;
    dyn.loose.clear();
    for (int i = 0; i < kCount; ++i) {
      PropDynamics::Loose l = dyn.makeBody(game, cx, cy, i);
      const int push[3] = {0, 0, U};
      dyn.applyForce(game, l, l.body.pos.data(), push, nullptr, nullptr, false, 8);
      dyn.loose.push_back(std::move(l));
    }
  }

  static constexpr int kCount = 100;
  testkit::TempDir dir;
  Pak pak;
  int cx = 0, cy = 0;
};

// state.range(0): how far from the crowd the blast goes off, in units.
void BM_AffectBlast(benchmark::State& state) {
  Game& game = crowd();
  const LooseProps props(game);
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
    props.loosen(game);
    game.fires = Fires{};
    game.explosions.clear();
    TheParticles().emitters.clear();
    state.ResumeTiming();
  }
  state.counters["targets"] = double(kPeds + kVehicles + 1 + LooseProps::kCount);
}

}  // namespace

BENCHMARK(BM_AffectBlast)->Arg(0)->Arg(150)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
