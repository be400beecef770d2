// The first mission's cutscene actors and cars: puppet peds that ride in
// script-driven cars, step out, walk and shoot at each other while a
// sequence plays, moved one step a tick by sceneStep.
#include <algorithm>
#include <cmath>

#include "base/fixedpoint.h"
#include "game/game.h"
#include "population/driving.h"
#include "story/dova01.h"

namespace {

using Ped = Pedestrians::Ped;

constexpr int kCarCount = 3;
// A scene car closer than 3 units to its target has arrived (squared 20.12).
constexpr int64_t kArrivedSquared = 0x9000000;
// An actor walks 384/4096 unit a tick and has arrived within one step.
constexpr double kWalkStep = 384.0;
constexpr int32_t kTicksPerSecond = 30;
constexpr int32_t kStand = 0;
constexpr int32_t kWalk = 1;
// A new actor's drive seat is none the car has; the cutscene seats it.
constexpr int32_t kNoDriveSeat = 5;
constexpr int32_t kSideStep = 2;  // units beside the car when stepping out

}  // namespace

void DovA01::spawnActor(int actor, int car, int seat, int appearance, int aimSkill) {
  SceneActor& a = actors[actor];
  a = SceneActor{};
  const Vehicle* v = car >= 0 && car < kCarCount ? sceneVehicle(cars[car]) : nullptr;
  const int32_t* at = v ? v->pos : game->player.pos;
  a.ped = game->peds.spawnPuppet(*game, at, 0, 1, uint32_t(appearance), uint32_t(appearance));
  a.car = car;
  a.seat = seat;
  a.aimSkill = aimSkill;
  Ped* ped = game->peds.find(a.ped);
  if (a.ped == 0 || !ped) return;
  ped->driveSeat = kNoDriveSeat;
  ped->driveVehicle = seat == 0 && car >= 0 && car < kCarCount ? cars[car].vehicle : 0;
  ped->body.seated = 1;
}

void DovA01::stepOut(int actor) {
  SceneActor& a = actors[actor];
  Ped* ped = a.ped ? game->peds.find(a.ped) : nullptr;
  if (!ped) return;
  int32_t point[3] = {ped->body.pos[0], ped->body.pos[1], ped->body.pos[2]};
  if (const Vehicle* v = a.car >= 0 && a.car < kCarCount ? sceneVehicle(cars[a.car]) : nullptr) {
    // Seat 1 gets out on the car's right, the others on its left.
    const int32_t side = a.seat == 1 ? kSideStep : -kSideStep;
    for (int k = 0; k < 3; ++k) point[k] = v->pos[k] + side * v->orient[k];
  }
  ped->driveVehicle = 0;
  ped->body.seated = 0;
  std::copy_n(point, 3, ped->body.pos);
  ped->body.placeOnGround(&game->collision);
  std::copy_n(ped->body.pos, 3, ped->drivePosition);
  a.car = -1;
  a.seat = -1;
}

void DovA01::walkTo(int actor, int32_t x, int32_t y) {
  actors[actor].walking = true;
  actors[actor].walkTarget[0] = x;
  actors[actor].walkTarget[1] = y;
}

void DovA01::shootAt(int actor, int target) {
  actors[actor].targetSlot = target;
  actors[actor].shotCountdown = (100 - actors[actor].aimSkill) / 4 + 15;
}

void DovA01::driveCar(int car, int32_t x, int32_t y, int32_t speed) {
  SceneCar& c = cars[car];
  if (Vehicle* v = sceneVehicle(c)) v->setToPhysics(true);
  c.driving = true;
  c.target[0] = x;
  c.target[1] = y;
  c.target[2] = 0;
  c.speed = speed;
}

void DovA01::stopCar(int car) {
  cars[car].driving = false;
  if (Vehicle* v = sceneVehicle(cars[car])) game->setStop(*v, true);
}

void DovA01::brakeCar(int car) {
  cars[car].driving = false;
  if (Vehicle* v = sceneVehicle(cars[car])) {
    game->clearCarOrders(*v);
    game->setStop(*v, false);
  }
}

