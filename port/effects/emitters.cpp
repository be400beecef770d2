// The emitter kinds: how each creates, moves and draws its particles.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "effects/particles.h"
#include "effects/trails.h"
#include "base/random.h"

namespace {

// Offset plus `extent`, in whole local units, beyond the six-unit window on
// any axis.
bool beyondWindow(int16_t x, int16_t y, int16_t z, int extent) {
  // Each axis is tested separately. The extent is added before the shift, and the arithmetic shift
  // floors. For example, offset 24000 with extent 819 gives 24819 >> 12 = 6, which is inside;
  // offset 28000 gives 7, which is beyond. On the negative side, -28000 + 819 floors to -7.
  for (int offset : {int{x}, int{y}, int{z}}) {
    const int units = (offset + extent) >> 12;
    if (units > 6 || units < -6) return true;
  }
  return false;
}

// Lets callers reject an offset before it is narrowed to int16_t, where it would otherwise wrap
// around.
bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// Any 16-bit angle.
uint16_t randomAngle() { return static_cast<uint16_t>(Rand16NonCritical(0x10000)); }

}  // namespace

// Smoke ------------------------------------------------------------------

SmokeEmitter::SmokeEmitter(const int* pos) : SmokeEmitter(pos, 10) {}

// The one-argument constructor delegates here with a capacity of 10.
SmokeEmitter::SmokeEmitter(const int* pos, int capacity) : Emitter(pos, capacity, 0x14000, 1, true) {}

// The member `puff` is a template reused across calls. Fields this method does not set keep
// whatever they held after the previous call.
void SmokeEmitter::addParticle(const int* velocity, int shade) {
  // The life of 50 is written only on the first call. Later puffs inherit the template's life as
  // it stands.
  if (!puffFilled) {
    puff.life = 50;
    puffFilled = true;
  }
  Particle& p = puff;
  // Picks a random offset in -2048..2047, scaled by invScale / 4096. For example, with invScale
  // 8192 a roll of 1000 gives 2000.
  p.x = static_cast<int16_t>((int64_t{invScale} * (int(Rand32NonCritical(4096)) - 2048)) >> 12);
  p.y = static_cast<int16_t>((int64_t{invScale} * (int(Rand32NonCritical(4096)) - 2048)) >> 12);
  p.z = 0;
  p.colour = 0x7FFF;
  p.size = static_cast<int16_t>(converted(1433 + Rand32NonCritical(410)));
  p.growth = static_cast<int16_t>(converted(819));
  // 0.4 of the world velocity.
  p.vx = static_cast<int16_t>(converted((int64_t{velocity[0]} * 0x66600000) >> 32));
  p.vy = static_cast<int16_t>(converted((int64_t{velocity[1]} * 0x66600000) >> 32));
  p.vz = static_cast<int16_t>(converted(1229));
  // The target opacity rides in the fade byte.
  struct Shade {
    int8_t opacity;
    uint16_t colour;
  };
  constexpr Shade kShades[] = {{10, 0x7FFF}, {16, 21140}, {22, 15855}, {25, 10570}};
  // Shades 1..3 pick a progressively higher opacity of 16, 22 or 25. Any other shade, including 0
  // or a negative value, falls back to the first entry.
  const Shade& s = kShades[shade >= 1 && shade <= 3 ? shade : 0];
  p.fade = s.opacity;
  p.colour = s.colour;
  // The window test is made on the velocity components, with the size as extent. On rejection
  // nothing is added, but the template keeps the values just written.
  if (beyondWindow(p.vx, p.vy, p.vz, p.size)) return;
  addFromData(p);
}

// Moves the particle itself without calling Emitter::updateParticle. Alpha climbs by 2 towards the
// target opacity held in fade while life is at least 20, then fades by 1 per tick.
void SmokeEmitter::updateParticle(Particle& p) {
  p.x = static_cast<int16_t>(p.x + p.vx);
  p.y = static_cast<int16_t>(p.y + p.vy);
  p.z = static_cast<int16_t>(p.z + p.vz);
  p.angle = static_cast<uint16_t>(p.angle + p.spin);
  p.size = static_cast<int16_t>(p.size + p.growth);
  // Keeps the life from before the decrement so that the hold below can restore past it.
  const uint16_t oldLife = p.life;
  p.life = static_cast<uint16_t>(p.life - 2);
  if (p.life >= 20) {
    if (p.alpha < p.fade) p.alpha = static_cast<uint8_t>(std::min(p.alpha + 2, int{p.fade}));
  } else {
    if (p.alpha > 0) --p.alpha;
    // Holds the puff alive until it is fully transparent. For example, life 6 drops to 4, which is
    // at most 4, so life becomes 6 + 2 = 8. Life then cycles within 4..8 until alpha reaches 1. A
    // fade tick then takes alpha to 0, this hold no longer applies, and the kill follows.
    if (p.life <= 4 && p.alpha > 1) p.life = static_cast<uint16_t>(oldLife + 2);
  }
  // This is the only path in this method that ends a puff.
  if (p.alpha == 0) kill(p);
}

// Fire -------------------------------------------------------------------

FireEmitter::FireEmitter(const int* pos) : Emitter(pos, 10, 0x4000, 12, true) {}

// Builds each flame from a fresh Particle, so nothing carries over between calls, unlike the smoke
// template.
void FireEmitter::addParticle() {
  Particle p{};
  // The horizontal offset spans -4096..4095 before scaling by invScale / 4096. The height starts
  // at 1.5 invScale.
  p.x = static_cast<int16_t>((int64_t{invScale} * (int(Rand32NonCritical(8192)) - 4096)) >> 12);
  p.y = static_cast<int16_t>((int64_t{invScale} * (int(Rand32NonCritical(8192)) - 4096)) >> 12);
  p.z = static_cast<int16_t>(invScale * 3 / 2);
  p.vz = static_cast<int16_t>(converted(3072 + Rand32NonCritical(3072)));
  p.size = static_cast<int16_t>(converted(6144 + Rand32NonCritical(6144)));
  // Growth is a tenth of the starting size, negated. For example, a size of 8000 gets a growth of
  // -800.
  p.growth = static_cast<int16_t>(p.size / -10);
  p.colour = 0x7FFF;
  p.life = 31;
  p.alpha = 22;
  p.fade = -1;
  // Spin and mirroring are each a coin flip, giving ±3641 and 0 or 2.
  p.spin = Rand16NonCritical(2) ? -3641 : 3641;
  p.mirror = Rand16NonCritical(2) ? 2 : 0;
  addFromData(p);
}

// Red sits in bits 0..4, green in 5..9 and blue in 10..14. From white, blue drops by 5 per tick
// and stops at 1 after 6 ticks. Green drops by 4 and stops at 3 after 7 ticks. Red drops by 2 and
// only reaches 1 after 15 ticks, which gives the yellow, orange, red order.
void FireEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  // White cools through yellow and orange to red.
  int red = p.colour & 31, green = (p.colour >> 5) & 31, blue = (p.colour >> 10) & 31;
  if (red > 2) red -= 2;
  if (green >= 5) green -= 4;
  if (blue >= 6) blue -= 5;
  p.colour = static_cast<uint16_t>(red | green << 5 | blue << 10);
  // Multiplies by 3891 / 4096, about 0.95, as horizontal drag. For example, vx 1000 becomes 949.
  p.vx = static_cast<int16_t>((p.vx * 3891) >> 12);
  p.vy = static_cast<int16_t>((p.vy * 3891) >> 12);
}

