// The effects of a detonation (flash, cloud, debris, twirls) and a plane's
// contrail.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "effects/particles.h"
#include "effects/trails.h"
#include "base/fixedpoint.h"
#include "base/random.h"
#include "world/worldrenderer.h"

namespace {

bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }

// sin and cos of a 16-bit angle times 4096, each truncated, in single
// precision.
void sinCos4096Truncated(int32_t angle, int32_t& s, int32_t& c) {
  const float theta = fixedpoint::angleToRadiansF(angle);
  s = static_cast<int32_t>(std::sin(theta) * 4096.0f);
  c = static_cast<int32_t>(std::cos(theta) * 4096.0f);
}

// The low 15 bits of v as a signed value.
int32_t signed15(uint32_t v) { return static_cast<int32_t>((v & 0x7FFF) ^ 0x4000) - 0x4000; }

// Each 5-bit channel, red first, moves by `fade` while -fade is below it.
uint16_t cooled(uint16_t colour, int fade) {
  int c = colour;
  for (int shift : {0, 5, 10}) {
    if (-fade < ((c >> shift) & 31)) c += fade * (1 << shift);
  }
  return static_cast<uint16_t>(c);
}

}  // namespace

// Flash ------------------------------------------------------------------

namespace {

constexpr int16_t kSlowingFlash = 4096;  // in vx: the growth shrinks every step

}  // namespace

ExplosionFlash::ExplosionFlash(const int* pos, int type, int radius)
    : Emitter(pos, 2, 0x4000, type == 5 ? 14 : 5, false) {
  additive = true;
  // Setting finished lets the registry erase the emitter once its last particle has died; it does
  // not stop the two flashes already added.
  finished = 1;
  Particle p{};
  p.z = 512;
  // Size and growth scale linearly with radius: a radius of 4096 gives a size of 13104 × 4096 >>
  // 18 = 204, a type 2 growth of 2560 and an other-type growth of 5120.
  p.size = static_cast<int16_t>((int64_t{radius} * 13104) >> 18);
  p.spin = 2048;
  // Type 2 starts at alpha 10 and fades by 1, so it lasts nine updates. The other types start at
  // 15 and fade by 2, so they last seven.
  if (type == 2) {
    p.life = 48;
    p.colour = 0x7C00;  // blue
    p.alpha = 10;
    p.fade = -1;
    p.growth = static_cast<int16_t>((int64_t{radius} * 0x28000) >> 18);
    p.vx = kSlowingFlash;
  } else {
    p.life = 24;
    p.colour = type == 5 ? 0x7FFF : 895;
    p.alpha = 15;
    p.fade = -2;
    p.growth = static_cast<int16_t>((int64_t{radius} * 0x50000) >> 18);
  }
  addFromData(p);
  // The second copy is the same quad turned half of the 65536-step circle and spinning the other
  // way, which fills the two-slot pool exactly.
  p.angle = 0x8000;
  p.spin = -2048;
  addFromData(p);
}

// Replaces the base update: the flash never moves, and its life is only a switch. It stays at 4
// while alpha is above 1 and size is positive, and drops to 0 otherwise, so the next process call
// kills it.
void ExplosionFlash::updateParticle(Particle& p) {
  p.angle = static_cast<uint16_t>(p.angle + p.spin);
  p.size = static_cast<int16_t>(p.size + p.growth);
  const int a = p.alpha + p.fade;
  p.alpha = static_cast<uint8_t>(std::clamp(a, 1, 31));
  p.life = a > 1 && p.size > 0 ? 4 : 0;
  // The vx mark singles out type 2, whose growth shrinks to 3686/4096 each step, e.g. 2560 becomes
  // 2303.
  if (p.vx == kSlowingFlash && p.growth > 0) p.growth = static_cast<int16_t>((p.growth * 3686) >> 12);
}

// Cloud ------------------------------------------------------------------

namespace {

constexpr unsigned kMaxPuffs = 255;  // what the pool's byte-sized slot index reaches

}  // namespace

