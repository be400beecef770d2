// The walking body's animation: the pair chosen from the gait, the weapon
// and the door push, how it steps, one-shot pairs and riding.
#include <cstdint>

#include "vehicles/player.h"
#include "world/pedsprites.h"

namespace {

// Without sprites or an animation table the animation functions leave positions untouched, and
// stepOneShot() counts that as finished.
bool hasSprites(const PedSprites* sprites) { return sprites && !sprites->animTable.empty(); }

bool bit(uint32_t flags, int n) { return (flags >> n) & 1u; }

// The upper animation a weapon chooses and how it steps.
struct UpperChoice {
  int a;                // relative id
  bool pinned = false;  // held at its first frame
  bool paced = false;   // follows the walk cycle; still while standing
};

// The walking and standing pose of the heavy weapons of kind 3.
int kind3Idle(bool moving) { return moving ? 240 : 214; }

// Chooses a weapon kind's upper animation. setOrR prefers the `set` pose, then the `r` pose; when
// neither applies it returns false and leaves c.a as passed in (the gait or fight-stance pose),
// which some kinds then mark paced. Kinds not listed leave c unchanged.
void generalTable(UpperChoice& c, uint32_t kind, uint32_t state, bool set, bool r, bool b0, bool b1, bool moving) {
  auto setOrR = [&](int setA, int rA) {
    if (set) {
      c.a = setA;
    } else if (r) {
      c.a = rA;
    } else {
      return false;
    }
    return true;
  };
  switch (kind) {
    case 1:
    case 2:
      if ((state != 0 && !b0) || b1) {
        c.a = 256;
        c.pinned = b1;
      } else {
        c.a = 257;
        c.paced = true;
      }
      break;
    case 3:
      if ((state != 0 && !b0) || b1) {
        c.a = 232;
        c.pinned = b1;
      } else {
        c.a = kind3Idle(moving);
        c.paced = true;
      }
      break;
    case 4:
      if (state != 0 && !b0) {
        c.a = 230;
      } else {
        c.a = 229;
        c.paced = true;
      }
      break;
    case 5:
    case 7:
    case 19:
      setOrR(234, 220);
      c.pinned = b1;
      break;
    case 6:
      setOrR(231, 221);
      break;
    case 8:
    case 9:
      if (!setOrR(239, 222)) c.paced = true;
      break;
    case 10:
    case 11:
    case 12:
      if (!setOrR(238, 223)) {
        c.a = 236;
        c.paced = true;
      }
      c.pinned = b1;
      break;
    case 13:
    case 14:
      if (!setOrR(237, 222)) {
        c.a = 236;
        c.paced = true;
      }
      break;
    case 15:
      if (!setOrR(242, 223)) {
        c.a = 241;
        c.paced = true;
      }
      break;
    case 16:
    case 17:
    case 18: {
      static constexpr int kAimed[3] = {223, 224, 235};
      static constexpr int kHeld[3] = {228, 227, 236};
      if (r) {
        // Indexed by kind − 16: kind 17 gives 224 when r, else 227, paced.
        c.a = kAimed[kind - 16];
      } else {
        c.a = kHeld[kind - 16];
        c.paced = true;
      }
      break;
    }
    default:
      break;
  }
}

// The firing poses (state 1): most kinds take their `set` pose outright, several of them pinned;
// kinds 16–18 use the general table without `set`, so r still picks the aimed pose over the held
// one.
void firingTable(UpperChoice& c, uint32_t kind, bool r, bool b0, bool moving) {
  switch (kind) {
    case 1:
    case 2:
      c.a = 256;
      c.pinned = true;
      break;
    case 3:
      c.a = 232;
      c.pinned = true;
      break;
    case 4:
      if (!b0) {
        c.a = 230;
      } else {
        c.a = 229;
        c.paced = true;
      }
      break;
    case 5:
    case 7:
    case 19:
      c.a = 234;
      c.pinned = true;
      break;
    case 6:
      c.a = 231;
      break;
    case 8:
    case 9:
      c.a = 239;
      break;
    case 10:
    case 11:
    case 12:
      c.a = 238;
      c.pinned = true;
      break;
    case 13:
    case 14:
      c.a = 237;
      break;
    case 15:
      c.a = 242;
      break;
    case 16:
    case 17:
    case 18:
      generalTable(c, kind, 1, false, r, b0, false, moving);
      break;
    default:
      break;
  }
}

// State 4 without flag bits 1 or 2: only kinds 1–4 look at flag 0, the others take a fixed pose.
void stateFourTable(UpperChoice& c, uint32_t kind, bool b0, bool moving) {
  switch (kind) {
    case 1:
    case 2:
      if (b0) {
        c.a = 257;
        c.paced = true;
      } else {
        c.a = 256;
      }
      break;
    case 3:
      if (!b0) {
        c.a = 232;
      } else {
        c.a = kind3Idle(moving);
        c.paced = true;
      }
      break;
    case 4:
      if (!b0) {
        c.a = 230;
      } else {
        c.a = 229;
        c.paced = true;
      }
      break;
    case 5:
    case 7:
    case 19:
      c.a = 220;
      break;
    case 6:
      c.a = 221;
      break;
    case 8:
    case 9:
    case 13:
    case 14:
      c.a = 222;
      break;
    case 10:
    case 11:
    case 12:
    case 15:
    case 16:
      c.a = 223;
      break;
    case 17:
      c.a = 224;
      break;
    case 18:
      c.a = 235;
      break;
    default:
      break;
  }
}

constexpr int kPunchLeft = 233;
constexpr int kPunchRight = 243;
constexpr uint8_t kFightIdle = 90;

// Unarmed: the punch alternates sides while it is thrown.
void chooseUnarmedPose(Player& body, UpperChoice& c) {
  // A punch picks its side from punchSide and flips it, so punching ticks alternate: punchSide 0
  // shows 243 and becomes 1, the next tick shows 233 and becomes 0.
  const bool punching = bit(body.weaponFlags, 1) || body.weaponState == 1;
  if (punching) {
    c.a = body.punchSide == 0 ? kPunchRight : kPunchLeft;
    body.punchSide = body.punchSide == 0 ? 1 : 0;
    c.pinned = true;
  } else if (body.weaponState != 0 && !bit(body.weaponFlags, 0)) {
    c.a = body.punchSide == 1 ? kPunchRight : kPunchLeft;
  }
  // Any punch pose keeps the fight stance up for 90 ticks, which fightIdle() counts down.
  if (c.a == kPunchLeft || c.a == kPunchRight) body.fightIdleTicks = kFightIdle;
}

void chooseWeaponPose(Player& body, UpperChoice& c, bool moving) {
  const uint32_t kind = body.weaponKind, state = body.weaponState, flags = body.weaponFlags;
  if (kind == 0) {
    chooseUnarmedPose(body, c);
    return;
  }
  const bool b0 = bit(flags, 0), b1 = bit(flags, 1);
  bool r = bit(flags, 4);
  // Checked in order: state 1 fires; state 2 and flag bits 1 or 2 take the `set` poses (state 4
  // then also forces r); a plain state 4 has its own table; every other state uses the general
  // table without `set`.
  if (state == 1) {
    firingTable(c, kind, r, b0, moving);
  } else if (state == 2) {
    generalTable(c, kind, state, true, r, b0, b1, moving);
  } else if (bit(flags, 1) || bit(flags, 2)) {
    if (state == 4) r = true;
    generalTable(c, kind, state, true, r, b0, b1, moving);
  } else if (state == 4) {
    stateFourTable(c, kind, b0, moving);
  } else {
    generalTable(c, kind, state, false, r, b0, b1, moving);
  }
}

// Steps one half of the pair at a speed, noting when a one-shot upper half
// reaches its end.
void stepUpper(Player& body, const PedSprites& sprites, int speed) {
  // For a one-shot animation a copy of the position is advanced first, only to learn whether this
  // step reaches its end; animDone then stays set until stepPair() changes animA.
  if (sprites.oneShot(body.animA)) {
    int trial = body.posA;
    if (sprites.advanceOneShot(body.animA, trial, speed)) body.animDone = 1;
  }
  body.posA = sprites.advance(body.animA, body.posA, speed);
}

// Takes the chosen pair (absolute ids) and steps it. `gaitPose` is set when
// the upper half is the gait's own and nothing overrode it.
void stepPair(Player& body, const PedSprites& sprites, int a, int b, int gaitB, bool gaitPose, const UpperChoice& c) {
  // Moving means any gait but standing; both halves then step at walkRate(), so the cycle keeps
  // pace with the ground speed.
  const bool moving = body.gait != 0;
  const int32_t rate = body.walkRate(body.gait);
  if (gaitPose) {
    if (moving) {
      // The gait pair keeps its phase across a change of gait, so the stride does not restart.
      if (a != body.animA || b != body.animB) body.switchPairKeepingPhase(a, b, sprites);
      body.posA = sprites.advance(body.animA, body.posA, rate);
      body.posB = sprites.advance(body.animB, body.posB, rate);
      return;
    }
    // Standing in the gait pose, the upper half holds its position and the lower half shows its
    // first frame.
    if (a != body.animA) {
      body.animA = a;
      body.posA = 0;
    }
    body.animB = b;
    body.posB = 0;
    if (c.pinned) body.posA = 0;
    return;
  }

  // A new half restarts from 0; a new upper half also clears animDone, which the door push waits
  // on.
  if (a != body.animA) {
    body.animA = a;
    body.posA = 0;
    body.animDone = 0;
  }
  if (b != body.animB) {
    body.animB = b;
    body.posB = 0;
  }
  if (moving) {
    body.posB = sprites.advance(body.animB, body.posB, rate);
  } else if (b == gaitB) {
    body.posB = 0;
  } else {
    body.posB = sprites.advanceOneFrame(body.animB, body.posB);
  }

  // A paced upper half stands still while the body stands and follows the walk rate while it
  // moves; the others step at 8. While moving, the pin comes after the step, so the one-shot end
  // test still runs.
  if (!moving) {
    if (c.pinned) body.posA = 0;
    if (!c.paced) stepUpper(body, sprites, 8);
  } else {
    stepUpper(body, sprites, c.paced ? rate : 8);
    if (c.pinned) body.posA = 0;
  }
}

constexpr int kDoorPush = 245;
constexpr uint8_t kDoorPushPlaying = 201;

}  // namespace

