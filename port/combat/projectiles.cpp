/*
 * Keeps the live projectiles in one vector, launches them from the player, steps them once per
 * tick and draws them. Each tick `process` walks the vector by index, and `step` applies gravity
 * and counts the timer down by 2. When the timer runs out, `destroy` queues the explosion for the
 * type; otherwise the projectile sweeps a sphere through the static world and is then tested
 * against vehicles and bodies. Most hits go through `onCollision`, which by type destroys,
 * bounces, reels in or schedules a burst. Dead entries are erased only after the whole pass, and
 * keys from `nextKey` let the mine and tazer code find their projectile again.
 */
#include "combat/projectiles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <span>

#include "audio/sound.h"
#include "combat/taser.h"
#include "combat/weapons.h"
#include "engine/assets.h"
#include "engine/model.h"
#include "engine/os_sdl.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "world/props.h"

namespace {

// One world unit in 20.12 fixed point; the distances and speeds below use this scale.
constexpr int32_t kUnit = 4096;

// Projectile kinds stored in `Projectile::type`; `TazerCartridge` is also the key passed to
// Weapons_Info for the reel-out range.
enum Type : uint32_t {
  Rocket = 17,
  SniperRound = 18,
  TazerCartridge = 19,
  Grenade = 20,
  Molotov = 21,
  Thrown = 22,
  Mine = 23,
};

// Explosion kinds the projectiles leave (see the explosion queue).
enum ExplosionKind : int { ExplodeGrenade = 0, ExplodeMine = 1, ExplodeMolotov = 2, ExplodeRocket = 3, ExplodeFlash = 5 };

constexpr int32_t kRocketRadius = 6792;  // 1.66 units
constexpr int16_t kRocketTimer = 90;
constexpr int32_t kRocketSpeedPerTick = 6;  // × the 4.12 aim: 180 units/s
constexpr int16_t kTazerTimer = 300;
constexpr int32_t kMineRadius = 5 * kUnit;
constexpr int16_t kMineTimer = 300;
// Dropping sets the timer to 300 and step takes 2 first, so a fresh mine reads 298; stepMine then
// resets it to 300 or 298, and the next tick's 298 − 2 = 296 arms it.
constexpr int16_t kMineHeld = 297;   // above this a mine is not armed yet
constexpr int16_t kMineLeft = 298;   // the tick after this it arms
// Compared with a squared distance, so no square root is needed; 40960² fits easily in 64 bits.
constexpr int64_t kMineKeepOffSq = int64_t{10 * kUnit} * (10 * kUnit);
constexpr uint16_t kMineBeepMs = 250;
constexpr int32_t kGravity = 40140;        // 9.80 units/s per tick
constexpr int32_t kMolotovGravity = 10035;  // a quarter of it
constexpr int32_t kBodyReach = 5120;        // 1.25 units around a body's axis
constexpr int32_t kBodyHeight = 2 * kUnit;
// Both are squared 20.12 lengths, compared directly against lengthSq results.
constexpr int64_t kTazerCatchSq = 0xA000000;  // 3.16 units
constexpr int64_t kTazerHomeSq = 0xFFFFFF;    // 1 unit
constexpr int32_t kTazerReelSpeed = 64;
constexpr int32_t kBounceSoundSpeed = 36863;  // 9 units/s

// Callers pass 64-bit differences, so squaring 20.12 coordinates cannot overflow 32 bits.
int64_t lengthSq(int64_t x, int64_t y, int64_t z) { return x * x + y * y + z * z; }

// The 20.12 distance covered in one tick (× 17/512 ≈ 1/30 s).
int32_t perTick(int32_t v) { return static_cast<int32_t>((int64_t{v} * 17) >> 9); }

// A vector scaled to length 4096, halves rounded away from zero; `fallback`
// when it has no length.
void unit4096(int64_t x, int64_t y, int64_t z, int32_t* out, const int32_t* fallback) {
  // A zero result means the input had no usable length, e.g. a sphere centre lying on its contact
  // point; the fallback then supplies the normal.
  fixedpoint::spatialUnit4096F(x, y, z, out);
  if (out[0] == 0 && out[1] == 0 && out[2] == 0) std::copy(fallback, fallback + 3, out);
}

// The fallback normal for degenerate contacts and the normal passed for every body hit.
const int32_t kUp[3] = {0, 0, kUnit};

// Only these two get full gravity in step; molotovs get their own quarter-strength pull.
bool isThrown(uint32_t type) { return type == Grenade || type == Thrown; }

// A body standing at `base` (height 2 units) and a sphere of radius r at p:
// within the reach horizontally and overlapping in height.
bool touchesBody(const int* p, int32_t r, const int* base) {
  // Horizontal distance by integer square root against r + 1.25 units; with a mine's 5-unit radius
  // a body within 6.25 units horizontally can be touched.
  const int64_t dx = int64_t{p[0]} - base[0], dy = int64_t{p[1]} - base[1];
  if (fixedpoint::isqrt64(dx * dx + dy * dy) > int64_t{r} + kBodyReach) return false;
  // The sphere spans p.z ± r and the body spans base.z up to base.z + 2 units; both intervals must
  // overlap.
  return int64_t{p[2]} + r >= base[2] && int64_t{p[2]} - r <= int64_t{base[2]} + kBodyHeight;
}

// The reflection of v on the plane with normal n, scaled by scale/4096
// (arithmetic shifts); null when v moves away from the plane.
bool bounce(int32_t* v, const int* n, int scale) {
  // Dot product of v with the 4.12 unit normal; a positive value means v already leaves the
  // surface, so nothing is reflected.
  const int64_t p = (int64_t{v[0]} * n[0] + int64_t{v[1]} * n[1] + int64_t{v[2]} * n[2]) >> 12;
  if (p > 0) return false;
  for (int i = 0; i < 3; ++i) {
    // v − 2(v·n)n; the grenade's 2048 halves the result with a shift, and other scales multiply by
    // scale/4096 (3277 gives about 0.8).
    const int64_t reflected = v[i] - ((n[i] * 2 * p) >> 12);
    v[i] = static_cast<int32_t>(scale == 2048 ? reflected >> 1 : (reflected * scale) >> 12);
  }
  return true;
}

// The models live until the program ends; a failed parse stays cached as
// none and is never tried again.
Model* projectileModel(uint16_t entry) {
  // One cache shared by every caller; try_emplace inserts an empty slot first, which is what makes
  // a failed load stick.
  static std::map<uint16_t, std::unique_ptr<Model>> cache;
  auto [it, inserted] = cache.try_emplace(entry);
  if (!inserted) return it->second.get();
  std::vector<uint8_t> bytes;
  auto model = std::make_unique<Model>();
  // The model is kept only when both the pak read and the parse succeed; otherwise the fresh Model
  // is discarded with the unique_ptr.
  if (Assets_Pak().read(entry, bytes) && model->parse(std::span<const uint8_t>(bytes))) it->second = std::move(model);
  return it->second.get();
}

// Index into `models`: molotov 1, rocket 2, and grenades, thrown items and mines all share slot 0.
int modelSlot(uint32_t type) {
  if (type == Molotov) return 1;
  if (type == Rocket) return 2;
  return 0;
}

// Column-major model matrix: Y along the direction, X level and to its
// right, Z = X × Y, at the interpolated position.
void modelMatrix(const Projectiles::Projectile& p, float alpha, float* m) {
  // direction is a 4.12 int16 vector; converting it to floats lets the basis be normalized without
  // fixed-point rounding.
  const float f[3] = {p.direction[0] / 4096.0f, p.direction[1] / 4096.0f, p.direction[2] / 4096.0f};
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  // With no usable direction the identity axes are kept, so the model is drawn unrotated.
  if (fl >= 0.0001f) {
    for (int i = 0; i < 3; ++i) y[i] = f[i] / fl;
    // l is the horizontal length of Y; for a near-vertical direction X keeps its default (1,0,0).
    const float l = std::sqrt(y[0] * y[0] + y[1] * y[1]);
    if (l >= 0.0001f) {
      // (y1, −y0, 0)/l is level and perpendicular to Y, turned clockwise from it in the XY plane.
      x[0] = y[1] / l;
      x[1] = -y[0] / l;
      x[2] = 0;
    }
    z[0] = x[1] * y[2] - x[2] * y[1];
    z[1] = x[2] * y[0] - x[0] * y[2];
    z[2] = x[0] * y[1] - x[1] * y[0];
  }
  // Columns are X, Y, Z, then the translation, which blends previous and current positions by
  // alpha and converts 20.12 to world floats.
  for (int i = 0; i < 3; ++i) {
    m[i] = x[i];
    m[4 + i] = y[i];
    m[8 + i] = z[i];
    m[12 + i] = (p.previous[i] + (p.position[i] - p.previous[i]) * alpha) / 4096.0f;
  }
  m[3] = m[7] = m[11] = 0;
  m[15] = 1;
}


}  // namespace