// Burning petrol -----------------------------------------------------------

PetrolFlameEmitter::PetrolFlameEmitter(const int* pos, int16_t flameSize_)
    : Emitter(pos, 5, 0x4000, 5, false), flameSize(flameSize_) {}

// The template `flame` persists across calls. Its colour and starting alpha are written once.
void PetrolFlameEmitter::addParticle() {
  if (!flameFilled) {
    flame.colour = 32074;  // blue
    flame.alpha = 0;
    flameFilled = true;
  }
  // Each flame starts higher and rises faster than the one before; the
  // template keeps the converted values.
  Particle& p = flame;
  // The raise and speed-up are applied to the template's current fields. converted() is then
  // applied to them in place, so the converted values are what the next call starts from.
  p.z = static_cast<int16_t>(p.z + 2048);
  p.vz = static_cast<int16_t>(p.vz + 410);
  for (int16_t* field : {&p.x, &p.y, &p.z, &p.vx, &p.vy, &p.vz}) *field = static_cast<int16_t>(converted(*field));
  p.angle = randomAngle();
  p.spin = 0;
  // The size is flameSize * invScale / 1024. For example, flameSize 1024 with invScale 4096 gives
  // 4096.
  p.size = static_cast<int16_t>((flameSize * invScale) >> 10);
  p.growth = static_cast<int16_t>(-invScale / 2);
  p.fade = 3;
  // Life is 25 to 34 ticks, drawn at random.
  p.life = static_cast<uint16_t>(25 + Rand16NonCritical(10));
  addFromData(p);
}

// The base update runs first. The flame is then ended as soon as its negative growth brings the
// size below 1.
void PetrolFlameEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  if (p.size < 1) {
    kill(p);
    return;
  }
  // The fade set to +3 at spawn is replaced by -2 once alpha exceeds 7, and it is not set back.
  if (p.alpha > 7) p.fade = -2;
}

// Blood ------------------------------------------------------------------

BloodEmitter::BloodEmitter(const int* pos) : Emitter(pos, 16, 0x70000, 0, false) {}

// The template `drop` gets its life, spin, colour and alpha only on the first call. Position,
// velocity, spin and size are rewritten on every call.
void BloodEmitter::addParticle(const int* pos) {
  if (!dropFilled) {
    drop.life = 20;
    drop.spin = 2048;
    drop.colour = 0x040D;
    drop.alpha = 29;
    dropFilled = true;
  }
  Particle& p = drop;
  // The difference is taken in 64 bits, so a world position far from the origin cannot overflow
  // before conversion.
  p.x = static_cast<int16_t>(converted(int64_t{pos[0]} - origin[0]));
  p.y = static_cast<int16_t>(converted(int64_t{pos[1]} - origin[1]));
  p.z = static_cast<int16_t>(converted(int64_t{pos[2]} - origin[2]));
  // An offset outside the window drops this drop before any random draw. The template still holds
  // the new position.
  if (beyondWindow(p.x, p.y, p.z, 819)) return;
  p.vx = static_cast<int16_t>(converted(int(Rand32NonCritical(820)) - 410));
  p.vy = static_cast<int16_t>(converted(int(Rand32NonCritical(820)) - 410));
  p.vz = static_cast<int16_t>(converted(82 + Rand32NonCritical(164)));
  // The spin is random in -2048..2047, and the starting angle is set to the same value.
  p.spin = static_cast<int16_t>(int(Rand16NonCritical(4096)) - 2048);
  p.angle = static_cast<uint16_t>(p.spin);
  p.size = static_cast<int16_t>(converted(819));
  p.growth = 0;
  addFromData(p);
}

// Tyre smoke ---------------------------------------------------------------

SkidSmokeEmitter::SkidSmokeEmitter(const int* pos) : Emitter(pos, 16, 0x70000, 1, false) {}

// Each call creates a new particle. If the offset on any axis does not fit int16_t, the whole puff
// is dropped.
void SkidSmokeEmitter::addParticle(const int* pos, const int16_t* drift, bool dark) {
  Particle p{};
  int32_t offset[3];
  for (int i = 0; i < 3; ++i) {
    offset[i] = converted(int64_t{pos[i]} - origin[i]);
    if (!fits16(offset[i])) return;
  }
  p.x = static_cast<int16_t>(offset[0]);
  p.y = static_cast<int16_t>(offset[1]);
  p.z = static_cast<int16_t>(offset[2]);
  p.vx = static_cast<int16_t>(converted(drift[0]));
  p.vy = static_cast<int16_t>(converted(drift[1]));
  p.vz = static_cast<int16_t>(converted(drift[2]));
  p.colour = dark ? 21140 : 26425;
  // The size starts at half of invScale and grows by the converted value of 123 per tick.
  p.size = static_cast<int16_t>(invScale / 2);
  p.growth = static_cast<int16_t>(converted(123));
  p.life = 15;
  p.alpha = 31;
  addFromData(p);
}

// Rain -------------------------------------------------------------------

RainEmitter::RainEmitter(const int* pos) : Emitter(pos, 63, 0x70000, 20, false) {}

// The template's fixed fields are written once. Height, horizontal position and angle are
// rewritten for every drop in the loop.
void RainEmitter::addDrops(unsigned count, unsigned short angle) {
  if (!dropFilled) {
    drop.life = 30;
    drop.colour = 0x7FFF;
    drop.alpha = 15;
    drop.size = static_cast<int16_t>(invScale * 4);  // a 4-unit streak
    dropFilled = true;
  }
  // Fewer than 5 drops per call fall at 2 invScale per tick; 5 or more fall at 3 invScale.
  drop.vz = static_cast<int16_t>((count < 5 ? -2 : -3) * invScale);
  for (unsigned i = 0; i < count; ++i) {
    // The horizontal spread is ±0x11000, scaled by invScale / 4096.
    drop.x = static_cast<int16_t>((int64_t{int(Rand32NonCritical(0x22000)) - 0x11000} * invScale) >> 12);
    drop.y = static_cast<int16_t>((int64_t{int(Rand32NonCritical(0x22000)) - 0x11000} * invScale) >> 12);
    drop.z = static_cast<int16_t>(invScale * 25);
    drop.angle = static_cast<uint16_t>(-angle);
    addFromData(drop);
  }
}

// Moves the drop itself without calling Emitter::updateParticle. Life is not counted down; a drop
// lives exactly while its height is above 0.
void RainEmitter::updateParticle(Particle& p) {
  p.x = static_cast<int16_t>(p.x + p.vx);
  p.y = static_cast<int16_t>(p.y + p.vy);
  p.z = static_cast<int16_t>(p.z + p.vz);
  // Drops that drift out on one side come back on the other.
  for (int16_t* axis : {&p.x, &p.y}) {
    // Wraps by the full 0x7000 span. For example, x 0x3900 becomes -0x3700, so the rain box stays
    // filled as drops drift.
    if (*axis > 0x3800) *axis = static_cast<int16_t>(*axis - 0x7000);
    else if (*axis < -0x3800) *axis = static_cast<int16_t>(*axis + 0x7000);
  }
  p.life = p.z > 0 ? 6 : 0;
}

