// Hits on the walking body: the damage percent and armour, blasts, knocks,
// water jets and vehicles, and the reactions that a hit starts: staggering,
// falling, lying on the ground and getting up again.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/random.h"
#include "vehicles/player.h"
#include "base/fixedpoint.h"
#include "vehicles/vehicle.h"

namespace {

// Reaction kinds and their pairs (relative ids; where two are given the
// first is for a body falling forward).
enum Reaction : int32_t {
  // A negative reaction means none is running; every check for an active reaction in this code is
  // reaction >= 0.
  kNone = -1,
  kStagger = 1,
  kLying = 2,
  kGettingUp = 5,
  kKnockedOver = 6,
  kThrown = 7,
  kLifted = 14,
};

// Two animation ids relative to the model's block: startPose puts a into animA and b into animB.
struct Pair {
  int a, b;
};
constexpr Pair kStaggerPair{18, 19};
constexpr Pair kDropPair{24, 25};  // lying on the back; also the fall of a body that dies standing
constexpr Pair kLyingForward{26, 27};
constexpr Pair kGetUpForward{30, 31}, kGetUpBack{28, 29};
constexpr Pair kKnockedForward{40, 41}, kKnockedBack{42, 43};
constexpr Pair kThrownForward{44, 45}, kThrownBack{46, 47};
constexpr Pair kLiftedForward{50, 51}, kLiftedBack{48, 49};

constexpr int32_t kLiftHeight = 8192;      // a water jet or a slower car lifts the body two units
constexpr int32_t kThrownUpSpeed = 81920;  // 20 units/s upward
// countTick stops at this value, so a stopped counter never wraps back to zero.
constexpr uint32_t kCounterStopped = 0xFFFFFFFFu;

// Each hit entry point and takeDamage check this first, so a dead, seated, puppet or at-vehicle
// body ignores hits.
bool immune(const Player& body) { return body.dead || body.atVehicle || body.seated || body.puppet; }

void countTick(uint32_t& ticks) {
  if (ticks != kCounterStopped) ++ticks;
}

// Lets the armour absorb a and returns the rest.
uint64_t absorb(Player& body, uint64_t a) {
  // Armour is read clamped to 0..127 and written back from that clamp. Example: with armour 10, a
  // = 25 leaves armour 0 and returns 15, while a = 4 leaves armour 6 and returns 0.
  const uint64_t held = static_cast<uint64_t>(std::clamp<int32_t>(body.armour, 0, 127));
  const uint64_t m = std::min(a, held);
  body.armour = static_cast<int32_t>(held - m);
  return a - m;
}

// Flips the double-armour toggle; true when it was set before.
bool flipToggle(Player& body) {
  const bool was = body.armourToggle != 0;
  body.armourToggle = !was;
  return was;
}

// Subtracts in 64 bits so a large a cannot overflow. dead is set whenever the result is 0 or
// below, and the stored health is clamped to 0..INT32_MAX.
void loseHealth(Player& body, int64_t a) {
  const int64_t h = int64_t{body.health} - a;
  body.dead = h <= 0;
  body.health = static_cast<int32_t>(std::clamp<int64_t>(h, 0, INT32_MAX));
}

void startPose(Player& body, Pair pair) {
  // Ids are offset into this model's block. Clearing gait, both positions, the one-shot ticks and
  // the flags restarts both halves from position 0, unmirrored.
  const int32_t base = static_cast<int32_t>(body.model) * 275;
  body.gait = 0;
  body.posA = body.posB = 0;
  body.oneShotTicks = 0;
  body.mirrored = body.doneA = body.doneB = body.facingTurn = 0;
  body.animA = pair.a + base;
  body.animB = pair.b + base;
}

void startReaction(Player& body, int32_t kind, Pair pair) {
  body.reaction = kind;
  body.reactionTicks = 0;
  startPose(body, pair);
}

Pair pairFor(const Player& body, Pair forward, Pair back) { return body.fallForward ? forward : back; }

void lieDown(Player& body) { startReaction(body, kLying, pairFor(body, kLyingForward, kDropPair)); }

// The body drops where it stands.
void dropDead(Player& body) {
  // With fallForward cleared, later poses such as lying and getting up pick the back-falling
  // pairs.
  body.fallForward = 0;
  startReaction(body, kLying, kDropPair);
}

// The dot product is taken in 64 bits. A perpendicular direction counts as not forward.
bool facesAlong(const Player& body, const int* direction) {
  return int64_t{body.facing[0]} * direction[0] + int64_t{body.facing[1]} * direction[1] +
             int64_t{body.facing[2]} * direction[2] >
         0;
}

// The 4.12 sine and cosine of the heading of a horizontal direction.
void headingVector(const int* direction, int32_t out[2]) {
  constexpr float k = 9.587378e-5f;  // 2π / 65536
  // atan2(x, y) measures the heading from +y toward +x. Multiplying by 10430 gives about 65536 per
  // turn, matching k, truncated toward zero.
  const float angle =
      std::trunc(::atan2f(static_cast<float>(direction[0]), static_cast<float>(direction[1])) * 10430.0f);
  const int32_t theta = static_cast<int32_t>(std::clamp(angle, -32768.0f, 32767.0f));
  out[0] = static_cast<int32_t>(std::trunc(::sinf(static_cast<float>(theta) * k) * 4096.0f));
  // Adding a quarter turn (16384) gives the cosine. Both values are scaled by 4096 and truncated,
  // so heading 0 yields about {0, 4096}.
  out[1] = static_cast<int32_t>(std::trunc(::sinf(static_cast<float>(theta + 16384) * k) * 4096.0f));
}

// Below half a unit per second a lying or sliding body stops.
constexpr int64_t kStopSpeedSq = 4194303;

void stopHorizontally(Player& body) { body.vel[0] = body.vel[1] = 0; }

int64_t horizontalSpeedSq(const Player& body) {
  return int64_t{body.vel[0]} * body.vel[0] + int64_t{body.vel[1]} * body.vel[1];
}

// Takes up to 2720 (about 0.66 units/s) off the horizontal speed.
void brake(Player& body) {
  const int64_t v2 = horizontalSpeedSq(body);
  // Stopping at or below the threshold also keeps s at least 2048 for the division below.
  if (v2 <= kStopSpeedSq) {
    stopHorizontally(body);
    return;
  }
  // Each component loses its share of d along the velocity, so the direction is kept. Example: vel
  // (8192, 0) gives s = 8192 and d = 2720, so vel[0] becomes 5472.
  const int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(v2)));
  const int64_t d = std::min<int64_t>(s, 2720);
  for (int i = 0; i < 2; ++i) body.vel[i] -= static_cast<int32_t>(((int64_t{body.vel[i]} * 4096 / s) * d) >> 12);
}

