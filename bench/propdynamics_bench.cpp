// One tick of the loose props with about one vehicle for every two loose
// props: the update (contacts between props, neighbour sweeps, the bodies'
// steps) and the vehicles' impact checks (every vehicle against the loose
// props and the static props near it). The street is the same at every
// size: 6 x 6 cells, each holding one yard of 25 props 4 units apart in a
// 5 x 5 square in its middle. The sweep knocks loose the yards of 1, 2, 4,
// 8 or 16 of the inner cells, so every loose prop has the same props
// around it, in the street and in the cells the world queries scan, and
// only the number of loose ones grows; a third sweep puts those yards all
// in one cell, so that only the number sharing the cell grows. The
// props start from the same state every 30 ticks so that the measure stays
// on moving bodies.
#include <benchmark/benchmark.h>

#include <array>

#include <algorithm>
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
constexpr int kPerCell = 25;
constexpr int kSide = 6;   // cells in each direction
constexpr int kInner = 4;  // the inner cells whose yards go loose

// Cell (70 + c, 50 + r) covers x 50c..50c + 50 and y 50r..50r + 50. Loose
// prop i lies in inner cell i / kPerCell, at place i % kPerCell of its yard.
int cellX(int i) { return 71 + (i / kPerCell) % kInner; }
int cellY(int i) { return 51 + (i / kPerCell) / kInner; }
// A yard's place k in units, in the cell at (cx, cy).
int yardX(int cx, int k) { return (cx - 70) * 50 + 17 + k % 5 * 4; }
int yardY(int cy, int k) { return (cy - 50) * 50 + 17 + k / 5 * 4; }

// A game with the bins' prop tables loaded from a pak in dir.
std::unique_ptr<Game> binGame(const testkit::TempDir& dir, Pak& pak) {
  testkit::PropTables t;
  t.types = {{.behaviour = 0, .shapes = {testkit::PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2)}}};
  t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 7 * U, .scaleB = U / 4}};
  testkit::prop_pak(t).write(dir.path() / "game.pak");
  pak.open((dir.path() / "game.pak").string());
  auto game = std::make_unique<Game>();
  game->props.load(pak);
  return game;
}

// The pushes every yard gets, by place k.
void push(PropDynamics& dyn, Game& game, PropDynamics::Loose& l, int k) {
  const int force[3] = {(k % 3 - 1) * 40000, (k % 5 - 2) * 30000, 20000};
  dyn.applyForce(game, l, l.body.pos.data(), force, nullptr, nullptr, false, 8);
}

// Every bin loose again, bin i made from the prop that place(i) gives as
// {cell x, cell y, index in the cell}, each with its yard's push.
template <class Place>
void loosenAll(Game& game, int count, Place&& place) {
  PropDynamics& dyn = game.propDynamics;
  dyn.loose.clear();
  for (int i = 0; i < count; ++i) {
    const std::array<int, 3> p = place(i);
    PropDynamics::Loose l = dyn.makeBody(game, p[0], p[1], p[2]);
    push(dyn, game, l, i % kPerCell);
    dyn.loose.push_back(std::move(l));
  }
}

struct Street {
  explicit Street(int count) : count(count) {
    game = binGame(dir, pak);
    std::vector<testkit::WorldCell> cells;
    for (int c = 0; c < kSide * kSide; ++c) {
      testkit::WorldCell& cell = cells.emplace_back();
      cell.cx = 70 + c % kSide;
      cell.cy = 50 + c / kSide;
      cell.ground = testkit::world_ground(1);
      for (int k = 0; k < kPerCell; ++k)
        cell.props.push_back({.type = 0, .x = yardX(cell.cx, k) * U + U / 4, .y = yardY(cell.cy, k) * U, .z = 0});
    }
    game->collision.data = testkit::world_bin(cells, 14000);
    game->collision.propLibrary = &game->props;
    game->focusOverride = true;
    // The middle of the street: no prop is far enough to go back to the
    // static set.
    game->focusPoint[0] = kSide * 25 * U;
    game->focusPoint[1] = kSide * 25 * U;

    loosen();

    std::vector<VehicleInfo> infos;
    ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos);
    // Beside every prop at an even place in its yard (13 a yard), 2 units
    // across and along.
    game->vehicles.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      const int k = i % kPerCell;
      if (k % 2 != 0) continue;
      const int at[3] = {(yardX(cellX(i), k) + 2) * U, (yardY(cellY(i), k) + 2) * U, U / 2};
      game->vehicles.emplace_back();
      Vehicle& v = game->vehicles.back();
      v.init(infos.at(0), 0, at, 0, 0);
      v.setToPhysics(true);
      v.vel[1] = 4 * U;
    }
  }

  int count;
  testkit::TempDir dir;
  Pak pak;
  std::unique_ptr<Game> game;
  // Knocks every bin loose again with the same pushes: the start state.
  void loosen() {
    loosenAll(*game, count, [](int i) { return std::array<int, 3>{cellX(i), cellY(i), i % kPerCell}; });
  }
};

// All the props in one cell: yards of 25 props 2 units apart in a 5 x 5
// square, up to 4 x 4 yards 12 units apart, so that a prop has the same
// neighbours at every size but shares its cell with every other.
struct OneCell {
  static constexpr int kCellX = 70, kCellY = 50;
  explicit OneCell(int count) : count(count) {
    game = binGame(dir, pak);
    std::vector<testkit::WorldCell> cells;
    for (int c = 0; c < 9; ++c) {
      testkit::WorldCell& cell = cells.emplace_back();
      cell.cx = kCellX - 1 + c % 3;
      cell.cy = kCellY - 1 + c / 3;
      cell.ground = testkit::world_ground(1);
    }
    testkit::WorldCell& yard = cells[4];
    for (int i = 0; i < count; ++i) {
      const int y = i / kPerCell, k = i % kPerCell;
      yard.props.push_back(
          {.type = 0, .x = (1 + y % 4 * 12 + k % 5 * 2) * U + U / 4, .y = (1 + y / 4 * 12 + k / 5 * 2) * U, .z = 0});
    }
    game->collision.data = testkit::world_bin(cells, 14000);
    game->collision.propLibrary = &game->props;
    game->focusOverride = true;
    game->focusPoint[0] = 25 * U;
    game->focusPoint[1] = 25 * U;
    loosen();
  }
  int count;
  testkit::TempDir dir;
  Pak pak;
  std::unique_ptr<Game> game;
  void loosen() {
    loosenAll(*game, count, [](int i) { return std::array<int, 3>{kCellX, kCellY, i}; });
  }
};

// Ten whole rounds of 30 ticks: every size runs the same ticks after each
// loosening, so that the cost a tick compares across sizes (and instruction
// counts do not depend on how many ticks the machine's speed allows).
constexpr int kTicks = 300;

template <class Layout = Street, class Step>
void runTicks(benchmark::State& state, Step step) {
  Layout street(int(state.range(0)));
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
BENCHMARK(BM_LoosePropsUpdate)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(kTicks);

void BM_LoosePropsUpdateOneCell(benchmark::State& state) {
  runTicks<OneCell>(state, [](Game& game, PropDynamics& dyn) { dyn.update(game); });
}
BENCHMARK(BM_LoosePropsUpdateOneCell)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(kTicks);

void BM_VehicleImpactChecks(benchmark::State& state) {
  runTicks(state, [](Game& game, PropDynamics& dyn) { dyn.checkImpacts(game); });
}
BENCHMARK(BM_VehicleImpactChecks)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(kTicks);

}  // namespace

BENCHMARK_MAIN();