// ---------------------------------------------------------------------------
// Launches.

Projectiles::Projectile& Projectiles::launch(uint32_t type, const int* start, const int* v) {
  // emplace_back may reallocate, so any reference into items taken before this call is invalid
  // afterwards.
  Projectile& p = items.emplace_back();
  p.type = type;
  // Keys only count up; find treats key 0 as no projectile.
  p.key = nextKey++;
  std::copy(start, start + 3, p.position);
  std::copy(start, start + 3, p.previous);
  // v is per tick (1/30 s) and is stored per second; perTick converts it back, e.g. 24576 per tick
  // → 737280 → (737280·17)>>9 = 24480.
  for (int i = 0; i < 3; ++i) p.velocity[i] = v[i] * 30;
  const int64_t l2 = lengthSq(v[0], v[1], v[2]);
  // Only vectors longer than 40 are normalized; a short nonzero one is copied as it is, and a zero
  // one leaves direction untouched.
  if (fixedpoint::isqrt64(l2) > 40) {
    int32_t d[3];
    fixedpoint::spatialUnit4096F(v[0], v[1], v[2], d);
    for (int i = 0; i < 3; ++i) p.direction[i] = static_cast<int16_t>(d[i]);
  } else if (l2 > 0) {
    for (int i = 0; i < 3; ++i) p.direction[i] = static_cast<int16_t>(v[i]);
  }
  return p;
}

