// Knock-offs, hit reactions and vehicle deaths.
#include <algorithm>
#include <array>

#include "audio/sound.h"
#include "effects/particles.h"
#include "game/game.h"
#include "plugins/plugins.h"

namespace {

constexpr uint32_t kEventDestroyed = 3;
constexpr uint32_t kEventLeft = 5;
constexpr int kCrimeExplosion = 11;
constexpr int kHitByVehicle = 8;
constexpr int kLightBump = 11;
constexpr int kDriveAwayAcceleration = 45'055;
// Models in this list explode through addBigExplosion; every other model queues a small explosion.
constexpr std::array<int, 3> kBigExplosionModels{7, 15, 53};

// The stimulus that each hit kind 0..21 gives the driver; 3 above.
constexpr std::array<int, 22> kHitStimulus{0, 0, 0, 0, 3, 0, 3, 3, 5, 5, 0, 0, 0, 0, 6, 7, 3, 4, 8, 3, 3, 0};

// A hit kind outside 0..21 gives 3, the same as the default named above. For example, kind 8 gives
// 5 and kind 22 gives 3.
int hitStimulus(int hitKind) {
  return hitKind >= 0 && hitKind < static_cast<int>(kHitStimulus.size()) ? kHitStimulus[static_cast<size_t>(hitKind)]
                                                                         : 3;
}

bool inVehicle(const Game& game) {
  // playerVehicle is an index into vehicles, -1 on foot; the upper bound is checked as well.
  return game.playerVehicle >= 0 && game.playerVehicle < static_cast<int>(game.vehicles.size());
}

// Whether the player sits in the vehicle with this id.
bool playerInVehicleId(const Game& game, uint32_t id) {
  return inVehicle(game) && game.vehicles[static_cast<size_t>(game.playerVehicle)].id == id;
}

// The ped in the driver seat of the vehicle, or null.
Pedestrians::Ped* driverOf(Game& game, const Vehicle& vehicle) {
  for (Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.vehicle == vehicle.id && ped.seat == 0 && vehicle.occupants[0] >= 0 &&
        ped.key == static_cast<uint32_t>(vehicle.occupants[0]))
      return &ped;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hits.

void Game::vehicleReaction(Vehicle& vehicle, int hitKind, int amount, uint32_t attackerVehicleId,
                           const int32_t* attackerPos) {
  // A dead vehicle still reaches copCarCrime once while its explosion is pending, and the next
  // check then stops it before any driver reaction.
  if (vehicle.dead && !vehicle.explodePending) return;
  copCarCrime(vehicle, hitKind, amount, attackerVehicleId);
  // A vehicle-on-vehicle hit of 11 damage or less is only a bump: amount 11 returns here, 12 goes
  // on.
  if (vehicle.dead || (hitKind == kHitByVehicle && amount <= kLightBump)) return;

  const int stimulus = hitStimulus(hitKind);
  Pedestrians::Ped* driver = driverOf(*this, vehicle);
  // Only a driver who is not getting out and has no reaction running (reaction below 0) reacts.
  if (!driver || driver->exiting || driver->body.reaction >= 0) return;
  // Attacker id 0 counts as the player, as does the vehicle the player currently sits in.
  const bool byPlayer = attackerVehicleId == 0 || playerInVehicleId(*this, attackerVehicleId);

  bool flee = false;
  // Reactions 1 and 2 always flee. Reaction 3 drives away only when the model's maximum
  // acceleration is above 45055, and flees otherwise. Reactions 4 and 5 flee only for body model
  // 0. Any other reaction does nothing.
  switch (peds.reactionFor(*driver, stimulus, byPlayer)) {
    case 1:
    case 2:
      flee = true;
      break;
    case 3:
      if (traffic.drivingProps.maxAcceleration(vehicle.model, 1) > kDriveAwayAcceleration)
        traffic.driveAway(*this, vehicle);
      else
        flee = true;
      break;
    case 4:
    case 5:
      flee = driver->body.model == 0;
      break;
    default:
      break;
  }
  if (flee) peds.fleeFromVehicle(*this, *driver, vehicle, attackerPos, attackerVehicleId);
}

void Game::processVehicleReactions() {
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (!vehicles[i].hitByVehicle) continue;
    // The flag is cleared first, so each hit is handled once, even when the attacker is gone.
    vehicles[i].hitByVehicle = 0;
    const uint32_t attackerId = vehicles[i].hitByVehicleId;
    const auto attacker =
        std::find_if(vehicles.begin(), vehicles.end(), [attackerId](const Vehicle& v) { return v.id == attackerId; });
    if (attacker != vehicles.end()) {
      // The attacker's position is copied before the reaction runs.
      const int32_t attackerPos[3] = {attacker->pos[0], attacker->pos[1], attacker->pos[2]};
      vehicleReaction(vehicles[i], kHitByVehicle, vehicles[i].hitDamage, attackerId, attackerPos);
    }
    // The size check covers vehicles shrinking during the reaction. Damage is reset even when no
    // attacker was found.
    if (i < vehicles.size()) vehicles[i].hitDamage = 0;
  }
}

// ---------------------------------------------------------------------------
// Riders thrown off.

namespace {

void throwPlayerOff(Game& game, Vehicle& vehicle, const int* impulse) {
  for (int32_t& slot : vehicle.occupants) {
    // Seats marked -2 become empty (-1) as the player leaves.
    if (slot == -2) slot = -1;
  }
  Player& body = game.player;
  body.atVehicle = 0;
  body.seated = 0;
  std::copy(vehicle.pos, vehicle.pos + 3, body.pos);
  std::fill(body.vel, body.vel + 3, 0);
  body.placeOnGround(&game.collision);
  Plugins_EmitEvent(kEventLeft, vehicle.id, vehicle.model, 0);

  game.enterExitPressed = false;
  game.task = PlayerTask{};
  // The task is reset to its defaults, and then its vehicle is set to -1 explicitly.
  game.task.vehicle = -1;
  game.playerVehicle = -1;
  game.footCamFromCarView();
  game.radio.update(game);
  TheSound().playerEvent(130, 127, 200);

  // The impulse is applied only after the player stands on the ground beside the vehicle. If it
  // kills him, the death view starts from the foot view at that spot.
  body.knockedOff(impulse);
  if (game.bloodEmitter) game.bloodEmitter->addParticle(body.pos);
  if (body.dead) {
    DeathView& view = game.deathState.view;
    game.leaveFootView(view.pos, view.yaw, view.pitch);
    view.ticks = 0;
    view.started = 0;
  }
}

}  // namespace

void Game::processKnockOffs() {
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (!vehicles[i].riderThrown) continue;
    vehicles[i].riderThrown = 0;
    const int impulse[3] = {vehicles[i].riderThrowImpulse[0], vehicles[i].riderThrowImpulse[1],
                            vehicles[i].riderThrowImpulse[2]};
    // The player's vehicle throws the player. Any other vehicle hands its driver to the peds code
    // with the same copied impulse.
    if (static_cast<int>(i) == playerVehicle)
      throwPlayerOff(*this, vehicles[i], impulse);
    else
      peds.knockOffDriver(*this, vehicles[i], impulse);
  }
}

