/*
 * Walks the player through a door on a script and animates that door. A DoorProp's phase counts
 * down from kRest to 0 over one swing. process moves the phase by step on each call and decides
 * where an opening door pauses. openness turns a phase into how far the door stands open, and
 * edges and the two emit functions draw that as a dark doorway, through a PropEffectRenderable
 * that holds the door weakly. DoorHandler creates a door, puts it in Game's door list and keeps
 * only a weak reference, then chains steps through tick, each step scheduling the next, until
 * finished removes the door and calls the completion.
 */
#include "story/doors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "audio/sound.h"
#include "game/game.h"

namespace {

constexpr int32_t kUnit = 4096;
// 360 degrees gives 65520, just short of the 65536 of a full 16-bit turn.
constexpr int kDegreesToAngle = 182;
constexpr uint8_t kFullyOpen = 50;  // the phase where an opening door has swung fully open
constexpr int32_t kOpen = 4096;
constexpr int32_t kFacingInset = 614;  // 0.15 units along the facing

// The passage's door: 5 by 4 units, never held.
constexpr int kDoorWidth = 10240;
constexpr int kDoorHeight = 16384;
// With this step, a swing from kRest down to kFullyOpen takes 25 calls of process.
constexpr uint8_t kMovingStep = 2;
constexpr int32_t kIn[3] = {0, -3 * kUnit, 0};
constexpr int32_t kOut[3] = {0, 3 * kUnit, 0};
constexpr int32_t kApproach = 2 * kUnit;
constexpr int32_t kNearRadius = kUnit;

constexpr int kOpenSample = 639;
constexpr int kCloseSample = 393;
constexpr int kDoorVolume = 60;
// Ticks from the door opening to the walk through, the longest the walk may take before the door
// closes anyway, and from closing to the closing sound.
constexpr int kOpenTicks = 5;
constexpr int kWalkTicks = 90;
constexpr int kCloseTicks = 15;

// Whether a point lies within `radius` of `centre` in x and y.
bool within(const int32_t* point, const int32_t* centre, int32_t radius) {
  // Widened to 64 bits so that squaring 20.12 differences cannot overflow.
  const int64_t dx = int64_t{point[0]} - centre[0], dy = int64_t{point[1]} - centre[1];
  // The squared radius loses its low 12 bits before the compare, and a point exactly on the circle
  // counts. Example: radius 4096 gives 16777216, so a point one unit away in x is within.
  return ((int64_t{radius} * radius) >> 12) * 4096 >= dx * dx + dy * dy;
}

// The game's scripted walk, at a walk.
void walkTo(Game& game, const int32_t* point) {
  // Only x and y of the walk target are written.
  game.scriptGoto.active = true;
  game.scriptGoto.target[0] = point[0];
  game.scriptGoto.target[1] = point[1];
  game.scriptGoto.slow = true;
}

float world(int64_t fixed) { return static_cast<float>(fixed) / 4096.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// The door overlay.

std::shared_ptr<DoorProp> DoorProp::create(const int* pos, int headingDegrees, int width, int height, uint8_t hold,
                                           bool open) {
  auto door = std::make_shared<DoorProp>();
  std::copy(pos, pos + 3, door->position);
  // Example: 90 degrees gives angle 16380, just under a quarter turn, so s truncates to 4095 and c
  // to 1.
  const int16_t angle = static_cast<int16_t>(headingDegrees * kDegreesToAngle);
  const double radians = angle * 2.0 * std::numbers::pi / 65536.0;
  const auto s = static_cast<int16_t>(std::trunc(std::sin(radians) * 4096.0));
  const auto c = static_cast<int16_t>(std::trunc(std::cos(radians) * 4096.0));
  // offsetInWorld and edges read only c at index 0 and s at index 3.
  const int16_t rotation[6] = {c, static_cast<int16_t>(-s), 0, s, c, 0};
  std::copy(rotation, rotation + 6, door->rotation);
  // Halving rounds down, so an odd width loses one 20.12 unit.
  door->halfWidth = static_cast<uint16_t>(width >> 1);
  door->halfHeight = static_cast<uint16_t>(height >> 1);
  door->hold = hold;
  TheParticles().append(std::make_unique<PropEffectRenderable>(door));
  // With autoClose and hold 0, process never pauses at kFullyOpen: the phase runs on to 0 and the
  // door ends Done.
  if (open) door->open(true);
  return door;
}

void DoorProp::open(bool autoClose_) {
  // Phases count down in both directions, so a reversal mirrors the phase: a door closing at phase
  // 30 reopens from 70.
  if (state == Closing) phase = static_cast<uint8_t>(kRest - phase);
  state = Opening;
  autoClose = autoClose_;
}

void DoorProp::close(bool autoClose_) {
  if (state == Opening) phase = static_cast<uint8_t>(kRest - phase);
  state = Closing;
  autoClose = autoClose_;
}

void DoorProp::process() {
  if (phase == kFrozen) return;
  // The swing has ended. An auto-closing door becomes Done and keeps phase 0, which render skips;
  // any other door rests Closed at kRest.
  if (phase == 0) {
    if (autoClose) {
      state = Done;
    } else {
      state = Closed;
      phase = kRest;
    }
    return;
  }
  if (state == Opening && phase <= kFullyOpen) {
    // Each pause while hold is above 1 uses one hold. Because the state is no longer Opening,
    // later calls leave the phase alone until open or close is called.
    if (hold > 1) {
      state = HeldOpen;
      --hold;
      return;
    }
    // The last hold is not used up. An auto-closing door turns to Closing from this same phase;
    // otherwise the door stays HeldOpen.
    if (hold == 1) {
      state = autoClose ? Closing : HeldOpen;
      return;
    }
    if (!autoClose) {
      state = HeldOpen;
      return;
    }
    // Never held and closing by itself: the swing goes on through.
  }
  // The phase clamps at 0 instead of wrapping, so with step 2 a phase of 1 goes to 0.
  if (state == Opening || state == Closing) phase = phase > step ? static_cast<uint8_t>(phase - step) : 0;
}

int32_t DoorProp::openness(int p) {
  if (p <= 0 || p >= kRest) return 0;
  // Above kFullyOpen the opening grows linearly: phase 75 gives 2048 and phase 99 gives 82.
  if (p > kFullyOpen) return kOpen - (p * 4096 - 204800) / 50;
  // Computed in 64 bits because the product passes 32 bits.
  return static_cast<int32_t>(2 * ((static_cast<uint64_t>(p) * 4096 * 0x51EB852) >> 32));
}

void DoorProp::offsetInWorld(const int* local, int* out) const {
  // A local x steps along (c, -s) and a local y along the facing (s, c). At heading 0, where c is
  // 4096 and s is 0, the local offset is added unchanged.
  const int64_t c = rotation[0], s = rotation[3];
  out[0] = static_cast<int32_t>(position[0] + ((c * local[0] + s * local[1]) >> 12));
  out[1] = static_cast<int32_t>(position[1] + ((-s * local[0] + c * local[1]) >> 12));
  out[2] = position[2] + local[2];
}

bool DoorProp::edges(Edges& out) const {
  const double s = rotation[3], c = rotation[0];
  const double length = std::hypot(s, c);
  // Only a rotation with s and c both zero has no facing, and then nothing is drawn.
  if (length == 0.0) return false;
  // Rescaling to length 4096 undoes the truncation done in create.
  const int64_t nx = std::lround(s * 4096.0 / length), ny = std::lround(c * 4096.0 / length);
  const int64_t ex = (nx * kFacingInset) >> 12, ey = (ny * kFacingInset) >> 12;
  // Half the width along the perpendicular of the facing; p0 and p1 are the two jambs, both moved
  // forward by the inset.
  const int64_t dx = (int64_t{halfWidth} * ny) >> 12, dy = (int64_t{halfWidth} * -nx) >> 12;
  out.p0[0] = position[0] + ex - dx;
  out.p0[1] = position[1] + ey - dy;
  out.p1[0] = position[0] + ex + dx;
  out.p1[1] = position[1] + ey + dy;
  // openness can pass kOpen, so it is capped. gap then moves from p0 at 0 to p1 at 4096, since 2 ×
  // d spans the full width.
  const int64_t v = std::min(openness(phase), kOpen);
  out.gap[0] = out.p0[0] + ((2 * dx * v) >> 12);
  out.gap[1] = out.p0[1] + ((2 * dy * v) >> 12);
  // halfHeight / 2048 is the full height in world units, so the passage's 16384-tall door gives
  // 4.0.
  out.height = static_cast<float>(halfHeight) * 32.0f / 65536.0f;
  // The full height scaled by openness and rounded down to a multiple of 16 before the division;
  // at v = 4096 it equals height.
  out.raised = static_cast<float>(((int64_t{halfHeight} * v) >> 7) & ~int64_t{15}) / 65536.0f;
  return true;
}

void DoorProp::emitGap(VertexSink& sink, const EffectSheet& gap) const {
  Edges e;
  if (!edges(e)) return;
  const float x0 = world(e.p0[0]), y0 = world(e.p0[1]), xq = world(e.gap[0]), yq = world(e.gap[1]);
  sink.colour(0, 0, 0, 255);
  // Four vertices make one quad from the jamb p0 to the gap point, from the floor to full height;
  // s follows the height and t follows the width.
  sink.begin(VertexSink::TriangleStrip);
  sink.vertex(x0, y0, e.height, gap.s0(), gap.t0());
  sink.vertex(x0, y0, 0.0f, gap.s1(), gap.t0());
  sink.vertex(xq, yq, e.height, gap.s0(), gap.t1());
  sink.vertex(xq, yq, 0.0f, gap.s1(), gap.t1());
  sink.end();
}

void DoorProp::emitShade(VertexSink& sink, const EffectSheet& shade) const {
  Edges e;
  if (!edges(e)) return;
  // Every vertex takes the centre of the shade sprite's rectangle, so the triangle gets one flat
  // colour from that texel.
  const float s = (static_cast<float>(shade.rect[0]) + static_cast<float>(shade.rect[2]) * 0.5f) /
                  static_cast<float>(shade.width);
  const float t = (static_cast<float>(shade.rect[1]) + static_cast<float>(shade.rect[3]) * 0.5f) /
                  static_cast<float>(shade.height);
  sink.colour(0, 0, 0, 255);
  sink.begin(VertexSink::TriangleStrip);
  // The triangle runs along the floor from p1 to p0, then up p0 to the raised height, which grows
  // as the door opens.
  sink.vertex(world(e.p1[0]), world(e.p1[1]), 0.0f, s, t);
  sink.vertex(world(e.p0[0]), world(e.p0[1]), 0.0f, s, t);
  sink.vertex(world(e.p0[0]), world(e.p0[1]), e.raised, s, t);
  sink.end();
}

void DoorProp::render() const {
  if (phase == 0 || phase == kRest) return;
  EffectSheet gap, shade;
  // If either sprite is missing, nothing is drawn.
  if (!EffectSheet_Find(kGapSprite, gap) || !EffectSheet_Find(kShadeSprite, shade)) return;
  EffectSheet_Bind(gap);
  emitGap(GlVertices(), gap);
  EffectSheet_Bind(shade);
  emitShade(GlVertices(), shade);
}

PropEffectRenderable::PropEffectRenderable(const std::shared_ptr<DoorProp>& door_)
    : Emitter(door_->position, 1, 255, false), door(door_) {}

void PropEffectRenderable::process(unsigned) {
  if (door.expired()) finished = 1;
}

void PropEffectRenderable::render(const WorldCamera&) const {
  if (const std::shared_ptr<DoorProp> held = door.lock()) held->render();
}

// ---------------------------------------------------------------------------
// The passage.

void DoorHandler::start(Game& game, const int* doorPos, int headingDegrees, Action action, std::function<void()> fn,
                        bool place) {
  // The door is made with hold 0 and not opening, so it waits for openDoor. The list's pointer is
  // the only owner this code makes.
  std::shared_ptr<DoorProp> created = DoorProp::create(doorPos, headingDegrees, kDoorWidth, kDoorHeight, 0, false);
  game.doorProps.push_back(created);
  door = created;
  done = std::move(fn);
  // Steps left over from an earlier passage are dropped, and its completion is replaced without
  // being called.
  next = nullptr;
  nearStep = nullptr;
  wait = 0;

  // A walk-in lines up 2 units ahead of the door and ends 3 units behind it; a walk-out does the
  // reverse.
  const int32_t ahead[3] = {0, action == WalkIn ? kApproach : -kApproach, 0};
  int32_t approach[3];
  created->offsetInWorld(ahead, approach);
  created->offsetInWorld(action == WalkIn ? kIn : kOut, target);
  target[2] = doorPos[2];

  Player& player = game.player;
  // Only a walk-out is placed: the player starts 3 units behind the door at its height, stopped
  // and facing the target.
  if (action != WalkIn && place) {
    created->offsetInWorld(kIn, player.pos);
    player.pos[2] = doorPos[2];
    std::fill_n(player.vel, 3, 0);
    turnTo(game, target);
  }
  walkTo(game, approach);
  // A walk-in gets ghost only in finishWalking; finished clears it in both cases.
  if (action == WalkOut) player.ghost = 1;

  // A walk-in counts as already there within 2 units and a walk-out within 1. Otherwise the turn
  // waits until the player comes within 1 unit.
  if (!within(player.pos, approach, action == WalkIn ? 2 * kUnit : kUnit)) {
    whenNear(approach, kNearRadius, &DoorHandler::doTurn);
  } else {
    game.scriptGoto.active = false;
    after(1, &DoorHandler::finishTurn);
  }
}

void DoorHandler::tick(Game& game) {
  if (nearStep && within(game.player.pos, nearPoint, nearRadius)) {
    // Cleared before the call so that the step can set a new near step.
    const Step step = std::exchange(nearStep, nullptr);
    (this->*step)(game);
  }
  if (next) {
    // after(n, …) sets wait to n, so the step runs on the nth call. This check comes after the
    // near step, so an after(1, …) set by the near step runs in this same call.
    const int32_t left = wait--;
    if (left <= 1) {
      const Step step = std::exchange(next, nullptr);
      (this->*step)(game);
    }
  }
}

void DoorHandler::stop() {
  next = nullptr;
  nearStep = nullptr;
}

void DoorHandler::whenNear(const int* point, int radius, Step step) {
  nearPoint[0] = point[0];
  nearPoint[1] = point[1];
  nearRadius = radius;
  nearStep = step;
}

void DoorHandler::turnTo(Game& game, const int* point) {
  const double dx = static_cast<double>(int64_t{point[0]} - game.player.pos[0]);
  const double dy = static_cast<double>(int64_t{point[1]} - game.player.pos[1]);
  // atan2(dx, dy) measures from +y toward +x, which matches create's (sin h, cos h) facing; the
  // result is scaled to the same 65536-per-turn angle.
  game.player.setHeading(static_cast<int16_t>(std::trunc(std::atan2(dx, dy) * 10430.378)));
}

void DoorHandler::after(int ticks, Step step) {
  wait = ticks;
  next = step;
}

void DoorHandler::doTurn(Game& game) {
  nearStep = nullptr;
  game.scriptGoto.active = false;
  after(1, &DoorHandler::finishTurn);
}

void DoorHandler::finishTurn(Game& game) {
  turnTo(game, target);
  after(1, &DoorHandler::openDoor);
}

void DoorHandler::openDoor(Game& game) {
  game.player.doorPush = Player::kDoorPushRequested;
  if (const std::shared_ptr<DoorProp> held = door.lock()) {
    held->open(held->autoClose);
    // With hold 0 and autoClose left 0 by start, process stops this door HeldOpen at kFullyOpen
    // until closeDoor.
    held->step = kMovingStep;
  }
  TheSound().playResident(kOpenSample, kDoorVolume);
  after(kOpenTicks, &DoorHandler::finishWalking);
}

void DoorHandler::finishWalking(Game& game) {
  walkTo(game, target);
  game.player.ghost = 1;
  // Whichever trigger fires first runs closeDoor, whose stop clears the other.
  whenNear(target, kNearRadius, &DoorHandler::closeDoor);
  // A player who never gets there still sees the door close.
  after(kWalkTicks, &DoorHandler::closeDoor);
}

void DoorHandler::closeDoor(Game&) {
  stop();
  if (const std::shared_ptr<DoorProp> held = door.lock()) {
    // A door still opening has its phase mirrored first. From HeldOpen, closing continues down
    // from where the door stopped until process rests it Closed at kRest.
    held->close(held->autoClose);
    held->step = kMovingStep;
  }
  after(kCloseTicks, &DoorHandler::finishClose);
}

void DoorHandler::finishClose(Game& game) {
  TheSound().playResident(kCloseSample, kDoorVolume);
  finished(game);
}

void DoorHandler::finished(Game& game) {
  stop();
  if (const std::shared_ptr<DoorProp> held = door.lock())
    std::erase_if(game.doorProps, [&held](const std::shared_ptr<DoorProp>& d) { return d == held; });
  door.reset();
  game.player.ghost = 0;
  // Taken out first: the completion may start the next passage.
  if (std::function<void()> fn = std::exchange(done, nullptr)) fn();
}
