// Knock-offs, hit reactions, explosions and vehicle deaths.
#include <algorithm>

#include "game/game.h"

// Knock-offs, reactions and deaths come with their own steps.
void Game::processKnockOffs() {}
void Game::vehicleReaction(Vehicle&, int, int, uint32_t, const int32_t*) {}
void Game::processVehicleDeaths() {}

void Game::processVehicleReactions() {
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (!vehicles[i].hitByVehicle) continue;
    vehicles[i].hitByVehicle = 0;
    const uint32_t attackerId = vehicles[i].hitByVehicleId;
    const auto attacker =
        std::find_if(vehicles.begin(), vehicles.end(), [attackerId](const Vehicle& v) { return v.id == attackerId; });
    if (attacker != vehicles.end()) {
      const int32_t attackerPos[3] = {attacker->pos[0], attacker->pos[1], attacker->pos[2]};
      vehicleReaction(vehicles[i], 8, vehicles[i].hitDamage, attackerId, attackerPos);
    }
    if (i < vehicles.size()) vehicles[i].hitDamage = 0;
  }
}

// The duplicate test and the replication come with the explosions.
bool Game::queueExplosion(const Explosion& explosion) {
  explosions.push_back(explosion);
  return true;
}