void RainEmitter::render(const WorldCamera&) const {
  // Nothing is drawn when no drop is live, when the sheet frame is not found, or when its texture
  // is 0.
  if (liveCount == 0) return;
  EffectSheet frame;
  if (!EffectSheet_Find(sheet, frame) || frame.texture == 0) return;
  EffectSheet_Bind(frame);
  emitStreaks(GlVertices(), frame);
}

// Draws each drop as an upright quad. The top sits at the drop's world position and the bottom
// lies size world units lower. The quad is 2 × 0x147 / 4096 (about 0.16 units) wide, turned by the
// drop's angle.
void RainEmitter::emitStreaks(VertexSink& sink, const EffectSheet& frame) const {
  constexpr float kHalfWidth = 0x147 / 4096.0f;
  constexpr float kAngle = 2.0f * std::numbers::pi_v<float> / 65536.0f;
  // A local particle unit becomes a world unit through scale / 4096. Positions are origin / 4096
  // plus the local value / 4096 times this factor.
  const float unit = static_cast<float>(scale) / 4096.0f;
  // s is fixed at the horizontal centre of the frame rectangle, so every streak samples one column
  // of the sprite.
  const float s = (frame.rect[0] + frame.rect[2] / 2.0f) / static_cast<float>(frame.width);
  const float tTop = frame.t1(), tBottom = frame.t0();
  // The emitter colour's low three bytes are used as red, green and blue, with a fixed alpha of
  // 112.
  sink.colour(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16), 112);
  sink.begin(VertexSink::Quads);
  for (const Particle& p : particles) {
    if (!p.alive) continue;
    const float top[3] = {origin[0] / 4096.0f + p.x / 4096.0f * unit, origin[1] / 4096.0f + p.y / 4096.0f * unit,
                          origin[2] / 4096.0f + p.z / 4096.0f * unit};
    const float bottomZ = top[2] - p.size / 4096.0f * unit;
    const float theta = p.angle * kAngle;
    const float wx = std::cos(theta) * kHalfWidth, wy = std::sin(theta) * kHalfWidth;
    sink.vertex(top[0] - wx, top[1] - wy, top[2], s, tTop);
    sink.vertex(top[0] + wx, top[1] + wy, top[2], s, tTop);
    sink.vertex(top[0] + wx, top[1] + wy, bottomZ, s, tBottom);
    sink.vertex(top[0] - wx, top[1] - wy, bottomZ, s, tBottom);
  }
  sink.end();
}

// Sparks -----------------------------------------------------------------

namespace {

// The heading of a flight direction: atan2(-x, y) as a 16-bit angle,
// truncated and held to the signed 16-bit range.
int32_t headingOf(int32_t x, int32_t y) {
  // atan2 returns radians in -π..π, which maps to ±32768. The clamp keeps +32768 inside int16_t.
  // For example, (0, 4096) gives 0, and (-4096, 0) gives atan2(4096, 0) = π/2, which is 16384.
  const double a = std::atan2(-double(x), double(y)) * 65536.0 / (2.0 * std::numbers::pi);
  return std::clamp(static_cast<int32_t>(a), -32768, 32767);
}

}  // namespace

// Sparks are drawn with additive blending.
SparksEmitter::SparksEmitter(const int* pos) : Emitter(pos, 15, 0x70000, 10, false) { additive = true; }

// The template `spark` gets its size only on the first call. Everything else is rewritten per
// spark.
void SparksEmitter::addParticle(const int* pos, const int16_t* dir, uint8_t life, bool turn, int16_t turnAngle,
                                bool jitter, uint16_t colour, uint16_t colourSpread, int16_t brightness) {
  if (!sparkFilled) {
    spark.size = static_cast<int16_t>(converted(1761));
    sparkFilled = true;
  }
  Particle& p = spark;
  int32_t v[3] = {dir[0], dir[1], dir[2]};
  // Jitter adds a random value in -819..819 to the two horizontal components only.
  if (jitter) {
    v[0] += int(Rand32NonCritical(1639)) - 819;
    v[1] += int(Rand32NonCritical(1639)) - 819;
  }
  // Adding 0x8000 turns the sprite half round from the flight heading. For example, direction (0,
  // 4096) gives angle 0x8000 before any turn.
  int32_t angle = headingOf(v[0], v[1]) + 0x8000;
  if (turn) angle -= turnAngle;
  p.angle = static_cast<uint16_t>(angle);
  p.life = life;
  p.fade = -2;
  uint16_t extra = 0;
  // For each 5-bit channel, a random value bounded by that channel's spread plus 1 is ORed into
  // the base colour, not added. A channel already set to 31 cannot change.
  for (int shift : {0, 5, 10}) {
    const unsigned spread = (colourSpread >> shift) & 31;
    extra = static_cast<uint16_t>(extra | Rand16NonCritical(spread + 1) << shift);
  }
  p.colour = static_cast<uint16_t>(colour | extra);
  // Brightness 4096 gives alpha 31, 2048 gives 16, and 0 gives 1.
  p.alpha = static_cast<uint8_t>(((brightness * 30) >> 12) + 1);
  p.vx = static_cast<int16_t>(converted(v[0]));
  p.vy = static_cast<int16_t>(converted(v[1]));
  p.vz = static_cast<int16_t>(converted(v[2]));
  p.x = static_cast<int16_t>(converted(int64_t{pos[0]} - origin[0]));
  p.y = static_cast<int16_t>(converted(int64_t{pos[1]} - origin[1]));
  p.z = static_cast<int16_t>(converted(int64_t{pos[2]} - origin[2]));
  if (beyondWindow(p.x, p.y, p.z, p.size)) return;
  addFromData(p);
}

// Each channel rises by 1 per tick until it reaches 31, so any spark is white within 31 ticks.
void SparksEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  // Sparks whiten as they cool.
  uint16_t c = p.colour;
  for (int shift : {0, 5, 10}) {
    if (((c >> shift) & 31) < 31) c = static_cast<uint16_t>(c + (1 << shift));
  }
  p.colour = c;
}

// Steam ------------------------------------------------------------------

namespace {

// Gives an upward speed of 204..408 scaled by invScale / 4096. It is shared by plain steam and
// clouds of steam.
int16_t steamRise(const SteamEmitter& e) {
  return static_cast<int16_t>((int64_t{204 + int(Rand32NonCritical(205))} * e.invScale) >> 12);
}

// Within a quarter turn either side of 0.
uint16_t steamAngle() { return static_cast<uint16_t>((Rand32NonCritical(0x8000000) + 0xC000000u) >> 12); }

}  // namespace

// The defaults are capacity 15, scale 0x70000, sheet 21 and camera-facing sprites.
SteamEmitter::SteamEmitter(const int* pos) : SteamEmitter(pos, 15, 0x70000, 21, true) {}

