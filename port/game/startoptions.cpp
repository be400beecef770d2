#include "game/startoptions.h"

#include "combat/weapons.h"
#include "game/game.h"
#include "game/options.h"

void StartOptions_Apply(Game& game, const Options& o) {
  if (o.hour >= 0) {
    game.world.cycle.time = Options_ClockForHour(o.hour);
    game.world.cycle.evaluate();
  }
  if (o.weather >= 0) game.weather.force(game, o.weather & 7);
  if (o.wanted >= 0) game.wanted.setLevel(o.wanted, false, false);
  if (o.money >= 0) game.giveMoney(o.money);
  if (o.seq) game.startSequence(*o.seq, false, true);
  if (o.mission) {
    game.startMission(*o.mission);
  } else if (o.newGame) {
    game.newGameOrLoad();
  }
  // A save's restore adds its money and weapons: loaded a second time it
  // would give them twice.
  game.startedByOptions = o.mission.has_value() || o.newGame;
  for (int id : o.weapons) {
    game.weapons.give(id, Weapons_DefaultAmmo(id), true);
    game.weapons.setUse(id, false);
  }
  for (const XC& v : o.vehicles) {
    const int pos[3] = {Options_WorldToFixed(v.x), Options_WorldToFixed(v.y), 0};
    game.spawnCar(v.model, pos, Options_HeadingAngle(v.heading), -1);  // a failed spawn is ignored
  }
}