// Lying, getting up and staggering bodies brake; the others are slowed by a
// drag that grows with speed and is ten times stronger on the ground.
void slide(Player& body) {
  const int64_t v2 = horizontalSpeedSq(body);
  if (v2 <= kStopSpeedSq) {
    stopHorizontally(body);
    return;
  }
  if (body.reaction == kStagger || body.reaction == kLying || body.reaction == kGettingUp) {
    brake(body);
    return;
  }
  const int64_t grip = body.onGround ? 40 : 4;
  // f is a 4.12 drag fraction that grows with speed squared, held between 40 and 4014. Example on
  // the ground with vel (40960, 0): 409600 × 17 >> 9 = 13600, × 40 >> 12 = 132, so vel[0] becomes
  // 40960 × 3964 >> 12 = 39640.
  const int64_t f = std::clamp<int64_t>(((((v2 >> 12) * 17) >> 9) * grip) >> 12, 40, 4014);
  for (int i = 0; i < 2; ++i) body.vel[i] = static_cast<int32_t>((int64_t{body.vel[i]} * (4096 - f)) >> 12);
}

}  // namespace

// ---------------------------------------------------------------------------
// Armour and damage

void Player::setArmour(unsigned a) { armour = static_cast<int32_t>(std::min(a, 127u)); }

// Adds in 64 bits to the clamped armour and caps the sum at 127, so a huge a cannot overflow.
void Player::giveArmour(unsigned a) {
  armour = static_cast<int32_t>(std::min<int64_t>(std::clamp<int32_t>(armour, 0, 127) + int64_t{a}, 127));
}

// Clearing the toggle makes the first small hit after this call blocked and the second let
// through.
void Player::setHasDoubleArmour(bool on) {
  doubleArmour = on;
  armourToggle = 0;
}

