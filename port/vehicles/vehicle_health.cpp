// A vehicle's life: the damage of hits and weapons, the health scale with
// its smoke, fire and burn-down timer, death, repair, the health replicated
// from another game, and the engine state the sound code reads.
//
// Health: 190 and above no smoke, below that smoke that darkens at 129 and
// 79, 30 and below burning, 0 dead. The player's vehicle never drops below
// 30 through damage.
#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "effects/particles.h"
#include "base/random.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"

using fixedpoint::dot64;
using fixedpoint::isqrt64;

namespace {

// At or below this health the vehicle burns, and damage never takes a player-driven vehicle lower
// than this.
constexpr int kBurning = 30;
constexpr int kSmoking = 189;
// Set whenever health is put above burning. A burning vehicle loses 2 per burn call, so a fresh
// 480 lasts 240 calls before the vehicle dies.
constexpr uint16_t kHealthyTimer = 480;
// The wreck's countdown, used both for its fire and for its smoke life: at 2 per call it runs out
// after 360 calls.
constexpr uint16_t kWreckTimer = 720;
// A smokeLife at 0x8000 or above never counts down in processDamage, so this smoke lasts until it
// is released.
constexpr uint16_t kEndless = 0xFFFF;

// Velocities² (20.12 squared) of 2 and 50 units per second.
constexpr int64_t kSoundSpeed2 = 0x4000000;
// 0x9C4 is 2500, or 50², shifted by 24 bits, which is 4096².
constexpr int64_t kLoudSpeed2 = 0x9C4000000;

// Impulse² thresholds that throw a bike's rider.
constexpr int64_t kThrowPlayerByVehicle = 0x258000000;
// These are compared with the impulse length shifted left by 12, so the impulse must be longer
// than 0x258000, 0x190000 or 0x8D000 in f's own units.
constexpr int64_t kThrowPlayer = 0x190000000;
constexpr int64_t kThrowOther = 0x8D000000;

// The registry holds that very emitter: its address with its serial.
bool live(const Emitter* e, uint32_t serial) { return e && TheParticles().contains(e, serial); }

// The emitter is removed only while the registry still holds that address with that serial. The
// pointer and serial are cleared in every case.
void release(Emitter*& e, uint32_t& serial) {
  if (live(e, serial)) TheParticles().remove(e);
  e = nullptr;
  serial = 0;
}

// A signed random value in [-half, half) drawn from the critical stream.
int32_t randomAround(int32_t half) {
  // The span is kept at 1 or more, so a zero or negative half never passes 0 to Rand32Critical.
  const unsigned span = unsigned(std::max(2 * half, 1));
  return int32_t(Rand32Critical(span)) - half;
}

// Gives the smoke kind 0 to 3 from health. For example, 150 gives 0, 100 gives 1, 50 gives 2 and
// 30 gives 3.
uint8_t smokeShade(int health) {
  if (health <= kBurning) return 3;
  if (health <= 79) return 2;
  if (health <= 129) return 1;
  return 0;
}

}  // namespace

// f is the impulse this vehicle received, and other is null for a hit against the world. The crash
// sound and the bike rider's fall still happen for a dead vehicle; only damage is skipped.
void Vehicle::onCollision(const int* f, const Vehicle* other) {
  // The crash is as loud as the two cars close on each other (against the
  // world, as fast as this one moves).
  int64_t v[3] = {vel[0], vel[1], vel[2]};
  if (other) {
    for (int i = 0; i < 3; ++i) v[i] -= other->vel[i];
  }
  const int64_t vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (vv > kSoundSpeed2) {
    // vv >> 24 is speed² in whole units. At speed 2 this is 4, and 4 × 50 >> 12 gives 0, so the
    // volume is 50. Just under speed 50 it is 2499, which gives 30, so the volume is 80; from
    // there it is capped at 80.
    const int volume = vv < kLoudSpeed2 ? int((((vv >> 24) * 50) >> 12) + 50) : 80;
    TheSound().collision(*this, volume);
  }

  // riderThrown latches, so only the first qualifying hit records its impulse.
  if (isBike && riderCanFall && occupants[0] != -1 && !riderThrown) {
    const int64_t m = int64_t(std::sqrt(double(dot64(f, f)))) << 12;
    const int64_t threshold = playerDriven ? (other ? kThrowPlayerByVehicle : kThrowPlayer) : kThrowOther;
    // A bike whose up axis keeps 818/4096 (about 0.2) of vertical or less throws its rider
    // whatever the impulse.
    if (m > threshold || orient[8] <= 818) {
      riderThrown = 1;
      std::copy(f, f + 3, riderThrowImpulse);
    }
  }

  if (dead) return;
  int64_t s = 0;
  for (int i = 0; i < 3; ++i) {
    // Each component is scaled by 5/512 before squaring, which keeps the sum small for the double
    // multiply below.
    const int64_t c = (int64_t(f[i]) * 5) >> 9;
    s += c * c;
  }
  const int64_t q = int64_t(double(s) * double(invMass) * double(invMass) * 0x1p-36);
  int64_t amount = 0;
  if (other) {
    // A touch too soft to compute damage is no hit.
    if (q > 4096) {
      // One point per 4096 of q past 4096. hitDamage keeps the largest vehicle hit so far; on a
      // tie, the latest source replaces it.
      amount = (q - 4096) >> 12;
      if (amount >= hitDamage) {
        hitByVehicle = 1;
        hitDamage = int32_t(std::min<int64_t>(amount, INT32_MAX));
        hitByVehicleId = other->id;
      }
    }
  } else {
    // About one point per 20480 of q past 40960. For example, q = 81920 gives 40960 × 819 =
    // 33546240, and >> 24 gives 1.
    const int64_t x = (q - 40960) * 819;
    amount = x > 4095 ? x >> 24 : 0;
  }
  if (amount >= 1) applyDamage(amount);
}

