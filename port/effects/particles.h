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

// The camera's right and up vectors (world units, z up): camera-facing
// quads span them.
struct ViewAxes {
  float right[3];
  float up[3];
};

// An effect sprite as drawing needs it: the GL texture name (0 draws
// untextured), the sprite's rectangle in texels and the texture's size.
struct EffectSheet {
  uint32_t texture = 0;
  uint16_t rect[4] = {0, 0, 1, 1};  // x, y, width, height
  int width = 256;
  int height = 256;

  float s0() const { return float(rect[0]) / float(width); }
  float t0() const { return float(rect[1]) / float(height); }
  float s1() const { return float(rect[0] + rect[2]) / float(width); }
  float t1() const { return float(rect[1] + rect[3]) / float(height); }
};

// The sheet an effect sprite index draws with; 255 is the untextured sheet.
// False when the effect sprite table is missing.
bool EffectSheet_Find(int sprite, EffectSheet& out);
// Enables and binds the sheet's texture, or disables texturing.
void EffectSheet_Bind(const EffectSheet& sheet);

// Where effect geometry goes: GL immediate mode when the game draws, a
// recording in tests.
class VertexSink {
 public:
  enum Primitive { Quads, TriangleStrip };
  virtual ~VertexSink() = default;
  virtual void begin(Primitive primitive) = 0;
  virtual void colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  virtual void vertex(float x, float y, float z, float s, float t) = 0;
  virtual void end() = 0;
};

// The GL immediate-mode sink.
VertexSink& GlVertices();

class Emitter {
 public:
  // An emitter at a world position with a pool of `capacity` (at least 1)
  // dead particles; `scale` is the world size of one local unit (20.12).
  Emitter(const int* pos, int capacity, int scale, uint8_t sheet, bool faceCamera);
  // The same with one local unit 4 world units wide.
  Emitter(const int* pos, int capacity, uint8_t sheet, bool faceCamera);
  // Forgets the trails the emitter owns.
  virtual ~Emitter();
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Puts a copy of the particle into the first free slot from `nextSlot`
  // on; a full pool drops it.
  void addFromData(const Particle& particle);
  // Moves the origin: a move within 7 units on every axis becomes the
  // pending move of the next step, a longer jump kills every particle.
  void setPos(const int* pos);

  // One tick: applies the pending move, kills particles that left the
  // emitter's window or ran out of life and updates the others.
  virtual void process(unsigned clock);
  virtual void render(const WorldCamera& camera) const;
  // Motion, spin, growth, life and fade of one live particle.
  virtual void updateParticle(Particle& particle);

  // The default drawing with the given camera axes.
  void drawWith(const ViewAxes& view) const;
  // One quad per live particle, in pool order, as one quad list.
  void emitQuads(VertexSink& sink, const EffectSheet& sheet, const ViewAxes& view) const;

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
  // Stamped by the registry on append, never 0 for a registered emitter and
  // never given twice: a holder of a deleted emitter cannot take a later
  // one at the same address for it.
  uint32_t serial = 0;

 protected:
  // Clears the slot and lowers the live count.
  void kill(Particle& particle);
  // A world amount (4.12) in local units: value x invScale >> 12.
  int32_t converted(int64_t value) const { return static_cast<int32_t>((value * invScale) >> 12); }
};

// The emitter kinds, each with the particles the game core adds.
class RainEmitter : public Emitter {
 public:
  explicit RainEmitter(const int* pos);
  // Adds `count` drops around the origin, slanted by the camera's 16-bit
  // yaw.
  void addDrops(unsigned count, unsigned short angle);
  void updateParticle(Particle& particle) override;
  // Streaks of the sprite's centre line; nothing without a texture.
  void render(const WorldCamera& camera) const override;
  // One quad per live drop, from its point down by its size.
  void emitStreaks(VertexSink& sink, const EffectSheet& sheet) const;

  uint32_t colour = 0xFF808080;  // the drops' colour, red in the low byte
  Particle drop{};
  bool dropFilled = false;
};

class BloodEmitter : public Emitter {
 public:
  explicit BloodEmitter(const int* pos);
  // One drop at a world point; a point outside the emitter's window is
  // dropped.
  void addParticle(const int* pos);