// The percent applied to later hits, capped at 255.
void Player::setDamagePercentScale(unsigned percent) { damageScale = static_cast<uint8_t>(std::min(percent, 255u)); }

// With double armour, a hit of 0 or 1 alternates between being dropped and passing to the armour,
// and larger hits are halved (rounding down) first. Example: a = 7 with armour 2 leaves left = 3
// and returns 1.
unsigned Player::reduceArmour(unsigned a) {
  uint64_t left = a;
  if (doubleArmour) {
    if (a < 2) {
      if (!flipToggle(*this)) return 0;
    } else {
      left = a / 2;
    }
  }
  return static_cast<unsigned>(absorb(*this, left));
}

// Scales a by damageScale percent. A nonzero a scaling below 100 becomes 1. Non-players get the
// scaled value without armour or toggle. Players with double armour alternate on scaled values
// below 200 and halve larger ones. Example: a = 30, scale 100, double armour, armour 5: r = 15,
// absorb returns 10.
int Player::fixDamageForArmour(unsigned a) {
  const uint64_t s = uint64_t{a} * damageScale;
  uint64_t r;
  if (s < 100 && a != 0) {
    if (!isPlayer) return 1;
    r = 1;
    if (doubleArmour && !flipToggle(*this)) return 0;
  } else {
    r = s / 100;
    if (!isPlayer) return static_cast<int>(std::min<uint64_t>(r, INT_MAX));
    if (doubleArmour && s < 200) {
      if (!flipToggle(*this)) return 0;
    } else if (doubleArmour) {
      r = s / 200;
    }
  }
  return static_cast<int>(std::min<uint64_t>(absorb(*this, r), INT_MAX));
}

// Returns true only when this hit leaves the body dead; a raw hit skips the percent and the
// armour. A death during a running reaction leaves that reaction in place, and actReaction later
// lays the body down.
bool Player::takeDamage(int amount, bool raw) {
  if (immune(*this) || amount <= 0) return false;
  uint64_t a = static_cast<uint64_t>(amount);
  if (!raw) {
    const uint64_t s = a * damageScale;
    if (!isPlayer) {
      // Without player rules armour counts for nothing and a hit costs at least 1.
      a = s >= 100 ? s / 100 : 1;
    } else if (!doubleArmour) {
      // A player's hit costs at least 1 before the armour takes its share.
      a = absorb(*this, s >= 100 ? s / 100 : 1);
    } else if (s >= 200) {
      a = absorb(*this, s / 200);
    } else {
      // Double armour lets every second small hit through.
      a = flipToggle(*this) ? absorb(*this, 1) : 0;
    }
  }
  loseHealth(*this, static_cast<int64_t>(a));
  if (!dead) return false;
  if (reaction >= 0) return true;
  hitTicks = 0;
  dropDead(*this);
  return true;
}

// ---------------------------------------------------------------------------
// Hits

bool Player::explosionHit(int damage, const int* direction) {
  // Damage lands even while reacting, but only a body that was not reacting is thrown. The result
  // is true when such a body died or was thrown.
  if (immune(*this)) return false;
  const bool reacting = reaction >= 0;
  takeDamage(damage, false);
  if (reacting) return false;
  if (dead) return true;
  hitTicks = 0;
  fallForward = facesAlong(*this, direction);
  int32_t along[2];
  headingVector(direction, along);
  // The heading's 4.12 unit times 40 gives twice the horizontal speed of knockedOff.
  vel[0] = along[0] * 40;
  vel[1] = along[1] * 40;
  vel[2] = kThrownUpSpeed;
  startReaction(*this, kThrown, pairFor(*this, kThrownForward, kThrownBack));
  onGround = 0;
  airTicks = 1;  // no ground forgiveness for a thrown body
  return true;
}

// Same flow as explosionHit with a fixed damage of 1. When Rand16Critical(8) returns 0, the body
// also gets Rand16Critical(15) × 4096 upward.
bool Player::knockedOff(const int* direction) {
  if (immune(*this)) return false;
  const bool reacting = reaction >= 0;
  takeDamage(1, false);
  if (reacting) return false;
  if (dead) return true;
  hitTicks = 0;
  fallForward = facesAlong(*this, direction);
  int32_t along[2];
  headingVector(direction, along);
  vel[0] = along[0] * 20;
  vel[1] = along[1] * 20;
  vel[2] = 0;
  if (Rand16Critical(8) == 0) vel[2] = static_cast<int32_t>(Rand16Critical(15)) * 4096;
  startReaction(*this, kKnockedOver, pairFor(*this, kKnockedForward, kKnockedBack));
  onGround = 0;
  airTicks = 1;
  return true;
}

