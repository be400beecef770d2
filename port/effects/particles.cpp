/*
 * Runs pools of billboard particles and the registry that steps and draws them. Each Emitter keeps
 * fixed-size particle slots in local 4.12 offsets from a 20.12 world origin; scale converts local
 * to world and invScale converts back. Once per tick, Particles::update gives every emitter its
 * tick and focus and calls process, which applies any pending move, culls expired or escaped
 * particles and calls the virtual updateParticle on the rest. Finished emitters with no live
 * particles are then erased and the trails are stepped. Rendering draws trails, then additive
 * emitters, then alpha-blended ones, sending quads through a VertexSink backed by immediate-mode
 * GL.
 */
#include "effects/particles.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/trails.h"
#include "engine/assets.h"

#include "world/worldrenderer.h"

namespace {

constexpr int32_t kNearMove = 0x7000;  // a move kept for the next step, per axis (7 units)
constexpr int kWindow = 6;             // local units a particle may reach from the origin
// A sheet of 255 finds an empty sheet, so binding turns texturing off.
constexpr uint8_t kUntextured = 255;

ViewAxes axesOf(const WorldCamera& camera) {
  return {{camera.right[0], camera.right[1], camera.right[2]}, {camera.up[0], camera.up[1], camera.up[2]}};
}

// Offset plus size, in whole local units (arithmetic shift), beyond the
// window on any axis.
bool outsideWindow(const Particle& p) {
  // The arithmetic shift floors, so −24577 gives −7 and counts as outside, as does 0x6000 + 0x1000
  // = 7 units.
  for (int16_t offset : {p.x, p.y, p.z}) {
    const int units = (int{offset} + p.size) >> 12;
    if (units > kWindow || units < -kWindow) return true;
  }
  return false;
}

// World 20.12 -> local 4.12, kept to 16 bits.
int16_t toLocal(int32_t world, int32_t invScale) {
  // With invScale 1024, a world move of 0x7000 becomes 7168 local.
  return static_cast<int16_t>((int64_t{world} * invScale) >> 12);
}

// Each sink call maps straight to one immediate-mode GL call; GlVertices hands out one shared
// instance.
class GlImmediate final : public VertexSink {
 public:
  void begin(Primitive primitive) override { glBegin(primitive == Quads ? GL_QUADS : GL_TRIANGLE_STRIP); }
  void colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { glColor4ub(r, g, b, a); }
  void vertex(float x, float y, float z, float s, float t) override {
    glTexCoord2f(s, t);
    glVertex3f(x, y, z);
  }
  void end() override { glEnd(); }
};

}  // namespace

VertexSink& GlVertices() {
  static GlImmediate sink;
  return sink;
}

bool EffectSheet_Find(int sprite, EffectSheet& out) {
  // out is reset first, so the untextured case and any failure leave a zero texture. Width and
  // height keep their defaults unless the size lookup succeeds with positive values. Callers draw
  // nothing on a false return.
  out = EffectSheet{};
  if (sprite == kUntextured) return true;
  int texture = 0;
  if (!Assets_EffectSprite(sprite, texture, out.rect)) return false;
  out.texture = Assets_Texture(texture);
  int w = 0, h = 0;
  if (Assets_TextureSize(texture, &w, &h) && w > 0 && h > 0) {
    out.width = w;
    out.height = h;
  }
  return true;
}

