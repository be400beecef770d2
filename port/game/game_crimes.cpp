// Crimes: what the player does to peds and vehicles as crime codes for the
// wanted level, and the wanted level's per-tick input.
#include <algorithm>
#include <array>

#include "game/game.h"

namespace {

constexpr int kPoliceType = 10;
constexpr std::array<int, 6> kPoliceModels{3, 4, 7, 18, 34, 37};
constexpr uint32_t kCopSightTicks = 5;

// Crime codes; a crime against an officer is the plain code + 1.
constexpr int kCrimeAssault = 1;
constexpr int kCrimeShooting = 3;
constexpr int kCrimeAttackOnDead = 5;
constexpr int kCrimeKindEleven = 7;
constexpr int kCrimeKindTwelve = 9;
constexpr int kCrimeJackUnseen = 13;
constexpr int kCrimeJackSeen = 14;
constexpr int kCrimeJackPolice = 15;
constexpr int kCrimeCopCarHeavyHit = 16;
constexpr int kCrimeTaser = 18;
constexpr int kCrimeRunOver = 23;
constexpr int kCrimeRunOverCop = 24;

// Attack kinds the crime codes tell apart.
constexpr int kAttackBullet = 1;
constexpr int kAttackBulletHeavy = 2;
constexpr int kAttackTaser = 3;
constexpr int kAttackNone = 5;
constexpr int kAttackRunOver = 8;
constexpr int kAttackNine = 9;
constexpr int kAttackEleven = 11;
constexpr int kAttackTwelve = 12;
constexpr int kAttackNoneToo = 13;

// Hit kinds on a vehicle: the last one the cop-car table names, and the one
// that an attacking vehicle never makes a crime.
constexpr unsigned kLastCopCarHitKind = 12;
constexpr int kHitKindNoCrime = 4;
constexpr int kCopCarMinForce = 2;

// The crime code of an attack on a ped, or -1 for none.
int pedCrimeCode(const Pedestrians::Ped& ped, int attackKind) {
  if (ped.puppet) return -1;
  const int cop = ped.type == kPoliceType ? 1 : 0;
  if (ped.body.dead || ped.body.health <= 0 || ped.deathTicks >= 0) return kCrimeAttackOnDead + cop;
  switch (attackKind) {
    case kAttackBullet:
    case kAttackBulletHeavy:
      return kCrimeShooting + cop;
    case kAttackTaser:
      return kCrimeTaser + cop;
    case kAttackNone:
    case kAttackNoneToo:
      return -1;
    case kAttackRunOver:
      if (!cop) return kCrimeRunOver;
      return ped.rollTicks >= 0 ? -1 : kCrimeRunOverCop;  // a diving officer is missed on purpose
    case kAttackNine:
      return cop ? kCrimeRunOverCop : kCrimeAssault;
    case kAttackEleven:
      return kCrimeKindEleven + cop;
    case kAttackTwelve:
      return kCrimeKindTwelve + cop;
    default:
      return kCrimeAssault + cop;
  }
}

}  // namespace

void Game::pedCrime(Pedestrians::Ped& ped, int attackKind) {
  const int code = pedCrimeCode(ped, attackKind);
  if (code >= 0) wanted.registerCrime(code, tickCount);
}

void Game::copCarCrime(Vehicle& vehicle, int hitKind, int amount, uint32_t attackerVehicleId) {
  const int32_t previous = vehicle.lastAttacker;
  vehicle.lastAttacker = attackerVehicleId == 0 ? -1 : static_cast<int32_t>(attackerVehicleId);
  const Pedestrians::Ped* driver = peds.driverOf(vehicle);
  if (!driver || driver->type != kPoliceType || previous == vehicle.lastAttacker) return;
  if (attackerVehicleId != 0) {
    const bool byPlayersCar = playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size()) &&
                              vehicles[static_cast<size_t>(playerVehicle)].id == attackerVehicleId;
    if (!byPlayersCar || hitKind == kHitKindNoCrime || amount < kCopCarMinForce) return;
  }
  const int code = static_cast<unsigned>(hitKind) > kLastCopCarHitKind
                       ? kCrimeCopCarHeavyHit
                       : static_cast<int>(wanted.tables.crimeCodes[static_cast<size_t>(hitKind)]);
  wanted.registerCrime(code, tickCount);
}

void Game::jackCrime(const Vehicle& vehicle) {
  int code = kCrimeJackUnseen;
  if (std::find(kPoliceModels.begin(), kPoliceModels.end(), vehicle.model) != kPoliceModels.end()) {
    code = kCrimeJackPolice;
  } else if (tickCount - wanted.copSeenTick < kCopSightTicks) {
    code = kCrimeJackSeen;
  }
  wanted.registerCrime(code, tickCount);
}

void Game::updateWanted() {
  int32_t at[3];
  focus(at);
  for (Vehicle& vehicle : vehicles) {
    const int radius = vehicle.boundRadius();
    if (cameraView.canSee(vehicle.pos, radius)) {
      vehicle.visibility = 255;
      if (vehicle.dead) continue;
      const Pedestrians::Ped* driver = peds.driverOf(vehicle);
      if (driver && driver->type == kPoliceType) wanted.setCopInView(tickCount, at, vehicle.inPursuit != 0);
    } else if (multiplayer.seenByOthers(*this, vehicle.pos, radius)) {
      vehicle.visibility = 255;
    } else if (vehicle.visibility > 0) {
      --vehicle.visibility;
    }
  }
  const int before = wanted.level;
  wanted.process(tickCount, at, playerVehicle >= 0);
  if (wanted.level != before) stats.processWantedChange(uint32_t(before), uint32_t(wanted.level));
}