// The count is clamped in both the base capacity and the loops, so every puff built finds a free
// slot. With a count of 0 the base still makes one slot.
ExplosionCloud::ExplosionCloud(const int* pos, int type, unsigned size, int16_t spread_, int vx, int vy,
                               unsigned count)
    : Emitter(pos, static_cast<int>(std::min(count, kMaxPuffs)), 0x4000, 7, true), spread(spread_) {
  count = std::min(count, kMaxPuffs);
  additive = true;
  finished = 1;
  Particle p{};
  p.colour = 0x7FFF;
  p.life = 60;
  p.alpha = 28;
  p.fade = -1;
  if (size == 0) {
    // A size of 0 gives a single puff whose fields scale with invScale. With scale 0x4000,
    // invScale is 1024, so the size is 6144, vz is 1024, and a vx of 4096 becomes 1024.
    p.vz = static_cast<int16_t>(invScale);
    p.size = static_cast<int16_t>(6 * invScale);
    p.vx = static_cast<int16_t>((int64_t{vx} * invScale) >> 12);
    p.vy = static_cast<int16_t>((int64_t{vy} * invScale) >> 12);
    addFromData(p);
    return;
  }
  // Each puff sits half its height above the one before.
  auto stack = [&](int64_t h) {
    p.size = static_cast<int16_t>(converted(h));
    p.z = static_cast<int16_t>(converted(p.z + h / 2));
  };
  if (type == 6 || type == 7) {
    // A ring, pushed by (vx, vy).
    const int32_t growth = (signed15(size * 4096u / 10) * 409) >> 12;
    for (unsigned i = 0; i < count; ++i) {
      // Successive puffs step round the ring by 17156 of the 65536-step circle, plus a small
      // random term, and wrap in 16 bits.
      const auto theta = static_cast<uint16_t>(17156 * (i + 1) + Rand16NonCritical(10));
      int32_t s, c;
      sinCos4096Truncated(theta, s, c);
      // (s − c, s + c) is the angle's direction turned by an eighth of a circle and lengthened by
      // √2. Adding 2·vx and then dividing by 8192 halves both terms, e.g. s = 4096, c = 0 and vx =
      // 0 give spread / 2.
      p.vx = static_cast<int16_t>(converted(((s - c) + 2 * int64_t{vx}) * spread / 8192));
      p.vy = static_cast<int16_t>(converted(((s + c) + 2 * int64_t{vy}) * spread / 8192));
      p.vz = static_cast<int16_t>(converted(2662));
      // With a random term of 0 the height is 14336 × spread >> 12, which is 14336 for a spread of
      // 4096.
      stack((int64_t{Rand32NonCritical(2048)} + 0x3800) * spread >> 12);
      p.growth = static_cast<int16_t>(converted(growth));
      addFromData(p);
    }
    return;
  }
  // A ball; type 0 spreads wider.
  const int r = type == 0 ? 3276 : 2048;
  const unsigned range = type == 0 ? 6552 : 4096;
  for (unsigned i = 0; i < count; ++i) {
    p.vx = static_cast<int16_t>(converted((int64_t{Rand32NonCritical(range)} - r) * spread >> 12));
    p.vy = static_cast<int16_t>(converted((int64_t{Rand32NonCritical(range)} - r) * spread >> 12));
    const int64_t h = (int64_t{Rand32NonCritical(2048)} + 0x3800) * spread >> 12;
    p.vz = static_cast<int16_t>(converted((81 + int64_t{Rand32NonCritical(943)}) * spread >> 12));
    stack(h);
    p.growth = static_cast<int16_t>(converted((40 + int64_t{Rand32NonCritical(164)}) * spread >> 12));
    addFromData(p);
  }
}

// Replaces the base update. Velocities lose 409/4096 each step (1000 becomes 901), and life falls
// by 2 from 60.
void ExplosionCloud::updateParticle(Particle& p) {
  p.x = static_cast<int16_t>(p.x + p.vx);
  p.y = static_cast<int16_t>(p.y + p.vy);
  p.z = static_cast<int16_t>(p.z + p.vz);
  for (int16_t* v : {&p.vx, &p.vy, &p.vz}) *v = static_cast<int16_t>(*v - ((*v * 409) >> 12));
  p.life = static_cast<uint16_t>(p.life - 2);
  p.size = static_cast<int16_t>(p.size + p.growth);
  // Even ticks thin a dying puff; a puff is held while it still shows.
  if (tick % 2 == 0) {
    int alpha = p.alpha;
    if (p.life <= 4) alpha = std::max(alpha - 5, 1);
    p.alpha = static_cast<uint8_t>(std::clamp(alpha, 1, 31));
  }
  // A puff whose life is at 2 or below but which still shows gets bit 4 set (life 2 becomes 6), so
  // the process cull at life 2 or below skips it.
  if (p.life <= 2 && p.alpha > 1) p.life |= 4;
  // A fade of −1 takes one from each nonzero channel, e.g. 0x7FFF becomes 0x7BDE.
  p.colour = cooled(p.colour, p.fade);
  // Life only takes even values from 60, so this triggers once per puff, on its 18th update.
  if (p.life == 24) {
    Particle record;
    if (handOverRecord(p, record)) handOver.push_back(record);
  }
}

