// The weapon frames: the player's weapon each tick (aiming, the burst rule,
// throws, melee swings), pedestrians' weapons, and remote players' shots
// replayed for show.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "combat/flamethrower.h"
#include "combat/shottrace.h"
#include "combat/sniper.h"
#include "combat/taser.h"
#include "combat/weapons.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"

namespace {

// The trigger as the last frame counted it, the shot latch of the burst
// rule, and the throw being charged.
bool gYoke = false;
// Set to 1 by fireIfStarted each time a shot starts from the ready state. burstRule counts it
// down, and it stays at 1 while a clipped weapon reloads with the trigger held.
int gBurst = 0;
// While the throw key is held, power grows by the tick count each tick, so after n ticks it is
// n(n-1)/2, capped at 128. That is 120 after 16 ticks and full from the 17th. throwStep and
// releaseThrow reset the whole struct to zero.
struct ThrowCharge {
  bool active = false;
  int ticks = 0;
  int power = 0;
} gThrow;

// Weapon type numbers this file handles by hand. The shotgun and thrown types are inclusive
// ranges, tested with >= and <=.
constexpr int kTypeFists = 0;
constexpr int kTypeSwung = 3;
constexpr int kTypeCharged = 4;
constexpr int kTypeShots = 6;
constexpr int kTypeFirstShotgun = 10;
constexpr int kTypeLastShotgun = 12;
constexpr int kTypeSpinUp = 15;
constexpr int kTypeFlamethrower = 16;
constexpr int kTypeFirstThrown = 20;
constexpr int kTypeLastThrown = 22;
// A spin-up weapon gains 2 spin per fireWeapon call, and updateWeapon takes 1 back each tick. So
// while both run every tick, spin climbs by 1 a tick until it passes 9 and shots start.
constexpr int kSpunUp = 9;
constexpr int kThrowFullPower = 128;
// The aim-point distance is measured as |dx|+|dy| in 4.12. 256 is 1/16 of a unit; inside it the
// aim is left alone.
constexpr int32_t kAimPointNear = 256;
constexpr int64_t kThrowFullDistance = 57344;  // 14 units

// The taser counts as firing for Weapons_Fires but is never reported empty here.
bool firearm(const Weapon& w) { return Weapons_Fires(w.type) && w.type != kWeaponTaser; }
// fireWeapon never lowers an ammo of -1, so only exactly 0 counts as empty.
bool outOfAmmo(const Weapon& w) { return firearm(w) && w.ammo == 0; }
// Flags hold state bits that both frame functions clear once per frame. A ready bit set during
// this frame therefore counts even if the state has moved on.
bool readyNow(const Weapon& w) { return w.state == Weapon::kReady || (w.flags & (1u << Weapon::kReady)) != 0; }
bool reloadingNow(const Weapon& w) {
  constexpr uint32_t kBits = 1u << Weapon::kBeforeReload | 1u << Weapon::kReloading;
  return w.state == Weapon::kBeforeReload || w.state == Weapon::kReloading || (w.flags & kBits) != 0;
}

// A negative vehicle index means the player is on foot.
bool onFoot(const Game& game) { return game.playerVehicle < 0; }
bool busy(const Game& game) { return game.task.state != PlayerTask::TaskNone; }

// A weapon sound at the holder, or on the player's entity.
void holderSound(Player* holder, uint32_t uid, int event, int volume, int range) {
  // With no holder, the sound goes to the player's own entity. A ped's sound is placed at the
  // holder's position under its key.
  if (holder) {
    TheSound().pedEvent(uid, holder->pos, event, volume, range);
  } else {
    TheSound().playerEvent(event, volume, range);
  }
}

void emptyClick(Weapon& w, Player* holder, uint32_t uid) {
  holderSound(holder, uid, kEmptyClickSfx.event, kEmptyClickSfx.volume, kEmptyClickSfx.range);
  w.setState(Weapon::kEmptyClick);
}

// Whether the body plays one-shot animation `anim` (relative id) at `frame`.
bool oneShotAt(const Player& body, int anim, int frame) {
  // Animation ids run in blocks of 275 per model, so subtracting model*275 gives the relative id.
  // posA keeps the frame above its low 8 bits. For model 2, animA 554 and posA 0x3A0, this matches
  // anim 4 at frame 3.
  return body.animA - int32_t(body.model) * 275 == anim && (body.posA >> 8) == frame;
}

// The charged melee weapon's hum and strikes, before its state machine.
void chargedMeleeSounds(Weapon& w) {
  // Charge falls 32 a tick down to 0. The 300 set on a strike lasts ten ticks (268, 236, ... 12,
  // 0) and is 126 or less after six. At that point the strike sound plays again at volume 127
  // minus charge, which is 19 at 108.
  w.charge = int16_t(std::max(0, w.charge - 32));
  const int last = w.lastState;
  // With last state 0 and the charge spent, a fired state plays event 31 and recharges; any other
  // state plays the hum, event 33.
  if (last == 0 && w.charge == 0) {
    if (w.state == Weapon::kFired) {
      TheSound().playerEvent(31, 127, 300);
      w.charge = 300;
    } else {
      TheSound().playerEvent(33, 100, 200);
    }
  } else {
    if (last == 1 && w.charge <= 149 && w.state == Weapon::kReady) TheSound().playerEvent(32, 127, 300);
    if (w.state == Weapon::kFired && w.charge <= 126) {
      TheSound().playerEvent(30, 127 - w.charge, 300);
    } else {
      TheSound().playerEvent(33, 100, 200);
    }
  }
  // lastState is recorded after the sounds, so the next tick compares against this tick's state.
  w.struck = 0;
  w.lastState = uint8_t(w.state);
}

// The per-tick update of one weapon, run before any firing in the frame: the type hooks run first,
// then advance. When advance returns true, the type's reload sound plays if its table range is
// nonzero; only types 0 to 18 are looked up.
void updateWeapon(Game& game, Weapon& w, Player* holder, uint32_t uid) {
  if (w.type == kTypeCharged) chargedMeleeSounds(w);
  if (w.type == kTypeFlamethrower) {
    FlameThrower_Update(game, w);
  } else if (w.type == kWeaponTaser) {
    // Only the player's current taser sees the trigger. A ped-held taser, or one in a non-current
    // slot, updates as if the trigger were released.
    const bool trigger = gYoke && !holder && game.weapons.current() == &w;
    Tazer_Update(game, w, trigger);
  }
  // Spin decays by one a tick whether or not the trigger is held. The hum volume is 16 per spin
  // point, capped at 127.
  if (w.type == kTypeSpinUp && w.spin > 0) {
    --w.spin;
    TheSound().playerEvent(79, std::min(16 * int(w.spin), 127), 200);
  }
  // A dropped mine holds the mine weapon's reload until it arms.
  const bool minePending = w.type == kWeaponMine && game.projectiles.mineWaiting();
  if (w.advance(minePending) && w.type >= 0 && w.type < 19) {
    const WeaponSfx& sfx = kReloadSfx[w.type];
    if (sfx.range != 0) holderSound(holder, uid, sfx.event, sfx.volume, sfx.range);
  }
}

using shots::Trace;

// The origin comes from the shooter or, with none, from the player. Range and damage come from the
// weapon record. dir is stored as a pointer, so the caller's array must outlive the trace.
Trace traceOf(Game& game, const Weapon& w, Player* shooter, uint32_t uid, int16_t* dir) {
  Trace t;
  t.weapon = &w;
  const int32_t* from = shooter ? shooter->pos : game.player.pos;
  std::copy_n(from, 3, t.origin);
  t.dir = dir;
  t.range = weaponrec::range(w.info());
  t.damage = weaponrec::damage(w.info());
  t.shooter = shooter;
  t.shooterKey = uid;
  return t;
}

// Trace and flash kinds of a single shot of a type.
void kindsOf(int type, int& traceKind, int& flashKind) {
  if (type == kTypeSpinUp) {
    traceKind = 2, flashKind = 4;
  } else if (type == 13 || type == 14) {
    traceKind = 1, flashKind = 0;
  } else {
    traceKind = 0, flashKind = 2;
  }
}

void createBullet(Game& game, Weapon& w, Player* holder, uint32_t uid) {
  // Rockets, mines and thrown weapons hand off to the projectiles before the fire sound, so they
  // play none here. Throws use the power that releaseThrow stored on the player.
  if (w.type == kWeaponRocketLauncher) {
    game.projectiles.fireRocket(game);
    return;
  }
  if (w.type == kWeaponMine) {
    game.projectiles.dropMine(game);
    return;
  }
  if (w.type >= kTypeFirstThrown && w.type <= kTypeLastThrown) {
    game.projectiles.throwGrenade(game, w.type, game.player.throwPower);
    return;
  }
  if (w.type >= 0 && w.type <= kWeaponSniperRifle && kFireSfx[w.type].range != 0) {
    const WeaponSfx& sfx = kFireSfx[w.type];
    holderSound(holder, uid, sfx.event, sfx.volume, sfx.range);
  }
  if (w.type == kWeaponSniperRifle) {
    Sniper_CreateBullet(game, w);
    return;
  }
  const Player& body = holder ? *holder : game.player;
  // Shotguns trace three pellets: the aim itself and the aim turned about 5 degrees each way in
  // plan (4080 and 357 are cos and sin of 5 degrees at 4096 scale). Only the first pellet draws a
  // flash, and none carries a shooter.
  if (w.type >= kTypeFirstShotgun && w.type <= kTypeLastShotgun) {
    const int32_t x = body.aim[0], y = body.aim[1];
    int16_t pellets[3][3] = {
        {body.aim[0], body.aim[1], body.aim[2]},
        {int16_t((x * 4080 - y * 357) >> 12), int16_t((y * 4080 + x * 357) >> 12), body.aim[2]},
        {int16_t((x * 4080 + y * 357) >> 12), int16_t((y * 4080 - x * 357) >> 12), body.aim[2]},
    };
    for (int p = 0; p < 3; ++p) {
      Trace t = traceOf(game, w, nullptr, 0, pellets[p]);
      // traceOf with no shooter takes the player's position, so the origin is reset to the
      // holder's body.
      std::copy_n(body.pos, 3, t.origin);
      t.traceKind = 1;
      t.flashKind = p == 0 ? 0 : -1;
      shots::traceAndFlash(game, t);
    }
  } else {
    int16_t dir[3] = {body.aim[0], body.aim[1], body.aim[2]};
    Trace t = traceOf(game, w, holder, uid, dir);
    kindsOf(w.type, t.traceKind, t.flashKind);
    shots::traceAndFlash(game, t);
  }
  // Type 6 counts its shots on the weapon.
  if (w.type == kTypeShots) ++w.shots;
}

// Fires the weapon once if it is ready. The flamethrower and taser skip the ready check and run
// their own. Melee types strike or start a swing. Every other type spends ammo, calls
// createBullet, then waits fireDelay in the fired state.
void fireWeapon(Game& game, Weapon& w, Player* holder, uint32_t uid) {
  if (w.type == kTypeFlamethrower) {
    FlameThrower_Fire(game, w);
    return;
  }
  if (w.type == kWeaponTaser) {
    Tazer_Fire(game, w, gYoke);
    return;
  }
  if (w.state != Weapon::kReady) return;
  const auto& rec = w.info();
  if (Weapons_Melee(w.type)) {
    const int damage = weaponrec::damage(rec);
    // Type 3 only starts a 7-tick countdown; meleeMoves lands the hit when it reaches 0. Type 2
    // and the charged type strike with no striker credited.
    if (w.type == kTypeSwung) {
      w.swing = 7;
    } else if (w.type == kTypeCharged) {
      shots::hitStuff(game, w, 200, damage, 12, nullptr, 0);
    } else {
      Player* striker = w.type == 2 ? nullptr : holder;
      shots::hitStuff(game, w, damage, w.type == kTypeFists ? 1 : 3, 0, striker, striker ? uid : 0);
    }
    w.timer = weaponrec::fireDelay(rec);
    w.state = Weapon::kFired;
    w.flags = 1u << Weapon::kFired;
    return;
  }
  // Until spin reaches 9, a call only spins up. Once spun up, the shot is credited to no holder,
  // so its sound and trace come from the player.
  if (w.type == kTypeSpinUp) {
    if (w.spin < kSpunUp) {
      w.spin = int8_t(w.spin + 2);
      return;
    }
    w.spin = kSpunUp;
    holder = nullptr;
    uid = 0;
  }
  const bool clipped = weaponrec::clipSize(rec) != 0;
  // Ammo -1 draws only from the clip. Otherwise ammo falls by one per shot, and for clipped
  // weapons the clip falls too. At 0 or below, the shot becomes an empty click.
  if (w.ammo == -1) {
    if (clipped && w.clip > 0) --w.clip;
  } else if (w.ammo <= 0) {
    emptyClick(w, holder, uid);
    return;
  } else {
    --w.ammo;
    if (clipped) {
      if (w.clip > 0) {
        --w.clip;
      } else {
        w.ammo = 0;
      }
    }
  }
  createBullet(game, w, holder, uid);
  w.timer = weaponrec::fireDelay(rec);
  w.flags |= 1u << Weapon::kFired;
  w.state = Weapon::kFired;
}

// ---- the player's frame -----------------------------------------------------------

void aimPlayer(Game& game, bool fireHeld) {
  // In a vehicle, dead, or with an aim override, targeting is reset and the aim copies the facing.
  // Otherwise targeting steers the aim, and the trigger counts only when no task runs.
  Player& body = game.player;
  body.aiming = 0;
  if (!onFoot(game) || body.dead || game.aimOverride.on) {
    game.targeting.reset();
    std::copy_n(body.facing, 3, body.aim);
  } else if (game.targeting.handleAiming(game, fireHeld && !busy(game))) {
    body.aiming = 1;
  }
  // On foot, an aim override turns the aim flat toward its point. If the point is within 1/16
  // unit, the facing copied above stays.
  if (!onFoot(game) || !game.aimOverride.on) return;
  const int64_t dx = int64_t{game.aimOverride.point[0]} - body.pos[0];
  const int64_t dy = int64_t{game.aimOverride.point[1]} - body.pos[1];
  if (std::llabs(dx) + std::llabs(dy) <= kAimPointNear) return;
  int32_t xy[2];
  fixedpoint::planarUnit4096(dx, dy, xy);
  body.aim[0] = int16_t(xy[0]);
  body.aim[1] = int16_t(xy[1]);
  body.aim[2] = 0;
  body.aiming = 1;
}

void updatePlayerWeapons(Game& game, Weapon* current, bool trigger) {
  // The current weapon and the special slot each advance once a tick. The special one is skipped
  // when it is the current slot, so it never advances twice.
  WeaponManager& wm = game.weapons;
  if (current) updateWeapon(game, *current, nullptr, 0);
  if (wm.special != wm.currentSlot) {
    if (Weapon* special = wm.slot(wm.special)) {
      updateWeapon(game, *special, nullptr, 0);
      if (outOfAmmo(*special)) wm.cycleToBest(false, !onFoot(game));
    }
  }
  // current is read again because cycling away from an empty special weapon may have changed it.
  // An empty current weapon is swapped only while the trigger is up.
  current = wm.current();
  if (!trigger && current && outOfAmmo(*current)) wm.cycleToBest(true, !onFoot(game));
}

// Throw power from the override point, linear in plan distance and 128 at 14 units or more; 7
// units (28672) gives 64.
int aimPointPower(const Game& game) {
  const int64_t dx = int64_t{game.aimOverride.point[0]} - game.player.pos[0];
  const int64_t dy = int64_t{game.aimOverride.point[1]} - game.player.pos[1];
  const int64_t distance = fixedpoint::isqrt64(dx * dx + dy * dy);
  return int(std::min<int64_t>(kThrowFullPower, distance * kThrowFullPower / kThrowFullDistance));
}

void releaseThrow(Game& game, Weapon& w) {
  // Power is read before gThrow is cleared. The charge ends even when the weapon is not ready, and
  // an unusable weapon only clicks.
  const int power = game.aimOverride.on ? aimPointPower(game) : gThrow.power;
  gThrow = {};
  if (w.state != Weapon::kReady) return;
  game.player.throwPower = power;
  if (!w.usable()) {
    emptyClick(w, nullptr, 0);
    return;
  }
  if (w.ammo > 0) --w.ammo;
  createBullet(game, w, nullptr, 0);
  w.timer = weaponrec::fireDelay(w.info());
  w.state = Weapon::kFired;
}

void throwStep(Game& game, bool throwHeld) {
  WeaponManager& wm = game.weapons;
  // Only special slots 8 to 10 are thrown. Any other slot, or a player who cannot act, drops the
  // charge without a throw.
  Weapon* w = wm.special >= 8 && wm.special <= 10 ? wm.slot(wm.special) : nullptr;
  if (!w || !w->usable() || !onFoot(game) || game.player.dead || busy(game)) {
    gThrow = {};
    return;
  }
  // The first held tick starts the charge and its sound. Releasing the key after a charge throws.
  if (throwHeld) {
    if (!gThrow.active) {
      gThrow = {true, 0, 0};
      TheSound().playResident(325, 127);
    }
    gThrow.power = std::min(kThrowFullPower, gThrow.power + gThrow.ticks);
    ++gThrow.ticks;
  } else if (gThrow.active) {
    releaseThrow(game, *w);
  }
}

void fireIfStarted(Game& game, Weapon& c, bool trigger) {
  if (!trigger || !readyNow(c)) return;
  gBurst = 1;
  Rand32Critical(100);  // drawn for every shot started from the ready state
  fireWeapon(game, c, nullptr, 0);
}

void burstRule(Game& game, Weapon& c, bool trigger) {
  // Latch 0: fire if the trigger is down and the weapon is ready. Latch 1 while a clipped weapon
  // reloads: a held trigger keeps the latch and keeps calling fireWeapon, and releasing drops it.
  // Otherwise the latch drops to 0, and a held trigger may start the next shot in the same tick.
  if (gBurst == 0) {
    fireIfStarted(game, c, trigger);
  } else if (reloadingNow(c) && weaponrec::clipSize(c.info()) != 0) {
    if (trigger) {
      fireWeapon(game, c, nullptr, 0);
    } else {
      --gBurst;
    }
  } else {
    --gBurst;
    if (!trigger) {
      if (gBurst > 0) --gBurst;
    } else if (gBurst == 0) {
      fireIfStarted(game, c, trigger);
    } else {
      fireWeapon(game, c, nullptr, 0);
    }
  }
}

void meleeMoves(Game& game, Weapon& c) {
  Player& body = game.player;
  // Nothing here runs in a vehicle, when dead, during a task, or while a reaction plays (reaction
  // 0 or more).
  if (!onFoot(game) || body.dead || busy(game) || body.reaction >= 0) return;
  const bool fired = (c.flags & (1u << Weapon::kFired)) != 0 || c.state == Weapon::kFired;
  if (c.type == kTypeFists && fired) TheSound().playerEvent(9, 50, 200);
  if ((c.type == 1 || c.type == 2) && fired && oneShotAt(body, 4, 3)) TheSound().playerEvent(7, 127, 200);
  // The swing set by fireWeapon counts down one a tick. Its sound comes at frame 7 of relative
  // anim 8 or frame 11 of anim 12. The hit lands on the tick the count reaches 0.
  if (c.type == kTypeSwung && c.swing > 0) {
    if (oneShotAt(body, 8, 7) || oneShotAt(body, 12, 11)) TheSound().playerEvent(152, 127, 200);
    if (--c.swing == 0) shots::hitStuff(game, c, weaponrec::damage(c.info()), 3, 11, nullptr, 0);
  }
}

void showWeapon(Player& body, const Weapon& w, bool held) {
  // Copies the weapon into the body for its animation. The aiming walk speed depends on whether
  // the trigger is held.
  body.weaponKind = uint32_t(w.type);
  body.weaponState = uint32_t(w.state);
  body.weaponFlags = w.flags;
  body.aimWalkSpeed = weaponrec::aimWalkSpeed(w.info(), held ? 1 : 0);
}

}  // namespace

