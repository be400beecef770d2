// The game object set up with the sample city's roads, ped types and
// pavement, for the ped tests; and the raw values of the random streams, so
// that a test can say which draws a step makes and in which order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"
#include "testkit/population_writer.h"

namespace pedcity {

using NodeRef = Pedestrians::NodeRef;
using City = testkit::CityPopulation;

inline NodeRef west(uint16_t node) { return {City::kWestCellX, City::kCellY, node, 1, 0}; }
inline NodeRef east(uint16_t node) { return {City::kEastCellX, City::kCellY, node, 1, 0}; }
inline NodeRef road(uint16_t node) { return {0, 0, node, 0, 0}; }

inline bool same(const NodeRef& a, const NodeRef& b) { return a.sameNode(b); }

// The game with the city loaded and no ped, vehicle, rain or tick; the
// random streams seeded.
inline Game& loadCity(const City& city = City::sample(), unsigned seed = 1) {
  Game& game = TheGame();
  game.collision.cells.clear();
  game.collision.data = testkit::world_bin(city.pavement.cells(), 14000);
  game.roads.nodes.clear();
  game.roads.links.clear();
  game.roads.parse(city.roads.bytes());
  game.peds = Pedestrians{};
  game.peds.parseInfo(testkit::pedinfo_bin(city.peds));
  game.traffic.modelLists.clear();
  game.vehicles.clear();
  game.wanted.level = 0;
  game.tickCount = 0;
  game.focusOverride = false;
  game.player = Player{};
  game.world.cycle.values[TimeCycle::kRain] = 0;
  game.pedSprites.animTable.clear();
  RandInit(seed);
  return game;
}

// The states behind the next draws of the 16-bit critical stream from a
// seed: a draw with bound n gives (raw × n) >> 16 whatever bound came
// before, so these predict every draw of a sequence.
struct Draws16 {
  explicit Draws16(unsigned from, int count = 64) : seed(from) {
    RandInit(seed);
    for (int i = 0; i < count; ++i) raw.push_back(Rand16Critical(0));
    RandInit(seed);
  }
  unsigned value(size_t i, unsigned n) const { return ((raw[i] & 0xFFFF) * n) >> 16; }
  unsigned seed;
  std::vector<unsigned> raw;  // whole states
};

// How many 16-bit critical draws were made since seeding with `seed`.
inline int draws16Since(unsigned seed) {
  const unsigned next = Rand16Critical(0);
  Draws16 d(seed, 256);
  for (size_t i = 0; i < d.raw.size(); ++i) {
    if (d.raw[i] == next) return int(i);
  }
  return -1;
}

// A wanted value of a draw with bound n: lo..hi, or exactly lo when hi is
// left out; a lo of -1 takes any value.
struct Want {
  unsigned n;
  int lo = -1;
  int hi = -1;
  bool holds(unsigned v) const { return lo < 0 || (int(v) >= lo && int(v) <= (hi < 0 ? lo : hi)); }
};

// A seed whose first 16-bit critical draws give the wanted values; the
// streams are left seeded with it. The draws use the low 16 bits of the
// state, which a seed's low 16 bits decide, so 65,536 seeds try every
// sequence there is.
inline unsigned seedFor16(const std::vector<Want>& wanted) {
  for (unsigned seed = 0; seed < 0x10000; ++seed) {
    Draws16 d(seed, int(wanted.size()));
    bool ok = true;
    for (size_t i = 0; i < wanted.size() && ok; ++i) ok = wanted[i].holds(d.value(i, wanted[i].n));
    if (ok) {
      RandInit(seed);
      return seed;
    }
  }
  ADD_FAILURE() << "no seed gives the wanted draws";
  return 0;
}

// The same for the first draw of the 32-bit critical stream.
inline unsigned seedFor32(unsigned n, unsigned value) {
  for (unsigned seed = 1;; ++seed) {
    RandInit(seed);
    if (Rand32Critical(n) == value) {
      RandInit(seed);
      return seed;
    }
  }
}

// One tick of a ped on foot as the ped loop drives it: wander, move by the
// velocity, then the stuck detector.
inline void walkTick(Game& game, Pedestrians::Ped& ped) {
  const int32_t previous[3] = {ped.body.pos[0], ped.body.pos[1], ped.body.pos[2]};
  game.peds.wander(game, ped);
  for (int i = 0; i < 2; ++i) ped.body.pos[i] += int32_t((int64_t{ped.body.vel[i]} * 17) >> 9);
  Pedestrians::updateStuck(ped, previous);
  ped.moved = 0;
  ped.acted = 0;
  ++game.tickCount;
}

}  // namespace pedcity
