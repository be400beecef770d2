// What acts on a street prop: pushes, knocking loose, wear, fire, blasts,
// and the smash of each smash kind with its debris, explosions, fires or
// water jet.
#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/sound.h"
#include "combat/explosions.h"
#include "combat/fire.h"
#include "effects/propdynamics.h"
#include "game/game.h"
#include "base/random.h"

namespace {

// A threshold in units against a force magnitude.
bool reaches(float threshold, unsigned mag) { return std::lroundf(threshold * 4096.0f) <= int64_t(mag); }

// A horizontal vector scaled to 4096 with integer division; zero stays.
void horizontalUnit(int64_t x, int64_t y, int32_t* out) {
  const int64_t len = int64_t(std::sqrt(double(x * x + y * y)));
  if (len == 0) {
    out[0] = int32_t(x);
    out[1] = int32_t(y);
    return;
  }
  out[0] = int32_t(x * 4096 / len);
  out[1] = int32_t(y * 4096 / len);
}

// A vector scaled to 4096 in single precision, rounded half away from zero;
// zero stays.
void unitFloatRounded(const float* v, int32_t* out) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) out[i] = len == 0.0f ? int32_t(v[i]) : int32_t(std::lroundf(v[i] * 4096.0f / len));
}

uint32_t lightColour(const Game& game) {
  return game.world.cycle.loaded ? game.world.cycle.colour(13) : 0x808080u;
}

template <class Kind, class... Args>
Kind* addEmitter(Args&&... args) {
  return static_cast<Kind*>(TheParticles().append(std::make_unique<Kind>(std::forward<Args>(args)...)));
}

constexpr int kSmashTopple = 7;
constexpr int kSmashPushUp = 8;
constexpr int kSmashFountain = 9;
constexpr int kSmashWhole = 17;
constexpr int kSmashTipOver = 38;

}  // namespace

unsigned PropDynamics::forceMagnitude(const int* F) {
  const double dot = double(F[0]) * F[0] + double(F[1]) * F[1] + double(F[2]) * F[2];
  return unsigned((uint64_t(std::sqrt(dot)) * 273u) >> 12);
}

// The flow runs in this order: decide from the force's magnitude whether it smashes and whether it
// knocks the prop loose, move the body, smash if needed, and then hide the static collision copy
// once the prop is smashed or loose.
void PropDynamics::applyForce(Game& game, Loose& l, const int* point, const int* F, const int* otherPos,
                              const int* otherVel, bool byVehicle, int code) {
  const PropBehaviour* cls = behaviour(game, l);
  if (!cls) return;
  const unsigned mag = forceMagnitude(F);
  // A negative scaleA turns smashing off for the class.
  const bool smashIt = cls->scaleA >= 0 && reaches(cls->scaleA, mag);
  // When scaleB is negative, the prop comes loose only under propPhysics, and only when the same
  // force also smashes it.
  const bool comesLoose = cls->scaleB >= 0 ? reaches(cls->scaleB, mag) : (propPhysics && smashIt);
  RigidBody& body = l.body;

  // An already loose prop is woken and pushed at the contact point. The restTimer of 15 keeps
  // settleStep from putting it back to rest for the next 15 ticks.
  if (l.knockedLoose) {
    body.setToPhysics(true);
    body.applyWorldForce(point, F, code);
    l.restTimer = 15;
  } else if (comesLoose && body.mass > 0) {
    l.knockedLoose = true;
    body.setToPhysics(true);
    int cg[3];
    body.worldCG(cg);
    const int32_t hz = body.halfExtents[2];
    // The whole force is applied at the top of the box (the CG plus one half height), so it acts
    // as a lever that tips the prop over.
    if (propPhysics && cls->scaleB < 0) {
      const int top[3] = {cg[0], cg[1], cg[2] + hz};
      body.applyWorldForce(top, F, code);
    } else if (cls->smashKind == kSmashPushUp) {
      // The push keeps 1228/4096 of its force, about 0.3, so an x force of 40960 becomes 12288. A
      // fixed upward force is then applied at the CG.
      const int scaled[3] = {int32_t((int64_t(F[0]) * 1228) >> 12), int32_t((int64_t(F[1]) * 1228) >> 12),
                             int32_t((int64_t(F[2]) * 1228) >> 12)};
      body.applyWorldForce(point, scaled, code);
      const int up[3] = {0, 0, 327680};
      body.applyWorldForce(cg, up, code);
      l.solid = false;
    } else if (cls->smashKind == kSmashTipOver) {
      // Only the horizontal direction of the push is used, scaled by 75. A push along x gives
      // (307200, 0, 0), applied two half heights above the CG. The CG is then lowered to 2/5 of a
      // half height.
      int32_t n[2];
      horizontalUnit(F[0], F[1], n);
      const int push[3] = {n[0] * 75, n[1] * 75, 0};
      const int high[3] = {cg[0], cg[1], cg[2] + 2 * hz};
      body.applyWorldForce(high, push, code);
      const int lowCG[3] = {0, 0, (2 * hz) / 5};
      body.setLocalCG(lowCG);
      l.solid = false;
    } else {
      body.applyWorldForce(point, F, code);
    }
  }

  // The smash comes after the loosening, so smash() sees knockedLoose already set.
  if (smashIt) smash(game, l, point, F, otherPos, otherVel, byVehicle, mag);
  if (l.smashed || l.knockedLoose) hideStatic(game, l);
}

