// The sniper rifle's shot at whatever stands under the scope's aim point;
// heights are not compared. Kept apart from the scope itself so that the
// weapon code can shoot without the scope's drawing.
#include <cstdlib>

#include "combat/sniper.h"
#include "combat/weapons.h"
#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

constexpr int64_t kBox = 10 * 4096;     // either way in x and in y
constexpr int64_t kPedReach = 5119;     // under 1.25 units

bool inBox(const int32_t* pos, const int32_t* aim, int64_t& dx, int64_t& dy) {
  dx = int64_t{pos[0]} - aim[0];
  dy = int64_t{pos[1]} - aim[1];
  return std::llabs(dx) <= kBox && std::llabs(dy) <= kBox;
}

bool shootPed(Game& game, const int32_t* aim, int damage, int hitClass) {
  for (Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.vehicle != 0 || ped.deathTicks >= 0 || ped.body.dead) continue;
    int64_t dx, dy;
    if (!inBox(ped.body.pos, aim, dx, dy) || fixedpoint::isqrt64(dx * dx + dy * dy) > kPedReach) continue;
    const uint32_t key = ped.key;
    const int direction[3] = {game.player.aim[0], game.player.aim[1], game.player.aim[2]};
    game.peds.bulletHit(game, ped, damage, direction, hitClass, game.player.pos, 1, true);
    if (Pedestrians::Ped* again = game.peds.find(key)) game.pedCrime(*again, 1);
    return true;
  }
  return false;
}

void shootVehicle(Game& game, const int32_t* aim, int damage) {
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    Vehicle& vehicle = game.vehicles[i];
    if (int32_t(i) == game.playerVehicle || vehicle.dead) continue;
    int64_t dx, dy;
    if (!inBox(vehicle.pos, aim, dx, dy) || fixedpoint::isqrt64(dx * dx + dy * dy) >= vehicle.boundRadius())
      continue;
    vehicle.damage(damage >> 2);
    game.vehicleReaction(vehicle, 1, damage, 0, game.player.pos);
    return;
  }
}

}  // namespace

void Sniper_CreateBullet(Game& game, Weapon&) {
  game.pedCam.shakeAmp = 8192;
  game.pedCam.shakeDecay = 2048;
  const auto& record = Weapons_Info(kWeaponSniperRifle);
  const int damage = weaponrec::damage(record);
  if (!shootPed(game, game.scope.aim, damage, weaponrec::hitClass(record))) shootVehicle(game, game.scope.aim, damage);
}