  Particle drop{};
  bool dropFilled = false;
};

class SparksEmitter : public Emitter {
 public:
  explicit SparksEmitter(const int* pos);
  // One spark at a world point flying along `dir` (4.12 per tick), turned
  // by `turnAngle` when `turn`; `colourSpread` holds the random share of
  // each 5-bit channel, `brightness` (4.12) the opacity.
  void addParticle(const int* pos, const int16_t* dir, uint8_t life, bool turn, int16_t turnAngle, bool jitter,
                   uint16_t colour, uint16_t colourSpread, int16_t brightness);
  void updateParticle(Particle& particle) override;

  Particle spark{};
  bool sparkFilled = false;
};

class SkidSmokeEmitter : public Emitter {
 public:
  explicit SkidSmokeEmitter(const int* pos);
  // One puff at a world point drifting by `drift` (4.12 per tick).
  void addParticle(const int* pos, const int16_t* drift, bool dark);
};

class SteamEmitter : public Emitter {
 public:
  explicit SteamEmitter(const int* pos);
  SteamEmitter(const int* pos, int capacity, int scale, uint8_t sheet, bool faceCamera);
  // One vent puff; the registry calls it every 8 ticks while `active`.
  void addParticle();
  // One puff of that colour at a world point, sized by `strength` (4.12).
  void addCloud(const int* pos, uint16_t colour, int16_t strength);
  void updateParticle(Particle& particle) override;

  bool active = false;  // a vent that puffs by itself
  Particle puff{};
};

class SmokeEmitter : public Emitter {
 public:
  explicit SmokeEmitter(const int* pos);
  SmokeEmitter(const int* pos, int capacity);
  // One puff moving with 0.4 of a world velocity; `shade` 0..3 picks white
  // to dark grey.
  void addParticle(const int* velocity, int shade);
  void updateParticle(Particle& particle) override;

  bool follow = false;  // the registry moves it to the focus every tick
  Particle puff{};
  bool puffFilled = false;
};

class FireEmitter : public Emitter {
 public:
  explicit FireEmitter(const int* pos);
  void addParticle();
  void updateParticle(Particle& particle) override;
};

// Cloud banks drifting past the plane of the opening flight.
class CloudsEmitter : public Emitter {
 public:
  CloudsEmitter(const int* pos, const int16_t* dir);
  // One more puff: scattered, or behind the travel along `dir`.
  void addParticle(const int16_t* dir, bool scatter);
  void updateParticle(Particle& particle) override;

  // The height of the next puff, shared by every cloud bank.
  static int16_t sCurrZOffset;

  Particle puff{};

 private:
  // Size, velocity, height and angle of the next puff.
  void fillPuff(const int16_t* dir);
};

// The puffs a plane leaves behind.
class WakeEmitter : public Emitter {
 public:
  explicit WakeEmitter(const int* pos);
  void addParticle(const int16_t* dir);

  Particle puff{};
  bool puffFilled = false;
};

// Debris of smashed street props. Colours come as RGB bytes (red lowest);
// a tint pulls each channel 60 % towards its own.
class GlassEmitter : public Emitter {
 public:
  explicit GlassEmitter(const int* pos);
  // The first step throws two shards, lit by the time of day.
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  bool spawned = false;
};

class WoodEmitter : public Emitter {
 public:
  WoodEmitter(const int* pos, int16_t vx, int16_t vy, int amount, uint32_t colourA, uint32_t colourB, bool tinted,
              uint32_t tint);
  void updateParticle(Particle& particle) override;

  bool moving;  // thrown sideways: the pieces slow down
};

class PaperEmitter : public Emitter {
 public:
  PaperEmitter(const int* pos, int count, int16_t size, uint32_t colourA, uint32_t colourB, bool textured,
               uint32_t tint);
  // The first step throws the pieces.
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  bool spawned = false;
  int count;
  int16_t pieceSize;
  uint16_t colours[2];  // 15-bit, tinted
};

class GarbageEmitter : public Emitter {
 public:
  // A bin's rubbish: a one-shot burst, or a continuous trickle while the
  // bin is moving fast.
  GarbageEmitter(const int* pos, int16_t pieceSize, bool continuous);
  // Throws one piece lit by the time of day.
  void create(unsigned clock);
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  int16_t pieceSize;
  bool continuous;
  uint16_t ticks = 0;
  int64_t intensity = 0;  // squared speed of the bin, set by its owner
};