void EffectSheet_Bind(const EffectSheet& sheet) {
  if (sheet.texture != 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, sheet.texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

// invScale = 2^24 / scale makes ×scale >> 12 and ×invScale >> 12 near inverses: a scale of 0x4000
// gives 1024, and a scale of 0 gives 0. The pool always has at least one slot.
Emitter::Emitter(const int* pos, int capacity, int scale_, uint8_t sheet_, bool faceCamera_)
    : origin{pos[0], pos[1], pos[2]},
      scale(scale_),
      invScale(scale_ != 0 ? static_cast<int32_t>((int64_t{1} << 24) / scale_) : 0),
      sheet(sheet_),
      faceCamera(faceCamera_),
      particles(static_cast<size_t>(std::max(capacity, 1)), Particle{}) {}

Emitter::Emitter(const int* pos, int capacity, uint8_t sheet_, bool faceCamera_)
    : Emitter(pos, capacity, 0x4000, sheet_, faceCamera_) {}

Emitter::~Emitter() { TheTrails()->forget(this); }

// Searches the ring from nextSlot, treating 255 as the start. If every slot is live, the particle
// is dropped and the cursor moves on by one. For example, with capacity 5, nextSlot 3 and slots 3
// and 4 live, the particle goes in slot 0 and nextSlot becomes 1.
void Emitter::addFromData(const Particle& particle) {
  const size_t capacity = particles.size();
  auto next = [capacity](size_t i) { return i + 1 == capacity ? size_t{0} : i + 1; };
  size_t start = nextSlot == 255 ? 0 : nextSlot;
  if (start >= capacity) start = 0;  // a byte cannot name every slot of a large pool
  size_t slot = start;
  while (particles[slot].alive) {
    slot = next(slot);
    if (slot == start) {
      nextSlot = static_cast<uint8_t>(next(start));
      return;
    }
  }
  particles[slot] = particle;
  particles[slot].alive = 1;
  ++liveCount;
  nextSlot = static_cast<uint8_t>(next(slot));
}

// A move of up to 0x7000 on every axis, inclusive, is stored and applied by the next process; a
// later call before then overwrites it. A larger jump moves the origin at once and drops every
// particle.
void Emitter::setPos(const int* pos) {
  int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = int64_t{pos[i]} - origin[i];
  const bool near = std::all_of(d, d + 3, [](int64_t v) { return v >= -kNearMove && v <= kNearMove; });
  if (near) {
    for (int i = 0; i < 3; ++i) moveDelta[i] = static_cast<int32_t>(d[i]);
    return;
  }
  std::copy(pos, pos + 3, origin);
  for (Particle& p : particles) p.alive = 0;
  liveCount = 0;
  std::fill(moveDelta, moveDelta + 3, 0);
}

// liveCount is guarded so it never falls below zero.
void Emitter::kill(Particle& particle) {
  particle.alive = 0;
  particle.life = 0;
  if (liveCount > 0) --liveCount;
}

// Culling happens before the update, so a particle whose update leaves its life at 2 is still
// drawn once more. moveDelta is cleared at the end, so each move is applied once.
void Emitter::process(unsigned) {
  const bool moving = moveDelta[0] != 0 || moveDelta[1] != 0 || moveDelta[2] != 0;
  int16_t shift[3] = {};
  if (moving) {
    for (int i = 0; i < 3; ++i) {
      origin[i] = static_cast<int32_t>(int64_t{origin[i]} + moveDelta[i]);
      shift[i] = toLocal(moveDelta[i], invScale);
    }
  }
  for (Particle& p : particles) {
    if (!p.alive) continue;
    // The particles keep their world places while the origin moves.
    if (moving) {
      p.x = static_cast<int16_t>(p.x - shift[0]);
      p.y = static_cast<int16_t>(p.y - shift[1]);
      p.z = static_cast<int16_t>(p.z - shift[2]);
    }
    if (outsideWindow(p) || p.life <= 2) {
      kill(p);
      continue;
    }
    updateParticle(p);
  }
  std::fill(moveDelta, moveDelta + 3, 0);
}

// Default motion. A fading particle whose life falls to 2 while alpha is still above 1 gets bit 4
// set, e.g. life 4 with alpha 3 and fade −1 ends at life 6 and alpha 2.
void Emitter::updateParticle(Particle& p) {
  p.x = static_cast<int16_t>(p.x + p.vx);
  p.y = static_cast<int16_t>(p.y + p.vy);
  p.z = static_cast<int16_t>(p.z + p.vz);
  p.angle = static_cast<uint16_t>(p.angle + p.spin);
  p.size = static_cast<int16_t>(p.size + p.growth);
  p.life = static_cast<uint16_t>(p.life - 2);
  if (p.fade != 0) {
    const int a = p.alpha + p.fade;
    p.alpha = static_cast<uint8_t>(std::clamp(a, 1, 31));
    // A fading particle lives on until its alpha has run down.
    if (p.life <= 2 && a > 1) p.life |= 4;
  }
}

void Emitter::render(const WorldCamera& camera) const {
  if (liveCount == 0) return;
  drawWith(axesOf(camera));
}

// Returns without drawing when the sheet lookup fails.
void Emitter::drawWith(const ViewAxes& view) const {
  if (liveCount == 0) return;
  EffectSheet frame;
  if (!EffectSheet_Find(sheet, frame)) return;
  EffectSheet_Bind(frame);
  emitQuads(GlVertices(), frame, view);
}

// A local offset becomes world units through scale: at 0x4000, local 4096 is 4 world units. The
// half-size axes are turned by the particle angle, in camera space when faceCamera is set and in
// the XY plane otherwise, and mirror bits 1 and 2 flip them. Each 5-bit channel becomes channel ×
// 8 (31 gives 248), and an alpha of 15 gives 123.
void Emitter::emitQuads(VertexSink& sink, const EffectSheet& frame, const ViewAxes& view) const {
  const float s0 = frame.s0(), t0 = frame.t0(), s1 = frame.s1(), t1 = frame.t1();
  const float unit = static_cast<float>(scale) / 4096.0f;
  const float base[3] = {origin[0] / 4096.0f, origin[1] / 4096.0f, origin[2] / 4096.0f};
  constexpr float kAngle = 2.0f * std::numbers::pi_v<float> / 65536.0f;

  sink.begin(VertexSink::Quads);
  for (const Particle& p : particles) {
    if (!p.alive) continue;
    const float c[3] = {base[0] + p.x / 4096.0f * unit, base[1] + p.y / 4096.0f * unit,
                        base[2] + p.z / 4096.0f * unit};
    const float half = p.size / 4096.0f * unit;
    const float theta = p.angle * kAngle;
    const float a = half * std::sin(theta), b = half * std::cos(theta);
    float u[3], v[3];
    if (faceCamera) {
      for (int i = 0; i < 3; ++i) {
        u[i] = a * view.right[i] - b * view.up[i];
        v[i] = b * view.right[i] + a * view.up[i];
      }
    } else {
      u[0] = a, u[1] = -b, u[2] = 0;
      v[0] = b, v[1] = a, v[2] = 0;
    }
    if (p.mirror & 1) std::transform(u, u + 3, u, [](float x) { return -x; });
    if (p.mirror & 2) std::transform(v, v + 3, v, [](float x) { return -x; });

    sink.colour(static_cast<uint8_t>((p.colour & 31) * 8), static_cast<uint8_t>(((p.colour >> 5) & 31) * 8),
                static_cast<uint8_t>(((p.colour >> 10) & 31) * 8), static_cast<uint8_t>(p.alpha * 255 / 31));
    sink.vertex(c[0] - u[0] - v[0], c[1] - u[1] - v[1], c[2] - u[2] - v[2], s0, t0);
    sink.vertex(c[0] + u[0] - v[0], c[1] + u[1] - v[1], c[2] + u[2] - v[2], s0, t1);
    sink.vertex(c[0] + u[0] + v[0], c[1] + u[1] + v[1], c[2] + u[2] + v[2], s1, t1);
    sink.vertex(c[0] - u[0] + v[0], c[1] - u[1] + v[1], c[2] - u[2] + v[2], s1, t0);
  }
  sink.end();
}

// Serials skip 0 when they wrap, so 0 never names an emitter. contains with a serial then tells a
// live emitter from a later one at the same address.
Emitter* Particles::append(std::unique_ptr<Emitter> emitter) {
  if (++lastSerial_ == 0) ++lastSerial_;
  emitter->serial = lastSerial_;
  // A cloud hands its dying puffs over to smoke in the registry it lives in.
  if (auto* cloud = dynamic_cast<ExplosionCloud*>(emitter.get())) cloud->registry = this;
  emitters.push_back(std::move(emitter));
  return emitters.back().get();
}

// Only marks the emitter; update erases it after its last particle dies.
void Particles::remove(const Emitter* emitter) {
  for (auto& e : emitters) {
    if (e.get() == emitter) e->finished = 1;
  }
}

bool Particles::contains(const Emitter* emitter) const {
  return emitter != nullptr &&
         std::any_of(emitters.begin(), emitters.end(), [&](const auto& e) { return e.get() == emitter; });
}

bool Particles::contains(const Emitter* emitter, uint32_t serial) const {
  return emitter != nullptr && std::any_of(emitters.begin(), emitters.end(), [&](const auto& e) {
           return e.get() == emitter && e->serial == serial;
         });
}

// With a null focus, each emitter uses its own origin as focus, so following smoke gets no move.
// Steam adds a particle on ticks that are multiples of 8 while it is active and not finished.
void Particles::update(unsigned tick, unsigned clock, const int* focus) {
  // Emitters appended while stepping wait for the next tick. The emitters
  // themselves stay put when the vector grows; only the index is kept.
  const size_t count = emitters.size();
  for (size_t i = 0; i < count; ++i) {
    Emitter& e = *emitters[i];
    e.tick = tick;
    std::copy(focus ? focus : e.origin, (focus ? focus : e.origin) + 3, e.focus);
    if (auto* smoke = dynamic_cast<SmokeEmitter*>(&e); smoke && smoke->follow) smoke->setPos(e.focus);
    if (auto* steam = dynamic_cast<SteamEmitter*>(&e); steam && !e.finished && steam->active && tick % 8 == 0)
      steam->addParticle();
    e.process(clock);
  }
  std::erase_if(emitters, [](const auto& e) { return e->finished && e->liveCount == 0; });
  TheTrails()->process();
}

// The two blend passes run in order: additive emitters with GL_ONE, then the others with standard
// alpha blending. Depth writes are turned back on at the end.
void Particles::render(const WorldCamera& camera) const {
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
  TheTrails()->render();
  // A trail puts depth writes back on; translucent particles never write
  // depth, or nearer puffs would cut holes into the ones drawn after them.
  glDepthMask(GL_FALSE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (const auto& e : emitters) {
    if (e->additive) e->render(camera);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (const auto& e : emitters) {
    if (!e->additive) e->render(camera);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

Particles& TheParticles() {
  static Particles particles;
  return particles;
}

// Draws one sprite straight away. It leaves texturing as EffectSheet_Bind set it, and leaves
// lighting and culling off.
void DrawSheetSprite(int sheet, uint32_t colour, const float* centre, const float* right, const float* up,
                     float halfWidth, float halfHeight, bool additive) {
  EffectSheet frame;
  if (!EffectSheet_Find(sheet, frame)) return;
  EffectSheet_Bind(frame);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  SheetSpriteQuad(GlVertices(), frame, colour, centre, right, up, halfWidth, halfHeight);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void SheetSpriteQuad(VertexSink& sink, const EffectSheet& frame, uint32_t colour, const float* centre,
                     const float* right, const float* up, float halfWidth, float halfHeight) {
  float r[3], u[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = right[i] * halfWidth;
    u[i] = up[i] * halfHeight;
  }
  const float* c = centre;
  // Colour bytes are read low first as red, green, blue and alpha, and the colour is set before
  // begin. Texture s runs along right and t along up.
  sink.colour(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16),
              static_cast<uint8_t>(colour >> 24));
  sink.begin(VertexSink::Quads);
  sink.vertex(c[0] - r[0] - u[0], c[1] - r[1] - u[1], c[2] - r[2] - u[2], frame.s0(), frame.t0());
  sink.vertex(c[0] + r[0] - u[0], c[1] + r[1] - u[1], c[2] + r[2] - u[2], frame.s1(), frame.t0());
  sink.vertex(c[0] + r[0] + u[0], c[1] + r[1] + u[1], c[2] + r[2] + u[2], frame.s1(), frame.t1());
  sink.vertex(c[0] - r[0] + u[0], c[1] - r[1] + u[1], c[2] - r[2] + u[2], frame.s0(), frame.t1());
  sink.end();
}