void DovA01::moveCar(int car, int32_t x, int32_t y, int16_t heading) {
  SceneCar& c = cars[car];
  Vehicle* old = sceneVehicle(c);
  const int model = old ? old->model : -1;
  if (old) game->clearCarOrders(*old);
  for (const SceneActor& a : actors) {
    if (a.car != car || a.seat != 0) continue;
    if (Ped* ped = a.ped ? game->peds.find(a.ped) : nullptr) {
      ped->driveVehicle = 0;
      // Leave the seat now: an occupied car is not removed.
      game->peds.puppetSeat(*game, *ped);
    }
  }
  // A car the game will not let go (the player took it) becomes an
  // ordinary car rather than a kept one nobody clears.
  if (old && !game->removeCar(int(old - game->vehicles.data()))) keepVehicle(*old, false);

  c = SceneCar{};
  // A car the game removed has no model to bring back: the slot stays empty.
  if (!old) return;
  const int32_t at[3] = {x, y, 0};
  const int index = game->spawnCar(model, at, heading, -1);
  if (index < 0) return;
  Vehicle& moved = game->vehicles[size_t(index)];
  keepVehicle(moved, true);
  c.vehicle = moved.id;
  for (const SceneActor& a : actors) {
    if (a.car != car || a.seat != 0) continue;
    if (Ped* ped = a.ped ? game->peds.find(a.ped) : nullptr) ped->driveVehicle = c.vehicle;
  }
}

void DovA01::sceneStep() {
  if (!sceneActive) return;
  for (SceneCar& c : cars) {
    Vehicle* v = sceneVehicle(c);
    if (!v || !c.driving) continue;
    const int64_t dx = int64_t{c.target[0]} - v->pos[0];
    const int64_t dy = int64_t{c.target[1]} - v->pos[1];
    if (dx * dx + dy * dy < kArrivedSquared) {
      c.driving = false;
      Vehicle::Controls halt;
      halt.throttle = -4096;
      halt.handbrake = 1;
      game->carControls[v->id] = halt;
    } else {
      game->carControls[v->id] = AIDriving::towards(*v, game->traffic.drivingProps, c.target, c.speed * 4096, nullptr);
    }
  }
  for (SceneActor& a : actors) {
    Ped* ped = a.ped ? game->peds.find(a.ped) : nullptr;
    if (!ped) continue;
    if (a.car >= 0 && a.seat != 0) {
      // Carried along: passengers have no seat of their own in the car.
      if (const Vehicle* v = a.car < kCarCount ? sceneVehicle(cars[a.car]) : nullptr) {
        std::copy_n(v->pos, 3, ped->body.pos);
        std::copy_n(v->pos, 3, ped->drivePosition);
      }
      ped->body.seated = 1;
      continue;
    }
    ped->driveFiring = 0;
    if (a.targetSlot < 0) {
      if (!a.walking || ped->body.dead) continue;
      const double dx = double(a.walkTarget[0]) - ped->drivePosition[0];
      const double dy = double(a.walkTarget[1]) - ped->drivePosition[1];
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d <= kWalkStep) {
        a.walking = false;
        ped->driveGait = kStand;
        for (int32_t& v : ped->driveVelocity) v = 0;
        continue;
      }
      const int32_t step[2] = {int32_t(dx * kWalkStep / d), int32_t(dy * kWalkStep / d)};
      for (int k = 0; k < 2; ++k) {
        ped->drivePosition[k] += step[k];
        ped->driveVelocity[k] = step[k] * kTicksPerSecond;
      }
      ped->driveGait = kWalk;
      ped->driveHeading = fixedpoint::headingTruncF(float(dx), float(dy));
      continue;
    }
    const uint32_t otherKey = actors[a.targetSlot].ped;
    Ped* other = otherKey ? game->peds.find(otherKey) : nullptr;
    if (!other || other->body.dead || ped->body.dead) {
      a.targetSlot = -1;
      continue;
    }
    ped->driveGait = kStand;
    ped->driveFiring = 1;
    ped->driveHeading = fixedpoint::headingTruncF(float(int64_t{other->body.pos[0]} - ped->body.pos[0]),
                                  float(int64_t{other->body.pos[1]} - ped->body.pos[1]));
    // Only the two victims of the cutscene die; the other aims are shows.
    if (a.targetSlot <= 1) {
      if (a.shotCountdown-- <= 1) other->driveDead = 1;
    }
  }
  wait(1, [this] { sceneStep(); });
}

void DovA01::endScene() {
  sceneActive = false;
  for (const SceneActor& a : actors) {
    if (a.ped) game->peds.removePuppet(*game, a.ped);
  }
  for (const SceneCar& c : cars) {
    if (!c.vehicle) continue;
    game->carOrders.erase(c.vehicle);
    game->carControls.erase(c.vehicle);
    if (const Vehicle* v = sceneVehicle(c)) game->removeCar(int(v - game->vehicles.data()));
  }
  for (SceneActor& a : actors) a = SceneActor{};
  for (SceneCar& c : cars) c = SceneCar{};
  game->removeScriptProp(3);
  game->removeScriptProp(4);
  game->scriptGoto.active = false;
  game->scriptGoto.hold = false;
}