// The daylight factor of a game clock (1/4096 hour): 0.4 (1638) at night,
// 1.0 (4096) by day, ramping 05:00-09:00 and 18:00-22:00.
int DaylightFactor(unsigned clock);
// RGB bytes (red lowest) as a 15-bit colour.
uint16_t Colour15(uint32_t rgb);
// The same pulled 60 % towards the tint's channels.
uint16_t Colour15Tinted(uint32_t rgb, uint32_t tint);

// Burning petrol: flat blue flames rising one above the other.
class PetrolFlameEmitter : public Emitter {
 public:
  PetrolFlameEmitter(const int* pos, int16_t flameSize);
  void addParticle();
  void updateParticle(Particle& particle) override;

  Particle flame{};
  bool flameFilled = false;
  int16_t flameSize;
};

class WaterSplashEmitter : public Emitter {
 public:
  // A burst of `mode` 0 (a puff), 1 (a jet, repeated while `repeat`) or 2
  // (spray); finished from the start.
  WaterSplashEmitter(const int* pos, const int16_t* dir, int16_t amount, int mode, bool repeat, uint16_t colour);
  // A jet along `dir` that spawns until its owner ends it.
  WaterSplashEmitter(const int* pos, const int* dir, uint16_t colour);
  ~WaterSplashEmitter() override;

  // Re-aims the jet.
  void direction(const int* dir);
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  Particle spawn{};  // what each spawn copies
  int mode = 0;
  int period = 1;
  unsigned counter = 0;
  bool spawning = false;
  bool repeat = false;
  static int alive_count_;  // water-splash emitters alive

 private:
  void spawnOne();
};

// The registry of every emitter. Creators append an emitter and keep an
// EmitterRef to it, which asks the registry before each use: the registry
// deletes a finished emitter once its last particle has died.
class Particles {
 public:
  // Appends an emitter of a kind made from a position.
  template <class Kind>
  Kind* add(const int* pos) {
    return static_cast<Kind*>(append(std::make_unique<Kind>(pos)));
  }
  // Takes the emitter over, stamps its serial and returns it.
  Emitter* append(std::unique_ptr<Emitter> emitter);
  // Marks the emitter finished; a pointer that is not registered is ignored.
  void remove(const Emitter* emitter);
  // Whether the address is registered, whatever emitter lives there now;
  // a holder asks with the serial as well.
  bool contains(const Emitter* emitter) const;
  // Whether that very emitter, known by its serial, is still registered.
  bool contains(const Emitter* emitter, uint32_t serial) const;

  // One game tick of every emitter present when it starts, in registry
  // order, stamped with the tick and the focus (the emitter's own origin
  // when null); then finished empty emitters are deleted and the trails
  // stepped.
  void update(unsigned tick, unsigned clock, const int* focus);
  // The particle pass: trails, then additive emitters, then the others.
  void render(const WorldCamera& camera) const;

  std::vector<std::unique_ptr<Emitter>> emitters;

 private:
  uint32_t lastSerial_ = 0;
};

Particles& TheParticles();

// What a holder keeps of an emitter in the registry: its address and its
// serial. get() gives the emitter only while that very emitter is
// registered, so a later emitter at the same address is never taken for it.
template <class Kind>
class EmitterRef {
 public:
  EmitterRef() = default;
  EmitterRef(Kind* emitter) : emitter_(emitter), serial_(emitter ? emitter->serial : 0) {}

  Kind* get(const Particles& registry = TheParticles()) const {
    return registry.contains(emitter_, serial_) ? emitter_ : nullptr;
  }

 private:
  Kind* emitter_ = nullptr;
  uint32_t serial_ = 0;
};

