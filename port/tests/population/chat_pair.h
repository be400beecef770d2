// Two citizens set up for a chat, and the tick with which the ped loop
// drives a ped through it: shared by the chat tests of the real game and
// those that watch the calls it makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ped_city.h"

namespace chatpair {

using Ped = Pedestrians::Ped;

constexpr int32_t kUnit = 4096;

// A citizen (sub type 0 unless given) at (x, y) units facing +y.
inline Ped citizen(uint32_t key, double x, double y, int subType = 0) {
  Ped ped;
  ped.key = key;
  ped.type = 1;
  ped.subType = subType;
  ped.body.pos[0] = int32_t(x * kUnit);
  ped.body.pos[1] = int32_t(y * kUnit);
  return ped;
}

// The initiator (key 1) looks at the partner (key 2) three units ahead.
inline Game& twoCitizens() {
  Game& game = pedcity::loadCity();
  game.peds.peds = {citizen(1, 0, 0), citizen(2, 0, 3)};
  game.peds.peds[0].lookAt = 2;
  for (int32_t& c : game.player.pos) c = 0;  // near enough to keep them
  return game;
}

// One tick of a ped in a chat as the ped loop drives it: its step, then the
// move by its velocity.
inline void chatTick(Game& game, Ped& ped) {
  ASSERT_TRUE(game.peds.talk(game, ped));
  for (int i = 0; i < 2; ++i) ped.body.pos[i] += int32_t((int64_t{ped.body.vel[i]} * 17) >> 9);
}

}  // namespace chatpair
