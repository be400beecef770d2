// One tick of the loose props with one vehicle for every two loose props
// in a street: the update (contacts between props, neighbour sweeps, the
// bodies' steps) and the vehicles' impact checks (every vehicle against the
// loose props and the static props near it). The props stand in rows of ten
// 4 units apart, so that more props make a longer street at the same
// density; 100 fill one cell. The props start from the same state every 30
// ticks so that the measure stays on moving bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "effects/propdynamics.h"
#include "engine/pak.h"
#include "game/game.h"
#include "engine/lookups.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int32_t U = 4096;

struct Street {
  explicit Street(int count) : count(count) {
    testkit::PropTables t;
    t.types = {{.behaviour = 0, .shapes = {testkit::PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2)}}};
    t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 7 * U, .scaleB = U / 4}};
    testkit::prop_pak(t).write(dir.path() / "game.pak");
    pak.open((dir.path() / "game.pak").string());
    game = std::make_unique<Game>();
    game->props.load(pak);
    // Cell (70, 50 + k) covers y 50k..50k + 50.
    std::vector<testkit::WorldCell> cells;
    for (int i = 0; i < count; ++i) {
      const int y = 3 + (i / 10) * 4;
      const int cy = 50 + y / 50;
      if (cells.empty() || cells.back().cy != cy) {
        testkit::WorldCell& cell = cells.emplace_back();
        cell.cx = 70;
        cell.cy = cy;
        cell.ground = testkit::world_ground(1);
      }
      places.push_back({cy, int(cells.back().props.size())});
      cells.back().props.push_back({.type = 0, .x = (3 + (i % 10) * 4) * U + U / 4, .y = y * U, .z = 0});
    }
    game->collision.data = testkit::world_bin(cells, 14000);
    game->collision.propLibrary = &game->props;
    game->focusOverride = true;
    game->focusPoint[0] = 25 * U;
    game->focusPoint[1] = (count / 10) * 2 * U;

    loosen();

    std::vector<VehicleInfo> infos;
    ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos);
    game->vehicles.reserve(size_t(count / 2));
    for (int i = 0; i < count / 2; ++i) {
      const int at[3] = {(5 + (i % 10) * 4) * U, (5 + (i / 10) * 8) * U, U / 2};
      game->vehicles.emplace_back();
      Vehicle& v = game->vehicles.back();
      v.init(infos.at(0), 0, at, 0, 0);
      v.setToPhysics(true);
      v.vel[1] = 4 * U;
    }
  }

  int count;
  std::vector<std::pair<int, int>> places;  // each prop's cell row and index in it
  testkit::TempDir dir;
  Pak pak;
  std::unique_ptr<Game> game;
  // Knocks every bin loose again with the same pushes: the start state.
  void loosen() {
    PropDynamics& dyn = game->propDynamics;
    dyn.loose.clear();
    for (int i = 0; i < count; ++i) {
      PropDynamics::Loose l = dyn.makeBody(*game, 70, places[size_t(i)].first, places[size_t(i)].second);
      const int push[3] = {(i % 3 - 1) * 40000, (i % 5 - 2) * 30000, 20000};
      dyn.applyForce(*game, l, l.body.pos.data(), push, nullptr, nullptr, false, 8);
      dyn.loose.push_back(std::move(l));
    }
  }
};

template <class Step>
void runTicks(benchmark::State& state, Step step) {
  Street street(int(state.range(0)));
  PropDynamics& dyn = street.game->propDynamics;
  int ticks = 0;
  for (auto _ : state) {
    if (++ticks == 30) {
      state.PauseTiming();
      street.loosen();
      ticks = 0;
      state.ResumeTiming();
    }
    step(*street.game, dyn);
  }
  state.counters["loose"] = double(dyn.loose.size());
}

void BM_LoosePropsUpdate(benchmark::State& state) {
  runTicks(state, [](Game& game, PropDynamics& dyn) { dyn.update(game); });
}
BENCHMARK(BM_LoosePropsUpdate)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400);

void BM_VehicleImpactChecks(benchmark::State& state) {
  runTicks(state, [](Game& game, PropDynamics& dyn) { dyn.checkImpacts(game); });
}
BENCHMARK(BM_VehicleImpactChecks)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400);

}  // namespace

BENCHMARK_MAIN();