void Vehicle::damage(int amount) {
  if (dead || amount <= 0) return;
  applyDamage(amount);
}

// Doors take the amount first, clamped to 32 bits. Example: health 100 and amount 80 leave 20. A
// player-driven vehicle is raised to 30 and a vehicle nobody drives keeps 20. In both cases
// smokeTimer is unchanged, because 20 is not above 30.
void Vehicle::applyDamage(int64_t amount) {
  damageDoors(unsigned(std::min<int64_t>(amount, UINT32_MAX)));
  if (amount < health) {
    const int64_t left = health - amount;
    if (left > kBurning) smokeTimer = kHealthyTimer;
    health = uint8_t(left < kBurning && playerDriven ? kBurning : left);
  } else if (playerDriven) {
    health = kBurning;
  } else {
    health = 0;
    setDead();
  }
}

void Vehicle::setHealthBelowSmoke(unsigned h) {
  // The cap is 190, the first smokeless value. The timer test uses the uncapped h, which gives the
  // same result.
  health = uint8_t(std::min(h, 190u));
  if (h > kBurning) smokeTimer = kHealthyTimer;
}

// Call order: the smoke emitter is created or released, then the fire is handled, then the live
// smoke is moved and aged. burn gates the burn-down timer, and tick & 7 gates particle emission.
void Vehicle::processDamage(unsigned tick, bool burn) {
  const bool everyEighth = (tick & 7) == 0;
  if (!dead && health > kSmoking) release(smokeEmitter, smokeSerial);

  if (!dead && health <= kSmoking) {
    // A new smoke emitter sits three quarters of halfExt[1] along the forward row and one unit
    // along the up row. Each call after that repositions it from smokeOffset.
    if (!live(smokeEmitter, smokeSerial)) {
      smokeOffset[0] = 0;
      smokeOffset[1] = (3 * halfExt[1]) >> 2;
      smokeOffset[2] = 4096;
      int32_t at[3];
      for (int i = 0; i < 3; ++i) at[i] = pos[i] + int32_t((int64_t(orient[3 + i]) * smokeOffset[1]) >> 12) + orient[6 + i];
      Emitter* e = TheParticles().add<SmokeEmitter>(at);
      smokeEmitter = e;
      smokeSerial = e->serial;
      smokeLife = kEndless;
    }
    if (everyEighth) {
      int64_t scaled[3];
      for (int i = 0; i < 3; ++i) scaled[i] = (int64_t(vel[i]) * 245) >> 12;
      // The drift is refreshed only when 245/4096 of the velocity is no longer than 0x6000. At
      // higher speeds the last drift and shade are kept.
      if (isqrt64(scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2]) <= 0x6000) {
        const int32_t r1 = randomAround(int32_t((int64_t(halfExt[0]) * 409) >> 12));
        const int32_t r2 = randomAround(int32_t((int64_t(halfExt[1]) * 409) >> 12));
        smokeDrift[0] = int16_t(r1 + scaled[0]);
        smokeDrift[1] = int16_t(r2 + scaled[1]);
        smokeDrift[2] = int16_t(scaled[2]);
        smokeKind = smokeShade(health);
      }
    }
  }

  const bool burning = health <= kBurning;
  if (burning) {
    if (burn) {
      // smokeTimer is read as signed. Once it reaches 0 during burning, the vehicle dies, and
      // setDead restarts the timer at 720 for the wreck's fire.
      if (!dead && int16_t(smokeTimer) == 0) {
        health = 0;
        setDead();
      } else if (int16_t(smokeTimer) > 0) {
        smokeTimer = uint16_t(smokeTimer - 2);
      }
    }
    if (int16_t(smokeTimer) > 0) {
      // A live vehicle's fire sits at the same forward point as its smoke. A wreck's fire sits at
      // the centre, a quarter unit up.
      const int64_t h = dead ? 0 : (3 * int64_t(halfExt[1])) / 4;
      const int64_t d = dead ? 1024 : 4096;
      int32_t at[3];
      for (int i = 0; i < 3; ++i) at[i] = pos[i] + int32_t((orient[3 + i] * h) >> 12) + int32_t((orient[6 + i] * d) >> 12);
      if (!live(fireEmitter, fireSerial)) {
        Emitter* e = TheParticles().add<FireEmitter>(at);
        fireEmitter = e;
        fireSerial = e->serial;
      }
      fireEmitter->setPos(at);
      static_cast<FireEmitter*>(fireEmitter)->addParticle();
    }
  }
  if (!burning || int16_t(smokeTimer) <= 0) release(fireEmitter, fireSerial);

  if (live(smokeEmitter, smokeSerial)) {
    int32_t offset[3];
    rotateToWorld(smokeOffset, offset);
    const int32_t at[3] = {pos[0] + offset[0], pos[1] + offset[1], pos[2] + offset[2]};
    smokeEmitter->setPos(at);
    // Wreck smoke (720) runs out after 360 calls and is then released. kEndless smoke never counts
    // down.
    if (smokeLife < 0x8000) {
      smokeLife = uint16_t(smokeLife >= 2 ? smokeLife - 2 : 0);
      if (smokeLife == 0) release(smokeEmitter, smokeSerial);
    }
    // smokeEmitter is tested again because the countdown above may just have released it.
    if (everyEighth && smokeEmitter) static_cast<SmokeEmitter*>(smokeEmitter)->addParticle(smokeDrift, smokeKind);
  }
}

