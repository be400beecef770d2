// Puppets: peds that no AI drives. Their driver (the multiplayer world, the
// story, a plug-in) writes a drive state each tick and the body follows it
// with its own walking physics, sits where it is told, dies and revives on
// the driver's word and shows the weapon it holds.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "combat/weapons.h"
#include "game/game.h"
#include "population/peds.h"

namespace {

constexpr int32_t kSnapHeight = 4 * 4096;
constexpr int64_t kSnapDistanceSquared = int64_t{6 * 4096} * (6 * 4096);
constexpr int64_t kOneUnitSquared = int64_t{1} << 24;
constexpr int64_t kQuarterUnitSquared = 0x100000;
constexpr int kAimFirstWeapon = 5;  // weapon types above 4 are aimed
constexpr int kRideLeaning[2] = {166, 167};
constexpr int kRide[2] = {92, 93};

void leaveSeat(Pedestrians::Ped& ped) {
  ped.vehicle = 0;
  ped.seat = -1;
  ped.body.seated = 0;
  ped.body.hidden = 0;
}

int32_t gaitClass(int32_t gait) { return std::clamp(gait, 1, 3); }

// The move toward the drive state: standing when close enough for the gait.
bool closeEnough(int32_t gait, int64_t q) { return gait < 1 ? q <= kOneUnitSquared : q <= kQuarterUnitSquared; }

}  // namespace

uint32_t Pedestrians::spawnPuppet(Game& game, const int32_t position[3], int16_t heading, uint32_t model,
                                  uint32_t skin, uint32_t skin2) {
  Ped ped;
  ped.key = uint32_t(nextKey++);
  ped.type = 1;
  ped.subType = 0;
  ped.puppet = 1;
  ped.body.puppet = 1;  // local hits never hurt it
  ped.body.model = model;
  ped.body.colour0 = skin;
  ped.body.colour1 = skin2;
  ped.voice = model != 0 ? 1 : 0;
  std::copy_n(position, 3, ped.body.pos);
  std::copy_n(position, 3, ped.drivePosition);
  ped.noTalk = 1;
  ped.dropsWeapon = ped.dropsMoney = ped.dropPending = ped.dropDecided = 0;
  ped.body.placeOnGround(&game.collision);
  ped.body.setHeading(heading);
  ped.driveHeading = heading;
  peds.push_back(std::move(ped));
  return peds.back().key;
}

bool Pedestrians::removePuppet(Game& game, uint32_t key) {
  auto it = std::find_if(peds.begin(), peds.end(), [key](const Ped& p) { return p.key == key; });
  if (it == peds.end() || !it->puppet) return false;
  for (Vehicle& v : game.vehicles) {
    for (int32_t& slot : v.occupants) {
      if (slot == int32_t(key)) slot = -1;
    }
  }
  peds.erase(it);
  return true;
}

// Follows a change of the puppet's seat: out of the old one, into the new
// one when it is free or its AI occupant can be put out.
void Pedestrians::puppetSeat(Game& game, Ped& ped) {
  if (Vehicle* old = vehicleById(game, ped.vehicle)) {
    if (ped.seat >= 0 && ped.seat <= 3 && old->occupants[ped.seat] == int32_t(ped.key)) old->occupants[ped.seat] = -1;
  }
  leaveSeat(ped);

  Vehicle* v = ped.driveVehicle != 0 ? vehicleById(game, ped.driveVehicle) : nullptr;
  const int s = ped.driveSeat;
  if (v && !v->dead && s >= 0 && s < v->seatCount && s < 4) {
    int32_t& slot = v->occupants[s];
    if (slot >= 0 && slot != int32_t(ped.key) && !ped.remote) {
      Ped* other = find(uint32_t(slot));
      if (other && (!other->puppet || other->remote)) {
        int32_t door[3];
        doorPoint(*v, s, door);
        v->localToWorld(door, other->body.pos);
        notePlaced(*other);
        leaveSeat(*other);
        other->exiting = 0;
        other->driveVehicle = 0;
        slot = -1;
        game.traffic.dropDriver(v->id);
      }
    }
    if (slot == -1 || slot == int32_t(ped.key)) {
      slot = int32_t(ped.key);
      ped.seat = s;
      ped.vehicle = v->id;
      v->seatOffset(s, ped.exitFrom);
      ped.body.seated = 1;
      ped.body.hidden = 1;
      if (game.multiplayer.role == MultiplayerWorld::Off) v->engineOn = 1;
    }
  }
  if (ped.vehicle == 0) std::copy_n(ped.drivePosition, 3, ped.body.pos);
}