bool Player::fightIdle(int& a, int& b) {
  // Aiming raises the fight stance; kinds 5–9 have an aimed pose that replaces only a and clears
  // the stance. Otherwise a sprint or any weapon ends the stance, and unarmed it lasts while its
  // counter runs, with pair 104/105.
  if (aiming) {
    fightIdleTicks = kFightIdle;
    int aimed = -1;
    if (weaponKind == 5 || weaponKind == 7) aimed = 234;
    if (weaponKind == 8 || weaponKind == 9) aimed = 239;
    if (weaponKind == 6) aimed = 231;
    if (aimed >= 0) {
      fightIdleTicks = 0;
      a = aimed;
      return true;
    }
  }
  if (gait == 3 || weaponKind != 0) {
    fightIdleTicks = 0;
    return false;
  }
  if (fightIdleTicks == 0) return false;
  --fightIdleTicks;
  a = 104;
  b = 105;
  return true;
}

void Player::playOneShot(int a, int b, bool mirror, bool keepGait) {
  const int base = static_cast<int>(model) * PedSprites::kPerModel;
  animA = a + base;
  animB = b + base;
  posA = posB = 0;
  oneShotTicks = 0;
  doneA = doneB = 0;
  facingTurn = 0;
  mirrored = mirror;
  if (!keepGait) gait = 0;
}

