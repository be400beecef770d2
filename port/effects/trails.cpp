/*
 * Holds twelve ribbons, each a ring of points stored as offsets from an origin in 1/512-unit steps
 * and owned by one emitter. An owner claims a slot with getFree, sets it up with init, feeds it
 * with addPoint and frees it with release. process, once a tick, sinks falling ribbons and fades
 * stopped ones. render, once a frame, moves each owned ribbon's origin to its owner's origin and
 * draws it as one textured strip, newest point first.
 */
#include "effects/trails.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/particles.h"
#include "base/fixedpoint.h"

// 204 steps of 1/512, about 0.4 units, are subtracted from a falling point's height each tick.
int Trails::fallingEpsilon = 204;

namespace {

Trails g_trails;

bool validIndex(int index) { return index >= 0 && index < Trails::kTrails; }

int ringNext(int i) { return i + 1 == Trails::kPoints ? 0 : i + 1; }
int ringPrev(int i) { return i == 0 ? Trails::kPoints - 1 : i - 1; }

// The 16-bit angle of a direction: -(atan2(-x, y) x 65536 / 2pi), truncated
// in single precision, where a half turn can come out as 32768.
int16_t angleAcross(const int* dir) {
  const float turns = std::atan2(static_cast<float>(-int64_t{dir[0]}), static_cast<float>(dir[1])) * 10430.378f;
  // Clamping keeps the float-to-int conversion in range; a clamped -32768 negates to 32768, and
  // the int16 cast wraps that back to -32768.
  const int32_t a = static_cast<int32_t>(std::clamp(turns, -32768.0f, 32767.0f));
  return static_cast<int16_t>(-a);
}

// sin and cos of a 16-bit angle times 4096, truncated in single precision.
void sinCos4096Truncated(int16_t angle, int32_t& s, int32_t& c) {
  const float theta = static_cast<float>(angle) * (2.0f * std::numbers::pi_v<float> / 65536.0f);
  s = static_cast<int32_t>(std::sin(theta) * 4096.0f);
  c = static_cast<int32_t>(std::cos(theta) * 4096.0f);
}

}  // namespace

Trails* TheTrails() { return &g_trails; }

int Trails::getFree(const Emitter* owner) {
  for (int i = 0; i < kTrails; ++i) {
    if (owners[i] == nullptr) {
      owners[i] = owner;
      return i;
    }
  }
  return -1;
}

void Trails::init(int index, const int* origin, const int* dir, uint16_t colour, int width, bool initFlag,
                  bool taper, bool falling, int initValue, int drawCount, bool additive) {
  if (!validIndex(index)) return;
  Trail& t = trails[index];
  for (int i = 0; i < 3; ++i) t.origin[i] = origin[i] >> 3;
  t.angle = angleAcross(dir);
  t.width = static_cast<int16_t>(width);
  t.colour = colour;
  t.tail = t.head = 0;
  t.alpha = 30;
  t.stopped = 0;
  t.initFlag = initFlag;
  t.initValue = static_cast<uint8_t>(initValue);
  t.taper = taper;
  t.falling = falling;
  t.drawCount = static_cast<uint8_t>(drawCount);
  t.additive = additive;
}

void Trails::addPoint(int index, const int* pos) {
  if (!validIndex(index)) return;
  Trail& t = trails[index];
  if (t.stopped) return;
  // release() zeroes exactly these fields, so an empty ring at a zero origin is taken as unset and
  // the point is ignored.
  const bool neverSetUp = t.origin[0] == 0 && t.origin[1] == 0 && t.origin[2] == 0 && t.head == 0 && t.tail == 0;
  if (neverSetUp) return;
  for (int i = 0; i < 3; ++i) t.points[t.head][i] = (pos[i] >> 3) - t.origin[i];
  t.head = static_cast<uint8_t>(ringNext(t.head));
  // A full ring keeps 11 points: with head 11 and tail 0, the twelfth point lands at 11, head
  // wraps to 0 and tail moves to 1.
  if (t.head == t.tail) t.tail = static_cast<uint8_t>(ringNext(t.head));
}

void Trails::release(int index) {
  if (!validIndex(index)) return;
  owners[index] = nullptr;
  Trail& t = trails[index];
  std::fill(t.origin, t.origin + 3, 0);
  t.tail = t.head = 0;
}

void Trails::clear(int index) { release(index); }

void Trails::stop(int index) {
  if (validIndex(index)) trails[index].stopped = 1;
}

void Trails::forget(const Emitter* owner) {
  for (const Emitter*& o : owners) {
    if (o == owner) o = nullptr;
  }
}

void Trails::reset() {
  for (int i = 0; i < kTrails; ++i) {
    trails[i] = Trail{};
    owners[i] = nullptr;
  }
}

bool Trails::showsSomething(const Trail& t) {
  // Byte arithmetic without the ring's wrap, as the ring is only ever full
  // with the tail just ahead of the head.
  const int head = t.head, tail = t.tail;
  return head != tail && head != tail + 1 && head != tail + 2;
}