void PropDynamics::smash(Game& game, Loose& l, const int* point, const int* F, const int* otherPos,
                         const int* otherVel, bool byVehicle, unsigned mag) {
  const PropBehaviour* cls = behaviour(game, l);
  // smashed is the guard, so a second smash of the same record does nothing.
  if (l.smashed || !cls) return;
  l.smashed = true;
  const int placed[3] = {l.prop.x, l.prop.y, l.prop.z};
  TheSound().propSmash(placed, cls->smashKind);
  // smashParticles can clear l.smashed again (the whole kind, or a nearly vertical push on a
  // fountain). The check below handles that case.
  smashParticles(game, l, point, F, cls->smashKind, otherPos, otherVel, byVehicle, mag);

  int32_t axis[3] = {0, 0, 0};
  // The tilt axis is horizontal and perpendicular to the push: (-Fy, Fx) scaled to 4096.
  horizontalUnit(-int64_t(F[1]), F[0], axis);
  bool keep = false;
  // A topple starts with one step of 364. The toppleTimer of 60 lets toppleStep in update() turn
  // it by 364 on each tick while the timer is above 52, and switch it to physics at 53.
  if (cls->smashKind == kSmashTopple) {
    keep = propPhysics && l.knockedLoose;
    l.body.rotate(axis, 364);
    l.toppleTimer = 60;
  } else if (propPhysics && l.knockedLoose) {
    keep = true;
  } else if (cls->smashKind == kSmashPushUp) {
    l.body.rotate(axis, 15474);
  } else if (cls->smashKind == 15 || cls->smashKind == 25 || cls->smashKind == 31) {
    l.body.rotate(axis, 5461);
  }

  // A prop stays solid only if it has a smashed model and either has a non-negative scaleB or is
  // kept. A prop with no smashed model always turns non-solid.
  if (l.smashed) {
    if (!game.props.smashedModel(l.prop.type))
      l.solid = false;
    else if (cls->scaleB < 0 && !keep)
      l.solid = false;
    hideStatic(game, l);
  } else if (l.knockedLoose) {
    hideStatic(game, l);
  }
}