void Projectiles::fireRocket(Game& game) {
  TheSound().playerEvent(44, 100, 1000);
  const Player& body = game.player;
  // The aim is scaled to length 4096 when it has any length, so the offsets and speed below do not
  // depend on its stored length.
  int32_t a[3] = {body.aim[0], body.aim[1], body.aim[2]};
  if (lengthSq(a[0], a[1], a[2]) > 0) fixedpoint::spatialUnit4096F(a[0], a[1], a[2], a);
  int32_t start[3], v[3];
  for (int i = 0; i < 3; ++i) {
    start[i] = body.pos[i] + ((3 * a[i]) >> 1);
    v[i] = kRocketSpeedPerTick * a[i];
  }
  start[2] += 2 * kUnit;
  const size_t index = items.size();
  Projectile& rocket = launch(Rocket, start, v);
  rocket.radius = kRocketRadius;
  rocket.timer = kRocketTimer;
  rocket.collide = kCollideBodies | kCollideVehicles;

  // A muzzle inside a wall explodes at once.
  const int32_t muzzleFrom[3] = {body.pos[0], body.pos[1], start[2]};
  int32_t hit[3], normal[3];
  if (Projectiles_SphereStatics(game.collision, muzzleFrom, start, kUnit / 2, hit, normal))
    onCollision(game, items[index], normal, kHitStatic, false);
}

// A stronger throw lowers the speed: w = 0 gives 406140, full charge w = 4096 gives 324220.
int32_t Projectiles::throwSpeed(int w) { return 406140 - 20 * w; }

// Returns the steeper of the two launch angles in 65536-per-turn units, where 16384 is straight
// up; e.g. w = 0 makes h, s2 and t zero, so a2 = 0 and the result is 16384.
int32_t Projectiles::throwElevation(int w) {
  const int64_t s = throwSpeed(w);
  const int64_t h = ((((int64_t{w} * 1053675) >> 8)) << 32) / (s * s);
  const int64_t s2 = h >> 8;  // sin of twice the low angle, 4.12
  // 16777216 is 4096², so k is the 4.12 cosine that pairs with s2; a radicand at or below zero
  // means the throw cannot reach.
  const int64_t radicand = 16777216 - s2 * s2;
  const int64_t k = radicand > 0 ? fixedpoint::isqrt64(radicand) : 0;
  if (k == 0) return 16384;  // straight up
  // Keeps only the bits of h << 24 above bit 32 before dividing by k, giving roughly tan of twice
  // the angle in 4.12.
  const int64_t t = (((h << 24) & ~int64_t{0xFFFFFFFF}) / k) >> 20;
  // t/4096 goes back to a real tangent, and atan in radians × 10430 (about 32768/π) gives the
  // 16-bit angle; halving 32768 − a2 takes the complement.
  const double a2 = std::clamp(std::trunc(std::atan(double(t) * 0.00024414) * 10430.0), -32768.0, 32767.0);
  return (32768 - static_cast<int32_t>(a2)) / 2;
}

