// What traffic decides for the police it puts on the streets.
#include "game/game.h"
#include "game/random.h"
#include "population/traffic.h"

int Traffic::copSubType(Game& game) const {
  struct Odds {
    unsigned special, armed, plain;  // r at or below: sub type 3, 2, 0; above all three: 1
  };
  static constexpr Odds kByLevel[7] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {20, 20, 100}, {30, 40, 100},
                                       {40, 55, 100}, {40, 60, 70}};
  const int level = game.wanted.level;
  if (level < 3 || level > 6) return 0;
  const Odds& odds = kByLevel[level];
  const unsigned r = Rand16Critical(100);
  if (r <= odds.special) return 3;
  if (r <= odds.armed) return 2;
  return r <= odds.plain ? 0 : 1;
}