SteamEmitter::SteamEmitter(const int* pos, int capacity, int scale, uint8_t sheet, bool faceCamera)
    : Emitter(pos, capacity, scale, sheet, faceCamera) {}

void SteamEmitter::addParticle() {
  // The template is reset on each call, so the position stays at its Particle{} values.
  Particle& p = puff;
  p = Particle{};
  p.colour = 0x7FFF;
  p.alpha = 20;
  p.vz = steamRise(*this);
  p.size = static_cast<int16_t>(converted(2048 + Rand32NonCritical(819)));
  p.growth = static_cast<int16_t>(converted(122 + Rand32NonCritical(123)));
  p.life = 200;
  p.angle = steamAngle();
  addFromData(p);
}

void SteamEmitter::addCloud(const int* pos, uint16_t colour, int16_t strength) {
  Particle& p = puff;
  p = Particle{};
  p.x = static_cast<int16_t>(converted(int64_t{pos[0]} - origin[0]));
  p.y = static_cast<int16_t>(converted(int64_t{pos[1]} - origin[1]));
  p.z = static_cast<int16_t>(converted(int64_t{pos[2]} - origin[2]));
  p.colour = colour;
  p.alpha = 30;
  // Strength scales both the size and the growth in 4.12. For example, strength 2048 halves both;
  // strength 4096 with a zero roll gives converted(2048).
  p.size = static_cast<int16_t>(converted((strength * int(2048 + Rand32NonCritical(819))) >> 12));
  p.growth = static_cast<int16_t>(converted((strength * int(122 + Rand32NonCritical(123))) >> 12));
  p.vz = steamRise(*this);
  p.life = 200;
  p.angle = steamAngle();
  if (beyondWindow(p.x, p.y, p.z, p.size)) return;
  addFromData(p);
}

// After the base update, alpha drops by 1 whenever life is a multiple of 8. It stops at 1, so this
// method never ends a puff.
void SteamEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  if (p.life % 8 == 0 && p.alpha > 1) --p.alpha;
}

// Clouds -----------------------------------------------------------------

int16_t CloudsEmitter::sCurrZOffset = 2458;

namespace {

// Heights of successive puffs step down and start over at the top.
int16_t nextCloudHeight() {
  // The counter is static, so all cloud emitters share one height sequence. It runs 2458, 2254,
  // down by 204 each time to 10, then restarts at 2458, giving 13 heights per cycle.
  const int16_t z = CloudsEmitter::sCurrZOffset;
  CloudsEmitter::sCurrZOffset = static_cast<int16_t>(z - 204);
  if (CloudsEmitter::sCurrZOffset < 1) CloudsEmitter::sCurrZOffset = 2458;
  return z;
}

bool insideCloudBox(const Particle& p) {
  // The box is ±0x3000 local units on each axis, with its edges counted as inside.
  for (int v : {int{p.x}, int{p.y}, int{p.z}}) {
    if (v < -0x3000 || v > 0x3000) return false;
  }
  return true;
}

// A 4.12 direction scaled to length 4096, truncated.
void unitTowards4096(int32_t x, int32_t y, int32_t out[2]) {
  // For example, (3, 4) has length 5 and gives (2457, 3276) after truncation. A zero vector gives
  // (0, 0).
  const double length = std::hypot(double(x), double(y));
  out[0] = length > 0 ? static_cast<int32_t>(x * 4096.0 / length) : 0;
  out[1] = length > 0 ? static_cast<int32_t>(y * 4096.0 / length) : 0;
}

}  // namespace

// Fills as many puffs as the particles array holds, scattered over ±0x3000 horizontally. Life 4096
// is effectively never reached, because the update removes puffs only when they leave the box.
CloudsEmitter::CloudsEmitter(const int* pos, const int16_t* dir) : Emitter(pos, 20, 0x25000, 21, true) {
  for (size_t i = 0; i < particles.size(); ++i) {
    puff = Particle{};
    puff.colour = 0x7FFF;
    puff.life = 4096;
    puff.alpha = 20;
    // Size and horizontal position are raw local values here, with no conversion. The velocity
    // from fillPuff is converted.
    puff.size = static_cast<int16_t>(3276 + Rand32NonCritical(1639));
    puff.x = static_cast<int16_t>(int(Rand32NonCritical(0x6000)) - 0x3000);
    puff.y = static_cast<int16_t>(int(Rand32NonCritical(0x6000)) - 0x3000);
    fillPuff(dir);
    addFromData(puff);
  }
}

// The height comes from the shared sequence, and the angle stays within a quarter turn of 0.
void CloudsEmitter::fillPuff(const int16_t* dir) {
  puff.z = nextCloudHeight();
  puff.vx = static_cast<int16_t>(converted(dir[0]));
  puff.vy = static_cast<int16_t>(converted(dir[1]));
  puff.vz = static_cast<int16_t>(converted(dir[2]));
  puff.angle = steamAngle();
}

void CloudsEmitter::addParticle(const int16_t* dir, bool scatter) {
  // Colour, life and alpha are those the template got in the constructor. Only size, position,
  // height, velocity and angle change here.
  puff.size = static_cast<int16_t>(3276 + Rand32NonCritical(1639));
  if (scatter) {
    puff.x = static_cast<int16_t>(int(Rand32NonCritical(0x6000)) - 0x3000);
    puff.y = static_cast<int16_t>(int(Rand32NonCritical(0x6000)) - 0x3000);
  } else {
    // 2.25 to 3 local units back along the travel, up to 0.75 to a side.
    int32_t n[2];
    // For example, with direction (4096, 0), n is (-4096, 0). The smallest roll gives x = -4096 ×
    // 6144 × 6144 >> 24 = -9216, and y equals minus the side offset.
    unitTowards4096(-dir[0], -dir[1], n);
    const int64_t m = int64_t{6144 + int(Rand32NonCritical(2048))} * 6144;
    const int side = int(Rand32NonCritical(6144)) - 3072;
    puff.x = static_cast<int16_t>(((n[0] * m) >> 24) - ((n[1] * side) >> 12));
    puff.y = static_cast<int16_t>(((n[1] * m) >> 24) + ((n[0] * side) >> 12));
  }
  fillPuff(dir);
  addFromData(puff);
}

// Moves the puff itself with no growth and no life count. A puff ends only when it leaves the
// ±0x3000 box.
void CloudsEmitter::updateParticle(Particle& p) {
  p.x = static_cast<int16_t>(p.x + p.vx);
  p.y = static_cast<int16_t>(p.y + p.vy);
  p.z = static_cast<int16_t>(p.z + p.vz);
  if (!insideCloudBox(p)) kill(p);
}

// Wake -------------------------------------------------------------------

WakeEmitter::WakeEmitter(const int* pos) : Emitter(pos, 30, 0xF000, 21, true) {}

