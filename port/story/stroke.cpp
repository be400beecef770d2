/*
 * Turns pointer strokes into changes of bounded float values. A StrokeRegion runs a state machine
 * over down/up flags and positions, and tells its variables each change of touch state. During a
 * valid stroke it also sends them deltas: distance along the line for StrokeFatLine, and turned
 * angle in radians for StrokeWinding. Each variable filters a delta through modifyChange, then
 * clamps its record into min..max.
 */
#include "story/stroke.h"

#include <algorithm>
#include <cmath>

namespace {

// Divides by the length, so the vector must not be zero; StrokeWinding::computeDelta checks this
// before calling.
StrokeVec unit(float x, float y) {
  const float length = std::sqrt(x * x + y * y);
  return {x / length, y / length};
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables.

void StrokeVariable::considerTouchState(int) {}

float StrokeVariable::modifyChange(float change) { return change; }

void StrokeVariable::addChange(float change) {
  if (record == nullptr) return;
  const float moved = record->value + change;
  // Clamps into [min, max]: a value of 0.9 with max 1 and change 0.3 becomes 1.
  record->value = moved < record->min ? record->min : std::min(moved, record->max);
}

void StrokeVariable::update() {}

float StrokeOneWay::modifyChange(float change) {
  switch (mode) {
    case 0:
      return change > 0.0f ? change : 0.0f;
    case 1:
      return change >= 0.0f ? change : 0.0f;
    case 2:
      return change < 0.0f ? change : 0.0f;
    case 3:
      return change <= 0.0f ? change : 0.0f;
    default:
      return change;
  }
}

void StrokeMomentum::considerTouchState(int state) {
  if (state >= 0 && state < 3) coasting = kModes[state];
}

void StrokeMomentum::addChange(float change) {
  StrokeVariable::addChange(change);
  velocity = change;
}

void StrokeMomentum::update() {
  // Coasts only in touch states that kModes maps to 1. Each update adds the last stroke delta and
  // scales it by decay, so velocity 10 with decay 0.9 adds 10, then 9, then 8.1.
  if (coasting != 1) return;
  StrokeVariable::addChange(velocity);
  velocity *= decay;
}

// ---------------------------------------------------------------------------
// Regions.

bool StrokeRegion::isValidInput(const StrokeVec&) const { return true; }

void StrokeRegion::tell(int touchState) {
  // Variables hear a touch state only when it changes; reset stores kUntold, so the next state is
  // always heard.
  if (touch != touchState) broadcastTouchState(touchState);
  touch = touchState;
}

// A press outside the shape goes to Rejected, which ignores moves until the pointer comes back
// inside or is released. Deltas are measured only between valid points of a stroke.
void StrokeRegion::update(bool down, bool up, float x, float y) {
  const StrokeVec point{x, y};
  switch (state) {
    case Idle:
      if (!down) {
        if (touch != Released) tell(Released);
      } else if (!up) {
        if (isValidInput(point)) {
          last = point;
          tell(Inside);
          state = Stroking;
        } else {
          tell(Outside);
          state = Rejected;
        }
      }
      break;
    case Stroking:
      if (up) {
        tell(Released);
        state = Idle;
      } else if (isValidInput(point)) {
        broadcastDelta(computeDelta(point, last));
        last = point;
      } else {
        tell(Outside);
        state = Rejected;
      }
      break;
    case Rejected:
      if (up) {
        tell(Released);
        state = Idle;
      } else if (isValidInput(point)) {
        // The stroke resumes here, without a delta for the jump.
        last = point;
        tell(Inside);
        state = Stroking;
      }
      break;
    default:
      break;
  }
}

void StrokeRegion::broadcastTouchState(int touchState) {
  for (StrokeVariable* variable : variables)
    if (variable != nullptr) variable->considerTouchState(touchState);
}

void StrokeRegion::broadcastDelta(float delta) {
  for (StrokeVariable* variable : variables)
    if (variable != nullptr) variable->addChange(variable->modifyChange(delta));
}

void StrokeRegion::reset() {
  state = Idle;
  touch = kUntold;
}

void StrokeFatLine::initialise(const StrokeVec& a, const StrokeVec& b, float halfWidth, float before,
                               float after) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const StrokeVec u = unit(dx, dy);
  const StrokeVec p{halfWidth * u.y, halfWidth * -u.x};
  polygon.resize(4);
  polygon[0] = {a.x + p.x - before * u.x, a.y + p.y - before * u.y};
  polygon[1] = {b.x + p.x + after * u.x, b.y + p.y + after * u.y};
  polygon[2] = {b.x - p.x + after * u.x, b.y - p.y + after * u.y};
  polygon[3] = {a.x - p.x - before * u.x, a.y - p.y - before * u.y};
  direction = u;
  origin = a;
  length = std::sqrt(dx * dx + dy * dy);
}

StrokeVec StrokeFatLine::position(float t) const {
  const float along = t < 0.0f ? 0.0f : std::min(t, length);
  return {origin.x + direction.x * along, origin.y + direction.y * along};
}

// A point counts as inside when it lies on the non-negative side of every edge, edges included;
// the corner order from initialise meets this.
bool StrokeFatLine::isValidInput(const StrokeVec& q) const {
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const StrokeVec& p0 = polygon[i];
    const StrokeVec& p1 = polygon[(i + 1) % n];
    if ((p1.x - p0.x) * (q.y - p0.y) - (q.x - p0.x) * (p1.y - p0.y) < 0.0f) return false;
  }
  return true;
}

float StrokeFatLine::computeDelta(const StrokeVec& now, const StrokeVec& last) const {
  return (now.x - last.x) * direction.x + (now.y - last.y) * direction.y;
}

bool StrokeWinding::isValidInput(const StrokeVec& q) const {
  const float dx = q.x - centreX;
  const float dy = q.y - centreY;
  const float distance = std::sqrt(dx * dx + dy * dy);
  return inner <= distance && distance <= outer;
}

float StrokeWinding::computeDelta(const StrokeVec& now, const StrokeVec& last) const {
  // A point on the centre has no direction: it turns nothing (rather than
  // a NaN that would stick in the value for good).
  const bool onCentre = (now.x == centreX && now.y == centreY) || (last.x == centreX && last.y == centreY);
  if (onCentre) return 0.0f;
  const StrokeVec n = unit(now.x - centreX, now.y - centreY);
  const StrokeVec l = unit(last.x - centreX, last.y - centreY);
  // The cross product of the two unit vectors is the sine of the turn from last to now, and
  // clamping keeps rounding within asin's domain.
  return std::asin(std::clamp(n.y * l.x - n.x * l.y, -1.0f, 1.0f));
}