// Costs no health. A reacting body is left alone, and the body is raised rather than given a
// speed.
bool Player::waterHit(const int* direction) {
  if (immune(*this) || reaction >= 0) return false;
  hitTicks = 0;
  fallForward = facesAlong(*this, direction);
  pos[2] += kLiftHeight;
  startReaction(*this, kLifted, pairFor(*this, kLiftedForward, kLiftedBack));
  onGround = 0;
  airTicks = 1;
  return true;
}

bool Player::vehicleImpact(const Vehicle& vehicle, const int* direction, bool soft) {
  if (immune(*this)) return false;
  const int16_t* right = vehicle.orient;
  const int16_t* forward = vehicle.orient + 3;
  const int64_t halfWidth = vehicle.halfExt[0];
  const int64_t halfLength = vehicle.halfExt[1];
  int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = int64_t{pos[i]} - vehicle.pos[i];
  // lat and lon are the body's offset from the vehicle's centre along its 4.12 right and forward
  // rows; >> 12 brings them back to position units.
  const int64_t lat = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) >> 12;
  const int64_t lon = (d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2]) >> 12;
  if (std::abs(lat) > halfWidth) return false;  // beside the vehicle
  const int64_t travel = int64_t{forward[0]} * vehicle.vel[0] + int64_t{forward[1]} * vehicle.vel[1] +
                         int64_t{forward[2]} * vehicle.vel[2];
  // ahead is measured along the vehicle's travel, so a reversing vehicle hits with its rear.
  const int64_t ahead = travel >= 0 ? lon : -lon;
  // The test means ahead < (2456 − halfLength) / 2. Example: halfLength 8192 rejects ahead below
  // −2868.
  if (ahead * 4096 < (2456 - halfLength) * 2048) return false;  // behind its front part
  // Example: halfWidth 4096 and halfLength 8192 pass over bodies with |lon| < 7373 and |lat| >
  // 3072.
  if (std::abs(lon) < halfLength - 819 && std::abs(lat) > (3 * halfWidth) >> 2) return false;  // along a flank

  int at[3] = {pos[0], pos[1], pos[2]};
  int u[3];
  vehicle.velocityAt(at, u);
  const int64_t q = int64_t{u[0]} * u[0] + int64_t{u[1]} * u[1] + int64_t{u[2]} * u[2];
  if (q <= 1358958591) return false;  // not faster than 9 units/s

  const bool fast = (q >> 12) > 2560000;  // faster than 25 units/s
  int32_t damage;
  if (fast) {
    damage = soft ? 15 : 255;
  } else {
    // Dropping the low 12 bits of q before the root, speeds below 40300 cost 5, and others cost a
    // / 4030 halved. Example: a = 80600 gives 20 >> 1 = 10.
    const int64_t a = static_cast<int64_t>(std::sqrt(static_cast<double>(q & ~int64_t{0xFFF})));
    damage = a < 40300 ? 5 : static_cast<int32_t>(std::min<int64_t>(a / 2 / 2015, 50) >> 1);
  }
  // A vehicle's damage bypasses the percent and the armour.
  loseHealth(*this, damage);
  // While a reaction runs, the health is still lost but the pose stays and the result is false.
  if (reaction >= 0) return false;
  hitTicks = 0;
  if (dead) {
    dropDead(*this);
    return true;
  }

  const int64_t flat[3] = {direction[0], direction[1], 0};
  int32_t n[3];
  fixedpoint::unitDivRound4096F(flat, n);
  fallForward = int64_t{facing[0]} * n[0] + int64_t{facing[1]} * n[1] > 0;
  // A fast vehicle throws the body like a blast; a slower one lifts it like a water jet.
  if (fast) {
    vel[0] = n[0] * 40;
    vel[1] = n[1] * 40;
    vel[2] = kThrownUpSpeed;
    startReaction(*this, kThrown, pairFor(*this, kThrownForward, kThrownBack));
  } else {
    pos[2] += kLiftHeight;
    startReaction(*this, kLifted, pairFor(*this, kLiftedForward, kLiftedBack));
  }
  onGround = 0;
  airTicks = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Reactions