void Trails::process() {
  for (int index = 0; index < kTrails; ++index) {
    Trail& t = trails[index];
    if (owners[index] == nullptr || !showsSomething(t)) continue;
    if (t.falling) {
      // The walk goes from the newest point back towards the tail and stops at the first point at
      // height 203 or less; the oldest point, at tail, is never moved.
      const int last = ringNext(t.tail);
      for (int i = ringPrev(t.head);; i = ringPrev(i)) {
        int32_t* p = t.points[i];
        if (p[2] <= 203) break;
        // Height grows by 1/64 and loses fallingEpsilon, while x and y grow by 1/64 away from the
        // origin. Example: z 1024 becomes 1024 + 16 - 204 = 836.
        p[2] = p[2] + static_cast<int32_t>(static_cast<uint32_t>(p[2]) >> 6) - fallingEpsilon;
        p[0] += p[0] >> 6;
        p[1] += p[1] >> 6;
        if (i == last) break;
      }
    }
    if (t.stopped && t.alpha > 1) --t.alpha;
  }
}

void Trails::rebase(Trail& t, const int* ownerOrigin) {
  int32_t d[3];
  for (int a = 0; a < 3; ++a) {
    const int32_t moved = ownerOrigin[a] >> 3;
    d[a] = t.origin[a] - moved;
    t.origin[a] = moved;
  }
  // Every kept point, drawn now or later, keeps its world position.
  for (int i = t.tail; i != t.head; i = ringNext(i)) {
    for (int a = 0; a < 3; ++a) t.points[i][a] += d[a];
  }
}

void Trails::strip(const Trail& t, const int* ownerOrigin, const EffectSheet& sheet, VertexSink& sink) {
  if (!showsSomething(t) || t.drawCount == 0) return;
  int32_t s = 0, c = 0;
  sinCos4096Truncated(t.angle, s, c);
  fixedpoint::planUnit4096(s, c);
  int32_t side[2] = {static_cast<int32_t>((int64_t{t.width} * s) >> 12),
                     static_cast<int32_t>((int64_t{t.width} * c) >> 12)};

  const float left = static_cast<float>(sheet.rect[0]) / static_cast<float>(sheet.width);
  const float right = static_cast<float>(sheet.rect[0] + sheet.rect[2]) / static_cast<float>(sheet.width);
  // Each drawn point advances v by an eighth of two thirds of the sprite height; a sprite 48
  // texels high gives 48 × 2 / 3 × 0.125 = 4 texels a point.
  const float tStep =
      static_cast<float>(sheet.rect[3] * 2 / 3) * 0.125f / static_cast<float>(sheet.height);
  float v = static_cast<float>(sheet.rect[1]) / static_cast<float>(sheet.height);

  sink.colour(static_cast<uint8_t>((t.colour & 31) * 8), static_cast<uint8_t>(((t.colour >> 5) & 31) * 8),
              static_cast<uint8_t>(((t.colour >> 10) & 31) * 8), 255);
  sink.begin(VertexSink::TriangleStrip);
  // Drawing stops after the second-oldest point, so the tail point is never drawn: three points
  // draw two, and a full ring of 11 draws at most 10.
  const int last = ringNext(t.tail);
  int drawn = 0;
  for (int i = ringPrev(t.head); drawn < t.drawCount; i = ringPrev(i)) {
    float p[3];
    for (int a = 0; a < 3; ++a)
      p[a] = static_cast<float>(int64_t{ownerOrigin[a]} + 8 * int64_t{t.points[i][a]}) / 4096.0f;
    const float dx = static_cast<float>(side[0]) / 4096.0f, dy = static_cast<float>(side[1]) / 4096.0f;
    sink.vertex(p[0] + dx, p[1] + dy, p[2], left, v);
    sink.vertex(p[0] - dx, p[1] - dy, p[2], right, v);
    v += tStep;
    // Taper halves the side offset for each older point: full, then 1/2, 1/4 and so on.
    if (t.taper) {
      side[0] >>= 1;
      side[1] >>= 1;
    }
    ++drawn;
    if (i == last) break;
  }
  sink.end();
}

void Trails::renderTrail(Trail& t, const int* ownerOrigin) {
  // Rebasing runs every frame, even for a ribbon too short to draw, so the origin keeps tracking
  // the owner.
  rebase(t, ownerOrigin);
  if (!showsSomething(t) || t.drawCount == 0) return;
  EffectSheet sheet;
  if (!EffectSheet_Find(kSprite, sheet)) return;
  EffectSheet_Bind(sheet);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, t.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  // Depth writes are off so the translucent ribbon hides nothing drawn later; the blend function
  // and depth mask are put back afterwards.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  strip(t, ownerOrigin, sheet, GlVertices());
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
}

void Trails::render() {
  for (int i = 0; i < kTrails; ++i) {
    if (owners[i] != nullptr) renderTrail(trails[i], owners[i]->origin);
  }
}
