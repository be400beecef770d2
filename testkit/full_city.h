// The synthetic city at full population, for the runs that load the tick
// as much as the game's caps allow: traffic and walkers at their caps
// around the player, and 100 bins in a 10 × 10 grid 2 units apart beside
// the walkers' pavement, clear of the roads. Two road layouts: the sample's
// five nodes, where the bins get a push too weak to move them, and four
// one-way loops round the player that hold the car cap, where the bins are
// knocked loose for real and shove() sends them off again. The game is
// TheGame(), initialised from the folder; the including binary links the
// game and, where the game's loaders need one, has a GL context.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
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

  enum class Roads { Sample, Loops };

  // Densities at 100 with both multipliers at 4.5 put the budgets at the
  // caps (64 peds, 56 cars).
  // The lane grid keeps every car on its road: the sample's test pattern
  // would send cars to lanes 3 and 7 of the two-lane road, far off it, where
  // they pile up. The bins stand south-east of the diagonal road: a wall of
  // bins across it stops every car that comes along it, and the queues
  // behind them fill the block.
  // On the loops they stand 3 units further west, x 21..39, in the
  // corridor between the loops.
  explicit FullCity(Roads layout = Roads::Sample,
                    const GameplayTablesData& gameplay = GameplayTablesData::drivable())
      : layout_(layout) {
    SyntheticCity().addTo(folder_);
    folder_.loose("gameplay_tables.bin", gameplay_tables_bin(gameplay));
    CityTraffic traffic(layout == Roads::Loops ? loopRoads() : CityPopulation::sample().roads, 100, 100);
    // Only the small car on the loops: the sample's list also holds a kind
    // that traffic cannot make and a car 13 units long, which fills a loop
    // with half as many cars and sees the next loop's cars on its corners.
    if (layout == Roads::Loops) traffic.city.pop.byte_lists[0] = {0};
    // Walkers appear where a path crosses the circle 60 units around the
    // player. Round the sample's player: paths from the sample's west end
    // to the north-west corner and from the centre to the south-east
    // corner. Round the loops' player the sample's pavement reaches the
    // circle in the west, and a path runs south down the corridor between
    // the loops, clear of every street.
    PavementPaths& paths = traffic.city.pavement;
    if (layout == Roads::Loops) {
      const int inner = paths.node(kPropCellX, kPropCellY - 1, 30, -2);
      const int outer = paths.node(kPropCellX, kPropCellY - 1, 30, -40);
      paths.walk(kPropCellX, kPropCellY - 1, inner, outer);
    } else {
      const int corner = paths.node(CityPopulation::kWestCellX, CityPopulation::kCellY, -46, 46);
      paths.walk(CityPopulation::kWestCellX, CityPopulation::kCellY, 0, corner);
      const int inner = paths.node(kPropCellX, kPropCellY - 1, 10, -2);
      const int outer = paths.node(kPropCellX, kPropCellY - 1, 46, -46);
      paths.walk(kPropCellX, kPropCellY - 1, inner, outer);
    }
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
    const int firstX = layout == Roads::Loops ? 21 : 24;
    for (int i = 0; i < kLooseProps; ++i)
      propCell.props.push_back({.type = 0, .x = ((i % 10) * 2 + firstX) * U, .y = ((i / 10) * 2 + 1) * U, .z = 0});
    traffic.addTo(folder_, cells);
    folder_.write();

    PropTables t;
    t.types = {{.behaviour = 0, .shapes = {PropShapeRec::box(0, 0, U / 2, U / 2, U / 2, U / 2)}}};
    t.behaviours = {{.smashKind = 11, .health = 50, .mass = 2048, .scaleA = 7 * U, .scaleB = U / 4}};
    prop_pak(t).write(propDir_.path() / "game.pak");

    Game& game = TheGame();
    // Looking north; with the sample's roads south of the pavement, west of
    // the bins; with the loops at the centre of its sector, so that the
    // loaded sectors (the sector and the eight round it) hold the whole
    // circle inside which cars stay.
    game.player.pos[0] = (layout == Roads::Loops ? kPlayerX : 5) * U;
    game.player.pos[1] = (layout == Roads::Loops ? kPlayerY : 10) * U;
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

  // Every bin pushed again, on the loops hard enough to lift it loose;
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
  // The loops' player, and the loops as distances from him: the corridors
  // that part the quarters (the bins and the south path in the one running
  // north and south, the sample's pavement in the other), the radius out
  // to which they run, inside the 74 units beyond which cars are taken
  // away, and how finely their arcs and corners are drawn.
  static constexpr int kPlayerX = 25, kPlayerY = 25;
  static constexpr double kCorridorWest = 8, kCorridorEast = 19, kCorridorNorth = 8, kCorridorSouth = 18;
  static constexpr double kLoopRadius = 73;
  static constexpr int kArcSteps = 3;
  static constexpr double kChamfer = 6;
  // Nodes at most this far apart, and no closer, and arcs of three steps: a
  // car appears only on a link the local area keeps, and it keeps at most
  // 48, which is what the loops have; with more, links of the loops listed
  // last are left out, and those loops get few cars or none while the
  // others fill up to a jam.
  static constexpr double kNodeStep = 30;

  // One one-way loop in each quarter round the player: along the two
  // corridors, out to kLoopRadius, and back round an arc. Each straight
  // street crosses the circle where cars appear (69 units). The loops
  // neither cross nor join: two cars that reach a crossing or a merge
  // together each see the other ahead and wait for good, and nothing else
  // moves them while no one sees them. A car goes round its loop for good,
  // so the cars stay at their cap.
  static RoadGraph loopRoads() {
    RoadGraph g;
    for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{-1, -1}, std::pair{1, -1}}) {
      // Corners as distances from the player along each axis.
      const double a = sx > 0 ? kCorridorEast : kCorridorWest, b = sy > 0 ? kCorridorNorth : kCorridorSouth;
      const auto reach = [](double v) { return std::sqrt(kLoopRadius * kLoopRadius - v * v); };
      std::vector<std::array<double, 2>> corners = {{a, b}, {reach(b), b}};
      const double from = std::atan2(b, reach(b)), to = std::atan2(reach(a), a);
      for (int k = 1; k <= kArcSteps; ++k) {
        const double t = from + (to - from) * k / kArcSteps;
        corners.push_back({kLoopRadius * std::cos(t), kLoopRadius * std::sin(t)});
      }
      for (auto& c : corners) c = {kPlayerX + sx * c[0], kPlayerY + sy * c[1]};
      // A mirrored quarter runs the other way round unless turned back.
      if (sx * sy < 0) std::reverse(corners.begin() + 1, corners.end());
      corners = chamfered(corners);
      corners.push_back(corners.front());
      const int first = int(g.size());
      for (size_t side = 0; side + 1 < corners.size(); ++side) {
        const auto& p = corners[side];
        const auto& q = corners[side + 1];
        const int steps = int(std::ceil(std::hypot(q[0] - p[0], q[1] - p[1]) / kNodeStep));
        for (int k = 0; k < steps; ++k) {
          const int n = g.node(p[0] + (q[0] - p[0]) * k / steps, p[1] + (q[1] - p[1]) * k / steps, 0);
          if (n > first) g.link(n - 1, n);
        }
      }
      g.link(int(g.size()) - 1, first);
    }
    return g;
  }

  // A closed polygon with each corner cut kChamfer units back along both
  // sides, so that no turn is sharp: where a car turns through more than a
  // right angle, the car behind it comes into its view ahead and the two
  // wait on each other.
  static std::vector<std::array<double, 2>> chamfered(const std::vector<std::array<double, 2>>& corners) {
    std::vector<std::array<double, 2>> out;
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& v = corners[i];
      for (const auto& w : {corners[(i + n - 1) % n], corners[(i + 1) % n]}) {
        const double length = std::hypot(w[0] - v[0], w[1] - v[1]);
        const double t = std::min(kChamfer / length, 0.3);
        out.push_back({v[0] + (w[0] - v[0]) * t, v[1] + (w[1] - v[1]) * t});
      }
    }
    return out;
  }

  // Bin i's push: straight up and weak on the sample roads; on the loops
  // up, past what it takes to come loose, and a little sideways, so that
  // the bins jostle in their corridor and stay off the streets.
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