void Player::reactionPose(int kind) {
  // Any kind without a case gets the drop pair, yet the kind itself is still stored. Only getting
  // up clears recoverTicks.
  Pair pair = kDropPair;
  switch (kind) {
    case kStagger: pair = kStaggerPair; break;
    case kLying: pair = pairFor(*this, kLyingForward, kDropPair); break;
    case kGettingUp: pair = pairFor(*this, kGetUpForward, kGetUpBack); break;
    case kKnockedOver: pair = pairFor(*this, kKnockedForward, kKnockedBack); break;
    case kThrown: pair = pairFor(*this, kThrownForward, kThrownBack); break;
    case kLifted: pair = pairFor(*this, kLiftedForward, kLiftedBack); break;
    default: break;
  }
  if (kind == kGettingUp) recoverTicks = 0;
  startReaction(*this, kind, pair);
}

// One tick of the current reaction. Returns true when a thrown body lands past its flight frames
// or its throw finishes, or when a stagger ends and the reaction is cleared.
bool Player::actReaction(const PedSprites* sprites, bool heldDown) {
  if (reaction < 0) return false;
  ++reactionTicks;
  countTick(hitTicks);
  if (reaction == kStagger || reaction == kGettingUp) countTick(recoverTicks);
  const bool finished = stepOneShot(sprites);  // also counts oneShotTicks

  switch (reaction) {
    case kThrown: {
      // The flight frames repeat until the body comes down.
      const int32_t limit = fallForward ? 1792 : 1280;
      if (!onGround) {
        // Airborne, a forward throw steps back 1024 (four frames of 256) each time it passes 1792,
        // and a back throw holds at 1280.
        if (fallForward && posA > 1792) posA -= 1024;
        if (!fallForward && posA > 1280) posA = 1280;
      }
      const bool landing = onGround && posA > limit;
      if (finished) {
        lieDown(*this);
        // lieDown has already switched the kind to kLying, so braking follows the lying rules.
        brake(*this);
        return true;
      }
      slide(*this);
      return landing;
    }
    case kKnockedOver:
    case kLifted:
      if (finished) {
        lieDown(*this);
        brake(*this);
      } else {
        slide(*this);
      }
      return false;
    case kLying:
      // Because reactionTicks restarts at 0 when lying begins, the body lies at least 30 ticks. A
      // dead body never gets up.
      if (reactionTicks <= 29 || dead) {
        brake(*this);
      } else if (!onGround) {
        slide(*this);
      } else if (vel[2] > 0) {
        brake(*this);
      } else if (heldDown) {
        slide(*this);  // something lies on the body: it cannot get up yet
      } else {
        startReaction(*this, kGettingUp, pairFor(*this, kGetUpForward, kGetUpBack));
        recoverTicks = 0;
        brake(*this);
      }
      return false;
    case kGettingUp:
      if (!finished) {
        brake(*this);
      } else if (dead) {
        lieDown(*this);
        slide(*this);
      } else {
        // recoverTicks is not reset here, so it keeps counting through getting up and the stagger.
        startReaction(*this, kStagger, kStaggerPair);
        slide(*this);
      }
      return false;
    case kStagger:
      if (!finished) {
        slide(*this);
        return false;
      }
      if (dead) {
        lieDown(*this);
        brake(*this);
        return false;
      }
      resetReaction();
      return true;
    default:
      // An unknown reaction id left by reactionPose only slides.
      slide(*this);
      return false;
  }
}

// animA = -1 makes render draw nothing until a new pose is set.
void Player::resetReaction() {
  reaction = kNone;
  reactionTicks = 0;
  hitTicks = recoverTicks = 0;
  oneShotTicks = 0;
  animA = animB = -1;
  gait = gaitTicks = 0;
}

// Health 127 and scale 100 leave hits at their full amount.
void Player::resetDamageState() {
  health = 127;
  armour = 0;
  doubleArmour = armourToggle = 0;
  damageScale = 100;
  dead = 0;
  resetReaction();
}