// Returns -1 when no throw is being charged.
int Weapons_ThrowPower() { return gThrow.active ? gThrow.power : -1; }

// One frame of the player's weapon, in fixed order: cycling, aim, trigger, weapon updates, the
// throw, the burst rule, melee moves, the body copy, then the jet or the wire.
void Weapons_PlayerFrame(Game& game, bool fireHeld, int cycle, bool throwHeld) {
  if (!Weapons_Ok()) return;
  WeaponManager& wm = game.weapons;
  Player& body = game.player;
  if (onFoot(game) && cycle == 1) wm.cycleNext(true);
  if (onFoot(game) && cycle == -1) wm.cyclePrev(true);

  aimPlayer(game, fireHeld);
  const bool trigger = fireHeld && onFoot(game) && !body.dead && !busy(game);
  // Set before the updates because the taser's update reads it.
  gYoke = trigger;

  updatePlayerWeapons(game, wm.current(), trigger);
  throwStep(game, throwHeld);

  Weapon* c = wm.current();
  if (!c) return;
  burstRule(game, *c, trigger);
  meleeMoves(game, *c);
  showWeapon(body, *c, trigger);
  if (c->type == kTypeFlamethrower) {
    FlameThrower_Jet(game, *c);
  } else if (c->type == kWeaponTaser) {
    Tazer_Wire(game, *c);
  }
  // Flags are cleared last, after showWeapon has copied them, so each frame collects state bits
  // afresh.
  c->flags = 0;
  if (Weapon* special = wm.slot(wm.special)) special->flags = 0;
}

