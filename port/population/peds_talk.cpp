// What a ped looks at, and the chats of ordinary peds: the initiator picks
// the ped it looks at, the partner walks up beside it, and the two take
// turns speaking (a voice comment and a few gestures per turn) until the
// initiator has said its lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"

namespace {

using Ped = Pedestrians::Ped;

constexpr int kInitiator = 1;
constexpr int kPartner = 2;

// Talk states.
constexpr int kLooking = 0;     // initiator: looking for its partner
constexpr int kWaiting = 1;     // initiator: waiting for the partner
constexpr int kSpeaking = 10;   // both: speaking a turn
constexpr int kListening = 11;  // both
constexpr int kOver = 12;       // both: the conversation is over
constexpr int kApproach = 20;   // partner: walking up
constexpr int kArrived = 21;    // partner: arrived or finished a turn

constexpr int16_t kTalkCooldown = 840;  // 28 seconds
constexpr uint16_t kPartnerTurn = 60;
constexpr uint16_t kInitiatorTurn = 61;
constexpr uint32_t kGestureA = 266;
constexpr int kGestureB = 274;

constexpr int64_t kSightRange = 174080;  // 42.5 units
constexpr int64_t kSightRangeSquared = kSightRange * kSightRange;
constexpr int32_t kSightCone = 0x7FFFFF;  // about 60 degrees either side
constexpr int kLastNamedRecord = 55;
constexpr int kPlayerDriverType = 13;

bool inHitReaction(const Player& body) { return body.reaction >= 0; }

// The heading a partner keeps towards its initiator (radians × 10430).
int16_t talkHeading(const int32_t from[3], const int32_t to[3]) {
  const float angle = std::trunc(::atan2f(float(int64_t{to[0]} - from[0]), float(int64_t{to[1]} - from[1])) * 10430.0f);
  return static_cast<int16_t>(static_cast<int32_t>(angle));
}

// What a ped facing f sees: the points within 42.5 units of an eye 2.5
// units behind it and within about 60 degrees of its facing. The sensor
// asks about every ped and vehicle, so the eye and the cone's slack are
// worked out once and the far points turn down on one coordinate.
class Sight {
 public:
  explicit Sight(const Player& body) {
    int64_t slack = 0;
    for (int i = 0; i < 3; ++i) {
      facing_[i] = body.facing[i];
      eye_[i] = int64_t{body.pos[i]} - ((facing_[i] * 10240) >> 12);
      slack += std::abs(facing_[i]);
    }
    // Each rounded unit component is within one of 4096 v / |v|, so the
    // dot product below is at most 4096 (v . f) / |v| + |f0| + |f1| + |f2|:
    // a point whose exact value falls short of the cone by that slack
    // cannot pass it, and most points in range are turned down so before
    // the unit vector is worked out.
    edge_ = kSightCone - slack;
  }

  // How far from the body, along x or y, a point it sees may lie.
  int64_t reachFromBody(const Player& body) const {
    return kSightRange + std::max(std::abs(eye_[0] - body.pos[0]), std::abs(eye_[1] - body.pos[1]));
  }

  // Whether a point of the rectangle [x0, x1) x [y0, y1), or one within
  // `slack` of it along x and y, may be seen. With a level facing the
  // height only narrows the cone, so a rectangle wholly outside the cone
  // on the ground is turned down; with a facing that is not level every
  // rectangle may hold a point seen.
  bool mayLookInto(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t slack) const {
    if (facing_[2] != 0) return true;
    const auto reaches = [&](double nx, double ny) {
      const double x = double(nx > 0 ? x1 + slack : x0 - slack) - double(eye_[0]);
      const double y = double(ny > 0 ? y1 + slack : y0 - slack) - double(eye_[1]);
      return x * nx + y * ny > 0;
    };
    // The cone's sides, 61 degrees either side of the facing (the cone is
    // 60): a point seen lies ahead of both, by at least a degree.
    constexpr double kCos = 0.87461970713939574, kSin = 0.48480962024633706;  // of 29 degrees
    const double fx = double(facing_[0]), fy = double(facing_[1]);
    return reaches(fx * kCos + fy * kSin, fy * kCos - fx * kSin) && reaches(fx * kCos - fy * kSin, fy * kCos + fx * kSin);
  }