void PropDynamics::setOnFire(Game& game, Loose& l) {
  const PropBehaviour* cls = behaviour(game, l);
  if (!cls) return;
  // Props tagged 1 or 5 never lose health to fire. Any other prop loses 10 per call, floored at 0.
  // For example, 25 becomes 15, while 8 becomes 0 and triggers the smash below.
  const int h = health(game, l);
  if (cls->tag != 1 && cls->tag != 5 && h > 0) {
    DamageState& entry = damageEntry(l);
    entry.health = uint8_t(std::max(h - 10, 0));
    for (int i = 0; i < 3; ++i) entry.pos[i] = l.body.pos[size_t(i)];
    // The smash happens at the placed position, with an upward unit force and a magnitude of
    // 40960.
    if (h <= 10) {
      const int placed[3] = {l.prop.x, l.prop.y, l.prop.z};
      const int up[3] = {0, 0, 4096};
      smash(game, l, placed, up, nullptr, nullptr, false, 40960);
    }
  }
  // The burning check keeps repeated calls from starting a second fire keyed to the same record.
  if (cls->burns && !game.fires.burning(Fires::LooseProp, key(l)))
    game.fires.start(game, l.body.pos.data(), Fires::LooseProp, key(l), 150, 3, true, false, nullptr, false);
}

void PropDynamics::damage(Game& game, Loose& l, int amount, int /*kind 6 and 7 alike*/, const int* dir) {
  const PropBehaviour* cls = behaviour(game, l);
  // Only solid props with health left take damage, and a zero or negative amount changes nothing.
  if (!cls || !l.solid) return;
  const int h = health(game, l);
  if (h <= 0 || amount <= 0) return;
  DamageState& entry = damageEntry(l);
  const int left = std::max(h - amount, 0);
  entry.health = uint8_t(left);
  for (int i = 0; i < 3; ++i) entry.pos[i] = l.body.pos[size_t(i)];
  // The prop smashes only on the hit that brings its health to 0; earlier hits just store the
  // lower health and the position.
  if (left != 0) return;

  const float d[3] = {float(dir[0]), float(dir[1]), float(dir[2])};
  int32_t n[3];
  unitFloatRounded(d, n);
  // The force is the direction scaled to 4096 times the amount, multiplied as uint32_t. Direction
  // (0, 0, 1) with amount 30 gives (0, 0, 122880).
  const int force[3] = {int32_t(uint32_t(n[0]) * uint32_t(amount)), int32_t(uint32_t(n[1]) * uint32_t(amount)),
                        int32_t(uint32_t(n[2]) * uint32_t(amount))};
  // The damage beyond the remaining health becomes the smash magnitude. With health 20 and amount
  // 30 it is 10, which matters for the mag <= 50 test in kinds 23 and 30.
  const unsigned excess = amount > h ? unsigned(amount - h) : 0u;
  const int placed[3] = {l.prop.x, l.prop.y, l.prop.z};
  smash(game, l, placed, force, nullptr, nullptr, false, excess);
}

namespace {

// The blast's response on one record at squared distance d2.
void respond(PropDynamics& dynamics, Game& game, PropDynamics::Loose& l, const ExplosionBlast& blast, int64_t d2) {
  // Damage applies only inside the vehicle radius. There it is the falloff times vehicleDamage,
  // shifted right by 24.
  const bool inVehicleRadius = d2 <= int64_t{blast.vehicleRadius} * blast.vehicleRadius;
  const int amount =
      inVehicleRadius
          ? int((int64_t{ExplosionBlast::falloff(d2, blast.vehicleRadius)} * blast.vehicleDamage) >> 24)
          : 0;
  // Blast kinds 4 and 6 through 11 map to damage kind 6, and every other kind maps to 7. damage()
  // treats both kinds alike.
  const int kind = (blast.kind == 4 || (blast.kind >= 6 && blast.kind <= 11)) ? 6 : 7;
  dynamics.blastResponse(game, l, blast.centre, d2, blast.force(d2), blast.fireRadius, amount, inVehicleRadius, kind);
}

}  // namespace