void Projectiles::throwGrenade(Game& game, int type, int charge) {
  if (type == Grenade)
    TheSound().playerEvent(7, 60, 200);
  else if (type == Molotov)
    TheSound().playerEvent(8, 100, 1000);
  else
    TheSound().playerEvent(7, 100, 1000);

  // charge is clamped to 0..128, so w runs from 0 to 4096.
  const int w = 32 * std::clamp(charge, 0, 128);
  const int64_t s = throwSpeed(w);
  const int32_t m = throwElevation(w);
  // The sine of m + 16384 is the cosine of m, which splits the speed into horizontal and vertical
  // parts; the horizontal part is spread along the aim's x and y.
  const int64_t horizontal = (int64_t{fixedpoint::sinTrunc4096F(m + 16384)} * s) >> 12;
  const int64_t vertical = (int64_t{fixedpoint::sinTrunc4096F(m)} * s) >> 12;
  const int64_t v[3] = {(game.player.aim[0] * horizontal) >> 12, (game.player.aim[1] * horizontal) >> 12, vertical};
  int32_t tickV[3];
  for (int i = 0; i < 3; ++i)
    tickV[i] = type == Molotov ? static_cast<int32_t>(((v[i] * 136) >> 12) >> 1) : static_cast<int32_t>((v[i] * 17) >> 9);
  const int32_t start[3] = {game.player.pos[0], game.player.pos[1], game.player.pos[2] + 2 * kUnit};
  launch(static_cast<uint32_t>(type), start, tickV);
}

void Projectiles::dropMine(Game& game) {
  TheSound().playerEvent(7, 100, 1000);
  const int32_t still[3] = {0, 0, 0};
  // Dropped at the player's feet with no velocity; mineKey tracks only the latest mine, and
  // collide 0 keeps it harmless until stepMine arms it.
  Projectile& mine = launch(Mine, game.player.pos, still);
  mineKey = mine.key;
  mine.timer = kMineTimer;
  mine.radius = kMineRadius;
  mine.collide = 0;
}

uint32_t Projectiles::fireTazer(Game&, const int* from, const int* velocityPerTick) {
  // The key lets the tazer code find or expire this cartridge later.
  Projectile& cartridge = launch(TazerCartridge, from, velocityPerTick);
  cartridge.timer = kTazerTimer;
  cartridge.collide = kCollideBodies | kCollideVehicles;
  return cartridge.key;
}

// ---------------------------------------------------------------------------
// Queries.

Projectiles::Projectile* Projectiles::find(uint32_t key) {
  if (key == 0) return nullptr;
  for (Projectile& p : items)
    if (p.key == key && !p.dead) return &p;
  return nullptr;
}

const Projectiles::Projectile* Projectiles::find(uint32_t key) const {
  // The const lookup reuses the non-const search; nothing is modified through the cast.
  return const_cast<Projectiles*>(this)->find(key);
}

void Projectiles::expire(uint32_t key) {
  // Every entry with the key gets timer 0; its next step takes it below zero and destroys it.
  for (Projectile& p : items)
    if (p.key == key) p.timer = 0;
}

bool Projectiles::mineWaiting() const {
  // True while the latest mine still reads 298 or 300, i.e. before it arms.
  const Projectile* mine = find(mineKey);
  return mine && mine->timer > kMineHeld;
}

// ---------------------------------------------------------------------------
// Hits and ends.

