// The bullet traces and muzzle flashes of the weapons module.
#include <epoxy/gl.h>

#include <cmath>

#include "combat/weapons.h"
#include "effects/particles.h"
#include "base/random.h"

namespace {

constexpr float kUnit = 4096.0f;
constexpr int kFlashKinds = 5;
constexpr int kFlashSprite = 3;

// Base width and length of each flash kind (20.12).
constexpr int32_t kFlashSize[kFlashKinds][2] = {
    {5120, 12288}, {1024, 10240}, {3277, 8192}, {4096, 9011}, {4096, 20480}};

// Ticks a trace of this kind stays visible; add skips the trace when this is zero or negative.
int traceLifetime(int kind) { return int(Weapons_Tables().weaponShared[size_t(kind)]); }

// A base size with up to 0.1 unit of jitter either way, scaled.
int32_t jittered(int32_t base, int16_t size) {
  // The draw lies in [0, 820), so base 4096 becomes 3686 to 4505 before scaling; size 4096 keeps
  // that, size 2048 halves it.
  const int64_t v = int64_t{base} - 410 + Rand32NonCritical(820);
  return int32_t((v * size) / 4096);
}

}  // namespace

void BulletTraces::clear() { slots = {}; }

// Takes the first free slot and drops the trace when every slot is live. step is vector's per-tick
// share, truncated: 10000 over life 3 gives 3333.
void BulletTraces::add(const int32_t tail[3], const int32_t vector[3], int traceKind) {
  if (traceKind < 0 || traceKind > 2) return;
  const int life = traceLifetime(traceKind);
  if (life <= 0) return;  // no table: nothing to show
  for (Trace& t : slots) {
    if (t.live) continue;
    for (int i = 0; i < 3; ++i) {
      t.tail[i] = tail[i];
      t.vector[i] = vector[i];
      t.step[i] = vector[i] / life;
    }
    t.life = uint8_t(life);
    t.live = 1;
    return;
  }
}

void BulletTraces::update() {
  for (Trace& t : slots) {
    if (!t.live) continue;
    const int was = t.life;
    // life drops before the test, so a trace with life 1 is freed on its next update without
    // moving.
    t.life = uint8_t(was - 1);
    if (was <= 1) {
      t.live = 0;
      continue;
    }
    // Tail and vector move by the same step in opposite directions, so the head (tail + vector)
    // stays put while the line shortens toward it.
    for (int i = 0; i < 3; ++i) {
      t.tail[i] += t.step[i];
      t.vector[i] -= t.step[i];
    }
  }
}

int BulletTraces::liveCount() const {
  int n = 0;
  for (const Trace& t : slots) n += t.live;
  return n;
}

void BulletTraces::render() {
  if (liveCount() == 0) return;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glColor4f(1.0f, 21.0f / 31.0f, 11.0f / 31.0f, 1.0f);
  glBegin(GL_LINES);
  for (const Trace& t : slots) {
    if (!t.live) continue;
    glVertex3f(float(t.tail[0]) / kUnit, float(t.tail[1]) / kUnit, float(t.tail[2]) / kUnit);
    // Summed in 64 bits so tail + vector cannot overflow int32 before conversion.
    glVertex3f(float(int64_t{t.tail[0]} + t.vector[0]) / kUnit, float(int64_t{t.tail[1]} + t.vector[1]) / kUnit,
               float(int64_t{t.tail[2]} + t.vector[2]) / kUnit);
  }
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void MuzzleFlashes::add(const int* pos, int16_t heading, int kind, int16_t size) {
  // A negative kind or a full array drops the flash.
  if (kind < 0 || count >= kMax) return;
  Flash& f = flashes[size_t(count++)];
  f = Flash{};
  for (int i = 0; i < 3; ++i) f.position[i] = pos[i];
  f.heading = heading;
  f.kind = int8_t(kind);
  f.size = size;
}

bool MuzzleFlashes::quad(int i, Quad& out) {
  if (i < 0 || i >= count) return false;
  Flash& f = flashes[size_t(i)];
  if (f.kind < 0 || f.kind >= kFlashKinds) return false;
  // Jittered once and cached under sized, so repeated quad calls give the same size.
  if (!f.sized) {
    f.width = jittered(kFlashSize[f.kind][0], f.size);
    f.length = jittered(kFlashSize[f.kind][1], f.size);
    f.sized = 1;
  }
  // Heading 0 shoots along +y, a quarter turn along +x.
  const float a = float(f.heading) * (6.28318530717958647692f / 65536.0f);
  // Worked: heading 16384 gives a = π/2, forward (1, 0, 0) and right (0, -1, 0).
  const float forward[3] = {std::sin(a), std::cos(a), 0.0f};
  const float right[3] = {forward[1], -forward[0], 0.0f};
  const float length = float(f.length) / kUnit;
  for (int k = 0; k < 3; ++k) {
    // The centre is one length ahead of the muzzle and halfLength equals that length, so the quad
    // spans from the muzzle to two lengths forward.
    out.centre[k] = float(f.position[k]) / kUnit + forward[k] * length;
    out.right[k] = right[k];
    out.forward[k] = forward[k];
  }
  out.halfWidth = 2.0f * float(f.width) / kUnit;
  out.halfLength = length;
  return true;
}

void MuzzleFlashes::render() {
  glEnable(GL_DEPTH_TEST);
  for (int i = 0; i < count; ++i) {
    Quad q;
    if (!quad(i, q)) continue;
    DrawSheetSprite(kFlashSprite, 0xFFFFFFFFu, q.centre, q.right, q.forward, q.halfWidth, q.halfLength, true);
  }
}

MuzzleFlashes& TheMuzzleFlashes() {
  static MuzzleFlashes flashes;
  return flashes;
}