// Re-expresses the puff relative to the focus at 819/4096 (about one fifth) of the local scale.
// For example, origin − focus = 40960 with invScale 1024 gives a local 10240, which becomes 2047;
// an offset of 4096 adds 819, for 2866. An axis outside int16 range makes the function return
// false, and that puff is dropped.
bool ExplosionCloud::handOverRecord(const Particle& puff, Particle& out) const {
  const int16_t offset[3] = {puff.x, puff.y, puff.z};
  int16_t moved[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t local = ((int64_t{origin[i]} - focus[i]) * invScale) >> 12;
    const int64_t v = ((local * 819) >> 12) + ((offset[i] * 819) >> 12);
    if (!fits16(v)) return false;
    moved[i] = static_cast<int16_t>(v);
  }
  out = Particle{};
  out.x = moved[0], out.y = moved[1], out.z = moved[2];
  out.vx = static_cast<int16_t>((puff.vx * 819) >> 13);
  out.vy = static_cast<int16_t>((puff.vy * 819) >> 13);
  out.vz = static_cast<int16_t>((puff.vz * 819) >> 13);
  out.size = static_cast<int16_t>((puff.size * 819) >> 12);
  // For a spread of 4096 the product is 819 after the >> 32, and 819 × 819 >> 13 gives a growth of
  // 81.
  out.growth = static_cast<int16_t>((((int64_t{spread} * 0x33300000) >> 32) * 819) >> 13);
  out.life = 20;
  out.alpha = 30;
  out.angle = puff.angle;
  out.spin = puff.spin;
  out.colour = puff.colour;
  out.fade = puff.fade;
  out.mirror = puff.mirror;
  return true;
}

// handOver is filled by updateParticle during the base process, so it is cleared first. The smoke
// goes to the registry that append recorded; with none, the records are discarded. All records
// share one emitter placed at the focus.
void ExplosionCloud::process(unsigned clock) {
  handOver.clear();
  Emitter::process(clock);
  if (registry == nullptr || handOver.empty()) return;
  // The dying puffs go on as smoke that drifts with the focus.
  auto smoke = std::make_unique<SmokeEmitter>(focus, static_cast<int>(handOver.size()));
  smoke->follow = true;
  smoke->finished = 1;
  for (const Particle& record : handOver) smoke->addFromData(record);
  registry->append(std::move(smoke));
}

// Debris -----------------------------------------------------------------

int ExplosionDebris::alive_count_ = 0;

// Only one debris emitter made here can exist at a time: this returns nullptr while the count is
// set. The count is cleared only by the destructor of an instance created here, because only these
// get ownsSlot.
ExplosionDebris* ExplosionDebris::create(const int* pos, int type) {
  if (alive_count_ != 0) return nullptr;
  auto debris = std::make_unique<ExplosionDebris>(pos, type);
  debris->ownsSlot = true;
  alive_count_ = 1;
  return static_cast<ExplosionDebris*>(TheParticles().append(std::move(debris)));
}