bool Player::stepOneShot(const PedSprites* sprites) {
  // The tick count saturates instead of wrapping.
  if (oneShotTicks != 0xFFFFFFFFu) ++oneShotTicks;
  if (!hasSprites(sprites)) return true;
  // True only once both halves had finished before this call, so the tick that finishes them still
  // returns false.
  if (doneA && doneB) return true;
  if (!doneA) doneA = sprites->advanceOneShot(animA, posA, 8);
  if (!doneB) doneB = sprites->advanceOneShot(animB, posB, 8);
  return false;
}

void Player::switchPairKeepingPhase(int a, int b, const PedSprites& sprites) {
  const int64_t na = sprites.numFrames(a);
  auto convert = [&](int oldAnim, int oldPos, int64_t frames) -> int32_t {
    const int64_t oldFrames = oldAnim >= 0 ? sprites.numFrames(oldAnim) : 0;
    if (oldFrames <= 0) return 0;
    // Rescales the position to the same fraction of the new length, with four extra bits before
    // the shift. E.g. posA 1280 (frame 5 of 10) into 20 frames: 1280 × 20 × 16 / 10 = 40960, >> 4
    // = 2560, frame 10. No old animation or no frames gives 0.
    return static_cast<int32_t>((int64_t{oldPos} * frames * 16 / oldFrames) >> 4);
  };
  const int32_t newA = convert(animA, posA, na);
  const int64_t nb = sprites.numFrames(b);
  // When B has as many frames as the new A it takes A's converted position, keeping the halves in
  // step; the old animA and animB are read before being replaced.
  posB = nb == na ? newA : convert(animB, posB, nb);
  posA = newA;
  animA = a;
  animB = b;
}