  // Points farther than kSightRange from the eye along x or y are never
  // seen.
  bool sees(const int32_t q[3]) const {
    const int64_t v[3] = {q[0] - eye_[0], q[1] - eye_[1], q[2] - eye_[2]};
    if (v[0] > kSightRange || v[0] < -kSightRange || v[1] > kSightRange || v[1] < -kSightRange) return false;
    return inRangeAndCone(v);
  }

 private:
  bool inRangeAndCone(const int64_t v[3]) const {
    const int64_t length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (length2 == 0 || length2 > kSightRangeSquared) return false;
    const int64_t vf = v[0] * facing_[0] + v[1] * facing_[1] + v[2] * facing_[2];
    if (vf <= 0 || __int128(4096 * vf) * (4096 * vf) <= __int128(edge_) * edge_ * length2) return false;
    int32_t unit[3];
    fixedpoint::spatialUnit4096F(v[0], v[1], v[2], unit);
    return unit[0] * facing_[0] + unit[1] * facing_[1] + unit[2] * facing_[2] > kSightCone;
  }

  int64_t eye_[3], facing_[3];
  int64_t edge_;
};

// The newest vehicle with an id that is not dead.
Vehicle* liveVehicle(Game& game, uint32_t id) {
  for (auto it = game.vehicles.rbegin(); it != game.vehicles.rend(); ++it)
    if (it->id == id) return it->dead ? nullptr : &*it;
  return nullptr;
}

// Whether a ped of type/subType is one that `looker` ignores.
bool ignoresKind(const Pedestrians& peds, const Ped& looker, int type, int subType) {
  const Pedestrians::Record* own = peds.record(looker.type, looker.subType);
  if (!own || !peds.record(type, subType)) return false;
  const int n = int(peds.firstRecord[size_t(type)]) + subType;
  if (n > kLastNamedRecord) return false;
  const uint8_t bit = uint8_t(1u << (n & 7));
  return (own->ignores[size_t(n >> 3)] & bit) != 0 && (own->notices[size_t(n >> 3)] & bit) == 0;
}

// Turns the body on the spot towards a heading.
void turnOnSpot(Game& game, Ped& ped, int16_t heading) {
  Player::Input input;
  input.move = true;
  input.heading = heading;
  input.speedClass = 0;
  ped.body.act(input, &game.pedSprites);
  ped.acted = 1;
}

// The partner walks to the point two units beside the initiator.
void approach(Pedestrians& peds, Game& game, Ped& ped, Ped& initiator) {
  Ped::Talk& chat = ped.chat;
  if (!chat.approached) {
    chat.approached = 1;
    ped.talkCooldown = kTalkCooldown;
    peds.stand(game, ped);
    return;
  }
  const Player& p = initiator.body;
  chat.faceHeading = talkHeading(ped.body.pos, p.pos);
  const int32_t meeting[2] = {p.pos[0] + 2 * p.facing[1], p.pos[1] - 2 * p.facing[0]};
  int64_t speed2 = 0;
  for (int32_t v : ped.body.vel) speed2 += int64_t{v} * v;
  const int64_t speed = fixedpoint::isqrt64(speed2);
  const int64_t slack = std::max<int64_t>(4096, ((speed >> 1) * 136) >> 12);
  const int64_t dx = int64_t{meeting[0]} - ped.body.pos[0], dy = int64_t{meeting[1]} - ped.body.pos[1];
  if (dx * dx + dy * dy > ((slack * slack) & ~int64_t{0xFFF})) {
    peds.gotoTarget(game, ped, meeting, 2, false);
    return;
  }
  chat.talkState = kArrived;
  if (initiator.chat.talkState == kWaiting) {
    initiator.chat.talkState = kSpeaking;
    initiator.chat.talkTimer = kInitiatorTurn;
  }
  peds.stand(game, ped);
}

}  // namespace