void Projectiles::destroy(Game& game, Projectile& p) {
  // The dead flag ensures an explosion is queued at most once, whichever path reaches here first.
  if (p.dead) return;
  p.dead = 1;
  const int32_t at[3] = {p.position[0], p.position[1], p.position[2]};
  // Tazer cartridges and any other type end without an explosion.
  switch (p.type) {
    case Rocket:
      game.addWeaponExplosion(at, ExplodeRocket, 4096);
      break;
    case Grenade:
      if (!p.inWater) game.addWeaponExplosion(at, ExplodeGrenade, 4096);
      break;
    case Molotov:
      if (p.inWater) break;
      // A molotov that hit a vehicle bursts as a grenade; otherwise its fire explosion is queued
      // one unit above the point.
      if (p.struckVehicle) {
        game.addWeaponExplosion(at, ExplodeGrenade, 4096);
      } else {
        const int32_t above[3] = {at[0], at[1], at[2] + kUnit};
        game.addWeaponExplosion(above, ExplodeMolotov, 4096);
      }
      break;
    case Thrown:
      game.addWeaponExplosion(at, ExplodeFlash, 4096);
      break;
    case Mine:
      game.addWeaponExplosion(at, ExplodeMine, 4096);
      break;
    default:
      break;
  }
}

// index is kHitStatic, kHitBody or a vehicle index; only values of 0 and above mark a molotov as
// having struck a vehicle.
void Projectiles::onCollision(Game& game, Projectile& p, const int* n, int index, bool water) {
  if (p.dead) return;
  switch (p.type) {
    case Rocket:
    case Mine:
      destroy(game, p);
      return;
    case TazerCartridge:
      tazerRetract(game, p);
      return;
    case Grenade:
      if (water) {
        p.inWater = 1;
        // Arithmetic shift divides the velocity by 32; with inWater set, step stops its gravity
        // and destroy queues no explosion.
        for (int32_t& v : p.velocity) v >>= 5;
        return;
      }
      [[fallthrough]];
    case Thrown: {
      int32_t v[3] = {p.velocity[0], p.velocity[1], p.velocity[2]};
      // Nothing changes when the projectile already moves away; the knock sound plays only if the
      // bounced speed exceeds 9 units/s.
      if (!bounce(v, n, p.type == Grenade ? 2048 : 3277)) return;
      if (fixedpoint::isqrt64(lengthSq(v[0], v[1], v[2])) > kBounceSoundSpeed)
        TheSound().objectEvent(p.key, p.position, 107, 100, 400);
      std::copy(v, v + 3, p.velocity);
      return;
    }
    case Molotov:
      if (water) {
        p.inWater = 1;
      } else {
        if (index >= 0) p.struckVehicle = 1;
        for (int32_t& v : p.velocity) v = 0;
      }
      // The next step takes 2 from 0, so destroy runs then and uses the inWater and struckVehicle
      // flags set here.
      p.timer = 0;  // bursts on its next tick
      return;
    default:
      return;
  }
}

void Projectiles::tazerRetract(Game& game, Projectile& p) {
  p.retracting = 1;
  // Aims at a point 2 units above the player's feet.
  const int64_t offset[3] = {int64_t{game.player.pos[0]} - p.position[0], int64_t{game.player.pos[1]} - p.position[1],
                             int64_t{game.player.pos[2]} + 2 * kUnit - p.position[2]};
  // Within one unit the cartridge ends at once; otherwise it is reeled toward the player at 4096 ×
  // 64 per second, i.e. 64 units/s.
  if (lengthSq(offset[0], offset[1], offset[2]) <= kTazerHomeSq) {
    p.dead = 1;
    return;
  }
  int32_t dir[3];
  fixedpoint::spatialUnit4096F(offset[0], offset[1], offset[2], dir);
  for (int i = 0; i < 3; ++i) p.velocity[i] = dir[i] * kTazerReelSpeed;
}

// ---------------------------------------------------------------------------
// The tick.

void Projectiles::process(Game& game) {
  // By index: a hit may hand control to code that launches.
  for (size_t i = 0; i < items.size(); ++i) {
    // size() is reread each pass, so projectiles launched during the loop are stepped in this same
    // tick.
    if (!items[i].dead) step(game, i);
  }
  // Erasing only after the loop keeps every index valid during the pass.
  std::erase_if(items, [](const Projectile& p) { return p.dead; });
}