// The template's fixed look is written once. Velocity, x, z and angle are rewritten per puff, and
// y keeps the template's current value.
void WakeEmitter::addParticle(const int16_t* dir) {
  if (!puffFilled) {
    puff.colour = 0x7FFF;
    puff.life = 150;
    puff.alpha = 30;
    puff.size = static_cast<int16_t>(converted(7372));
    puff.growth = static_cast<int16_t>(converted(81));
    puffFilled = true;
  }
  puff.vx = static_cast<int16_t>(converted(dir[0]));
  puff.vy = static_cast<int16_t>(converted(dir[1]));
  // x is random in -81..80, and z is 409.
  puff.x = static_cast<int16_t>(int(Rand32NonCritical(162)) - 81);
  puff.z = 409;
  puff.angle = static_cast<uint16_t>(Rand32NonCritical(0xE38000) + 0x4000);
  addFromData(puff);
}

// Colour and light ----------------------------------------------------------

int DaylightFactor(unsigned clock) {
  // As the constants are written, the clock runs 4096 per hour. The factor is 1638 before 5 and
  // after 22, and 4096 from 9 to 18. It ramps linearly between those hours.
  constexpr unsigned kDawn = 5 * 4096, kMorning = 9 * 4096, kEvening = 18 * 4096, kNight = 22 * 4096;
  if (clock < kDawn || clock > kNight) return 1638;
  // For example, at 7 hours (28672) the factor is 1638 + ((8192 / 4) × 2457 >> 12) = 2866. At 9
  // hours it reaches 4095.
  if (clock < kMorning) return 1638 + ((((clock - kDawn) / 4) * 2457) >> 12);
  if (clock <= kEvening) return 4096;
  // 0x4800 is 18 hours divided by 4, the same unit as clock / 4. At 22 hours this gives 4096 -
  // 2457 = 1639.
  return 4096 - (((clock / 4 - 0x4800) * 2457) >> 12);
}

uint16_t Colour15(uint32_t rgb) {
  // Takes the top 5 bits of each byte, low byte into the low field. For example, 0xFF8040 gives 8,
  // 16 and 31.
  return static_cast<uint16_t>(((rgb & 0xFF) >> 3) | ((rgb >> 11) & 31) << 5 | ((rgb >> 19) & 31) << 10);
}

uint16_t Colour15Tinted(uint32_t rgb, uint32_t tint) {
  uint16_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t c = (rgb >> (8 * i + 3)) & 31;
    const int64_t t = (tint >> (8 * i)) & 0xFF;
    // 0x999000 / 2^27 is 0.075 and 0x4CC8000 / 2^27 is 0.6, so the result is about 0.4 of the
    // colour channel plus 0.6 of the tint byte in 5-bit terms. For example, c 31 with t 0 gives
    // 12, and c 0 with t 255 gives 19.
    const int64_t blended = c + ((t * 0x999000 - c * 0x4CC8000) >> 27);
    out = static_cast<uint16_t>(out | (blended & 31) << (5 * i));
  }
  return out;
}

namespace {

// Each 5-bit channel times d / 4096.
uint16_t lit(uint16_t colour, int d) {
  uint16_t out = 0;
  // d 4096 keeps the colour; DaylightFactor's 1638 leaves about 0.4 of each channel.
  for (int shift : {0, 5, 10}) out = static_cast<uint16_t>(out | ((((colour >> shift) & 31) * d) >> 12) << shift);
  return out;
}

// Returns a random value below range, minus half. For example, range 2048 with half 1024 gives
// -1024..1023.
int16_t randomAround(unsigned range, int half) { return static_cast<int16_t>(int(Rand32NonCritical(range)) - half); }

}  // namespace

// Glass ------------------------------------------------------------------

GlassEmitter::GlassEmitter(const int* pos) : Emitter(pos, 2, 0x4000, 19, false) { finished = 1; }

// The two shards are made on the first process call, not in the constructor, so their colour
// follows the clock at that moment.
void GlassEmitter::process(unsigned clock) {
  if (!spawned) {
    const uint16_t colour = lit(0x7F55, DaylightFactor(clock));
    for (int i = 0; i < 2; ++i) {
      Particle p{};
      p.colour = colour;
      p.angle = randomAngle();
      p.spin = static_cast<int16_t>(2000 + Rand16NonCritical(4000));
      p.x = randomAround(2048, 1024);
      p.y = randomAround(2048, 1024);
      p.z = 2457;
      p.vx = randomAround(490, 245);
      p.vy = randomAround(490, 245);
      p.vz = static_cast<int16_t>(163 + Rand32NonCritical(82));
      p.size = 1228;
      p.growth = -40;
      p.life = 60;
      p.alpha = 22;
      addFromData(p);
    }
    spawned = true;
  }
  Emitter::process(clock);
}

// Gravity of 40 per tick is applied after the base move. For example, vz 200 is spent in 5 ticks.
void GlassEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  p.vz = static_cast<int16_t>(p.vz - 40);
}

// Wood -------------------------------------------------------------------

WoodEmitter::WoodEmitter(const int* pos, int16_t vx, int16_t vy, int amount, uint32_t colourA, uint32_t colourB,
                         bool tinted, uint32_t tint)
    : Emitter(pos, 12, 0x4000, 19, false), moving(vx != 0 || vy != 0) {
  const uint16_t colours[2] = {tinted ? Colour15Tinted(colourA, tint) : Colour15(colourA),
                               tinted ? Colour15Tinted(colourB, tint) : Colour15(colourB)};
  // One piece per 1024 of amount, at most 12. For example, amount 5000 gives 4 pieces, and amount
  // below 1024 gives none.
  const int pieces = std::min(12, amount >> 10);
  // The random horizontal spread is about amount / 25. For example, amount 5000 gives r 198, so
  // each axis varies by -198..197 around the given velocity.
  const int r = (amount * 163) >> 12;
  for (int i = 0; i < pieces; ++i) {
    Particle p{};
    p.colour = colours[Rand16NonCritical(2)];
    p.angle = randomAngle();
    p.vx = static_cast<int16_t>(vx + int(Rand32NonCritical(2 * r)) - r);
    p.vy = static_cast<int16_t>(vy + int(Rand32NonCritical(2 * r)) - r);
    p.x = randomAround(2048, 1024);
    p.y = randomAround(2048, 1024);
    p.z = 2048;
    p.vz = static_cast<int16_t>(409 + Rand32NonCritical(164));
    p.spin = 3000;
    p.size = 1228;
    p.growth = -40;
    p.life = 120;
    p.alpha = 31;
    addFromData(p);
  }
  finished = 1;
}

// Zeroes vz around the base update so that the fall is applied here instead. The fall gains 40 per
// tick, is pinned at -2048 once below -2008, and the height stops at -0x7000.
void WoodEmitter::updateParticle(Particle& p) {
  const int16_t fall = p.vz;
  const int16_t z = p.z;
  p.vz = 0;
  Emitter::updateParticle(p);  // everything but the fall
  // For example, fall -2000 becomes -2040, and fall -2010 becomes -2048.
  p.vz = fall < -2008 ? int16_t{-2048} : static_cast<int16_t>(fall - 40);
  p.z = static_cast<int16_t>(std::max(z + fall, -0x7000));
  if (p.size < 0) p.size = 0;
  if (moving) {
    p.vx = static_cast<int16_t>((p.vx * 3891) >> 12);
    p.vy = static_cast<int16_t>((p.vy * 3891) >> 12);
  }
}

// Paper ------------------------------------------------------------------