// During the walk of the tick the peds filed in the sensor's grid are
// searched outward from the body in squares that double, up to `far`; the
// search stops once the best ped so far is within the square just tried,
// as every ped outside it is farther. Each square is widened by the
// farthest a step has taken a ped from where it was filed, so that it
// holds every stepped ped that now stands in the square; the peds placed
// or added since the filing are tried first, wherever they are. A square
// tries only the cells the one before did not take in, and only those
// that mayLookInto lets through.
template <class Consider, class MayLookInto>
void Pedestrians::searchOutward(const Player& body, int64_t far, const NearestSeen& best, Consider&& consider,
                                MayLookInto&& mayLookInto) {
  constexpr int64_t kFirstSquare = 16384;  // 4 units
  Scratch& sc = scratch_;
  for (uint32_t n : sc.sightPlaced) consider(n);
  for (size_t n = sc.sightFiled; n < peds.size(); ++n) consider(uint32_t(n));
  // A cell that met the square searched before was searched whole then.
  int64_t searched = -1;
  const auto untried = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (searched < 0) return true;
    return x0 > body.pos[0] + searched || x1 <= body.pos[0] - searched || y0 > body.pos[1] + searched ||
           y1 <= body.pos[1] - searched;
  };
  for (int64_t r = kFirstSquare;; r *= 2) {
    const int64_t reach = std::min(r, far);
    sc.sight.near(body.pos[0], body.pos[1], reach + sc.sightSlack, sc.sightNear,
                  [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
                    return untried(x0, y0, x1, y1) && mayLookInto(x0, y0, x1, y1, sc.sightSlack);
                  });
    for (uint32_t n : sc.sightNear) consider(n);
    if (reach == far || (best.found && best.distance <= reach * reach)) return;
    searched = reach + sc.sightSlack;
  }
}

void Pedestrians::updateSocialSensor(Game& game, Ped& ped) {
  if (((game.tickCount + ped.key) & 15) != 15 || ped.vehicle != 0 || ped.body.dead) return;
  const Player& body = ped.body;

  // The current target, dropped when gone, dead or out of reach.
  const int32_t* target = nullptr;
  if (!ped.lookAtVehicle) {
    const Ped* other = find(ped.lookAt);
    if (other && !other->body.dead) target = other->body.pos;
  } else if (const Vehicle* vehicle = liveVehicle(game, ped.lookAt)) {
    target = vehicle->pos;
  }
  if (target && fixedpoint::distanceSquared(body.pos, target) > kSightRangeSquared) target = nullptr;
  if (!target) {
    ped.lookAt = 0;
    ped.lookAtVehicle = 0;
  }
  int64_t targetDistance = target ? fixedpoint::distanceSquared(body.pos, target) : 0;
  const Sight sight(body);

  // The look goes to the nearest ped in sight, the first in the list among
  // equals, when it is nearer than the target kept. Every test is free of
  // side effects, so the peds may be tried in any order and the cheapest
  // tests go first.
  const int32_t* kept = target;
  const int64_t keptDistance = targetDistance;
  NearestSeen best;
  const auto consider = [&](uint32_t n) {
    const Ped& other = peds[n];
    if (&other == &ped || other.vehicle != 0 || other.body.dead || other.body.hidden) return;
    const int64_t d = fixedpoint::distanceSquared(body.pos, other.body.pos);
    if ((kept && d >= keptDistance) || !best.improvedBy(d, n)) return;
    if (!sight.sees(other.body.pos) || ignoresKind(*this, ped, other.type, other.subType)) return;
    best = {d, n, true};
  };
  if (scratch_.sightOn && peds.size() >= scratch_.sightFiled) {
    searchOutward(body, sight.reachFromBody(body), best, consider,
                  [&sight](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t slack) {
                    return sight.mayLookInto(x0, y0, x1, y1, slack);
                  });
  } else {
    for (size_t n = 0; n < peds.size(); ++n) consider(uint32_t(n));
  }
  if (best.found) {
    const Ped& seen = peds[best.index];
    target = seen.body.pos;
    targetDistance = best.distance;
    ped.lookAt = seen.key;
    ped.lookAtVehicle = 0;
  }

  // A ped in sight keeps the look from every vehicle.
  if (target && !ped.lookAtVehicle) return;
  for (const Vehicle& vehicle : game.vehicles) {
    if (vehicle.dead) continue;
    const int64_t d = fixedpoint::distanceSquared(body.pos, vehicle.pos);
    if (target && d >= targetDistance) continue;
    if (!sight.sees(vehicle.pos)) continue;
    const int32_t driver = vehicle.occupants[0];
    if (driver == -2) {
      if (ignoresKind(*this, ped, kPlayerDriverType, 0)) continue;
    } else if (driver >= 0) {
      const Ped* own = find(uint32_t(driver));
      if (own && ignoresKind(*this, ped, own->type, own->subType)) continue;
    }
    target = vehicle.pos;
    targetDistance = d;
    ped.lookAt = vehicle.id;
    ped.lookAtVehicle = 1;
  }
}