void PropDynamics::explosion(Game& game, const ExplosionBlast& blast) {
  // A blast with a zero pedestrian radius reaches no prop.
  if (blast.pedRadius == 0) return;
  const int64_t reach2 = int64_t{blast.pedRadius} * blast.pedRadius;
  // Loose records go first. Only solid records whose position lies in the blast's cells are
  // measured against the squared reach.
  for (size_t i = 0; i < loose.size(); ++i) {
    Loose& l = loose[i];
    if (!l.solid || !blast.includesCell(l.body.pos.data())) continue;
    const int64_t d2 = ExplosionBlast::distanceSquared(l.body.pos.data(), blast.centre);
    if (d2 <= reach2) respond(*this, game, loose[i], blast, d2);
  }

  // The cell range is clamped to 0..139 in x and 0..99 in y.
  for (int x = std::max(blast.cellMin[0], 0); x <= std::min(blast.cellMax[0], 139); ++x)
    for (int y = std::max(blast.cellMin[1], 0); y <= std::min(blast.cellMax[1], 99); ++y) {
      const std::vector<Collision::Prop>* props = game.collision.props(x, y);
      for (size_t k = 0; props && k < props->size() && k < kMaxPropsPerCell; ++k) {
        const Collision::Prop prop = (*props)[k];
        Loose probe;
        probe.prop = prop;
        const int32_t placed[3] = {prop.x, prop.y, prop.z};
        // The skipped props are those already hidden (state not 0, which hideStatic sets), those
        // of kind 1, those with no behaviour, and those whose placed position is beyond reach.
        if (prop.state != 0 || prop.kind == 1 || !behaviour(game, probe) ||
            ExplosionBlast::distanceSquared(placed, blast.centre) > reach2)
          continue;
        // The static prop gets a temporary record. It is kept in loose only if the blast smashed
        // it or knocked it loose; otherwise it is dropped and the static prop stays.
        Loose tmp = makeBody(game, x, y, int(k));
        if (tmp.solid && blast.includesCell(tmp.body.pos.data())) {
          const int64_t d2 = ExplosionBlast::distanceSquared(tmp.body.pos.data(), blast.centre);
          if (d2 <= reach2) respond(*this, game, tmp, blast, d2);
        }
        if (tmp.smashed || tmp.knockedLoose) loose.push_back(std::move(tmp));
        props = game.collision.props(x, y);  // a smash may have decoded cells
      }
    }
}

void PropDynamics::blastResponse(Game& game, Loose& l, const int* centre, int64_t d2, int32_t force,
                                 int32_t fireRadius, int damageAmount, bool inVehicleRadius, int damageKind) {
  int64_t dx = int64_t(l.body.pos[0]) - centre[0];
  int64_t dy = int64_t(l.body.pos[1]) - centre[1];
  const int64_t dz = int64_t(l.body.pos[2]) - centre[2];
  // A prop exactly at the centre gets a random horizontal offset within ±20480, so the push still
  // has a direction.
  if (dx == 0 && dy == 0 && dz == 0) {
    dx = int64_t(Rand32Critical(40960)) - 20480;
    dy = int64_t(Rand32Critical(40960)) - 20480;
  }
  const float fx = float(dx), fy = float(dy);
  // 16777216 is 4096 squared, so h is (dx, dy, 4096) scaled to 4096. For dx = 4096 and dy = 0 that
  // gives (2896, 0, 2896).
  const float inv = 1.0f / std::sqrt(fx * fx + fy * fy + 16777216.0f);
  const int32_t h[3] = {int32_t(std::lroundf(fx * inv * 4096.0f)), int32_t(std::lroundf(fy * inv * 4096.0f)),
                        int32_t(std::lroundf(4096.0f * inv * 4096.0f))};
  // The contact point lies three steps of h back from the prop towards the centre.
  const int point[3] = {l.body.pos[0] - 3 * h[0], l.body.pos[1] - 3 * h[1], l.body.pos[2] - 3 * h[2]};
  // Raising z by 2048 tilts the push upward. With h = (2896, 0, 2896), up is (2896, 0, 4944),
  // which scales to (2070, 0, 3534) before the multiply by force.
  const float up[3] = {float(h[0]), float(h[1]), float(h[2] + 2048)};
  int32_t nd[3];
  unitFloatRounded(up, nd);
  const int F[3] = {int32_t((int64_t(nd[0]) * force) >> 12), int32_t((int64_t(nd[1]) * force) >> 12),
                    int32_t((int64_t(nd[2]) * force) >> 12)};
  // The fire comes before the push and the damage, so a prop that burns down is already smashed
  // when the force arrives.
  if (fireRadius != 0 && d2 < int64_t(fireRadius) * fireRadius) setOnFire(game, l);
  applyForce(game, l, point, F, nullptr, nullptr, false, 16);
  // The force vector doubles as the direction in which damage would smash the prop.
  if (inVehicleRadius) damage(game, l, damageAmount, damageKind, F);
}