void Projectiles::step(Game& game, size_t index) {
  {
    // p lives only inside this block because hitBodies can reach code that launches and
    // reallocates items; hitBodies rereads items[index].
    Projectile& p = items[index];
    std::copy(p.position, p.position + 3, p.previous);
    // Grenades lose gravity once in water and sink at their damped speed.
    if (isThrown(p.type) && !(p.type == Grenade && p.inWater)) p.velocity[2] -= kGravity;
    if (p.type == Molotov) p.velocity[2] -= kMolotovGravity;
    // Two per tick: a rocket's 90 lasts 45 ticks, and a cartridge's 300 lasts 150.
    p.timer = static_cast<int16_t>(p.timer - 2);
    if (p.timer <= 0) {
      p.timer = 0;
      destroy(game, p);
      return;
    }
    // A cartridge that has ended this tick skips the move and the hit tests.
    if (p.type == TazerCartridge && !stepTazer(game, p)) return;
    if (p.type == Mine) stepMine(game, p);
    TheSound().objectTick(p.key, p.position);
    // Mines never move.
    if (p.type != Mine) move(game, p);
    if (p.dead) return;
    if (p.collide & kCollideVehicles) hitVehicles(game, p);
    if (p.dead || !(p.collide & kCollideBodies)) return;
  }
  hitBodies(game, index);
}

// False when the cartridge is done for this tick.
bool Projectiles::stepTazer(Game& game, Projectile& p) {
  const int64_t d2 = lengthSq(int64_t{game.player.pos[0]} - p.position[0], int64_t{game.player.pos[1]} - p.position[1],
                              int64_t{game.player.pos[2]} - p.position[2]);
  // The reach is the weapon's range × 4730/4096 (about 1.15) and is squared to compare with d2.
  const int64_t reach = (int64_t{weaponrec::range(Weapons_Info(TazerCartridge))} * 4730) >> 12;
  if (d2 >= reach * reach) tazerRetract(game, p);
  if (p.dead) return false;
  // A cartridge on its way back ends once it is within about 3.16 units of the player's feet.
  if (d2 < kTazerCatchSq && p.retracting) {
    p.dead = 1;
    return false;
  }
  return true;
}

void Projectiles::stepMine(Game& game, Projectile& p) {
  // Trace: while the player stays within 10 units the mine keeps resetting to 300; once they
  // leave, 298 is set, the next tick gives 296 and collisions switch on.
  if (p.timer > kMineHeld) {
    const int64_t d2 = lengthSq(int64_t{game.player.pos[0]} - p.position[0], int64_t{game.player.pos[1]} - p.position[1],
                                int64_t{game.player.pos[2]} - p.position[2]);
    p.timer = !game.player.dead && d2 <= kMineKeepOffSq ? kMineTimer : kMineLeft;
  }
  // Milliseconds truncated to 32 bits; the 16-bit difference stays correct across wraparound, so a
  // beep sounds about every 250 ms.
  const auto now = static_cast<uint32_t>(OS_TimeAccurate() * 1000.0);
  if (static_cast<uint16_t>(now - p.lastBeep) >= kMineBeepMs) {
    p.lastBeep = now;
    TheSound().scriptSfx(p.position, 696, 127, 300);
  }
  if (p.collide == 0 && p.timer <= kMineHeld) p.collide = kCollideBodies | kCollideVehicles;
}

void Projectiles::move(Game& game, Projectile& p) {
  int32_t target[3];
  // perTick turns the per-second velocity into this tick's displacement.
  for (int i = 0; i < 3; ++i) target[i] = p.position[i] + perTick(p.velocity[i]);
  int32_t hit[3], normal[3];
  bool water = false;
  if (p.type == Rocket) {
    // Rockets sweep with half their radius and are placed at the contact point before they
    // explode.
    if (sphereStatics(game.collision, p.position, target, p.radius / 2, hit, normal, water)) {
      std::copy(hit, hit + 3, p.position);
      onCollision(game, p, normal, kHitStatic, water);
      return;
    }
  } else if (sphereStatics(game.collision, p.position, target, p.radius, hit, normal, water)) {
    onCollision(game, p, normal, kHitStatic, water);
    for (int i = 0; i < 3; ++i) {
      // n(4.12)·r·16 >> 16 equals n·r/4096, so with n pointing straight up at 4096 the centre
      // lands exactly r above the contact.
      const uint32_t scaled = uint32_t(normal[i]) * uint32_t(p.radius) * 16u;  // 32-bit as stored
      p.position[i] = hit[i] + (static_cast<int32_t>(scaled) >> 16);
    }
    return;
  }
  std::copy(target, target + 3, p.position);
}

