// Cops on foot: against a wanted player they fight with their own weapon,
// or one of them, the arresting officer, walks up, holds the player for a
// moment (pulling a driver out of a slow car first) and starts the arrest.
#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "combat/weapons.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "population/peds.h"

namespace {

using Ped = Pedestrians::Ped;

constexpr int64_t kUnit = 4096;
constexpr int64_t squaredUnits(double units) { return int64_t(units * kUnit) * int64_t(units * kUnit); }

constexpr int64_t kOneStarReachSquared = squaredUnits(20);
constexpr int64_t kHoldReachSquared = squaredUnits(2.5);
constexpr int64_t kDoorReachSquared = squaredUnits(2);
constexpr int64_t kArrestPoseReachSquared = squaredUnits(0.25);
constexpr int64_t kMovingCarSquared = 0xFFFFFF;              // about 1 unit/s
constexpr int64_t kSlowEnoughToExitSquared = 225LL << 24;    // 15 units/s
constexpr uint32_t kSightMask = 0x40001E00;
constexpr int16_t kArrestCountdown = 20;
constexpr int kFightWeapon = 5;
constexpr int kArrestPoseA = 110;
constexpr int kArrestPoseB = 111;
constexpr int kHealthForArrest = 20;

// Police states.
constexpr int kFighting = 0;
constexpr int kArrested = 2;
constexpr int kToPlayer = 3;
constexpr int kToCarDoor = 4;
constexpr int kHolding = 5;

int64_t speedSquared(const int32_t vel[3]) {
  return int64_t{vel[0]} * vel[0] + int64_t{vel[1]} * vel[1] + int64_t{vel[2]} * vel[2];
}

// The heading from one point towards another (radians to a 16-bit angle).
int16_t copHeading(const int32_t from[3], const int32_t to[3]) {
  const double angle = std::atan2(double(int64_t{to[0]} - from[0]), double(int64_t{to[1]} - from[1]));
  return static_cast<int16_t>(static_cast<int32_t>(angle * 10430.37835));
}

// The officer turns to a point, moving at most at a speed class.
void face(Game& game, Ped& ped, const int32_t point[3], int speedClass = 0) {
  Player::Input input;
  input.move = true;
  input.heading = copHeading(ped.body.pos, point);
  input.speedClass = uint8_t(speedClass);
  ped.body.act(input, &game.pedSprites);
  ped.acted = 1;
}

void clearArrestRole(Game& game) {
  game.arrest.officer = 0;
  game.arrest.held = 0;
  game.arrest.surrendering = 0;
}

void standDown(Game& game, Ped& ped) {
  if (game.arrest.officer == ped.key) clearArrestRole(game);
  ped.policeActive = 0;
  ped.policeState = kFighting;
  ped.arrestCountdown = kArrestCountdown;
  ped.arrestPosePlayed = 0;
  ped.body.aiming = 0;
}

// The player's vehicle, or null on foot or for an index outside the list.
Vehicle* playerVehicle(Game& game) {
  if (game.playerVehicle < 0 || size_t(game.playerVehicle) >= game.vehicles.size()) return nullptr;
  return &game.vehicles[size_t(game.playerVehicle)];
}

// What an engaged officer does this tick, decided by the wanted level
// and the player: the weapon to fight with, or -1 to arrest.
int chooseWeapon(Game& game, int level) {
  const int byLevel = level == 1 ? 0 : kFightWeapon;
  if (game.restarts.police.empty()) return byLevel;
  if (const Vehicle* vehicle = playerVehicle(game)) {
    if (level >= 3) return kFightWeapon;
    if (level == 1) return -1;
    return speedSquared(vehicle->vel) > kMovingCarSquared ? kFightWeapon : -1;
  }
  if (level >= 3) return kFightWeapon;
  if (game.player.health > kHealthForArrest) return byLevel;
  const bool still = game.player.vel[0] == 0 && game.player.vel[1] == 0 && game.player.vel[2] == 0;
  if (level == 1 || game.arrest.officer != 0 || still) return -1;
  return kFightWeapon;
}

// The officer fights with a weapon: walks up until the player is within
// its range, then aims and fires.
void copFight(Pedestrians& peds, Game& game, Ped& ped, int weapon, int level, const int32_t focus[3], int64_t d2) {
  ped.arrestPosePlayed = 0;
  ped.policeState = kFighting;
  ped.arrestCountdown = kArrestCountdown;
  if (ped.copWeapon.type != weapon) {
    ped.copWeapon = Weapon(weapon);
    ped.copWeapon.reload();
  }
  const int64_t range = Weapons_Ok() ? std::max<int64_t>(weaponrec::range(Weapons_Info(weapon)), 4096) : 0;
  int32_t unit[3];
  fixedpoint::spatialUnit4096F(int64_t{focus[0]} - ped.body.pos[0], int64_t{focus[1]} - ped.body.pos[1], 0, unit);
  ped.body.aim[0] = int16_t(unit[0]);
  ped.body.aim[1] = int16_t(unit[1]);
  ped.body.aim[2] = 0;
  bool fire = false;
  if (range == 0 || d2 > range * range) {
    peds.gotoTarget(game, ped, focus, 2, false);
    ped.body.aiming = 0;
  } else {
    face(game, ped, focus);
    ped.body.aiming = !(weapon == 0 && level == 1);
    fire = true;
  }
  Weapons_NpcFrame(game, ped.body, ped.copWeapon, fire, ped.key);
}

// The officer arrests: the nearest one takes the role, pulls a driver out
// of a slow car or holds a player on foot until the countdown runs out.
void copArrest(Pedestrians& peds, Game& game, Ped& ped, const int32_t focus[3], int64_t d2) {
  ped.body.aiming = 0;
  Ped* holder = peds.find(game.arrest.officer);
  if (holder && (holder->type != Pedestrians::kPoliceType || holder->body.dead)) holder = nullptr;
  if (holder && holder != &ped && fixedpoint::distanceSquared(holder->body.pos, focus) <= d2) {
    face(game, ped, focus);
    return;
  }
  if (game.arrest.officer != ped.key) {
    if (holder) {
      holder->policeState = kFighting;
      holder->arrestCountdown = kArrestCountdown;
    }
    game.arrest.held = 0;
    game.arrest.surrendering = 0;
    game.arrest.officer = ped.key;
    ped.arrestCountdown = kArrestCountdown;
    TheSound().copWantsArrest(game, ped.key);
  }

  if (Vehicle* vehicle = playerVehicle(game)) {
    ped.policeState = kToCarDoor;
    int32_t local[3] = {}, door[3];
    vehicle->doorSpawnPoint(0, local);
    vehicle->localToWorld(local, door);
    if (fixedpoint::planDistanceSquared(ped.body.pos, door) > kDoorReachSquared) {
      peds.gotoTarget(game, ped, door, 2, false);
      return;
    }
    if (speedSquared(vehicle->vel) < kSlowEnoughToExitSquared) {
      game.arrest.surrendering = 1;
      if (game.task.state == PlayerTask::TaskNone) game.startExit();
    }
    face(game, ped, focus);
    return;
  }

  game.arrest.surrendering = 0;
  Collision::V3 eye{ped.body.pos[0], ped.body.pos[1], ped.body.pos[2] + 4096};
  Collision::V3 target{focus[0], focus[1], focus[2] + 4096};
  const bool blocked = game.collision.staticLine(eye, target, kSightMask, nullptr);
  bool hold = false;
  if (!blocked) {
    const bool close = d2 <= kHoldReachSquared;
    if (!game.arrest.held) {
      hold = close || Pedestrians::touching(ped.body, game.player);
      if (hold) ped.arrestReach = std::max(d2, kHoldReachSquared);
    } else {
      hold = d2 <= ped.arrestReach || close || Pedestrians::touching(ped.body, game.player);
    }
  }
  if (!hold) {
    game.arrest.held = 0;
    ped.arrestCountdown = kArrestCountdown;
    ped.policeState = kToPlayer;
    peds.gotoTarget(game, ped, focus, 2, false);
    return;
  }

  ped.policeState = kHolding;
  game.arrest.held = 1;
  face(game, ped, focus);
  if (--ped.arrestCountdown > 0) return;
  if (!game.beginArrest(ped.key)) return;
  ped.policeState = kArrested;
  ped.arrestPosePlayed = 0;
}

}  // namespace