// ---------------------------------------------------------------------------
// Deaths.

namespace {

bool isBigExplosionModel(int model) {
  return std::find(kBigExplosionModels.begin(), kBigExplosionModels.end(), model) != kBigExplosionModels.end();
}

// The vehicle's own explosion; true when the queue took it.
bool explodeWreck(Game& game, const Vehicle& vehicle) {
  if (isBigExplosionModel(vehicle.model)) {
    const int still[3] = {0, 0, 0};
    // Big explosion at the wreck, with strength 4096 and zero velocity.
    return game.addBigExplosion(vehicle.pos, 6, 4096, still);
  }
  Game::Explosion e;
  std::copy(vehicle.pos, vehicle.pos + 3, e.pos);
  e.kind = 4;
  e.ticks = 3;
  e.strength = 4096;
  // Small explosions shake the camera only when the queue accepted them, and the result decides
  // whether a crime is recorded.
  if (!game.queueExplosion(e)) return false;
  game.shakeNearExplosion(vehicle.pos);
  return true;
}

// The player is to blame when he attacked on foot or from the vehicle he
// still sits in.
bool blamesPlayer(const Game& game, const Vehicle& vehicle) {
  // lastAttacker -1 means the player on foot and 0 means no attacker. Any other value is a vehicle
  // id, which blames the player only while he sits in that vehicle.
  return vehicle.lastAttacker == -1 ||
         (vehicle.lastAttacker != 0 && playerInVehicleId(game, static_cast<uint32_t>(vehicle.lastAttacker)));
}

}  // namespace

void Game::processVehicleDeaths() {
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (!vehicles[i].explodePending) continue;
    vehicles[i].explodePending = 0;
    // Clients clear the flag but leave the debris, occupants and explosion to the other side.
    if (multiplayer.role == MultiplayerWorld::Client) continue;
    vehicles[i].explosionDebris(carModel(vehicles[i].model));
    peds.releaseOccupants(*this, vehicles[i], true);
    // Releasing occupants can shrink vehicles. The loop stops if index i is gone and takes a fresh
    // reference.
    if (i >= vehicles.size()) break;
    Vehicle& vehicle = vehicles[i];
    Plugins_EmitEvent(kEventDestroyed, vehicle.id, vehicle.model, 0);
    // A crime is registered only when the explosion was queued and the player is to blame.
    if (explodeWreck(*this, vehicle) && blamesPlayer(*this, vehicle)) wanted.registerCrime(kCrimeExplosion, tickCount);
    if (static_cast<int>(i) == playerVehicle) killInVehicle(vehicle);
  }
  // Queued explosions are processed once, after every pending wreck has been handled.
  processExplosions();
}
