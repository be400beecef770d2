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
  if (game.wanted.inGrace()) return 0;
  const int level = game.wanted.level;
  if (level < 3 || level > 6) return 0;
  const Odds& odds = kByLevel[level];
  const unsigned r = Rand16Critical(100);
  if (r <= odds.special) return 3;
  if (r <= odds.armed) return 2;
  return r <= odds.plain ? 0 : 1;
}

int Traffic::policeModel(Game& game, int subType) {
  const WantedManager& wanted = game.wanted;
  if (!wanted.inGrace() && wanted.level > 2 && copCooldown == 0 && wanted.starsLeft() > 1) {
    copCooldown = 60;
    return Rand16Critical(100) < 50 ? 3 : 18;
  }
  switch (subType) {
    case 1: return 7;
    case 2: return 34;
    case 3: return 4;
    default: return 18;
  }
}

int Traffic::copsVehicleId(Game& game, int subType, int roads) {
  if (roads == LowRoadsOnly) return 37;
  return policeModel(game, subType);
}

// Police driving and pursuit come with the police; until then every police
// car drives as traffic.
bool Traffic::enforce(Game&, Vehicle&, Driver&) { return false; }
