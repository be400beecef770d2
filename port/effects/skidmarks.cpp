/*
 * Keeps a fixed pool of skid marks in fixed point and draws each one as a translucent black
 * triangle strip. Local points enter through addPoint, which finds a mark by wheel key. Remote
 * points enter through addRemote, which matches a mark by four keys and a rising sequence. Both
 * store vertex pairs through extend as offsets from the mark's first point. process must run once
 * a tick: it counts keep-alives down, closes marks, queues local ends in shared mode, then fades
 * and frees marks.
 */
#include "effects/skidmarks.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fixedpoint.h"
#include "effects/particles.h"

namespace {

using fixedpoint::saturate32;

constexpr int64_t kLift = 1228;          // the strip floats 0.3 units above its points
constexpr int64_t kWidthFactor = 6560;   // × half width >> 16: a tenth of it
constexpr int kVertexShift = 4;          // vertices hold offsets × 16
constexpr uint8_t kRefusingKeepAlive = 2;

// Offsets are held in int16 range, so a point more than about 8 world units (32767/4096) from the
// mark's first point on any axis closes the mark.
bool fitsInt16(int64_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

bool sameVertex(const int32_t* a, const int32_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

// Ids never take the value 0: the first is 1, and the counter wraps from the uint32 maximum back
// to 1.
uint32_t Skidmarks::takeId() {
  nextId = nextId == std::numeric_limits<uint32_t>::max() ? 1 : nextId + 1;
  return nextId;
}

// Example: halfWidth x = 40960 (10.0) gives w = 40960 × 6560 >> 16 = 4100, so a first pair at base
// has x vertices -65600 and 65600. A pair whose left vertex repeats the previous one leaves count
// unchanged, which addPoint treats as refused.
void Skidmarks::extend(Mark& mark, const int* centre, const int* halfWidth, int keepAlive) {
  if (mark.count == 0) std::copy_n(centre, 3, mark.base);
  int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = int64_t{centre[i]} - mark.base[i];
  d[2] += kLift;
  if (!fitsInt16(d[0]) || !fitsInt16(d[1]) || !fitsInt16(d[2])) {
    mark.active = 0;
    return;
  }
  mark.keepAlive = static_cast<uint8_t>(keepAlive);
  if (mark.count > kMaxVertices - 2) {
    mark.active = 0;
    return;
  }

  int32_t* left = mark.vertices[mark.count];
  int32_t* right = mark.vertices[mark.count + 1];
  for (int i = 0; i < 3; ++i) {
    const int64_t w = (int64_t{halfWidth[i]} * kWidthFactor) >> 16;
    left[i] = saturate32((d[i] - w) * (1 << kVertexShift));
    right[i] = saturate32((d[i] + w) * (1 << kVertexShift));
  }
  if (mark.count == 0) {
    mark.count = 2;
    return;
  }
  if (sameVertex(left, mark.vertices[mark.count - 2])) return;
  mark.count += 2;
  if (mark.count == kMaxVertices) mark.active = 0;
}

// Both searches run from the top of the current pool down, so local mode uses only the first 16
// slots. An ended mark of this key that is still fading is not reused; a new mark with a fresh id
// opens beside it.
bool Skidmarks::addPoint(uint32_t key, const int* centre, const int* halfWidth, int keepAlive, uint32_t* outId,
                         uint32_t* outSequence) {
  Mark* mark = nullptr;
  for (int i = poolSize() - 1; i >= 0 && !mark; --i) {
    Mark& m = marks[i];
    if (m.active && !m.remote && m.key == key) mark = &m;
  }
  if (!mark) {
    for (int i = poolSize() - 1; i >= 0 && !mark; --i) {
      if (marks[i].key == 0) mark = &marks[i];
    }
    if (!mark) return false;
    mark->key = key;
    mark->id = takeId();
    mark->active = 1;
  }
  // Example: a point given keepAlive 3 makes the mark refuse points until process has counted it
  // down to 1, two ticks later.
  if (mark->keepAlive >= kRefusingKeepAlive) return false;

  const uint8_t before = mark->count;
  extend(*mark, centre, halfWidth, keepAlive);
  if (mark->count == before) return false;
  ++mark->sequence;
  if (outId) *outId = mark->id;
  if (outSequence) *outSequence = mark->sequence;
  return true;
}

void Skidmarks::recordEnd(Mark& mark) {
  // endSequence is one past the last point number, which is the value endRemote requires.
  if (!shared || mark.remote || mark.reported || mark.sequence == 0) return;
  mark.reported = 1;
  if (ended.size() >= kMaxEnded) ended.pop_front();
  ended.push_back({mark.key, mark.id, mark.sequence + 1});
}

// Example with fadeDelay 120 and alpha 12: after a mark ends, 60 ticks bring fadeDelay to 0, 11
// more lower alpha to 1, and the 72nd tick frees the slot.
void Skidmarks::process() {
  for (Mark& mark : marks) {
    if (mark.key == 0) continue;
    if (mark.active) {
      if (mark.keepAlive > 0) {
        --mark.keepAlive;
      } else {
        mark.active = 0;
        recordEnd(mark);
      }
      continue;
    }
    // Marks closed inside extend never pass the keep-alive branch, so their end is queued here;
    // the reported flag stops repeats.
    recordEnd(mark);
    if (mark.fadeDelay <= 0) {
      if (mark.alpha > 1)
        --mark.alpha;
      else
        mark = Mark{};
    } else if (mark.fading) {
      mark.fadeDelay = static_cast<int8_t>(mark.fadeDelay - 2);
    }
  }
}

void Skidmarks::emitStrips(VertexSink& sink) const {
  for (const Mark& mark : marks) {
    if (mark.key == 0 || mark.count <= 2) continue;
    sink.begin(VertexSink::TriangleStrip);
    sink.colour(0, 0, 0, static_cast<uint8_t>(std::lround(mark.alpha * 255.0 / 31.0)));
    for (int v = 0; v < mark.count; ++v) {
      float p[3];
      for (int i = 0; i < 3; ++i) {
        // base is shifted to match the four extra bits of the offsets, giving 16 fraction bits.
        const int64_t fixed = int64_t{mark.vertices[v][i]} + (int64_t{mark.base[i]} << kVertexShift);
        p[i] = static_cast<float>(static_cast<double>(fixed) / 65536.0);
      }
      sink.vertex(p[0], p[1], p[2], 0.0f, 0.0f);
    }
    sink.end();
  }
}

void Skidmarks::render() const {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  emitStrips(GlVertices());
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void Skidmarks::setShared(bool on) {
  if (on == shared) return;
  marks.fill(Mark{});
  ended.clear();
  shared = on;
}

bool Skidmarks::takeEnded(Ended& out) {
  if (ended.empty()) return false;
  out = ended.front();
  ended.pop_front();
  return true;
}

Skidmarks::Mark* Skidmarks::findRemote(uint32_t key, uint32_t key2, uint32_t key3, uint32_t key4) {
  for (Mark& m : marks) {
    if (m.remote && m.key == key && m.key2 == key2 && m.key3 == key3 && m.id == key4) return &m;
  }
  return nullptr;
}

bool Skidmarks::addRemote(uint32_t key, uint32_t key2, uint32_t key3, uint32_t key4, uint32_t sequence,
                          const int* centre, const int* halfWidth, int keepAlive) {
  if (!shared || key == 0 || key4 == 0 || sequence == 0) return false;
  Mark* mark = findRemote(key, key2, key3, key4);
  if (mark) {
    // Sequences only need to rise, so gaps are accepted and repeats are refused.
    if (sequence <= mark->sequence) return false;
    if (!mark->active && mark->count > 0) return false;
  } else {
    // A new mark closes any active remote mark with the same first two keys, so each such pair has
    // at most one active mark.
    for (Mark& m : marks) {
      if (m.remote && m.active && m.key == key && m.key2 == key2) m.active = 0;
    }
    auto slot = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.key == 0; });
    if (slot == marks.end()) return false;
    mark = &*slot;
    mark->key = key;
    mark->key2 = key2;
    mark->key3 = key3;
    mark->id = key4;
    mark->remote = 1;
    mark->active = 0;
  }
  mark->active = 1;
  mark->keepAlive = 0;
  extend(*mark, centre, halfWidth, keepAlive);
  mark->sequence = sequence;
  // The keepAlive argument is overwritten here: an active remote mark lasts 120 process ticks
  // without a further point or endRemote.
  if (mark->active) mark->keepAlive = kRemoteKeepAlive;
  return true;
}

bool Skidmarks::endRemote(uint32_t key, uint32_t key2, uint32_t key3, uint32_t key4, uint32_t sequence) {
  Mark* mark = findRemote(key, key2, key3, key4);
  if (!mark || !mark->active || sequence != mark->sequence + 1) return false;
  mark->sequence = sequence;
  mark->active = 0;
  mark->keepAlive = 0;
  return true;
}

Skidmarks& TheSkidmarks() {
  static Skidmarks marks;
  return marks;
}