PaperEmitter::PaperEmitter(const int* pos, int count_, int16_t size, uint32_t colourA, uint32_t colourB,
                           bool textured, uint32_t tint)
    : Emitter(pos, count_, 0x4000, textured ? 9 : 255, false),
      count(count_),
      pieceSize(size),
      colours{Colour15Tinted(colourA, tint), Colour15Tinted(colourB, tint)} {}

// The pieces are spawned once, on the first process call. Sheet 9 means textured pieces, which
// start opaque at 31; the untextured sheet 255 starts at 15.
void PaperEmitter::process(unsigned clock) {
  if (!spawned) {
    for (int i = 0; i < count; ++i) {
      Particle p{};
      p.colour = colours[Rand16NonCritical(2)];
      p.angle = randomAngle();
      p.vx = randomAround(818, 409);
      p.vy = randomAround(818, 409);
      p.x = randomAround(2048, 1024);
      p.y = randomAround(2048, 1024);
      p.z = 2048;
      p.vz = static_cast<int16_t>(614 + Rand32NonCritical(205));
      p.spin = 2000;
      p.size = pieceSize;
      p.life = 120;
      p.alpha = sheet == 9 ? 31 : 15;
      addFromData(p);
    }
    spawned = true;
  }
  Emitter::process(clock);
}

// The fall gains 81 per tick until it is past -328, then is pinned at -409. For example, 0 goes to
// -81, -162, -243, -324, -405, then -409.
void PaperEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  // Paper flutters down.
  p.vz = p.vz < -328 ? int16_t{-409} : static_cast<int16_t>(p.vz - 81);
}

// Garbage ----------------------------------------------------------------

GarbageEmitter::GarbageEmitter(const int* pos, int16_t pieceSize_, bool continuous_)
    : Emitter(pos, continuous_ ? 12 : 8, 0x4000, 19, false), pieceSize(pieceSize_), continuous(continuous_) {
  // A one-shot emitter is finished from the start; a continuous one keeps making pieces in
  // process.
  if (!continuous) finished = 1;
}

void GarbageEmitter::create(unsigned clock) {
  static constexpr uint8_t colours[6][3] = {{80, 115, 135}, {90, 90, 90}, {150, 130, 130},
                                            {100, 90, 10},  {85, 85, 0},  {43, 60, 0}};
  const uint8_t* rgb = colours[Rand16NonCritical(6)];
  const int b = DaylightFactor(clock);
  Particle p{};
  // Each byte's top 5 bits are scaled by the daylight factor. The shifts and masks place them in
  // fields 0, 5 and 10. For example, factor 4096 with 135 in the third byte gives 16 in bits
  // 10..14.
  p.colour = static_cast<uint16_t>(((b * rgb[0]) >> 15) | (((b * rgb[1]) >> 10) & ~31) | (((b * rgb[2]) >> 5) & 0xFC00));
  p.angle = randomAngle();
  p.vx = randomAround(490, 245);
  p.vy = randomAround(490, 245);
  p.x = randomAround(2048, 1024);
  p.y = randomAround(2048, 1024);
  p.z = 2048;
  p.vz = static_cast<int16_t>(409 + Rand32NonCritical(164));
  p.spin = 3000;
  // The size varies by -204..203 around pieceSize.
  p.size = static_cast<int16_t>(pieceSize - 204 + int(Rand32NonCritical(408)));
  p.growth = -8;
  p.life = 30;
  p.alpha = 31;
  addFromData(p);
}

// The first tick makes a burst: 4 pieces if continuous, 8 otherwise. After that, a continuous
// emitter adds one piece on every even tick while intensity exceeds 0x4000000.
void GarbageEmitter::process(unsigned clock) {
  if (ticks == 0) {
    for (int i = 0; i < (continuous ? 4 : 8); ++i) create(clock);
  } else if (continuous && ticks % 2 == 0 && intensity > 0x4000000) {
    create(clock);
  }
  Emitter::process(clock);
  // The tick count stops rising at 65333, so it never wraps back to 0 and repeats the burst.
  if (ticks < 65333) ++ticks;
}

void GarbageEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  // Gravity adds 81 per tick, with speed pinned at -2048 once below -1967; the height never goes
  // below -0x3800.
  p.vz = p.vz < -1967 ? int16_t{-2048} : static_cast<int16_t>(p.vz - 81);
  if (p.z < -0x3800) p.z = -0x3800;
}

// Water splashes -----------------------------------------------------------

int WaterSplashEmitter::alive_count_ = 0;

namespace {

// Each entry is the sprite sheet of one mode, indexed by mode 0..2.
constexpr uint8_t kSplashSheets[3] = {14, 15, 8};
constexpr int kSplashBox = 20480;

// Multiplies by 78640 / 2^18, about 0.3. For example, 4096 gives 1228.
int16_t jetSpeed(int64_t d) { return static_cast<int16_t>((d * 78640) >> 18); }

}  // namespace

// A mode outside 0..2 is treated as 0, for the sheet and the mode alike. The static count rises
// here and falls in the destructor, so it tracks live splash emitters. One particle is emitted at
// once.
WaterSplashEmitter::WaterSplashEmitter(const int* pos, const int16_t* dir, int16_t amount, int mode_, bool repeat_,
                                       uint16_t colour)
    : Emitter(pos, 20, 0x4000, kSplashSheets[mode_ >= 0 && mode_ <= 2 ? mode_ : 0], false),
      mode(mode_ >= 0 && mode_ <= 2 ? mode_ : 0),
      spawning(repeat_),
      repeat(repeat_) {
  ++alive_count_;
  origin[2] += 409;
  finished = 1;
  spawn.colour = colour;
  switch (mode) {
    case 0:
      spawn.alpha = 15;
      spawn.size = static_cast<int16_t>((amount * 2867) >> 12);
      spawn.growth = static_cast<int16_t>((amount * 409) >> 12);
      spawn.life = 40;
      break;
    case 1:
      period = 5;
      spawn.life = 80;
      spawn.alpha = 30;
      spawn.vx = jetSpeed(dir[0]);
      spawn.vy = jetSpeed(dir[1]);
      // For example, dir[2] 4096 gives 4915 >> 2 = 1228, or (2048 + 4915) >> 2 = 1740 when
      // repeating.
      spawn.vz = static_cast<int16_t>(((repeat ? 2048 : 0) + ((dir[2] * 78640) >> 16)) >> 2);
      // Size and growth are both about amount / 20. For example, amount 4096 gives 204.
      spawn.size = spawn.growth = static_cast<int16_t>(((amount / 2) * 409) >> 12);
      if (repeat) spawn.fade = -1;
      spawn.angle = static_cast<uint16_t>((int(Rand16NonCritical(8192)) - 57) & 0xFF);
      break;
    default:
      period = 3;
      spawn.size = static_cast<int16_t>((amount * 1638) >> 12);
      spawn.growth = static_cast<int16_t>((amount * 122) >> 12);
      break;
  }
  spawnOne();
}