ExplosionDebris::ExplosionDebris(const int* pos, int type) : Emitter(pos, 5, 0x4000, 19, false) {
  finished = 1;
  uint16_t pieceColour = 7566, trailColour = 351;
  // For types other than 2, every channel shares the random base d and adds its own small random
  // term.
  if (type != 2) {
    const unsigned d = Rand16NonCritical(25);
    const unsigned e = Rand16NonCritical(5), f = Rand16NonCritical(5), g = Rand16NonCritical(5);
    pieceColour = trailColour = static_cast<uint16_t>((d + e) | (d + f) << 5 | (d + g) << 10);
  }
  Trails& trails = *TheTrails();
  const int across[3] = {4096, 0, 0};
  // Each piece starts at the previous height × invScale >> 12. With invScale 1024 that gives 1024,
  // 256, 64, 16 and 4.
  int32_t z = (invScale * 4096) >> 12;  // each piece starts lower
  for (int k = 0; k < 5; ++k) {
    Particle p{};
    int32_t s, c;
    sinCos4096Truncated(static_cast<int32_t>(Rand16NonCritical(0xFFFF)), s, c);
    p.vx = static_cast<int16_t>((int64_t{invScale} * (2 * s - 2 * c)) >> 12);
    p.vy = static_cast<int16_t>((int64_t{invScale} * (2 * s + 2 * c)) >> 12);
    p.vz = static_cast<int16_t>(2 * invScale);
    p.spin = static_cast<int16_t>(Rand32NonCritical(4096));
    p.size = static_cast<int16_t>((int64_t{invScale} * (2048 + Rand32NonCritical(2048))) >> 12);
    p.z = static_cast<int16_t>(z);
    z = (invScale * z) >> 12;
    p.life = 31;
    p.alpha = 31;
    // The fade byte holds the piece's trail.
    const int trail = trails.getFree(this);
    if (trail >= 0) trails.init(trail, origin, across, trailColour, 1228, true, true, false, 1, 12, false);
    p.fade = static_cast<int8_t>(trail);
    p.colour = pieceColour;
    addFromData(p);
  }
}

ExplosionDebris::~ExplosionDebris() {
  if (ownsSlot) alive_count_ = 0;
}

// Replaces the base update. A trail point is written before the move, converted back to world
// units through scale, and jittered by up to ±2048 on x and y. Gravity of 409 acts only while z is
// above 0, and all velocities keep 3686/4096 of their value each step.
void ExplosionDebris::updateParticle(Particle& p) {
  const int jitter = static_cast<int>(Rand32NonCritical(4096)) - 2048;
  if (p.fade >= 0) {
    const int point[3] = {
        static_cast<int>(origin[0] + ((p.x * scale) >> 12) + jitter),
        static_cast<int>(origin[1] + ((p.y * scale) >> 12) + jitter),
        static_cast<int>(origin[2] + ((p.z * scale) >> 12)),
    };
    TheTrails()->addPoint(p.fade, point);
  }
  if (p.z > 0) p.vz = static_cast<int16_t>(p.vz - 409);
  p.x = static_cast<int16_t>(p.x + p.vx);
  p.y = static_cast<int16_t>(p.y + p.vy);
  p.z = static_cast<int16_t>(p.z + p.vz);
  for (int16_t* v : {&p.vx, &p.vy, &p.vz}) *v = static_cast<int16_t>((*v * 3686) >> 12);
  p.angle = static_cast<uint16_t>(p.angle + p.spin);
  p.size = static_cast<int16_t>(p.size + p.growth);
  p.life = static_cast<uint16_t>(p.life - 2);
  // Alpha stays at 31 and growth at 0 as built, so a piece ends when life falls from 31 to 3,
  // after 14 updates. endPiece, not the base kill, frees its trail.
  if (p.size <= 0 || (p.alpha > 0 && p.life <= 3)) endPiece(p);
}

void ExplosionDebris::endPiece(Particle& p) {
  p.life = 0;
  if (p.fade >= 0) TheTrails()->release(p.fade);
  p.fade = -1;
}

// Twirls -----------------------------------------------------------------

int32_t ExplosionTwirls::viewAxis_[2] = {};

// One axis is shared by every twirl emitter; it is read in updateParticle.
void ExplosionTwirls::setViewAxis(int x, int y) {
  viewAxis_[0] = x;
  viewAxis_[1] = y;
}

// remaining is odd while more twirls are due. Each addParticle takes 2 and sets 0 when it reaches
// 2 or 3, so an amount of 3 runs 7, 5, 3, 0 and yields three twirls.
ExplosionTwirls::ExplosionTwirls(const int* pos, int amount)
    : Emitter(pos, 10, 0x4000, 17, true), remaining(static_cast<uint8_t>(2 * amount + 1)) {
  additive = true;
  finished = 1;
  addParticle();
}