bool Pedestrians::policeStep(Game& game, Ped& ped) {
  if (ped.type != kPoliceType) return false;
  const bool arresting = game.arrest.busted != 0;
  const bool wanted = !game.wanted.inGrace() && game.wanted.level > 0;
  if (game.player.dead || !(wanted || arresting)) {
    standDown(game, ped);
    return false;
  }
  const int level = arresting ? 0 : game.wanted.level;

  int32_t focus[3];
  game.focus(focus);
  const int64_t d2 = fixedpoint::distanceSquared(ped.body.pos, focus);

  if (!ped.policeActive) {
    if (level == 1 && d2 > kOneStarReachSquared) return false;
    ped.policeActive = 1;
    clearFlight(ped);
    if (ped.chat.talkRole != 0) finishTalk(game, ped);
  }

  if (arresting) {
    if (game.arrest.officer == ped.key) {
      const int32_t beside[3] = {game.player.pos[0] - 4096, game.player.pos[1], game.player.pos[2]};
      if (fixedpoint::planDistanceSquared(ped.body.pos, beside) > kArrestPoseReachSquared) {
        gotoTarget(game, ped, beside, 2, false);
      } else {
        face(game, ped, focus, 1);
        if (!ped.arrestPosePlayed) {
          ped.body.playOneShot(kArrestPoseA, kArrestPoseB, false, false);
          ped.arrestPosePlayed = 1;
        }
      }
    } else {
      face(game, ped, focus);
    }
    return true;
  }

  const int weapon = chooseWeapon(game, level);
  if (weapon >= 0) {
    if (game.arrest.officer == ped.key) clearArrestRole(game);
    copFight(*this, game, ped, weapon, level, focus, d2);
  } else {
    copArrest(*this, game, ped, focus, d2);
  }
  return true;
}