// A jet is mode 1 without repeat, keeps spawning every few ticks, and always uses sheet 15.
WaterSplashEmitter::WaterSplashEmitter(const int* pos, const int* dir, uint16_t colour)
    : Emitter(pos, 20, 0x4000, 15, false), mode(1), period(5), spawning(true) {
  ++alive_count_;
  origin[2] += 409;
  spawn.colour = colour;
  spawn.vx = jetSpeed(dir[0]);
  spawn.vy = jetSpeed(dir[1]);
  spawn.vz = jetSpeed(dir[2]);
  spawn.size = spawn.growth = 122;
  spawn.life = 80;
  spawn.alpha = 30;
  spawnOne();
}

WaterSplashEmitter::~WaterSplashEmitter() { --alive_count_; }

void WaterSplashEmitter::spawnOne() {
  // In mode 2, each call resets the template's life and alpha and draws a new angle. Each emitted
  // copy takes the template colour or 0 by coin flip, while the template keeps its colour.
  if (mode == 2) {
    spawn.life = 50;
    spawn.alpha = 8;
    const uint16_t colour = spawn.colour;
    spawn.angle = static_cast<uint16_t>(int(Rand32NonCritical(0x16C000)) - 0x6000);
    Particle p = spawn;
    p.colour = Rand16NonCritical(2) ? colour : 0;
    addFromData(p);
    return;
  }
  addFromData(spawn);
}

void WaterSplashEmitter::direction(const int* dir) {
  // Scales the direction by 4915 / 4096, about 1.2, adds 2048 upward when repeating, then scales
  // by invScale / 4096. For example, dir (4096, 0, 0) with invScale 4096 gives vx 4915.
  const int64_t v[3] = {(int64_t{dir[0]} * 4915) >> 12, (int64_t{dir[1]} * 4915) >> 12,
                        ((int64_t{dir[2]} * 4915) >> 12) + (repeat ? 2048 : 0)};
  spawn.vx = static_cast<int16_t>((invScale * v[0]) >> 12);
  spawn.vy = static_cast<int16_t>((invScale * v[1]) >> 12);
  spawn.vz = static_cast<int16_t>((invScale * v[2]) >> 12);
}

void WaterSplashEmitter::process(unsigned clock) {
  if (spawning && (mode == 1 || mode == 2)) {
    // After a spawn the counter is set to 2. With period 5 the calls then see 2, 3, 4 and spawn
    // again at 5, so a spawn comes every 4th call; period 3 gives every 2nd call. Once more than 3
    // particles are live at a spawn check, spawning stops for good.
    if (counter % period == 0) {
      if (liveCount > 3) spawning = false;
      else spawnOne();
      counter = 2;
    } else {
      ++counter;
    }
  }
  Emitter::process(clock);
}

void WaterSplashEmitter::updateParticle(Particle& p) {
  // A particle outside ±20480 on any axis gets life 0 and skips the base update for this tick.
  for (int v : {int{p.x}, int{p.y}, int{p.z}}) {
    if (v < -kSplashBox || v > kSplashBox) {
      p.life = 0;
      return;
    }
  }
  Emitter::updateParticle(p);
  switch (mode) {
    case 0:
      // Growth shrinks by 819 / 1024 each tick. For example, 1000 becomes 799.
      p.growth = static_cast<int16_t>((p.growth * 819) >> 10);
      if (tick % 4 == 0 && p.alpha > 0) --p.alpha;
      break;
    case 1:
      p.vx = static_cast<int16_t>((p.vx * 3686) >> 12);
      p.vy = static_cast<int16_t>((p.vy * 3686) >> 12);
      p.vz = static_cast<int16_t>((p.vz * 3686) >> 12);
      // Speeds are damped by 3686 / 4096 (0.9), then gravity of invScale × 267 / 4096 is
      // subtracted.
      p.vz = static_cast<int16_t>(p.vz - invScale * 267 / 4096);
      // In the last 9 ticks alpha drops by 5 while above 5; otherwise it drops by 1 on even ticks.
      if (p.life <= 9 && p.alpha > 5) p.alpha = static_cast<uint8_t>(p.alpha - 5);
      else if (tick % 2 == 0 && p.alpha > 0) --p.alpha;
      break;
    default:
      if (tick % 4 == 0 && p.alpha > 0) --p.alpha;
      break;
  }
}

// Slats ------------------------------------------------------------------

namespace {

// A spatial direction scaled to length 4096 in single precision, each
// component rounded half away from zero; a zero vector stays zero.
void normaliseSpatial4096(const int* v, int32_t out[3]) {
  // For example, (3, 4, 0) gives (2458, 3277, 0): 0.6 × 4096 + 0.5 truncates to 2458.
  const double squared = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
  if (squared <= 0) {
    std::fill(out, out + 3, 0);
    return;
  }
  const float inverse = 1.0f / std::sqrt(static_cast<float>(squared));
  for (int i = 0; i < 3; ++i) {
    const float s = static_cast<float>(v[i]) * inverse;
    out[i] = static_cast<int32_t>(std::trunc(4096.0f * s + (s < 0 ? -0.5f : 0.5f)));
  }
}

// The 16-bit angle that lays a slat along (x, y): -(atan2(-x, y) x 10430),
// truncated and held to the signed 16-bit range.
uint16_t slatAngle(int32_t x, int32_t y) {
  // The product is clamped, truncated, negated and then narrowed. For example, (0, 1) gives 0, and
  // (-1, 0) gives -16383, which is 49153 as uint16_t.
  const float a = std::atan2(static_cast<float>(-int64_t{x}), static_cast<float>(y)) * 10430.0f;
  return static_cast<uint16_t>(-static_cast<int32_t>(std::clamp(a, -32768.0f, 32767.0f)));
}

struct SlatSpread {
  int range, push, half;  // random range, push factor k and half range
};

// One of the two segments the slats fly along.
struct SlatSegment {
  int32_t delta[3];   // end - pos, world 20.12
  int64_t length;     // 20.12
  int32_t step[2];    // horizontal velocity before the random share, 4.12
  int32_t spinRange;  // 4.12 share of the spin's random part
  uint16_t angle;

  SlatSegment(const int* pos, const int* end, const int32_t push[2], int k) {
    for (int i = 0; i < 3; ++i) delta[i] = static_cast<int32_t>(int64_t{end[i]} - pos[i]);
    const double squared = double(delta[0]) * delta[0] + double(delta[1]) * delta[1] + double(delta[2]) * delta[2];
    length = static_cast<int64_t>(std::sqrt(squared));
    // The horizontal step is the push plus k / 4096 of delta / 256. For example, k 2048 with delta
    // 40960 adds 80.
    for (int i = 0; i < 2; ++i) step[i] = push[i] + static_cast<int32_t>((int64_t{k} * (delta[i] >> 8)) >> 12);
    // For example, length 8192 gives (16384 - 4096) >> 2 = 3072. At length 32762 or more the value
    // is negated, so length 40000 gives -904, which is flipped to 904.
    spinRange = static_cast<int32_t>((0x4000 - length / 2) >> 2);
    if (length >= 32762) spinRange = -spinRange;
    // Passes the horizontal delta, so a slat lies along its segment's ground direction.
    angle = slatAngle(delta[0], delta[1]);
  }
  // Long enough to throw slats.
  bool usable() const { return length / 2 > 81; }
};

}  // namespace