// The planks of a smashed bench or fence: six slats thrown from the
// prop's position, half of them along each of its two end segments.
class SlatsEmitter : public Emitter {
 public:
  // `dir` is the push (any length), `endA` and `endB` the ends of the two
  // segments (world 20.12); colours are RGB bytes, both tinted; `small`
  // picks the smaller spread.
  SlatsEmitter(const int* pos, const int* dir, const int* endA, const int* endB, uint32_t colourA,
               uint32_t colourB, bool textured, bool small, uint32_t tint);
  void updateParticle(Particle& particle) override;
  // Flat rectangles lying along each slat's angle.
  void render(const WorldCamera& camera) const override;
  // The rectangles of the live slats as one quad list.
  void emitSlats(VertexSink& sink, const EffectSheet& sheet) const;
};

// The effects of a detonation: a flash, a cloud of fire and smoke, flying
// debris with trails and rising twirls.
class ExplosionFlash : public Emitter {
 public:
  // Two crossed glows of an explosion's `radius`; type 2 is the blue
  // flash that slows its growth, type 5 the white one.
  ExplosionFlash(const int* pos, int type, int radius);
  void updateParticle(Particle& particle) override;
};

// A ball of fire (or, for types 6 and 7, a ring) that cools and hands its
// dying puffs over to a smoke emitter around the focus.
class ExplosionCloud : public Emitter {
 public:
  // `count` puffs (one when `size` is 0) spread over `spread` (4.12); vx,
  // vy (4.12 per tick) push the ball or the ring.
  ExplosionCloud(const int* pos, int type, unsigned size, int16_t spread, int vx, int vy, unsigned count);
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  int16_t spread;
  std::vector<Particle> handOver;  // puffs to hand over this tick
  // Where the hand-over smoke goes: the registry the cloud was appended
  // to. A cloud outside any registry only collects the puffs in handOver.
  Particles* registry = nullptr;

 private:
  // The puff re-expressed around the focus at a fifth of the scale; false
  // when it lies beyond the smoke's reach.
  bool handOverRecord(const Particle& puff, Particle& out) const;
};

// Five pieces flying off with smoke trails. Only one debris emitter exists
// at a time.
class ExplosionDebris : public Emitter {
 public:
  // The new debris emitter, appended to the registry; null while another
  // one is alive.
  static ExplosionDebris* create(const int* pos, int type);
  ExplosionDebris(const int* pos, int type);
  ~ExplosionDebris() override;
  void updateParticle(Particle& particle) override;

  bool ownsSlot = false;  // this emitter holds the one-debris slot
  static int alive_count_;

 private:
  // Ends the piece and frees its trail.
  void endPiece(Particle& piece);
};

// Smoke twirls that start around the blast and curl back to its centre.
class ExplosionTwirls : public Emitter {
 public:
  // `amount` twirls (n >= 1) come one after another.
  ExplosionTwirls(const int* pos, int amount);
  void addParticle();
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  // The x and y of the camera view's axis (4.12), shared by all twirls and
  // set every tick by the game's view update.
  static void setViewAxis(int x, int y);
  static int32_t viewAxis_[2];

  Particle twirl{};
  bool twirlFilled = false;
  uint8_t remaining;  // twice the twirls still to come, odd while some are
};

// A plane's glowing contrail: a head sprite and a wake emitter in the
// registry that puffs behind it.
class Contrail {
 public:
  // At `pos` (20.12), heading along `dir`; creates the wake.
  Contrail(const int* pos, const int* dir);
  // Lets the wake end.
  ~Contrail();
  Contrail(const Contrail&) = delete;
  Contrail& operator=(const Contrail&) = delete;

  // Every game tick: a wake that the registry dropped is made again, and
  // every fourth tick it gets a puff.
  void process(unsigned tick);
  // The 12 x 2 unit glow of the head.
  void render(const WorldCamera& camera) const;

  int32_t position[3];
  int16_t heading;
  EmitterRef<WakeEmitter> wake;

 private:
  void makeWake();
};

// One quad of an effect sprite centred at `centre`, spanned by the two axes
// times the half sizes; colour bytes red (lowest), green, blue, alpha.
void DrawSheetSprite(int sheet, uint32_t colour, const float* centre, const float* right, const float* up,
                     float halfWidth, float halfHeight, bool additive);
// The geometry of that quad.
void SheetSpriteQuad(VertexSink& sink, const EffectSheet& sheet, uint32_t colour, const float* centre,
                     const float* right, const float* up, float halfWidth, float halfHeight);
