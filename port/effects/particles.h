// Particles: the registry of emitters, the emitter base and the emitter
// kinds that the game core creates and feeds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class WorldCamera;

// One particle of an emitter's pool, in the emitter's local 4.12 units.
struct Particle {
  int16_t x, y, z;
  int16_t vx, vy, vz;
  uint16_t angle;
  int16_t spin;
  uint16_t colour;  // 15-bit: red bits 0-4, green 5-9, blue 10-14
  int16_t size;
  int16_t growth;
  uint16_t life;
  uint8_t alive;
  uint8_t alpha;  // 0..31
  int8_t fade;
  uint8_t mirror;
};

class Emitter {
 public:
  // An emitter at a world position with a pool of `capacity` (at least 1)
  // dead particles; `scale` is the world size of one local unit (20.12).
  Emitter(const int* pos, int capacity, int scale, uint8_t sheet, bool faceCamera);
  virtual ~Emitter() = default;
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Moves the origin: a move within 7 units on every axis is kept as a
  // delta for the next step, a longer jump kills every particle.
  void setPos(const int* pos);

  virtual void process(unsigned clock);
  virtual void render(const WorldCamera& camera) const;

  int32_t origin[3];
  uint8_t finished = 0;
  int32_t scale;
  int32_t invScale;
  uint8_t sheet;
  bool faceCamera;
  bool additive = false;
  std::vector<Particle> particles;
  uint8_t nextSlot = 0;
  uint32_t liveCount = 0;
  int32_t moveDelta[3] = {};
  uint32_t tick = 0;
  int32_t focus[3] = {};
};

// The emitter kinds, each with the particles the game core adds.
class RainEmitter : public Emitter {
 public:
  explicit RainEmitter(const int* pos);
};

class BloodEmitter : public Emitter {
 public:
  explicit BloodEmitter(const int* pos);
  void addParticle(const int* pos);
};

class SparksEmitter : public Emitter {
 public:
  explicit SparksEmitter(const int* pos);
  void addParticle(const int* pos, const int16_t* direction, uint8_t stored, bool subtractNext, int16_t angleOffset,
                   bool jitter, uint16_t baseColour, uint16_t spread, int16_t life);
};

class SkidSmokeEmitter : public Emitter {
 public:
  explicit SkidSmokeEmitter(const int* pos);
  void addParticle(const int* pos, const int16_t* drift, bool burnout);
};

class SteamEmitter : public Emitter {
 public:
  SteamEmitter(const int* pos, int capacity, int scale, uint8_t sheet, bool faceCamera);
  void addCloud(const int* pos, uint16_t a, int16_t b);
};

class SmokeEmitter : public Emitter {
 public:
  explicit SmokeEmitter(const int* pos);
  void addParticle(const int* drift, int look);
};

class FireEmitter : public Emitter {
 public:
  explicit FireEmitter(const int* pos);
  void addParticle();
};

class WaterSplashEmitter : public Emitter {
 public:
  WaterSplashEmitter(const int* pos, const int16_t* direction, int16_t strength, int type, bool flag,
                     uint16_t colour);
  ~WaterSplashEmitter() override;
  static int alive_count_;  // water-splash emitters alive
};

// The effects of a detonation.
class ExplosionCloud : public Emitter {
 public:
  // The lean is a 4.12 direction (0, 0 for none); 1..8 particles.
  ExplosionCloud(const int* pos, int kind, uint32_t variant, int16_t strength, int leanX, int leanY,
                 uint32_t particleCount);
};

class ExplosionFlash : public Emitter {
 public:
  ExplosionFlash(const int* pos, int kind, int strength);
};

class ExplosionTwirls : public Emitter {
 public:
  ExplosionTwirls(const int* pos, int n);
  // The x and y of the camera view's backward vector (4.12), shared by all
  // twirls.
  static void setViewAxis(int x, int y);
  static int32_t viewAxis_[2];
};

class ExplosionDebris : public Emitter {
 public:
  // The new debris emitter, registered; null while one is alive.
  static ExplosionDebris* create(const int* pos, int count);
  ExplosionDebris(const int* pos, int count);
  ~ExplosionDebris() override;

 private:
  static int alive_;
};

// A plane's contrail.
class Contrail {
 public:
  Contrail(const int* pos, const int* direction);
  void process(unsigned tick);
  void render(const WorldCamera& camera) const;

  int32_t position[3];
  int32_t direction[3];
};

// The registry of every emitter. Creators append an emitter and keep only a
// plain pointer, which they check with contains() before use: the registry
// deletes a finished emitter once its last particle has died.
class Particles {
 public:
  // Appends an emitter of a kind made from a position.
  template <class Kind>
  Kind* add(const int* pos) {
    return static_cast<Kind*>(append(std::make_unique<Kind>(pos)));
  }
  Emitter* append(std::unique_ptr<Emitter> emitter);
  // Marks the emitter finished; a pointer that is not registered is ignored.
  void remove(const Emitter* emitter);
  bool contains(const Emitter* emitter) const;

  // One game tick of every emitter, stamped with the tick and the focus.
  void update(unsigned tick, unsigned clock, const int* focus);
  void render(const WorldCamera& camera) const;

  std::vector<std::unique_ptr<Emitter>> emitters;
};

Particles& TheParticles();

// One quad of an effect sprite centred at `centre`, spanned by the two axes
// times the half sizes; colour bytes red (lowest), green, blue, alpha.
void DrawSheetSprite(int sheet, uint32_t colour, const float* centre, const float* right, const float* up,
                     float halfWidth, float halfHeight, bool additive);