// ---------------------------------------------------------------- smash effects

void PropDynamics::sixGlass(Loose& l) {
  // Six glass emitters sit along the local x axis, starting at (-hx, 0, hz) and spaced 2hx/7
  // apart. With hx = 7 units they are at local x -7, -5, -3, -1, 1 and 3.
  const int32_t hx = l.body.halfExtents[0], hz = l.body.halfExtents[2];
  const int first[3] = {-hx, 0, hz};
  const int along[3] = {(2 * hx) / 7, 0, 0};
  int p1[3], s[3];
  l.body.worldPosition(first, p1);
  l.body.worldPosition(along, s);
  // Subtracting the body position turns the transformed step into a world-space offset.
  for (int i = 0; i < 3; ++i) s[i] -= l.body.pos[size_t(i)];
  for (int k = 0; k < 6; ++k) {
    const int at[3] = {p1[0] + k * s[0], p1[1] + k * s[1], p1[2] + k * s[2]};
    auto glass = std::make_unique<GlassEmitter>(at);
    glass->spawned = false;
    glass->finished = 1;  // one burst of two shards, then gone
    TheParticles().append(std::move(glass));
  }
}

void PropDynamics::slats(Loose& l, const int* point, const int* F, int kind, const int* otherPos,
                         const int* otherVel, uint32_t tint) {
  int cg[3];
  l.body.worldCG(cg);
  int v[3];
  // The debris takes the other body's velocity if one is given, otherwise the force divided by
  // 1024.
  for (int i = 0; i < 3; ++i) v[i] = otherVel ? otherVel[i] : (F[i] >> 10);
  const int64_t vv = int64_t(v[0]) * v[0] + int64_t(v[1]) * v[1] + int64_t(v[2]) * v[2];
  // When that velocity is small (squared at most 163839) and the other body's position is known,
  // the debris moves away from the other body, towards the CG.
  if (otherPos && vv <= 163839)
    for (int i = 0; i < 3; ++i) v[i] = cg[i] - otherPos[i];
  const auto& h = l.body.halfExtents;
  // R is the length of the half-extent diagonal. The slats run from CG - t to CG + t, where t is R
  // along the body's rotated local x axis.
  const int R = int(std::sqrt(double(h[0]) * h[0] + double(h[1]) * h[1] + double(h[2]) * h[2]));
  const int along[3] = {R, 0, 0};
  int t[3];
  l.body.worldPosition(along, t);
  for (int i = 0; i < 3; ++i) t[i] -= l.body.pos[size_t(i)];
  const int e1[3] = {cg[0] - t[0], cg[1] - t[1], cg[2] - t[2]};
  const int e2[3] = {cg[0] + t[0], cg[1] + t[1], cg[2] + t[2]};
  const uint32_t c = kind == 26 ? 0xffffffu : 0x4b74fdu;
  addEmitter<SlatsEmitter>(point, v, e1, e2, c, c, kind == 26, true, tint);
}