void Weapons_NpcFrame(Game& game, Player& body, Weapon& weapon, bool shoot, uint32_t uid) {
  // Peds use only types 0, 1 and 5, and never the player's body or key 0. Any other case clears
  // the body's weapon view and sets walk speed 4096.
  const bool works = Weapons_Ok() && &body != &game.player && uid != 0 &&
                     (weapon.type == 0 || weapon.type == 1 || weapon.type == 5);
  if (!works) {
    body.weaponKind = 0;
    body.weaponState = 0;
    body.weaponFlags = 0;
    body.aiming = 0;
    body.aimWalkSpeed = 4096;
    return;
  }
  const bool arrest = game.arrest.busted || game.arrest.held || game.arrest.surrendering;
  updateWeapon(game, weapon, &body, uid);
  // Peds hold fire while dead, while reacting, during any arrest phase, or when the player is
  // dead.
  if (shoot && !body.dead && body.reaction < 0 && !game.player.dead && !arrest) fireWeapon(game, weapon, &body, uid);

  const bool fired = (weapon.flags & (1u << Weapon::kFired)) != 0 || weapon.state == Weapon::kFired;
  if (weapon.type == 0 && fired) TheSound().pedEvent(uid, body.pos, 9, 50, 200);
  if (weapon.type == 1 && fired && oneShotAt(body, 4, 3)) TheSound().pedEvent(uid, body.pos, 7, 127, 200);
  body.weaponKind = uint32_t(weapon.type);
  body.weaponState = uint32_t(weapon.state);
  body.weaponFlags = weapon.flags;
  if (weapon.type == 5 && shoot) body.aiming = 1;
  body.aimWalkSpeed = weaponrec::aimWalkSpeed(weapon.info(), shoot ? 1 : 0);
  weapon.flags = 0;
}