// Does nothing if already dead. Otherwise it replaces any old smoke and fire with new emitters at
// the wreck's position: the darkest shade, zero drift and an offset one quarter unit up.
void Vehicle::setDead() {
  if (dead) return;
  lightBits &= 2;
  dead = 1;
  lightsForced = engineOn = brakeLightHold = 0;
  if (!physics) setToPhysics(true);
  explodePending = 1;
  colour = 25;
  smokeTimer = kWreckTimer;
  // The wreck's smoke and fire start afresh at its position.
  release(smokeEmitter, smokeSerial);
  release(fireEmitter, fireSerial);
  Emitter* smoke = TheParticles().add<SmokeEmitter>(pos);
  smokeEmitter = smoke;
  smokeSerial = smoke->serial;
  smokeLife = kWreckTimer;
  smokeKind = 3;
  smokeOffset[0] = smokeOffset[1] = 0;
  smokeOffset[2] = 1024;
  smokeDrift[0] = smokeDrift[1] = smokeDrift[2] = 0;
  Emitter* fire = TheParticles().add<FireEmitter>(pos);
  fireEmitter = fire;
  fireSerial = fire->serial;
}

// A dead vehicle cannot be repaired. Health 255 is above the smoke range, and both tyres are
// unburst. The effects are released at once rather than on the next processDamage.
bool Vehicle::repair() {
  if (dead) return false;
  health = 255;
  smokeTimer = kHealthyTimer;
  tyres[0].burst = tyres[1].burst = 0;
  restorePanels();
  releaseEffects();
  return true;
}

// explodePending is cleared even after setDead sets it, so a death taken from the other game
// leaves no pending explosion here. A revived vehicle drops its wreck effects, and processDamage
// rebuilds smoke from the new health.
void Vehicle::setReplicatedHealth(int h, bool deadNow) {
  health = uint8_t(std::clamp(h, 0, 255));
  if (h <= 0 || deadNow) {
    if (!dead) setDead();
    dead = 1;
    explodePending = 0;
    engineOn = 0;
  } else {
    if (dead) {
      releaseEffects();
      dead = 0;
    }
    explodePending = 0;
  }
  if (health > kBurning) smokeTimer = kHealthyTimer;
}

void Vehicle::releaseEffects() {
  release(smokeEmitter, smokeSerial);
  release(fireEmitter, fireSerial);
}

// tyres[0] is reported as the front and tyres[1] as the rear. A gear of -1 counts as reverse.
Vehicle::SoundState Vehicle::soundState() const {
  SoundState s;
  s.rearSkidding = tyres[1].skidding;
  s.frontSkidding = tyres[0].skidding;
  s.frontOnGround = tyres[0].onGround;
  s.rearOnGround = tyres[1].onGround;
  s.tyreBurst = tyres[0].burst || tyres[1].burst;
  s.rpm = rpm;
  s.maxRpm = maxRpm;
  s.drive = driveFlags & kDriveOn;
  s.reverse = gear == -1;
  std::copy(accel, accel + 3, s.accel);
  return s;
}