void PropDynamics::waterJetSmash(Loose& l, const int* F) {
  const int64_t len = int64_t(std::sqrt(double(F[0]) * F[0] + double(F[1]) * F[1] + double(F[2]) * F[2]));
  int16_t jet[3];
  // A push no longer than 404 (404 squared is 163216) is used directly: the jet is minus a quarter
  // of its horizontal part.
  if (len * len <= 163840) {
    jet[0] = int16_t(-(F[0] / 4));
    jet[1] = int16_t(-(F[1] / 4));
  } else {
    const int64_t ux = int64_t(F[0]) * 4096 / len, uy = int64_t(F[1]) * 4096 / len;
    // a is the normalised push turned a quarter turn in the horizontal plane. Its length is the
    // horizontal share of the push, so a squared length of 163840 or less means the push is nearly
    // vertical. In that case the prop is unsmashed and no jet starts.
    int64_t ax = uy, ay = -ux;
    if (ax * ax + ay * ay <= 163840) {  // a nearly vertical push
      l.smashed = false;
      return;
    }
    if (!propPhysics) {
      int32_t a[3] = {0, 0, 0};
      horizontalUnit(ax, ay, a);
      // The tilt grows with the push up to 204800: the angle is len * 4551 / 204800. A len of
      // 102400 gives 2275.
      l.body.rotate(a, short((std::min<int64_t>(len, 204800) * 4551) / 204800));
      l.solid = false;
      l.body.setToPhysics(false);
    }
    jet[0] = int16_t(-(ux / 4));
    jet[1] = int16_t(-(uy / 4));
  }
  // The jet always rises at 6144, whatever the push. Any earlier fountain on the record is
  // replaced.
  jet[2] = 6144;
  const int placed[3] = {l.prop.x, l.prop.y, l.prop.z};
  l.fountain.reset();
  l.fountain.emplace(placed, jet);
}