SlatsEmitter::SlatsEmitter(const int* pos, const int* dir, const int* endA, const int* endB, uint32_t colourA,
                           uint32_t colourB, bool textured, bool small, uint32_t tint)
    : Emitter(pos, 6, 0x70000, textured ? 24 : 0, false) {
  const uint16_t colours[2] = {Colour15Tinted(colourA, tint), Colour15Tinted(colourB, tint)};
  const SlatSpread spread = small ? SlatSpread{114, 409, 57} : SlatSpread{576, 2048, 288};
  int32_t unit[3];
  normaliseSpatial4096(dir, unit);
  int32_t push[2];
  // Small slats get 409 / 4096 of the unit direction, about 0.1; large ones get half of it.
  for (int i = 0; i < 2; ++i) push[i] = small ? (unit[i] * spread.push) >> 12 : unit[i] / 2;
  const SlatSegment segments[2] = {{pos, endA, push, spread.push}, {pos, endB, push, spread.push}};

  for (int i = 0; i < 6; ++i) {
    // Even slots use segment A when it is long enough (length at least 164). Every other slot uses
    // B, and is skipped when B is too short, so no slats appear when both are short.
    const bool alongA = i % 2 == 0 && segments[0].usable();
    const SlatSegment& s = segments[alongA ? 0 : 1];
    if (!alongA && !s.usable()) continue;
    Particle p{};
    p.colour = colours[Rand16NonCritical(2)];
    p.alpha = 31;
    p.life = 300;
    // Each slat starts at its segment's delta from the emitter position, two invScale up.
    p.x = static_cast<int16_t>(converted(s.delta[0]));
    p.y = static_cast<int16_t>(converted(s.delta[1]));
    p.z = static_cast<int16_t>(2 * invScale);
    p.vx = static_cast<int16_t>(converted(s.step[0] + int(Rand32NonCritical(spread.range)) - spread.half));
    p.vy = static_cast<int16_t>(converted(s.step[1] + int(Rand32NonCritical(spread.range)) - spread.half));
    p.vz = static_cast<int16_t>(converted(-40));
    const int64_t eighth = s.length / 8;
    // The size is random from length / 8 up to just below length / 2. For example, length 8192
    // gives 1024..4095.
    p.size = static_cast<int16_t>(converted(eighth + Rand32NonCritical(static_cast<unsigned>(s.length / 2 - eighth))));
    p.angle = s.angle;
    const int32_t spin = 1820 + static_cast<int32_t>(Rand16NonCritical(3641)) * s.spinRange / 4096;
    // Slats along A spin the opposite way to those along B.
    p.spin = static_cast<int16_t>(alongA ? -spin : spin);
    addFromData(p);
  }
  finished = 1;
}

void SlatsEmitter::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  // Puts the emitter's world height and the slat's local height in one unit, so the sign shows
  // whether the slat is above ground.
  const int64_t height = int64_t{origin[2]} * 4096 + int64_t{p.z} * scale;
  if (height >= 0) {
    // Tumbling, falling ever faster, slowing sideways.
    p.spin = static_cast<int16_t>((p.spin * 3686) >> 12);
    // Fall speed grows by 4505 / 4096, about 1.1, per tick: -1000 becomes -1100. Spin decays by
    // 0.9 and horizontal speed by 0.95.
    p.vz = static_cast<int16_t>((p.vz * 4505) >> 12);
    p.vx = static_cast<int16_t>((p.vx * 3891) >> 12);
    p.vy = static_cast<int16_t>((p.vy * 3891) >> 12);
  } else {
    // On the ground it lies still.
    p.vx = p.vy = p.vz = 0;
    p.spin = 0;
    // A grounded slat is held at converted(409) with all motion zeroed, every tick.
    p.z = static_cast<int16_t>(converted(409));
  }
  // The last 15 ticks of life fade by 3.
  if (p.life <= 15) p.fade = -3;
}

void SlatsEmitter::render(const WorldCamera&) const {
  if (liveCount == 0) return;
  EffectSheet frame;
  // Unlike the rain, a zero texture does not stop drawing, because untextured slats still use the
  // frame's centre.
  if (!EffectSheet_Find(sheet, frame)) return;
  EffectSheet_Bind(frame);
  emitSlats(GlVertices(), frame);
}

void SlatsEmitter::emitSlats(VertexSink& sink, const EffectSheet& frame) const {
  constexpr float kHalfWidth = 0.25f;
  constexpr float kAngle = 2.0f * std::numbers::pi_v<float> / 65536.0f;
  const bool textured = sheet == 24;
  const float unit = static_cast<float>(scale) / 4096.0f;
  // An untextured slat takes the colour of the sheet's centre texel.
  const float sMid = (frame.rect[0] + frame.rect[2] / 2.0f) / static_cast<float>(frame.width);
  const float tMid = (frame.rect[1] + frame.rect[3] / 2.0f) / static_cast<float>(frame.height);

  sink.begin(VertexSink::Quads);
  for (const Particle& p : particles) {
    if (!p.alive) continue;
    const float c[3] = {origin[0] / 4096.0f + p.x / 4096.0f * unit, origin[1] / 4096.0f + p.y / 4096.0f * unit,
                        origin[2] / 4096.0f + p.z / 4096.0f * unit};
    const float halfLength = p.size / 4096.0f * unit;
    const float theta = p.angle * kAngle;
    // At angle 0 the slat runs along y; the across vector is its perpendicular, 0.25 world units
    // each side.
    const float along[2] = {std::sin(theta) * halfLength, std::cos(theta) * halfLength};
    const float across[2] = {std::cos(theta) * kHalfWidth, -std::sin(theta) * kHalfWidth};
    // Maps alpha 0..31 to 0..255. For example, 31 gives 255 and 15 gives 123.
    const uint8_t alpha = static_cast<uint8_t>(p.alpha * 255 / 31);
    float s0 = sMid, s1 = sMid, t0 = tMid, t1 = tMid;
    if (textured) {
      // The sprite's full width across, a share of its height along.
      const float share = static_cast<float>(p.size * 4096 / 122) / 4096.0f;
      s0 = frame.s0(), s1 = frame.s1(), t0 = frame.t0();
      t1 = t0 + share * frame.rect[3] / static_cast<float>(frame.height);
      sink.colour(255, 255, 255, alpha);
    } else {
      // Each 5-bit channel times 8 gives 0..248.
      sink.colour(static_cast<uint8_t>((p.colour & 31) * 8), static_cast<uint8_t>(((p.colour >> 5) & 31) * 8),
                  static_cast<uint8_t>(((p.colour >> 10) & 31) * 8), alpha);
    }
    sink.vertex(c[0] - along[0] - across[0], c[1] - along[1] - across[1], c[2], s0, t0);
    sink.vertex(c[0] - along[0] + across[0], c[1] - along[1] + across[1], c[2], s1, t0);
    sink.vertex(c[0] + along[0] + across[0], c[1] + along[1] + across[1], c[2], s1, t1);
    sink.vertex(c[0] + along[0] - across[0], c[1] + along[1] - across[1], c[2], s0, t1);
  }
  sink.end();
}
