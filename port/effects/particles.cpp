#include "effects/particles.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kNearMove = 7 * 4096;  // a move kept as a delta, per axis

}  // namespace

Emitter::Emitter(const int* pos, int capacity, int scale_, uint8_t sheet_, bool faceCamera_)
    : origin{pos[0], pos[1], pos[2]},
      scale(scale_),
      invScale(scale_ != 0 ? static_cast<int32_t>((int64_t{1} << 24) / scale_) : 0),
      sheet(sheet_),
      faceCamera(faceCamera_),
      particles(static_cast<size_t>(std::max(capacity, 1)), Particle{}) {}

void Emitter::setPos(const int* pos) {
  const int64_t d[3] = {int64_t{pos[0]} - origin[0], int64_t{pos[1]} - origin[1], int64_t{pos[2]} - origin[2]};
  const bool near = std::all_of(d, d + 3, [](int64_t v) { return v >= -kNearMove && v <= kNearMove; });
  if (near) {
    for (int i = 0; i < 3; ++i) moveDelta[i] += static_cast<int32_t>(d[i]);
  } else {
    for (Particle& p : particles) p.alive = 0;
    liveCount = 0;
    std::fill(moveDelta, moveDelta + 3, 0);
  }
  std::copy(pos, pos + 3, origin);
}

void Emitter::process(unsigned) {}

void Emitter::render(const WorldCamera&) const {}

RainEmitter::RainEmitter(const int* pos) : Emitter(pos, 1, 0x4000, 255, true) {}

BloodEmitter::BloodEmitter(const int* pos) : Emitter(pos, 1, 0x4000, 255, true) {}
void BloodEmitter::addParticle(const int*) {}

SparksEmitter::SparksEmitter(const int* pos) : Emitter(pos, 1, 0x4000, 255, true) {}
void SparksEmitter::addParticle(const int*, const int16_t*, uint8_t, bool, int16_t, bool, uint16_t, uint16_t,
                                int16_t) {}

SkidSmokeEmitter::SkidSmokeEmitter(const int* pos) : Emitter(pos, 1, 0x4000, 255, true) {}
void SkidSmokeEmitter::addParticle(const int*, const int16_t*, bool) {}

SteamEmitter::SteamEmitter(const int* pos, int capacity, int scale, uint8_t sheet, bool faceCamera)
    : Emitter(pos, capacity, scale, sheet, faceCamera) {}
void SteamEmitter::addCloud(const int*, uint16_t, int16_t) {}

SmokeEmitter::SmokeEmitter(const int* pos) : Emitter(pos, 10, 0x14000, 1, true) {}
void SmokeEmitter::addParticle(const int*, int) {}

FireEmitter::FireEmitter(const int* pos) : Emitter(pos, 10, 0x4000, 12, true) {}
void FireEmitter::addParticle() {}

int WaterSplashEmitter::alive_count_ = 0;

WaterSplashEmitter::WaterSplashEmitter(const int* pos, const int16_t*, int16_t, int, bool, uint16_t)
    : Emitter(pos, 1, 0x4000, 255, true) {
  ++alive_count_;
}

WaterSplashEmitter::~WaterSplashEmitter() { --alive_count_; }

ExplosionCloud::ExplosionCloud(const int* pos, int, uint32_t, int16_t, int, int, uint32_t particleCount)
    : Emitter(pos, static_cast<int>(std::clamp<uint32_t>(particleCount, 1, 8)), 0x4000, 255, true) {}

ExplosionFlash::ExplosionFlash(const int* pos, int, int) : Emitter(pos, 1, 0x4000, 255, true) {}

int32_t ExplosionTwirls::viewAxis_[2] = {};

ExplosionTwirls::ExplosionTwirls(const int* pos, int n) : Emitter(pos, n, 0x4000, 255, true) {}

void ExplosionTwirls::setViewAxis(int x, int y) {
  viewAxis_[0] = x;
  viewAxis_[1] = y;
}

int ExplosionDebris::alive_ = 0;

ExplosionDebris* ExplosionDebris::create(const int* pos, int count) {
  if (alive_ > 0) return nullptr;
  return static_cast<ExplosionDebris*>(TheParticles().append(std::make_unique<ExplosionDebris>(pos, count)));
}

ExplosionDebris::ExplosionDebris(const int* pos, int count) : Emitter(pos, count, 0x4000, 255, true) { ++alive_; }

ExplosionDebris::~ExplosionDebris() { --alive_; }

Contrail::Contrail(const int* pos, const int* dir)
    : position{pos[0], pos[1], pos[2]}, direction{dir[0], dir[1], dir[2]} {}

void Contrail::process(unsigned) {}

void Contrail::render(const WorldCamera&) const {}

Emitter* Particles::append(std::unique_ptr<Emitter> emitter) {
  emitters.push_back(std::move(emitter));
  return emitters.back().get();
}

void Particles::remove(const Emitter* emitter) {
  for (auto& e : emitters) {
    if (e.get() == emitter) e->finished = 1;
  }
}

bool Particles::contains(const Emitter* emitter) const {
  return std::any_of(emitters.begin(), emitters.end(), [&](const auto& e) { return e.get() == emitter; });
}

void Particles::update(unsigned tick, unsigned clock, const int* focus) {
  for (auto& e : emitters) {
    e->tick = tick;
    if (focus) {
      std::copy(focus, focus + 3, e->focus);
    } else {
      std::copy(e->origin, e->origin + 3, e->focus);
    }
    e->process(clock);
  }
  std::erase_if(emitters, [](const auto& e) { return e->finished && e->liveCount == 0; });
}

void Particles::render(const WorldCamera& camera) const {
  for (const auto& e : emitters) e->render(camera);
}

Particles& TheParticles() {
  static Particles particles;
  return particles;
}

void DrawSheetSprite(int, uint32_t, const float*, const float*, const float*, float, float, bool) {}