void Pedestrians::puppetStep(Game& game, Ped& ped) {
  Player& body = ped.body;
  if (ped.vehicle != ped.driveVehicle || ped.seat != ped.driveSeat) puppetSeat(game, ped);

  if (ped.vehicle != 0) {
    const Vehicle* v = vehicleById(game, ped.vehicle);
    if (!v) return;
    v->localToWorld(ped.exitFrom, body.pos);
    body.setHeading(int16_t(v->heading()));
    std::copy_n(v->vel, 3, body.vel);
    if (v->isBike) {
      const int* pair = v->bikeLeaning() ? kRideLeaning : kRide;
      body.ride(pair[0], pair[1], &game.pedSprites);
    }
    return;
  }

  if (ped.driveDead && !body.dead) {
    body.puppet = 0;
    body.takeDamage(body.armour + body.health, true);
    body.puppet = 1;
    ped.deathTicks = 0;
    TheSound().pedDeath(body.pos, ped.voice, false);
  } else if (!ped.driveDead && body.dead) {
    body.resetDamageState();
    ped.deathTicks = -1;
    std::copy_n(ped.drivePosition, 3, body.pos);
    body.placeOnGround(&game.collision);
  }
  if (body.dead) {
    body.stepOneShot(&game.pedSprites);
    ped.acted = 1;
    return;
  }
  if (body.reaction >= 0) body.resetReaction();

  // Pull the body toward where the driver has it a tenth of a second ahead.
  auto offsetToAim = [&](int64_t d[2]) {
    for (int i = 0; i < 2; ++i) d[i] = int64_t{ped.drivePosition[i]} + ped.driveVelocity[i] / 10 - body.pos[i];
    return d[0] * d[0] + d[1] * d[1];
  };
  int64_t d[2];
  int64_t q = offsetToAim(d);
  bool walk;
  if (std::llabs(int64_t{body.pos[2]} - ped.drivePosition[2]) > kSnapHeight || q > kSnapDistanceSquared) {
    for (int32_t& v : body.vel) v = 0;
    std::copy_n(ped.drivePosition, 3, body.pos);
    q = offsetToAim(d);
    walk = !closeEnough(ped.driveGait, q);
  } else if (q > kOneUnitSquared) {
    for (int i = 0; i < 2; ++i) body.pos[i] += int32_t(d[i] / 5);
    walk = true;
  } else {
    walk = !closeEnough(ped.driveGait, q);
  }
  Player::Input input;
  input.sprint = ped.driveGait > 2;
  input.speedClass = uint8_t(gaitClass(ped.driveGait));
  if (walk) {
    input.move = true;
    input.heading =
        int16_t(int32_t(std::trunc(::atan2f(float(d[0]), float(d[1])) * 10430.0f)));
  } else {
    input.move = false;
    input.heading = ped.driveHeading;
    body.setHeading(ped.driveHeading);
  }

  // The weapon in its hands, and the shots it shows while firing.
  body.weaponKind = uint32_t(ped.driveWeapon);
  std::copy_n(body.facing, 3, body.aim);
  body.aiming = 0;
  if (ped.driveWeapon >= kAimFirstWeapon && ped.driveFiring) body.aiming = Weapons_Ok() ? 1 : 0;
  if (body.aiming) {
    if (ped.shotCooldown < 1) {
      Weapons_CosmeticShot(game, body, ped.driveWeapon, ped.key);
      ped.shotCooldown = std::max(2, Weapons_Info(ped.driveWeapon).i32(20) / 2);
    } else {
      --ped.shotCooldown;
    }
  } else {
    ped.shotCooldown = 0;
  }

  body.act(input, &game.pedSprites);
  ped.acted = 1;
}