void Projectiles::hitVehicles(Game& game, Projectile& p) {
  // The loop stops as soon as a hit kills the projectile.
  for (size_t v = 0; v < game.vehicles.size() && !p.dead; ++v) {
    const Vehicle& vehicle = game.vehicles[v];
    // The vehicle the player drives is skipped except for mines, and so are dead vehicles.
    if ((static_cast<int>(v) == game.playerVehicle && p.type != Mine) || vehicle.dead) continue;
    // vehicle.pos is taken as the box bottom, so half the height is added to reach its centre.
    const int64_t rel[3] = {int64_t{p.position[0]} - vehicle.pos[0], int64_t{p.position[1]} - vehicle.pos[1],
                            int64_t{p.position[2]} - (int64_t{vehicle.pos[2]} + vehicle.halfExt[2])};
    const int16_t* axis = vehicle.orient;  // right, forward, up
    int64_t d[3];
    for (int a = 0; a < 3; ++a) {
      // Each orient row projects the offset onto a local axis; subtracting the value clamped to
      // the half extents leaves the offset from the nearest box point, which is zero inside.
      const int64_t local = (axis[3 * a] * rel[0] + axis[3 * a + 1] * rel[1] + axis[3 * a + 2] * rel[2]) >> 12;
      d[a] = local - std::clamp<int64_t>(local, -vehicle.halfExt[a], vehicle.halfExt[a]);
    }
    if (int64_t{p.radius} * p.radius < lengthSq(d[0], d[1], d[2])) continue;
    // A centre inside the box gets a local up offset so the normal still has a direction.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) d[2] = kUnit;
    int64_t world[3];
    // The transpose of orient takes the local offset back to world axes.
    for (int a = 0; a < 3; ++a) world[a] = (axis[a] * d[0] + axis[3 + a] * d[1] + axis[6 + a] * d[2]) >> 12;
    int32_t normal[3];
    unit4096(world[0], world[1], world[2], normal, kUp);
    onCollision(game, p, normal, static_cast<int>(v), false);
  }
}

void Projectiles::hitBodies(Game& game, size_t index) {
  {
    Projectile& p = items[index];
    const Player& player = game.player;
    // A mine can hit the player only when they are on foot, alive and not hidden.
    if (p.type == Mine && game.playerVehicle < 0 && !player.dead && !player.hidden &&
        touchesBody(p.position, p.radius, player.pos)) {
      onCollision(game, p, kUp, kHitBody, false);
      return;
    }
  }
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    // The reference is re-taken for each ped, and tazerRetract reads items[index] afresh after
    // Tazer_CartridgeHitPed runs.
    Projectile& p = items[index];
    // Peds in vehicles, dying (deathTicks ≥ 0) or dead are ignored.
    if (ped.vehicle != 0 || ped.deathTicks >= 0 || ped.body.dead) continue;
    if (!touchesBody(p.position, p.radius, ped.body.pos)) continue;
    // A cartridge stuns only while reeling out, and any touch starts it reeling back.
    if (p.type == TazerCartridge) {
      if (!p.retracting) {
        const int32_t velocity[3] = {p.velocity[0], p.velocity[1], p.velocity[2]};
        Tazer_CartridgeHitPed(game, ped.key, velocity);
      }
      tazerRetract(game, items[index]);
    } else {
      onCollision(game, p, kUp, kHitBody, false);
    }
    return;  // only the first ped counts
  }
}

// ---------------------------------------------------------------------------
// Drawing.

void Projectiles::loadModels() {
  // Set before the read, so a missing directory entry is not retried every frame.
  modelsLoaded = true;
  std::vector<uint8_t> entry;
  if (!Pak_ReadDirectoryEntry(Assets_Pak(), PakSlot::WeaponModels, kPakDirectoryMin, entry) || entry.size() <= 7)
    return;
  // Three little-endian 16-bit pak entries starting at byte 2, which is why at least 8 bytes are
  // required.
  for (int i = 0; i < 3; ++i) models[i] = static_cast<uint16_t>(entry[2 + 2 * i] | (entry[3 + 2 * i] << 8));
}