void PropDynamics::smashParticles(Game& game, Loose& l, const int* point, const int* F, int kind,
                                  const int* otherPos, const int* otherVel, bool byVehicle, unsigned mag) {
  const int P0[3] = {l.prop.x, l.prop.y, l.prop.z};
  const auto& h = l.body.halfExtents;
  const int R = int(std::sqrt(double(h[0]) * h[0] + double(h[1]) * h[1] + double(h[2]) * h[2]));
  int CG[3];
  l.body.worldCG(CG);
  const uint32_t L = lightColour(game);
  // The horizontal push the debris takes.
  int16_t dx = 0, dy = 0;
  {
    // The debris drift is the horizontal force divided by 7. A force of squared length 1600 or
    // less is used as is; a larger one is first scaled to 4096, so (40960, 0, 0) gives dx = 585.
    const double ff = double(F[0]) * F[0] + double(F[1]) * F[1] + double(F[2]) * F[2];
    if (ff <= 1600.0) {
      dx = int16_t(F[0] / 7);
      dy = int16_t(F[1] / 7);
    } else {
      const int64_t len = int64_t(std::sqrt(ff));
      dx = int16_t((int64_t(F[0]) * 4096 / len) / 7);
      dy = int16_t((int64_t(F[1]) * 4096 / len) / 7);
    }
  }
  auto jittered = [&](int* out) {
    // The explosion spot is the CG, shifted on each axis by Rand32Critical(818) minus 409.
    for (int i = 0; i < 3; ++i) out[i] = CG[i] + int(Rand32Critical(818)) - 409;
  };
  auto wood = [&](int16_t vx, int16_t vy, int amount, uint32_t a, uint32_t b, bool tinted) {
    addEmitter<WoodEmitter>(P0, vx, vy, amount, a, b, tinted, L);
  };
  auto paper = [&](int count, int16_t size, uint32_t a, uint32_t b, bool textured) {
    addEmitter<PaperEmitter>(P0, count, size, a, b, textured, L);
  };
  // R32 is 1.5 times R. The kinds with a drift use it for a larger spread.
  const int R32 = (3 * R) / 2;

  switch (kind) {
    case kSmashFountain:
      waterJetSmash(l, F);
      break;
    case 10:
      sixGlass(l);
      break;
    case 11: case 12: case 24: case 36:
      wood(dx, dy, R, 0x2d4b5c, 0x2d4b5c, true);
      break;
    case 13: case 37:
      addEmitter<GarbageEmitter>(P0, int16_t((int64_t(R) * 490) >> 12), false);
      break;
    case 14:
      paper(7, 491, 0xc3986e, 0xbebebe, true);
      break;
    // Clearing smashed makes smash() treat the prop as unbroken: it is not hidden or made
    // non-solid for having been smashed.
    case kSmashWhole:
      l.smashed = false;
      break;
    case 20:
      wood(0, 0, R, 0x3c64f0, 0xffffff, true);
      l.solid = false;
      break;
    case 21: {
      int at[3];
      jittered(at);
      game.addBigExplosion(at, 7, 4096, F);
      game.fires.start(game, P0, Fires::Ground, 0, 900, 0, true, false, nullptr, true);
      break;
    }
    case 22:
      paper(7, 737, 0xdedede, 0xdedede, false);
      break;
    case 23: case 30:
      setOnFire(game, l);
      // A small push not made by a vehicle gives the hot dog explosion; any other gives the prop
      // explosion. setOnFire's own smash returns at once, because smashed is already set.
      if (mag <= 50 && !byVehicle)
        game.addHotDogExplosion(CG, F);
      else
        game.addPropExplosion(CG, 2252);
      break;
    case 26: case 27:
      slats(l, point, F, kind, otherPos, otherVel, L);
      break;
    case 28: {
      int at[3];
      jittered(at);
      game.addPropExplosion(at, 4096);
      l.solid = false;
      break;
    }
    case 29: wood(0, 0, R, 0x91918a, 0x42687e, true); break;
    case 32: wood(dx, dy, R32, 0x91918a, 0x42687e, false); break;
    case 33: wood(dx, dy, R32, 0x2222b1, 0xffffff, false); break;
    case 34: wood(dx, dy, R32, 0x407648, 0x407648, false); break;
    case 35: {
      // The trail stays linked through l.emitter. update() moves it with the body and stops it
      // once the body leaves physics.
      GarbageEmitter* trail = addEmitter<GarbageEmitter>(P0, int16_t((int64_t(R) * 818) >> 12), true);
      l.emitter = EmitterRef<GarbageEmitter>(trail);
      break;
    }
    case 39: {
      // Rand16NonCritical(2) picks one of the two first colours at random.
      const uint32_t a = Rand16NonCritical(2) == 0 ? 0x204237u : 0x2f414du;
      wood(dx, dy, R, a, 0xb9c5cc, true);
      break;
    }
    case 41:
      wood(dx, dy, R / 2, 0x699b4b, 0x699b4b, true);
      sixGlass(l);
      break;
    case 42:
      wood(0, 0, R, 0x465a6e, 0x5a735f, true);
      paper(4, 573, 0xf0b973, 0xaac8dc, false);
      break;
    case 43: {
      const uint32_t b = Rand16NonCritical(2) == 0 ? 0x8223e6u : 0xffffffu;
      wood(0, 0, R, 0x6e8c96, b, true);
      break;
    }
    case 44: wood(0, 0, R, 0x3c3c9b, 0x8c5555, true); break;
    case 45: wood(0, 0, R, 0x3c3c9b, 0x828282, true); break;
    case 46: case 49: wood(0, 0, R, 0x4b5a64, 0x4b5a64, true); break;
    case 47: wood(0, 0, R, 0x828282, 0x828282, true); break;
    case 48: wood(0, 0, R, 0x964bbe, 0x964bbe, true); break;
    case 50:
      wood(0, 0, R, 0x8c7850, 0x8c7850, true);
      l.solid = false;
      break;
    case 51: wood(dx, dy, R32, 0xffffff, 0xffffff, false); break;
    case 52: wood(dx, dy, R32, 0x6e8c8c, 0x6e8c8c, true); break;
    case 53: wood(dx, dy, R32, 0x233c23, 0x233c23, true); break;
    case 54: wood(dx, dy, R32, 0x375064, 0x375064, true); break;
    case 55: wood(dx, dy, R32, 0x8296a0, 0x8296a0, true); break;
    default:  // tilts and pushes only, or nothing
      break;
  }
}
