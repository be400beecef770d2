// The synthetic city at full population, for the runs that load the tick
// as much as the game's caps allow: traffic and walkers at their caps
// around the player, and 100 bins in a 10 × 10 grid 2 units apart beside
// the walkers' pavement, clear of the roads. Two road layouts: the sample's
// five nodes, where the bins get a push too weak to move them, and a grid
// of one-way streets round blocks, where cars keep moving and the bins are
// knocked loose for real and shove() sends them off again. The game is
// TheGame(), initialised from the folder; the including binary links the
// game and, where the game's loaders need one, has a GL context.
#pragma once

#include <array>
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

  enum class Roads { Sample, Grid };

  // Densities at 100 with both multipliers at 4.5 put the budgets at the
  // caps (64 peds, 56 cars).
  // The lane grid keeps every car on its road: the sample's test pattern
  // would send cars to lanes 3 and 7 of the two-lane road, far off it, where
  // they pile up. The bins stand south-east of the diagonal road: a wall of
  // bins across it stops every car that comes along it, and the queues
  // behind them fill the block.
  // On the grid they stand 3 units further west, x 21..39, in the middle of
  // a block.
  explicit FullCity(Roads layout = Roads::Sample,
                    const GameplayTablesData& gameplay = GameplayTablesData::drivable())
      : layout_(layout) {
    SyntheticCity().addTo(folder_);
    folder_.loose("gameplay_tables.bin", gameplay_tables_bin(gameplay));
    CityTraffic traffic(layout == Roads::Grid ? gridRoads() : CityPopulation::sample().roads, 100, 100);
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
    const int firstX = layout == Roads::Grid ? 21 : 24;
    for (int i = 0; i < kLooseProps; ++i)
      propCell.props.push_back({.type = 0, .x = ((i % 10) * 2 + firstX) * U, .y = ((i / 10) * 2 + 1) * U, .z = 0});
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

  // Every bin pushed again, on the grid hard enough to lift it loose;
  // every other shove sends it back the way it came.
  void shove(Game& game) {
    PropDynamics& dyn = game.propDynamics;
    ++shoves_;
    for (size_t i = 0; i < dyn.loose.size(); ++i) {
      PropDynamics::Loose& l = dyn.loose[i];
      const std::array<int, 3> push = this->push(int(i));
      dyn.applyForce(game, l, l.body.pos.data(), push.data(), nullptr, nullptr, false, 8);
    }
  }

 private:
  // One-way streets 30 units apart, x -75..75 and y -65..85, so that no
  // two cars meet head-on: rows run east and west in turn from the south,
  // columns south and north in turn from the west, so the outer streets go
  // round and every corner leads on. The streets run past the circle where
  // cars appear around the player. The player, the bins and the pavement's
  // ends stand inside blocks, 5 units or more from a street.
  static RoadGraph gridRoads() {
    constexpr int kLines = 6;  // even, for the ring round the outside
    RoadGraph g;
    int at[kLines][kLines];
    for (int r = 0; r < kLines; ++r)
      for (int c = 0; c < kLines; ++c) at[r][c] = g.node(-75 + 30 * c, -65 + 30 * r, 0);
    for (int i = 0; i < kLines; ++i)
      for (int j = 0; j + 1 < kLines; ++j) {
        // Row i from column j to j + 1, column i from row j to j + 1.
        if (i % 2 == 0) g.link(at[i][j], at[i][j + 1]).link(at[j + 1][i], at[j][i]);
        else g.link(at[i][j + 1], at[i][j]).link(at[j][i], at[j + 1][i]);
      }
    return g;
  }

  // Bin i's push: straight up and weak on the sample roads; on the grid
  // up, past what it takes to come loose, and a little sideways, so that
  // the bins jostle in their block and stay off the streets.
  std::array<int, 3> push(int i) const {
    if (layout_ == Roads::Sample) return {0, 0, U};
    const int way = shoves_ % 2 == 0 ? 1 : -1;
    return {way * (i % 3 - 1) * 8000, way * (i % 5 - 2) * 6000, 20000};
  }

  static WorldCell& cellAt(std::vector<WorldCell>& cells, int cx, int cy) {
    for (WorldCell& c : cells)
      if (c.cx == cx && c.cy == cy) return c;
    WorldCell& c = cells.emplace_back();
    c.cx = cx;
    c.cy = cy;
    return c;
  }

  // Every bin loose, as after a shove.
  void loosen(Game& game) const {
    PropDynamics& dyn = game.propDynamics;
    for (int i = 0; i < kLooseProps; ++i) {
      PropDynamics::Loose l = dyn.makeBody(game, kPropCellX, kPropCellY, i);
      const std::array<int, 3> push = this->push(i);
      dyn.applyForce(game, l, l.body.pos.data(), push.data(), nullptr, nullptr, false, 8);
      dyn.loose.push_back(std::move(l));
    }
  }

  Roads layout_;
  int shoves_ = 0;
  DataFolder folder_;
  TempDir propDir_;
  Pak pak_;
  bool ready_ = false;
};

}  // namespace testkit