void Projectiles::render(Game& game) {
  if (items.empty()) return;
  if (!modelsLoaded) loadModels();
  // Without interpolation alpha is 1 and each projectile is drawn at its current position.
  const float alpha = game.interpolationOn ? game.interpolationAlpha : 1.0f;
  for (const Projectile& p : items) {
    // Tazer cartridges are never drawn here.
    if (p.type == TazerCartridge) continue;
    const uint16_t entry = models[modelSlot(p.type)];
    if (entry == kNoModel) continue;
    const Model* model = projectileModel(entry);
    if (!model) continue;
    float m[16];
    modelMatrix(p, alpha, m);
    PropLibrary::drawModel(model, m);
  }
}

// ---------------------------------------------------------------------------
// The swept sphere against the static world.

bool Projectiles::sphereStatics(Collision& collision, const int* from, const int* to, int radius, int* hit,
                                int* normal, bool& water) {
  water = false;
  const Collision::V3 a{from[0], from[1], from[2]};
  const Collision::V3 b{to[0], to[1], to[2]};
  // The sweep length widens the candidate query so anything the moving sphere can reach is
  // gathered around the start point.
  const int64_t length = fixedpoint::isqrt64(lengthSq(int64_t{b[0]} - a[0], int64_t{b[1]} - a[1], int64_t{b[2]} - a[2]));
  static Collision::Candidates near;  // keeps its storage between calls
  // Radius plus sweep length, clamped to INT32_MAX so the cast cannot wrap.
  collision.candidates(a, static_cast<int32_t>(std::min<int64_t>(radius + length, INT32_MAX)), true, near, true);

  bool found = false;
  bool onGround = false;
  int32_t bestT = 0;
  Collision::V3 best{};
  // Only the earliest contact is kept; a later candidate with an equal t does not replace it.
  auto consider = [&](bool contact, int32_t t, const Collision::V3& point, bool ground) {
    if (!contact || (found && t >= bestT)) return;
    found = true;
    bestT = t;
    best = point;
    onGround = ground;
  };
  for (const Collision::Box* box : near.boxes) {
    Collision::V3 point{};
    int32_t t = 0;
    const bool contact = Collision::sweptSphereVBox(a, b, radius, *box, point, t);
    // The ground box is recognized by address, which later decides whether water is checked.
    consider(contact, t, point, box == &near.ground);
  }
  for (const Collision::Cyl* cyl : near.cyls) {
    Collision::V3 point{}, n{};
    int32_t t = 0;
    const bool contact = Collision::sweptSphereVCylinder(a, b, radius, *cyl, point, n, t);
    consider(contact, t, point, false);
  }
  for (const Collision::TriRef& tri : near.tris) {
    Collision::V3 point{}, n{};
    int32_t t = 0;
    const bool contact = Collision::sweptSphereVTri(a, b, radius, tri, point, n, t);
    consider(contact, t, point, false);
  }
  if (!found) return false;

  // Water is looked up only when the earliest contact is the ground, sampling at the start point
  // in world floats; status 2 counts as water.
  if (onGround) {
    const Collision::GroundHit g = collision.ground(from[0] / 4096.0f, from[1] / 4096.0f, from[2] / 4096.0f);
    water = g.status == 2;
  }
  int64_t centre[3];
  for (int i = 0; i < 3; ++i) {
    // t is a 4.12 fraction of the sweep, so t = 2048 puts the centre halfway from a to b.
    centre[i] = a[i] + ((int64_t{bestT} * (int64_t{b[i]} - a[i])) >> 12);
    hit[i] = best[i];
  }
  int32_t n[3];
  // The normal points from the contact point back to the sphere centre, with up as the fallback.
  unit4096(centre[0] - best[0], centre[1] - best[1], centre[2] - best[2], n, kUp);
  std::copy(n, n + 3, normal);
  return true;
}

bool Projectiles_SphereStatics(Collision& collision, const int* from, const int* to, int radius, int* hit,
                               int* normal) {
  // Callers of this wrapper get no water flag.
  bool water = false;
  return Projectiles::sphereStatics(collision, from, to, radius, hit, normal, water);
}
