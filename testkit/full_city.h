// The synthetic city at full population, for the runs that load the tick
// as much as the game's caps allow: the sample roads and pavement with
// traffic and walkers at their caps around the player, and 100 bins in a
// 10 × 10 grid 2 units apart beside the walkers' pavement, clear of the
// diagonal road, knocked loose before the first tick. The game is
// TheGame(), initialised from the folder; the including binary links the
// game and, where the game's loaders need one, has a GL context.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/propdynamics.h"
#include "engine/pak.h"
#include "game/game.h"
#include "population/roads.h"
#include "world/collision.h"
#include "testkit/city_traffic.h"
#include "testkit/data_folder.h"
#include "testkit/game_tables_writer.h"
#include "testkit/prop_tables_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/world_bin_writer.h"

namespace testkit {

class FullCity {
 public:
  static constexpr int32_t U = 4096;
  static constexpr int kLooseProps = 100;
  // The bins' cell covers x 0..50 and y 0..50, the pavement runs along
  // y = 20 and the diagonal road through it.
  static constexpr int kPropCellX = 70, kPropCellY = 50;

  // Densities at 100 with both multipliers at 4.5 put the budgets at the
  // caps (64 peds, 56 cars).
  // The lane grid keeps every car on its road: the sample's test pattern
  // would send cars to lanes 3 and 7 of the two-lane road, far off it, where
  // they pile up. The bins stand south-east of the diagonal road: a wall of
  // bins across it stops every car that comes along it, and the queues
  // behind them fill the block.
  explicit FullCity(const GameplayTablesData& gameplay = GameplayTablesData::drivable()) {
    SyntheticCity().addTo(folder_);
    folder_.loose("gameplay_tables.bin", gameplay_tables_bin(gameplay));
    CityTraffic traffic(CityPopulation::sample().roads, 100, 100);
    // Walkers appear where a path crosses the circle 60 units around the
    // player: paths from the sample's west end to the north-west corner and
    // from the centre to the south-east corner.
    PavementPaths& paths = traffic.city.pavement;
    const int corner = paths.node(CityPopulation::kWestCellX, CityPopulation::kCellY, -46, 46);
    paths.walk(CityPopulation::kWestCellX, CityPopulation::kCellY, 0, corner);
    const int inner = paths.node(kPropCellX, kPropCellY - 1, 10, -2);
    const int outer = paths.node(kPropCellX, kPropCellY - 1, 46, -46);
    paths.walk(kPropCellX, kPropCellY - 1, inner, outer);
    std::vector<WorldCell> cells = traffic.cells();
    // The column east of the traffic's ground, under the road along x = 50.
    for (int cy = CityTraffic::kFirstCellY; cy <= CityTraffic::kLastCellY; ++cy)
      cellAt(cells, CityTraffic::kLastCellX + 1, cy).ground = world_ground(1);
    // Each road node listed in its cell, where the local area finds the
    // roads that cars appear on.
    RoadNetwork roads;
    roads.parse(traffic.city.roads.bytes());
    for (size_t n = 0; n < roads.nodes.size(); ++n) {
      int32_t p[3];
      roads.pos(int(n), p);
      int cx = 0, cy = 0;
      Collision::cellOfPos(p[0], p[1], cx, cy);
      WorldCell& c = cellAt(cells, cx, cy);
      if (!c.road_nodes) c.road_nodes.emplace();
      c.road_nodes->push_back(uint16_t(n));
    }
    WorldCell& propCell = cellAt(cells, kPropCellX, kPropCellY);
    for (int i = 0; i < kLooseProps; ++i)
      propCell.props.push_back({.type = 0, .x = ((i % 10) * 2 + 24) * U, .y = ((i / 10) * 2 + 1) * U, .z = 0});
    traffic.addTo(folder_, cells);
    folder_.write();

    PropTables t;
    t.types = {{.behaviour = 0, .shapes = {PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2)}}};
    t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 7 * U, .scaleB = U / 4}};
    prop_pak(t).write(propDir_.path() / "game.pak");

    Game& game = TheGame();
    // South of the pavement, west of the bins, looking north.
    game.player.pos[0] = 5 * U;
    game.player.pos[1] = 10 * U;
    game.holdLoadingScreen = false;
    ready_ = game.init(folder_.dir(), "");
    ready_ = ready_ && pak_.open((propDir_.path() / "game.pak").string()) && game.props.load(pak_);
    if (!ready_) return;
    game.collision.propLibrary = &game.props;
    game.collision.cells.clear();
    game.peds.density = 4.5f;
    game.traffic.densityMultiplier = 4.5f;
    loosen(game);
  }

  bool ready() const { return ready_; }

 private:
  static WorldCell& cellAt(std::vector<WorldCell>& cells, int cx, int cy) {
    for (WorldCell& c : cells)
      if (c.cx == cx && c.cy == cy) return c;
    WorldCell& c = cells.emplace_back();
    c.cx = cx;
    c.cy = cy;
    return c;
  }

  // Every bin loose, pushed up a little, as after a shove.
  static void loosen(Game& game) {
    PropDynamics& dyn = game.propDynamics;
    for (int i = 0; i < kLooseProps; ++i) {
      PropDynamics::Loose l = dyn.makeBody(game, kPropCellX, kPropCellY, i);
      const int push[3] = {0, 0, U};
      dyn.applyForce(game, l, l.body.pos.data(), push, nullptr, nullptr, false, 8);
      dyn.loose.push_back(std::move(l));
    }
  }

  DataFolder folder_;
  TempDir propDir_;
  Pak pak_;
  bool ready_ = false;
};

}  // namespace testkit