bool Pedestrians::canTalk(const Ped& ped) const {
  const Player& body = ped.body;
  return ped.type == 1 && !ped.noTalk && ped.talkCooldown == 0 && ped.vehicle == 0 && !body.dead &&
         !body.hidden && !body.seated && !inHitReaction(body) && !ped.fleeing && ped.rollTicks < 0 &&
         ped.chat.talkRole == 0;
}

void Pedestrians::startTalk(Ped& ped) {
  ped.chat = Ped::Talk{};
  ped.chat.talkRole = kInitiator;
  ped.chat.linesWanted = uint8_t(1 + Rand16Critical(3));
  ped.talkCooldown = kTalkCooldown;
}

void Pedestrians::finishTalk(Game&, Ped& ped) {
  if (ped.chat.talkRole == kInitiator) {
    ped.walkMode = 0;
    ped.rejoining = 0;
  }
  ped.idleAnim = 0;
  ped.chat = Ped::Talk{};
}

bool Pedestrians::talkIdle(Game& game, Ped& ped) {
  Ped::Talk& chat = ped.chat;
  const Ped* partner = find(chat.partner);
  if (!partner) return false;
  const int16_t heading = chat.talkRole == kInitiator ? int16_t(partner->chat.faceHeading - 0x8000) : chat.faceHeading;
  // A burst started with no ticks left ends at once rather than holding the
  // chat for good.
  if (chat.gestureTimer == 0 || --chat.gestureTimer == 0) {
    chat.gesture = 0;
    chat.speaking = 0;
    chat.gestureRunning = 0;
    turnOnSpot(game, ped, heading);
    return true;
  }

  Player::Input input;
  input.move = true;
  input.heading = heading;
  input.speedClass = 0;
  input.skipAnimate = chat.gestureRunning || chat.gesture != 0;
  ped.body.act(input, &game.pedSprites);
  ped.acted = 1;
  if (chat.gesture != 0) {
    ped.body.playOneShot(int(chat.gesture), kGestureB, false, true);
    chat.gestureRunning = 1;
    chat.gesture = 0;
  }
  if (chat.gestureRunning && !ped.body.stepOneShot(&game.pedSprites)) return true;

  Rand32Critical(5);
  const unsigned e = Rand16Critical(2);
  Rand32Critical(1);
  chat.gestureRunning = 0;
  chat.gesture = kGestureA + (e == 1 ? 1 : 0);
  return true;
}

