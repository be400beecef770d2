// Explosions: the add operations, the queue, the once-a-tick loop with its
// staged kinds (big fireballs, water splashes, the food-van jet), the smoke
// particle budget and the camera shake.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "audio/sound.h"
#include "combat/explosions.h"
#include "combat/fire.h"
#include "combat/weapons.h"
#include "effects/particles.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"

namespace {

constexpr int kCrimeExplosion = 11;
constexpr int16_t kShakeStrength = 3276;
constexpr int64_t kDirectedSpeedSq = 163'840;
constexpr int kMaxWaterSplashes = 10;
constexpr int64_t kDuplicateDistanceSq = 1'174'405'120;
constexpr int kFinishedTicks = 11;
constexpr uint16_t kSplashColour = 32'569;
constexpr int kSampleMolotov = 611;
constexpr int kSampleSplash = 787;
constexpr int kSampleJet = 675;
constexpr int kBigBlastWeapon = 20;
constexpr int kMolotovWeapon = 21;
constexpr int kUnit = 4096;

// Kinds with no name here (0, 1 and 3) still reach the add operations as plain ints and take the
// simple countdown path in processExplosions.
enum Kind : int {
  KindMolotov = 2,
  KindVehicle = 4,
  KindFlashOnly = 5,
  KindBig = 6,
  KindBigAlt = 7,
  KindSplash = 8,
  KindPlayerSplash = 9,
  KindHotDog = 11,
};

bool isBig(int kind) { return kind == KindBig || kind == KindBigAlt; }
bool isSplash(int kind) { return kind == KindSplash || kind == KindPlayerSplash; }
// Staged kinds run their own per-stage handler every pass instead of the countdown that the other
// kinds use.
bool isStaged(int kind) { return isBig(kind) || isSplash(kind) || kind == KindHotDog; }

// Each product is widened to 64 bits before the sum, so large coordinate differences cannot
// overflow a 32-bit int.
int64_t lengthSq(const int* v) {
  return int64_t{v[0]} * v[0] + int64_t{v[1]} * v[1] + int64_t{v[2]} * v[2];
}

int weaponDamage(int weapon) { return Weapons_Info(weapon).i32(16); }

// -clamp(floor(10430.378 × atan2(a, b)), int16 range): a 16-bit heading.
// Negating the clamped -32768 gives 32768, one past the range: it wraps to
// -32768, the same half turn, instead of converting out of range.
int16_t headingFromAtan2(double a, double b) {
  const double h = std::floor(10430.378 * std::atan2(a, b));
  return static_cast<int16_t>(static_cast<int32_t>(-std::clamp(h, -32768.0, 32767.0)));
}

// ⌊4096 × sin(angle)⌋ of a 16-bit angle (the clouds' lean).
int32_t sinFloor4096F(int32_t angle) { return int32_t(std::floor(4096.0f * std::sin(fixedpoint::angleToRadiansF(angle)))); }

// The nearest integer, halves away from zero.
int32_t roundHalfAway(double v) { return static_cast<int32_t>(std::lround(v)); }
int32_t roundHalfAwayF(float v) { return static_cast<int32_t>(std::lround(v)); }

// The new emitter's ownership passes to the particle registry, and the returned pointer is cast
// back to the concrete type; callers hold only that raw pointer.
template <class Kind, class... Args>
Kind* addEmitter(Args&&... args) {
  return static_cast<Kind*>(TheParticles().append(std::make_unique<Kind>(std::forward<Args>(args)...)));
}

// Each stage counts its own wait from a zeroed timer.
void nextStage(Game::Explosion& e) {
  ++e.stage;
  e.timer = 0;
}

// A staged kind's last stage: done once the timer passes 20, removed at the
// end of this pass.
void finishAfterTimer(Game::Explosion& e) {
  // The timer grows by 2 a pass, so from a zeroed timer it passes 20 on the eleventh pass (22).
  // kFinishedTicks is one above the 10 at which the end-of-pass sweep removes a detonated record,
  // so the record leaves in this same pass.
  if (e.timer > 20) {
    e.detonated = 1;
    e.ticks = kFinishedTicks;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The queue and the add operations.

bool Game::queueExplosion(const Explosion& explosion) {
  // With explosions held, a record nearer than kDuplicateDistanceSq to any queued record is
  // refused, so stacked causes make one explosion. Without the hold every record is queued.
  if (explosionsHeld) {
    for (const Explosion& queued : explosions) {
      const int d[3] = {queued.pos[0] - explosion.pos[0], queued.pos[1] - explosion.pos[1],
                        queued.pos[2] - explosion.pos[2]};
      if (lengthSq(d) < kDuplicateDistanceSq) return false;
    }
  }
  explosions.push_back(explosion);
  const int direction[3] = {explosion.direction[0], explosion.direction[1], explosion.direction[2]};
  multiplayer.captureExplosion(explosion.kind, explosion.pos, explosion.strength / 4096.0f, direction);
  // Splashes are queued and sent to multiplayer like the rest, but are not counted in the stats.
  if (!isSplash(explosion.kind)) stats.incExplosions();
  return true;
}

bool Game::addWeaponExplosion(const int* pos, int kind, int16_t strength) {
  Explosion e;
  std::copy(pos, pos + 3, e.pos);
  e.kind = kind;
  // processExplosions counts this down: 3 goes to 2, 1, 0 and detonates on the third pass, while a
  // flash-only record detonates on the first.
  e.ticks = kind == KindFlashOnly ? 1 : 3;
  e.strength = strength;
  if (!queueExplosion(e)) return false;
  // Only a queued explosion counts as a crime; a refused duplicate registers none.
  wanted.registerCrime(kCrimeExplosion, tickCount);
  // Kinds 1, 3 and flash-only always shake the nearby camera; kind 0 does so only above
  // kShakeStrength.
  if (kind == 1 || kind == 3 || kind == KindFlashOnly || (kind == 0 && strength > kShakeStrength))
    shakeNearExplosion(pos);
  return true;
}

// Unlike a weapon explosion, no crime is registered, and the shake depends on strength alone.
bool Game::addPropExplosion(const int* pos, int16_t strength) {
  Explosion e;
  std::copy(pos, pos + 3, e.pos);
  e.ticks = 3;
  e.strength = strength;
  if (!queueExplosion(e)) return false;
  if (strength > kShakeStrength) shakeNearExplosion(pos);
  return true;
}

bool Game::addBigExplosion(const int* pos, int kind, int16_t strength, const int* velocity) {
  Explosion e;
  std::copy(pos, pos + 3, e.pos);
  e.kind = kind;
  e.strength = strength;
  e.heading = headingFromAtan2(-double(velocity[0]), double(velocity[1]));
  // A slow cause goes through the queue and may be refused as a duplicate. A cause faster than
  // kDirectedSpeedSq is pushed directly, past the duplicate test, and is still sent to multiplayer
  // and counted.
  e.directed = lengthSq(velocity) > kDirectedSpeedSq;
  if (!e.directed) return queueExplosion(e);
  // A moving cause never merges with a neighbour.
  multiplayer.captureExplosion(kind, pos, strength / 4096.0f, velocity);
  explosions.push_back(e);
  stats.incExplosions();
  return true;
}

bool Game::addWaterSplash(const int* pos, int kind, const int* velocity, int strength) {
  // The limit counts live splash emitters, not queued records, so splashes queued in the same tick
  // all pass before any emitter exists.
  if (WaterSplashEmitter::alive_count_ >= kMaxWaterSplashes) return false;
  Explosion e;
  std::copy(pos, pos + 3, e.pos);
  e.kind = kind;
  // A negative strength asks for the kind's default strength, and the direction is left as the
  // record was built.
  if (strength < 0) {
    e.strength = kind == KindSplash ? 8192 : 4096;
  } else {
    // Four times the given strength, capped: 2000 gives 8000, while 4000 would give 16000 and is
    // held at 12288.
    e.strength = static_cast<int16_t>(std::min<int64_t>(4 * int64_t{strength}, 12'288));
    if (lengthSq(velocity) <= kDirectedSpeedSq) {
      e.direction[0] = static_cast<int16_t>(velocity[0]);
      e.direction[1] = static_cast<int16_t>(velocity[1]);
      e.direction[2] = static_cast<int16_t>(velocity[2] >> 1);
    } else {
      // A fast velocity becomes a unit vector scaled to 4096 and shifted down to about 1024 long.
      // Its vertical part is negated and halved, whereas a slow velocity is copied with only that
      // halving.
      const float vx = float(velocity[0]), vy = float(velocity[1]), vz = float(velocity[2]);
      const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
      e.direction[0] = static_cast<int16_t>(roundHalfAwayF(4096.0f * (vx / len)) >> 2);
      e.direction[1] = static_cast<int16_t>(roundHalfAwayF(4096.0f * (vy / len)) >> 2);
      e.direction[2] = static_cast<int16_t>(-(roundHalfAwayF(4096.0f * (vz / len)) >> 2) >> 1);
    }
  }
  return queueExplosion(e);
}

bool Game::addHotDogExplosion(const int* pos, const int* velocity) {
  Explosion e;
  std::copy(pos, pos + 3, e.pos);
  e.kind = KindHotDog;
  e.strength = 4096;
  // A squared speed of 1600 or more (a speed of at least 40) aims the jet along the velocity with
  // length 4096; anything slower points it straight up.
  if (lengthSq(velocity) > 1599) {
    const double len = std::sqrt(double(lengthSq(velocity)));
    for (int i = 0; i < 3; ++i) e.direction[i] = static_cast<int16_t>(roundHalfAway(4096.0 * velocity[i] / len));
  } else {
    e.direction[2] = 4096;  // straight up
  }
  return queueExplosion(e);
}

// ---------------------------------------------------------------------------
// What a blast reaches.

void Game::affectExplosion(const Explosion& explosion) {
  // A molotov's blast is built from the molotov weapon's damage and gets a fire radius. Every
  // other kind uses its own strength and the big-blast weapon's damage.
  if (explosion.kind == KindMolotov) {
    const int d = weaponDamage(kMolotovWeapon);
    ExplosionBlast blast(explosion.pos, explosion.kind, 6 * kUnit, 10 * kUnit, (d >> 1) * kUnit, d * kUnit);
    blast.fireRadius = 7 * kUnit;
    affectBlast(blast);
    return;
  }
  affectBlast(ExplosionBlast(explosion.pos, explosion.kind, explosion.strength, weaponDamage(kBigBlastWeapon)));
}

namespace {

constexpr int16_t kPlayerFireTicks = 480;
constexpr int kPlayerFireFlame = 1;

// Squared distance from the centre with its low 12 bits cleared, as the fire
// tests compare it.
bool withinFireRadius(const ExplosionBlast& blast, const int* pos) {
  const int64_t r = blast.fireRadius;
  // Clearing the low 12 bits rounds the squared distance down to a multiple of 4096 before the
  // test, so 8200 compares as 8192 and 4095 as 0.
  return (ExplosionBlast::distanceSquared(pos, blast.centre) & ~int64_t{4095}) < r * r;
}

bool playerOnFoot(const Game& game) {
  const Player& p = game.player;
  return game.playerVehicle < 0 && !p.dead && !p.hidden && !p.seated;
}

bool playerBurning(const Game& game) { return game.fires.burning(Fires::PlayerBody, 0); }

void setPlayerOnFire(Game& game, const ExplosionBlast& blast) {
  // Every test must pass: the blast has fire, the player is on foot and in a cell the blast
  // covers, inside the fire radius and not already burning.
  if (blast.fireRadius == 0 || !playerOnFoot(game) || !blast.includesCell(game.player.pos)) return;
  if (!withinFireRadius(blast, game.player.pos) || playerBurning(game)) return;
  game.fires.start(game, game.player.pos, Fires::PlayerBody, 0, kPlayerFireTicks, kPlayerFireFlame, true, true,
                   nullptr, false);
}


void setPedsOnFire(Game& game, const ExplosionBlast& blast) {
  for (size_t i = 0; i < game.peds.peds.size(); ++i) {
    const Pedestrians::Ped& ped = game.peds.peds[i];
    // Peds in a vehicle and dead peds are skipped; every other ped in a covered cell catches fire
    // inside the fire radius.
    if (ped.vehicle != 0 || ped.body.dead || !blast.includesCell(ped.body.pos)) continue;
    if (withinFireRadius(blast, ped.body.pos)) Fires_SetPedOnFire(game, ped.key);
  }
}

void setVehiclesOnFire(Game& game, const ExplosionBlast& blast) {
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    Vehicle& vehicle = game.vehicles[i];
    if (vehicle.dead || !blast.includesCell(vehicle.pos)) continue;
    const int64_t distance =
        static_cast<int64_t>(std::sqrt(double(ExplosionBlast::distanceSquared(vehicle.pos, blast.centre))));
    // A vehicle burns only when both its bounding radius plus the blast's ped radius and the fire
    // radius reach past the truncated distance to the centre.
    if (int64_t{vehicle.boundRadius()} + blast.pedRadius > distance && blast.fireRadius > distance)
      Fires_SetVehicleOnFire(game, vehicle, true);
  }
}

void hitPlayer(Game& game, const ExplosionBlast& blast) {
  int damage = 0;
  // pedHit decides whether the player is reached and writes the damage into damage; a player in a
  // vehicle is not hit here.
  if (!playerOnFoot(game) || !blast.pedHit(game.player.pos, true, damage)) return;
  int32_t offset[3];
  for (int i = 0; i < 3; ++i) offset[i] = game.player.pos[i] - blast.centre[i];
  game.player.explosionHit(damage, offset);
  // A hit cancels a pending enter/exit press and the current task, leaving the task with no
  // vehicle (-1).
  game.enterExitPressed = false;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  if (!game.player.dead) return;
  // The death view starts from where the foot camera is now.
  DeathView& view = game.deathState.view;
  // leaveFootView also ends an active minigame camera, taking that camera's view instead.
  game.leaveFootView(view.pos, view.yaw, view.pitch);
  view.ticks = 0;
  view.started = 0;
}

}  // namespace

void Game::affectBlast(const ExplosionBlast& blast) {
  const bool client = multiplayer.role == MultiplayerWorld::Client;
  // The player's own burning and hit are applied on every machine, client included.
  setPlayerOnFire(*this, blast);
  if (!client && blast.fireRadius != 0) {
    setPedsOnFire(*this, blast);
    setVehiclesOnFire(*this, blast);
  }
  hitPlayer(*this, blast);
  if (client) return;  // the host applies the rest and sends it over
  peds.explosion(*this, blast);
  for (size_t i = 0; i < vehicles.size(); ++i)
    vehicles[i].explosionHit(blast, static_cast<int>(i) == playerVehicle);
  propDynamics.explosion(*this, blast);
}

// ---------------------------------------------------------------------------
// The particle budget and the shake.

int Game::explosionParticleCount(const int* pos) const {
  // The eye is the camera in use: the death view when dead or busted, then the minigame camera,
  // then the car camera for a valid player vehicle, else the foot camera.
  const int32_t* eye;
  if (player.dead || arrest.busted)
    eye = deathState.view.pos;
  else if (minigameCam.active)
    eye = minigameCam.position;
  else if (playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size()))
    eye = carCam.pos;
  else
    eye = pedCam.pos;
  const int d[3] = {pos[0] - eye[0], pos[1] - eye[1], pos[2] - eye[2]};
  const int64_t distance = static_cast<int64_t>(std::sqrt(double(lengthSq(d))));
  // The count grows with distance from the eye. At 81920 it is (40960 / 5) >> 12 = 2, anything
  // within 40960 goes negative and clamps to 1, and from 204800 on it reaches the cap of 8.
  const int64_t count = ((distance - 40'960) / 5) >> 12;
  return static_cast<int>(std::clamp<int64_t>(count, 1, 8));
}

void Game::shakeNearExplosion(const int* pos) {
  int at[3];
  focus(at);
  const int64_t d[3] = {int64_t{pos[0]} - at[0], int64_t{pos[1]} - at[1], int64_t{pos[2]} - at[2]};
  for (int64_t axis : d) {
    // A cheap per-axis rejection first. 204800 squared is 41943040000, so the sum test below
    // accepts only distances under 204800.
    if (std::llabs(axis) > 204'799) return;
  }
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 41'943'039'999) return;
  const bool driving = playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size());
  // Only the camera in use shakes; an active minigame camera is not touched.
  if (driving) {
    carCam.shakeAmp = 8192;
    carCam.shakeDecay = 2867;
  } else {
    pedCam.shakeAmp = 8192;
    pedCam.shakeDecay = 2867;
  }
}

// ---------------------------------------------------------------------------
// The loop.

namespace {

// A simple kind going off: sound, flash and what the kind does at once.
void detonate(Game& game, const Game::Explosion& e) {
  if (e.kind == KindMolotov)
    TheSound().scriptSfx(e.pos, kSampleMolotov, 127, 400);
  else
    TheSound().explosion(game, e.pos);
  addEmitter<ExplosionFlash>(e.pos, e.kind, e.strength);
  // A molotov only flashes and starts its fire here; its blast, debris and cloud come one pass
  // later in molotovAfterburst.
  if (e.kind == KindMolotov) {
    game.fires.molotov(game, e.pos, true);
    return;
  }
  if (e.kind == KindFlashOnly) return;
  game.affectExplosion(e);
  if (e.kind == KindVehicle) ExplosionDebris::create(e.pos, KindVehicle);
  addEmitter<ExplosionCloud>(e.pos, e.kind, 1u, e.strength, 0, 0,
                             static_cast<unsigned>(game.explosionParticleCount(e.pos)));
}

// The molotov's blast one tick after its flame.
void molotovAfterburst(Game& game, const Game::Explosion& e) {
  game.affectExplosion(e);
  ExplosionDebris::create(e.pos, KindMolotov);
  // Its cloud always has 5 particles, whatever the distance to the eye.
  addEmitter<ExplosionCloud>(e.pos, KindMolotov, 2u, e.strength, 0, 0, 5u);
}

}  // namespace

namespace {

// Every field is compared, so processExplosions notices when the record at an index is no longer
// the one the copy came from.
bool sameRecord(const Game::Explosion& a, const Game::Explosion& b) {
  return std::equal(a.pos, a.pos + 3, b.pos) && a.ticks == b.ticks && a.kind == b.kind && a.detonated == b.detonated &&
         a.strength == b.strength && a.timer == b.timer && a.stage == b.stage && a.heading == b.heading &&
         a.directed == b.directed && std::equal(a.direction, a.direction + 3, b.direction) &&
         a.loopSound == b.loopSound;
}

}  // namespace

void Game::processExplosions() {
  // Handlers may append: work on copies, and leave new records to the next
  // pass.
  const size_t count = explosions.size();
  // The size is taken before the loop, so records appended by handlers wait for the next pass.
  for (size_t i = 0; i < count; ++i) {
    const Explosion original = explosions[i];
    Explosion e = original;
    if (isStaged(e.kind)) {
      // A detonated staged record only ages until the sweep removes it.
      if (e.detonated)
        ++e.ticks;
      else if (isBig(e.kind))
        processBigExplosion(e);
      else if (isSplash(e.kind))
        processSplashExplosion(e);
      else
        processHotDogExplosion(e);
    } else if (!e.detonated) {
      // detonate sees the record as it was before detonated and ticks were changed.
      const Explosion before = e;
      if (--e.ticks <= 0) {
        e.detonated = 1;
        e.ticks = 0;
        detonate(*this, before);
      }
    } else if (++e.ticks == 1 && e.kind == KindMolotov) {
      molotovAfterburst(*this, e);
    }
    // A handler that reset the queue ends the pass: the index no longer
    // names the record the copy came from, and writing it back would
    // overwrite another one.
    if (i >= explosions.size() || !sameRecord(explosions[i], original)) break;
    explosions[i] = e;
  }
  // A simple kind leaves eleven passes after detonating, when its age reaches 11. A staged kind
  // set to kFinishedTicks leaves in the pass that finished it.
  std::erase_if(explosions, [](const Explosion& e) { return e.detonated && e.ticks > 10; });
}

void Game::processBigExplosion(Explosion& e) {
  e.timer += 2;
  if (e.stage == 0) {
    shakeNearExplosion(e.pos);
    addEmitter<ExplosionFlash>(e.pos, KindBig, 4096);
    const int w = weaponDamage(kBigBlastWeapon);
    affectBlast(ExplosionBlast(e.pos, e.kind, 61'440, 90'112, (w << 11) & ~4095, w << 12));
    addEmitter<ExplosionTwirls>(e.pos, 15);
    e.timer = 0;
    e.stage = 1;
  } else if (e.stage == 1) {
    // The bursts wait a random delay: with r at 0 the timer must exceed 9, which takes five passes
    // (timer 10), and a larger r waits longer.
    const int r = static_cast<int>(Rand16Critical(10));
    if (r + 9 >= e.timer) return;
    TheSound().explosion(*this, e.pos);
    ExplosionDebris::create(e.pos, KindBig);
    const unsigned k = static_cast<unsigned>(explosionParticleCount(e.pos));
    // A directed blast leans its clouds by the sine of its heading and of the heading a quarter
    // turn on (its cosine); an undirected one gets no lean.
    const int h = e.directed ? sinFloor4096F(e.heading) : 0;
    const int g = e.directed ? sinFloor4096F(e.heading + 16'384) : 0;
    addEmitter<ExplosionCloud>(e.pos, KindBig, 1u, e.strength, h, g, k);
    addEmitter<ExplosionCloud>(e.pos, KindBig, 0u, e.strength, h, g, k);
    e.timer = 0;
    e.stage = 2;
  } else {
    finishAfterTimer(e);
  }
}

void Game::processSplashExplosion(Explosion& e) {
  e.timer += 2;
  switch (e.stage) {
    case 0: {
      if (e.timer <= 2) return;
      // Integer arithmetic: strength 4096 gives 100 × 100, held at 127. Any strength from 41 up
      // gives at least 100, and below 41 the volume is 0.
      const int volume = std::min(127, (e.strength * 100 / 4096) * 100);
      TheSound().scriptSfx(e.pos, kSampleSplash, volume, 1700);
      nextStage(e);
      return;
    }
    case 1:
      addEmitter<WaterSplashEmitter>(e.pos, e.direction, e.strength, 1, true, kSplashColour);
      nextStage(e);
      return;
    case 2:
      // A freshly zeroed timer reads 2 on this stage's first pass, so the spray comes one pass
      // later.
      if (e.timer <= 2) return;
      addEmitter<WaterSplashEmitter>(e.pos, e.direction, e.strength, 0, false, kSplashColour);
      addEmitter<WaterSplashEmitter>(e.pos, e.direction, e.strength, 2, true, kSplashColour);
      // A splash above 4095 adds a rising column at half strength, whose only direction is eight
      // times the vertical one.
      if (e.strength > 4095) {
        const int16_t up[3] = {0, 0, static_cast<int16_t>(8 * e.direction[2])};
        addEmitter<WaterSplashEmitter>(e.pos, up, static_cast<int16_t>(e.strength >> 1), 1, true, kSplashColour);
      }
      nextStage(e);
      return;
    default:
      finishAfterTimer(e);
  }
}

void Game::processHotDogExplosion(Explosion& e) {
  e.timer += 2;
  switch (e.stage) {
    case 0: {
      const int dir[3] = {e.direction[0], e.direction[1], e.direction[2]};
      // From a timer of 0 the jet runs on passes where the timer is 2 to 126 (63 passes) and stops
      // on the 64th, or at once when there is no direction.
      if (lengthSq(dir) > 0 && e.timer <= 127) {
        // The muzzle flash sits two direction lengths behind the position, facing along the jet.
        const int at[3] = {e.pos[0] - 2 * dir[0], e.pos[1] - 2 * dir[1], e.pos[2] - 2 * dir[2]};
        TheMuzzleFlashes().add(at, headingFromAtan2(double(dir[0]), -double(dir[1])), 1, 4096);
        // A negative handle starts the looping sample and keeps its handle; later passes only move
        // the running loop.
        if (e.loopSound < 0)
          e.loopSound = TheSound().loopingScriptSfx(e.pos, kSampleJet, 127, 500);
        else
          TheSound().scriptLoop(e.loopSound, e.pos, 127);
        return;
      }
      // The handle goes back to -1 once stopped, so the loop is stopped only once.
      if (e.loopSound >= 0) TheSound().stopScriptSfx(e.loopSound);
      e.loopSound = -1;
      e.timer = 0;
      e.stage = 1;
      return;
    }
    case 1: {
      ExplosionBlast blast(e.pos, KindHotDog, 0, 28'672, 0, 0);
      blast.fireRadius = 28'672;
      affectBlast(blast);
      addEmitter<ExplosionCloud>(e.pos, KindHotDog, 1u, static_cast<int16_t>(2252), 0, 0,
                                 static_cast<unsigned>(explosionParticleCount(e.pos)));
      TheSound().explosion(*this, e.pos);
      e.timer = 0;
      e.stage = 2;
      return;
    }
    case 2:
      e.timer = 0;
      // Stage 6 falls to the default case, which ends the record once its timer passes 20.
      e.stage = 6;
      return;
    default:
      finishAfterTimer(e);
  }
}