// The template is filled once and then reused. Its angle is not reset between calls, so each new
// twirl takes the turn that updateParticle has accumulated.
void ExplosionTwirls::addParticle() {
  if (!twirlFilled) {
    twirl.colour = 1023;  // yellow
    twirl.life = 10;
    twirl.alpha = 1;
    twirl.fade = 5;
    twirl.size = static_cast<int16_t>(7 * invScale);
    twirl.growth = static_cast<int16_t>((invScale * -2867) >> 12);
    twirl.vz = static_cast<int16_t>((invScale * 3276) >> 12);
    twirlFilled = true;
  }
  // Up to six units out, heading back to the centre.
  const int a = static_cast<int>(Rand32NonCritical(0xC000));
  const int b = static_cast<int>(Rand32NonCritical(0xC000));
  const int c = static_cast<int>(Rand32NonCritical(0xC000));
  twirl.x = static_cast<int16_t>(converted(a - 0x6000));
  twirl.y = static_cast<int16_t>(converted(b - 0x6000));
  twirl.z = static_cast<int16_t>(converted(c - 0x6000));
  // Only x and y get an inward velocity, half of the offset per step; vz stays at the value set
  // once above.
  twirl.vx = static_cast<int16_t>(converted((0x6000 - a) >> 1));
  twirl.vy = static_cast<int16_t>(converted((0x6000 - b) >> 1));
  addFromData(twirl);
  remaining = remaining == 2 || remaining == 3 ? 0 : static_cast<uint8_t>(remaining - 2);
}

void ExplosionTwirls::process(unsigned clock) {
  Emitter::process(clock);
  // New twirls come on process calls whose tick is not a multiple of 8, until remaining is even.
  if (remaining % 2 == 1 && tick % 8 != 0) addParticle();
}

void ExplosionTwirls::updateParticle(Particle& p) {
  Emitter::updateParticle(p);
  // Fade flips from +5 to −4 once life reaches 4, so alpha climbs and then falls, while the base
  // update keeps the twirl alive until alpha reaches 1.
  if (p.fade > 0 && p.life <= 4) p.fade = -4;
  p.vx = static_cast<int16_t>(p.vx >> 2);
  p.vy = static_cast<int16_t>(p.vy >> 2);
  // The next twirl starts turned by how far this one lies off the view
  // axis.
  const int64_t x = p.x, y = p.y, z = p.z;
  const auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(x * x + y * y + z * z)));
  // off is the cross product of the view axis and the position, in 4.12 units. Every live particle
  // adds its share, so the turn builds up over the whole pool in one process call.
  const int64_t off = (viewAxis_[0] * y - x * viewAxis_[1]) >> 12;
  twirl.angle = static_cast<uint16_t>(twirl.angle - ((r * off) >> 15));
}

// Contrail ---------------------------------------------------------------

namespace {

// -(atan2(-x, y) x 32768 / pi), truncated to a 16-bit angle.
int16_t headingOfDirection(const int* dir) {
  // For example, a direction of (0, 1) gives 0 and (1, 0) gives 16384.
  const double a = std::atan2(-double(dir[0]), double(dir[1])) * 32768.0 / std::numbers::pi;
  return static_cast<int16_t>(-static_cast<int32_t>(a));
}

}  // namespace

// The position is copied, so the contrail stays where it was made unless position is changed here.
Contrail::Contrail(const int* pos, const int* dir)
    : position{pos[0], pos[1], pos[2]}, heading(headingOfDirection(dir)) {
  makeWake();
}

Contrail::~Contrail() {
  // remove only marks the wake finished; the registry erases it after its last particle dies.
  if (WakeEmitter* w = wake.get()) TheParticles().remove(w);
}

void Contrail::makeWake() {
  wake = static_cast<WakeEmitter*>(TheParticles().append(std::make_unique<WakeEmitter>(position)));
}

void Contrail::process(unsigned tick) {
  // Re-creates the wake whenever wake.get() yields null.
  if (wake.get() == nullptr) makeWake();
  if (tick % 4 != 0) return;
  const float theta = fixedpoint::angleToRadiansF(heading);
  // The drift is half a unit along the heading, e.g. a heading of 0 gives (0, 2048).
  const int16_t drift[2] = {static_cast<int16_t>(std::sin(theta) * 4096.0f / 2.0f),
                            static_cast<int16_t>(std::cos(theta) * 4096.0f / 2.0f)};
  wake.get()->addParticle(drift);
}

void Contrail::render(const WorldCamera& camera) const {
  const float head[3] = {position[0] / 4096.0f, position[1] / 4096.0f, position[2] / 4096.0f};
  // By SheetSpriteQuad's byte order this colour is red 0xC8, green 0xC8, blue 0xF8 and alpha 0xFF,
  // drawn additively 6 wide by 1 high in half-extents.
  DrawSheetSprite(14, 0xFFF8C8C8, head, camera.right, camera.up, 6.0f, 1.0f, true);
}