bool Pedestrians::talk(Game& game, Ped& ped) {
  Ped::Talk& chat = ped.chat;
  if (chat.talkRole == 0) return false;
  const bool initiator = chat.talkRole == kInitiator;

  if (initiator && chat.talkState == kLooking) {
    Ped* other = ped.lookAtVehicle ? nullptr : find(ped.lookAt);
    if (other && canTalk(*other)) {
      chat.talkState = kWaiting;
      chat.partner = other->key;
      other->chat = Ped::Talk{};
      other->chat.talkRole = kPartner;
      other->chat.partner = ped.key;
      other->chat.talkState = kApproach;
      other->chat.talkTimer = kPartnerTurn;
    } else {
      chat = Ped::Talk{};
      ped.walkMode = 0;
      ped.rejoining = 0;
      ped.idleAnim = 0;
    }
    stand(game, ped);
    return true;
  }

  Ped* partner = find(chat.partner);
  auto end = [&] {
    if (chat.talkRole == kInitiator) {
      ped.walkMode = 0;
      ped.rejoining = 0;
    }
    ped.idleAnim = 0;
    chat = Ped::Talk{};
    stand(game, ped);
    return true;
  };
  if (!partner || partner->body.dead || inHitReaction(partner->body) || partner->vehicle != 0 ||
      partner->body.seated || partner->fleeing || partner->chat.talkRole == 0 || partner->chat.partner != ped.key)
    return end();
  Ped::Talk& other = partner->chat;

  if (chat.talkState == kOver) {
    if (initiator) other.talkState = kOver;
    return end();
  }

  if (!initiator) {
    switch (chat.talkState) {
      case kApproach:
        approach(*this, game, ped, *partner);
        return true;
      case kSpeaking:
        if (chat.speaking) {
          // The turn's clock runs through its burst, as the initiator's
          // does: a turn is one burst and one line.
          if (chat.talkTimer != 0) --chat.talkTimer;
          return talkIdle(game, ped);
        }
        if (chat.talkTimer == 0) {
          chat.talkTimer = kPartnerTurn;
          chat.talkState = kArrived;
          if (other.talkState == kListening) {
            if (other.linesSaid < other.linesWanted) {
              other.talkState = kSpeaking;
              other.talkTimer = kInitiatorTurn;
            } else {
              other.talkState = kOver;
            }
          }
        } else {
          --chat.talkTimer;
          chat.speaking = 1;
          chat.gestureRunning = 0;
          chat.gesture = 0;
          chat.gestureTimer = int16_t(chat.talkTimer);
          TheSound().conversation(game, ped.key);
        }
        turnOnSpot(game, ped, chat.faceHeading);
        return true;
      case kListening:
        if (chat.speaking) return talkIdle(game, ped);
        turnOnSpot(game, ped, chat.faceHeading);
        return true;
      case kArrived:
        if (chat.speaking) return talkIdle(game, ped);
        stand(game, ped);
        return true;
      default:
        stand(game, ped);
        return true;
    }
  }

  if (chat.talkState != kSpeaking) {
    stand(game, ped);
    return true;
  }
  const uint16_t t = chat.talkTimer;
  if (t >= kInitiatorTurn) {
    other.talkState = kListening;
    ++chat.linesSaid;
    chat.talkTimer = uint16_t(t - 1);
    TheSound().conversation(game, ped.key);
  } else if (t == 0) {
    chat.gesture = 0;
    chat.speaking = 0;
    chat.gestureRunning = 0;
    chat.talkState = kListening;
    other.talkState = kSpeaking;
  } else {
    chat.talkTimer = uint16_t(t - 1);
    if (chat.speaking) return talkIdle(game, ped);
    chat.gestureTimer = int16_t(t - 1);
    chat.speaking = 1;
    chat.gestureRunning = 0;
    chat.gesture = 0;
  }
  turnOnSpot(game, ped, int16_t(other.faceHeading - 0x8000));
  return true;
}