void Player::ride(int a, int b, const PedSprites* sprites) {
  // These are cleared even without sprites.
  facingTurn = 0;
  oneShotTicks = 0;
  mirrored = 0;
  if (!hasSprites(sprites)) return;
  const int base = static_cast<int>(model) * PedSprites::kPerModel;
  if (a + base != animA || b + base != animB) switchPairKeepingPhase(a + base, b + base, *sprites);
  posA = sprites->advance(animA, posA, 8);
  posB = sprites->advance(animB, posB, 8);
}

void Player::animate(const PedSprites* sprites) {
  // The frame of A before this tick's step.
  lastFrameA = posA >> 8;
  facingTurn = 0;
  oneShotTicks = 0;
  if (!hasSprites(sprites)) return;
  mirrored = 0;
  const int base = static_cast<int>(model) * PedSprites::kPerModel;
  const bool moving = gait != 0;

  // Swimming uses pair 38/39 while moving or 218/219 when still, stepped at 8 whatever the gait.
  if (swimming) {
    const int a = (moving ? 38 : 218) + base;
    if (a != animA || a + 1 != animB) switchPairKeepingPhase(a, a + 1, *sprites);
    posA = sprites->advance(animA, posA, 8);
    posB = sprites->advance(animB, posB, 8);
    return;
  }

  // Gait pairs (relative ids): stand 0/1, walk 2/3, run 4/5, sprint 160/161; a non-player sprint
  // uses 162/163.
  static constexpr int kGaitPair[4] = {0, 2, 4, 160};
  const int gaitA = gait == 3 && !isPlayer ? 162 : kGaitPair[gait & 3];
  const int gaitB = gaitA + 1;
  UpperChoice upper{gaitA};
  int b = gaitB;
  bool overridden = false;

  // The fight stance and weapon poses apply only to the player; the stance's lower half replaces
  // the gait's only while standing, and a weapon pose may still replace its upper half.
  if (isPlayer) {
    int fa = upper.a, fb = b;
    if (fightIdle(fa, fb)) {
      overridden = true;
      upper.a = fa;
      if (!moving) b = fb;
    }
    chooseWeaponPose(*this, upper, moving);
  }

  // A requested door push starts pose 245, then holds it over any weapon pose until animDone marks
  // its end.
  if (doorPush == kDoorPushRequested) {
    doorPush = kDoorPushPlaying;
    upper.a = kDoorPush;
  } else if (doorPush == kDoorPushPlaying) {
    if (animDone) {
      doorPush = 0;
    } else {
      upper.a = kDoorPush;
    }
  }

  // gaitPose holds only when the fight stance did not override and the upper half is still the
  // gait's own.
  stepPair(*this, *sprites, upper.a + base, b + base, gaitB + base, !overridden && upper.a == gaitA, upper);
}