void Weapons_CosmeticShot(Game& game, Player& body, int type, uint32_t uid) {
  // Replays a remote shot with sound and trace only, on a fresh weapon of that type, with damage 0
  // and worldOnly. Types outside the firing range up to 15 are ignored.
  if (!Weapons_Ok() || type < kWeaponFirstFiring || type > kTypeSpinUp) return;
  const WeaponSfx& sfx = kFireSfx[type];
  if (sfx.range != 0) TheSound().pedEvent(uid, body.pos, sfx.event, sfx.volume, sfx.range);
  const Weapon weapon(type);
  int16_t dir[3] = {body.aim[0], body.aim[1], body.aim[2]};
  Trace t = traceOf(game, weapon, &body, uid, dir);
  t.damage = 0;
  kindsOf(type, t.traceKind, t.flashKind);
  t.worldOnly = true;
  shots::traceAndFlash(game, t);
}

// ---- the throw arc --------------------------------------------------------------

namespace {

constexpr float kArcUnit = 6.0f / 4096.0f;  // world units per arc unit

}  // namespace

// Draws the charging throw as a strip of up to 12 vertex pairs, starting 2 units above the player.
// A mine or an all-zero aim draws nothing.
void Weapons_RenderThrowArc(Game& game) {
  const WeaponManager& wm = game.weapons;
  const Weapon* w = wm.special >= 8 && wm.special <= 10 ? wm.slot(wm.special) : nullptr;
  const Player& body = game.player;
  if (!Weapons_Ok() || !gThrow.active || !onFoot(game) || !w || w->type == kWeaponMine) return;
  if (body.aim[0] == 0 && body.aim[1] == 0 && body.aim[2] == 0) return;

  int32_t a[2];
  fixedpoint::planarUnit4096(body.aim[0], body.aim[1], a);
  const int64_t p = gThrow.power;
  // The arc is red up to power 64, then shifts toward green. At 128, k is 30, giving red 1 and
  // green 30. It is grey while the weapon is not ready.
  int red = 31, green = 0, blue = 0;
  if (!readyNow(*w)) {
    red = green = blue = 16;
  } else if (p * 32 > 2048) {
    const int k = int((p * 32 - 2048) * 60 / 4096);
    red = 31 - k;
    green = k;
  }

  // Pairs of vertices in arc units around the player raised by 2 units.
  const int64_t step[2] = {a[0] * p * 32 / 16384, a[1] * p * 32 / 16384};
  // Each segment moves a*p/512 forward. The sideways half width is about a tenth of the aim,
  // scaled by k/12, so the strip widens toward its end.
  const int64_t side[2] = {int64_t{a[1]} * 1638 / 16384, -int64_t{a[0]} * 1638 / 16384};
  float strip[24][3];
  int pairs = 1;
  for (auto& v : strip[0]) v = 0;
  for (auto& v : strip[1]) v = 0;
  int64_t height = 0;
  // Each segment's height gains p*16 minus 334k and is clamped at 0; from segment 5 on, a drop
  // below 0 ends the arc. At power 0, segments 1 to 4 stay flat and 5 pairs are drawn. At 128 the
  // height peaks near 5274 at segment 6, and all 11 segments are drawn.
  for (int k = 1; k <= 11; ++k) {
    const int64_t next = height + p * 16 - 334 * k;
    if (k >= 5 && next < 0) break;
    height = std::max<int64_t>(0, next);
    for (int s = 0; s < 2; ++s) {
      const int64_t sign = s == 0 ? 1 : -1;
      float* v = strip[2 * k + s];
      v[0] = float(step[0] * k + sign * side[0] * k / 12);
      v[1] = float(step[1] * k + sign * side[1] * k / 12);
      v[2] = float(height);
    }
    pairs = k + 1;
  }

  const float base[3] = {float(body.pos[0]) / 4096.0f, float(body.pos[1]) / 4096.0f, float(body.pos[2]) / 4096.0f + 2};
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  // Blending is on only for the strip; culling and the colour are put back after it.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(float(red) / 31.0f, float(green) / 31.0f, float(blue) / 31.0f, 1.0f);
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 2 * pairs; ++i) {
    glVertex3f(base[0] + strip[i][0] * kArcUnit, base[1] + strip[i][1] * kArcUnit, base[2] + strip[i][2] * kArcUnit);
  }
  glEnd();
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
}
