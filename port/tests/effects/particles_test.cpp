/*
 * Tests the particle emitters and their registry: slot allocation in each emitter's fixed pool,
 * origin moves, the per-step rules that age, move, fade and kill particles, the order in which the
 * registry steps and deletes emitters, references that survive address reuse, and the conversion
 * of particles into quads through a recording vertex sink. Each test builds emitters directly,
 * seeds particles with addFromData, then drives process, updateParticle or Particles::update and
 * checks fields. TheTrails() and TheParticles() are shared globals, so the tests that touch them
 * reset or clear them at both start and end.
 */
#include "effects/particles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/trails.h"
#include "base/random.h"
#include "testkit/heap_count.h"
#include "vertex_recording.h"

namespace {

const int kZero[3] = {0, 0, 0};

// Gives a particle the requested offsets and life with full alpha 31 and every other field zero;
// alive stays 0, and addFromData is what marks it live.
Particle live(int16_t x, int16_t y, int16_t z, uint16_t life) {
  Particle p{};
  p.x = x, p.y = y, p.z = z;
  p.life = life;
  p.alpha = 31;
  return p;
}

// invScale is 2^24 / scale, so 0x4000 gives 1024; a scale of 0 gives invScale 0. A capacity of 0
// still yields one slot.
TEST(Emitter, PoolAndScale) {
  const Emitter e(kZero, 0, 0x4000, 21, true);
  EXPECT_EQ(e.particles.size(), 1u);  // at least one slot
  EXPECT_EQ(e.invScale, (1 << 24) / 0x4000);
  const Emitter unscaled(kZero, 15, 0, 21, true);
  EXPECT_EQ(unscaled.invScale, 0);
  EXPECT_EQ(unscaled.particles.size(), 15u);
  // The constructor without a sheet argument, given 3, still ends with scale 0x4000 and therefore
  // invScale 1024.
  const Emitter fourUnits(kZero, 5, 3, false);
  EXPECT_EQ(fourUnits.scale, 0x4000);
  EXPECT_EQ(fourUnits.invScale, 1024);
}

TEST(Emitter, AddTakesTheFirstFreeSlotFromNextSlotOn) {
  struct Case {
    int capacity;
    std::vector<int> taken;
    uint8_t nextSlot;
    int slot;  // -1: dropped
    uint8_t nextAfter;
  };
  // Trace: {4, {1, 2}, 1, 3, 0} starts the search at slot 1, skips the taken slots 1 and 2, takes
  // slot 3, and leaves nextSlot at 4 mod 4 = 0. When every slot is full the particle is dropped,
  // yet nextSlot still advances by one modulo the capacity.
  const Case cases[] = {
      {4, {}, 0, 0, 1},            {4, {}, 255, 0, 1},     // 255 counts as 0
      {4, {1, 2}, 1, 3, 0},        {4, {2, 3}, 2, 0, 1},   // wraps to slot 0
      {4, {0, 1, 2, 3}, 2, -1, 3}, {4, {0, 1, 2, 3}, 3, -1, 0},
      {1, {}, 0, 0, 0},            {1, {0}, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", next " + std::to_string(c.nextSlot));
    Emitter e(kZero, c.capacity, 0x4000, 255, false);
    // Taken slots get distinct x values, 100 + i, so the dropped cases can prove that no slot was
    // overwritten.
    for (int i : c.taken) e.particles[i] = live(int16_t(100 + i), 0, 0, 50);
    for (int i : c.taken) e.particles[i].alive = 1;
    // The slots were filled by hand, bypassing addFromData, so liveCount has to be set to match
    // them.
    e.liveCount = uint32_t(c.taken.size());
    e.nextSlot = c.nextSlot;
    const std::vector<Particle> before = e.particles;

    Particle added = live(7, 8, 9, 60);
    // Cleared here to show that addFromData sets the alive flag itself rather than copying it.
    added.alive = 0;
    e.addFromData(added);

    EXPECT_EQ(e.nextSlot, c.nextAfter);
    if (c.slot < 0) {
      EXPECT_EQ(e.liveCount, c.taken.size());
      for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(e.particles[i].x, before[i].x);
    } else {
      EXPECT_EQ(e.liveCount, c.taken.size() + 1);
      EXPECT_EQ(e.particles[c.slot].alive, 1);
      EXPECT_EQ(e.particles[c.slot].x, 7);
      EXPECT_EQ(e.particles[c.slot].life, 60);
    }
  }
}

TEST(Emitter, SetPosKeepsNearMovesForTheStepAndJumpsFarOnes) {
  struct Case {
    int d[3];
    bool near;
  };
  // A move counts as near only while every axis is within 0x7000; a single axis at 0x7001 makes it
  // a far jump.
  const Case cases[] = {
      {{0x7000, 0, 0}, true},
      {{-0x7000, 0x7000, -0x7000}, true},
      {{0x7001, 0, 0}, false},
      {{0, 0, -0x7001}, false},
  };
  const int start[3] = {100 << 12, 200 << 12, 5 << 12};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.d[0]) + ", " + std::to_string(c.d[1]) + ", " + std::to_string(c.d[2]));
    Emitter e(start, 4, 0x4000, 1, true);
    e.addFromData(live(0, 0, 0, 50));
    const int first[3] = {start[0] + 4096, start[1], start[2]};
    e.setPos(first);  // replaced by the next near move
    const int pos[3] = {start[0] + c.d[0], start[1] + c.d[1], start[2] + c.d[2]};
    e.setPos(pos);
    if (c.near) {
      // moveDelta is measured from the current origin, not added to the first move, so it equals
      // c.d alone.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(e.moveDelta[i], c.d[i]);
      EXPECT_EQ(e.origin[0], start[0]);  // the step moves it
      EXPECT_EQ(e.liveCount, 1u);
      EXPECT_EQ(e.particles[0].alive, 1);
    } else {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(e.origin[i], pos[i]);
      for (int v : e.moveDelta) EXPECT_EQ(v, 0);
      // A far jump moves the origin at once and kills every particle.
      EXPECT_EQ(e.liveCount, 0u);
      EXPECT_EQ(e.particles[0].alive, 0);
    }
  }
}

// A move of the origin is taken out of the particles' offsets, so they stay
// where they are in the world: scale 4 units, so 7 units are 1.75 local.
TEST(Emitter, StepMovesTheOriginAndKeepsParticlesInPlace) {
  Emitter e(kZero, 2, 0x4000, 1, false);
  Particle p = live(0, 0, 0, 100);
  p.vx = 3;
  e.addFromData(p);
  // Each axis lies within 0x7000, so this move is held in moveDelta until process applies it. With
  // invScale 1024, x becomes 0x7000 × 1024 >> 12 = 7168 local units, taken off the particle's
  // offset.
  const int pos[3] = {0x7000, -0x1000, -5};
  e.setPos(pos);
  e.process(0);
  EXPECT_EQ(e.origin[0], 0x7000);
  EXPECT_EQ(e.origin[1], -0x1000);
  EXPECT_EQ(e.origin[2], -5);
  EXPECT_EQ(e.particles[0].x, -7168 + 3);  // moved back, then its own step
  EXPECT_EQ(e.particles[0].y, 1024);
  EXPECT_EQ(e.particles[0].z, 2);  // -5 x 1024 >> 12 = -2 (arithmetic)
  // Each step costs two units of life.
  EXPECT_EQ(e.particles[0].life, 98);
  for (int v : e.moveDelta) EXPECT_EQ(v, 0);
}

TEST(Emitter, StepKillsParticlesThatLeaveTheWindowOrRunOut) {
  struct Case {
    int16_t offset, size;
    uint16_t life;
    bool dies;
  };
  // The window is ±6 local units, 24576. The particle dies once (|offset| + |size|) >> 12 goes
  // past 6, so 24576 + 4095 survives and 24576 + 4096 dies. Life 3 falls to 1 and lives, while
  // life 2 falls to 0 and dies.
  const Case cases[] = {
      {24576, 4095, 50, false},  // offset + size >> 12 = 6
      {24576, 4096, 50, true},   // 7 local units: 28672
      {-24576, 0, 50, false},    // -6
      {-24577, 0, 50, true},     // below -6
      {0, -24577, 50, true},     // a negative size counts too
      {0, 0, 3, false},
      {0, 0, 2, true},
      {0, 0, 0, true},
  };
  for (int axis = 0; axis < 3; ++axis) {
    for (const Case& c : cases) {
      SCOPED_TRACE("axis " + std::to_string(axis) + ", offset " + std::to_string(c.offset) + ", size " +
                   std::to_string(c.size) + ", life " + std::to_string(c.life));
      Emitter e(kZero, 3, 0x4000, 1, false);
      // A companion particle in slot 0 shows that only the tested particle is killed and that
      // liveCount drops by exactly one.
      e.addFromData(live(0, 0, 0, 100));
      Particle p = live(0, 0, 0, c.life);
      (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = c.offset;
      p.size = c.size;
      e.addFromData(p);
      e.process(0);
      EXPECT_EQ(e.particles[1].alive, c.dies ? 0 : 1);
      // A killed particle has its life set to 0; a survivor loses 2.
      EXPECT_EQ(e.particles[1].life, c.dies ? 0 : c.life - 2);
      EXPECT_EQ(e.liveCount, c.dies ? 1u : 2u);
      EXPECT_EQ(e.particles[0].life, 98);
    }
  }
}

TEST(Emitter, UpdateMovesSpinsGrowsAndFades) {
  Emitter e(kZero, 1, 0x4000, 1, false);
  // Position, angle, size and life are 16-bit, so adding velocity and spin wraps them: 32767 + 1
  // becomes -32768, and angle 65535 + 2 becomes 1.
  Particle p = live(32767, -32768, 10, 10);
  p.vx = 1, p.vy = -1, p.vz = -20;
  p.angle = 65535, p.spin = 2;
  p.size = 100, p.growth = -30;
  e.updateParticle(p);
  EXPECT_EQ(p.x, -32768);  // 16-bit wrap
  EXPECT_EQ(p.y, 32767);
  EXPECT_EQ(p.z, -10);
  EXPECT_EQ(p.angle, 1);
  EXPECT_EQ(p.size, 70);
  EXPECT_EQ(p.life, 8);
  EXPECT_EQ(p.alpha, 31);  // no fade

  struct Fade {
    uint8_t alpha;
    int8_t fade;
    uint16_t life;
    uint8_t alphaAfter;
    uint16_t lifeAfter;
  };
  // In each row alpha moves by fade and is clamped to 1..31, and life drops by 2. In the rows
  // where life falls to 2 or 1 while a nonzero fade leaves alpha above 1, bit 4 is ORed back in to
  // keep the particle alive.
  const Fade fades[] = {
      {31, 5, 40, 31, 38},   // clamped to 31
      {2, -5, 40, 1, 38},    // clamped to 1
      {10, -1, 4, 9, 6},     // life 2 held: 2 | 4
      {10, -1, 3, 9, 5},     // life 1 held: 1 | 4
      {2, -1, 4, 1, 2},      // alpha ran down: no hold
      {20, 0, 4, 20, 2},     // no fade: no hold
  };
  for (const Fade& f : fades) {
    SCOPED_TRACE("alpha " + std::to_string(f.alpha) + ", fade " + std::to_string(f.fade));
    Particle q = live(0, 0, 0, f.life);
    q.alpha = f.alpha;
    q.fade = f.fade;
    e.updateParticle(q);
    EXPECT_EQ(q.alpha, f.alphaAfter);
    EXPECT_EQ(q.life, f.lifeAfter);
  }
}

// Life 6 alone lasts two steps; fading from 31 by 1 a tick holds it until
// its alpha reaches 1 on step 30.
TEST(Emitter, FadingParticleOutlivesItsLife) {
  // Without fade, life 6 goes to 4, then 2, then 0, so the third step kills the particle.
  Emitter plain(kZero, 1, 0x4000, 1, false);
  plain.addFromData(live(0, 0, 0, 6));
  for (int step = 1; step <= 3; ++step) {
    plain.process(0);
    EXPECT_EQ(plain.liveCount, step < 3 ? 1u : 0u) << "step " << step;
  }

  Emitter fading(kZero, 1, 0x4000, 1, false);
  Particle p = live(0, 0, 0, 6);
  p.fade = -1;
  fading.addFromData(p);
  // With fade, life 6 falls to 4, then to 2 and is held back at 6, so it reads 6 on every even
  // step. On step 30 alpha reaches 1, the hold stops and life stays at 2; one more step kills the
  // particle.
  for (int step = 1; step <= 30; ++step) {
    fading.process(0);
    ASSERT_EQ(fading.liveCount, 1u) << "step " << step;
    EXPECT_EQ(fading.particles[0].alpha, 31 - step);
    if (step % 2 == 0 && step < 30) {
      EXPECT_EQ(fading.particles[0].life, 6) << "step " << step;
    }
  }
  EXPECT_EQ(fading.particles[0].life, 2);
  fading.process(0);
  EXPECT_EQ(fading.liveCount, 0u);
}

// Writes its name into a shared log on every step; may append a child.
class Probe : public Emitter {
 public:
  // Capacity 1 and sheet 255. spawnInto_ is cleared after the first spawn, so each probe appends
  // at most one child, during the registry's step.
  Probe(std::string name, std::vector<std::string>& log, Particles* spawnInto = nullptr)
      : Emitter(kZero, 1, 0x4000, 255, false), name_(std::move(name)), log_(log), spawnInto_(spawnInto) {}
  void process(unsigned clock) override {
    log_.push_back(name_);
    if (spawnInto_) {
      child = spawnInto_->append(std::make_unique<Probe>(name_ + ".child", log_));
      spawnInto_ = nullptr;
    }
    // The base step still runs, so the probe's particles age and an empty, removed probe can be
    // deleted.
    Emitter::process(clock);
  }
  Emitter* child = nullptr;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  Particles* spawnInto_;
};

TEST(Particles, StepsInRegistryOrderAndDeletesFinishedEmptyEmitters) {
  Particles registry;
  std::vector<std::string> log;
  Emitter* a = registry.append(std::make_unique<Probe>("a", log));
  Emitter* b = registry.append(std::make_unique<Probe>("b", log));
  Emitter* c = registry.append(std::make_unique<Probe>("c", log));
  b->addFromData(live(0, 0, 0, 4));

  // remove only marks an emitter as finished. The update then deletes it only if it also has no
  // live particles, and until then it is still stepped.
  registry.remove(b);
  registry.remove(a);
  registry.remove(nullptr);  // not registered: ignored
  const int focus[3] = {5, 6, 7};
  // update records the tick and the focus on each stepped emitter.
  registry.update(10, 0, focus);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(registry.contains(a));  // finished and empty
  EXPECT_TRUE(registry.contains(b));   // its particle lives on
  EXPECT_EQ(b->tick, 10u);
  EXPECT_EQ(b->focus[2], 7);
  EXPECT_EQ(c->focus[0], 5);

  // b's particle, at life 4, reached 2 on the first update and reaches 0 here, so b is now both
  // finished and empty.
  registry.update(11, 0, nullptr);  // the particle dies
  EXPECT_FALSE(registry.contains(b));
  ASSERT_EQ(registry.emitters.size(), 1u);
  EXPECT_EQ(registry.emitters[0].get(), c);
  EXPECT_EQ(c->focus[0], 0);  // no focus: the emitter's own origin
  EXPECT_EQ(c->tick, 11u);
}

// An emitter appended while the registry is stepping is not stepped in that same update; its tick
// of 0 shows it was untouched until the next one.
TEST(Particles, EmitterAppendedDuringTheStepWaitsForTheNextTick) {
  Particles registry;
  std::vector<std::string> log;
  auto* parent = static_cast<Probe*>(registry.append(std::make_unique<Probe>("p", log, &registry)));
  registry.append(std::make_unique<Probe>("q", log));
  registry.update(1, 0, nullptr);
  ASSERT_NE(parent->child, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(parent->child->tick, 0u);
  registry.update(2, 0, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"p", "q", "p", "q", "p.child"}));
  EXPECT_EQ(parent->child->tick, 2u);
}

// Always built in the same place, as an allocator may well do after a
// delete.
class SameAddress : public Emitter {
 public:
  // Every instance is placed in one static buffer and delete frees nothing, so a new emitter takes
  // the address of the deleted one.
  SameAddress() : Emitter(kZero, 3, 0x4000, 1, true) {}
  static void* operator new(size_t) { return storage_; }
  static void operator delete(void*) {}

 private:
  alignas(Emitter) static inline unsigned char storage_[sizeof(Emitter) + 64];
};
// Proves the derived object fits in the buffer that operator new hands out.
static_assert(sizeof(SameAddress) <= sizeof(Emitter) + 64);

// The address of the reborn emitter matches the old one, but the old reference still yields null,
// so a reference tells emitters apart by more than the pointer. A default reference also yields
// null.
TEST(Particles, StaleHolderNeverTakesALaterEmitter) {
  Particles registry;
  Emitter* first = registry.append(std::make_unique<SameAddress>());
  const EmitterRef<Emitter> held = first;
  EXPECT_EQ(held.get(registry), first);
  // The serial is nonzero once the emitter is appended.
  EXPECT_NE(first->serial, 0u);

  registry.remove(first);
  registry.update(1, 0, nullptr);
  EXPECT_EQ(held.get(registry), nullptr);

  Emitter* second = registry.append(std::make_unique<SameAddress>());
  ASSERT_EQ(second, first);
  EXPECT_TRUE(registry.contains(first));  // the bare address cannot tell
  EXPECT_EQ(held.get(registry), nullptr);
  EXPECT_EQ(EmitterRef<Emitter>(second).get(registry), second);
  EXPECT_EQ(EmitterRef<Emitter>().get(registry), nullptr);
}

// Only smoke with follow set is moved to the focus on update, by the same near and far rule as
// setPos. The still emitter keeps its origin at zero.
TEST(Particles, FollowingSmokeIsMovedToTheFocus) {
  Particles registry;
  auto* follower = registry.add<SmokeEmitter>(kZero);
  follower->follow = true;
  auto* still = registry.add<SmokeEmitter>(kZero);
  follower->addFromData(live(0, 0, 0, 100));
  const int near[3] = {0x7000, 0, -0x1000};
  registry.update(1, 0, near);
  EXPECT_EQ(follower->origin[0], 0x7000);
  EXPECT_EQ(follower->origin[2], -0x1000);
  EXPECT_EQ(follower->liveCount, 1u);
  EXPECT_EQ(still->origin[0], 0);

  const int far[3] = {0x7000 + 0x7001, 0, 0};
  registry.update(2, 0, far);
  EXPECT_EQ(follower->origin[0], far[0]);
  // This step is 0x7001 on x from the origin at 0x7000, so it counts as far and kills the puff.
  EXPECT_EQ(follower->liveCount, 0u);  // a jump drops the puffs
}

TEST(Particles, DeletedEmitterFreesItsTrails) {
  Particles registry;
  Emitter* e = registry.append(std::make_unique<Emitter>(kZero, 1, 0x4000, 1, true));
  Trails& trails = *TheTrails();
  trails.reset();
  // Consecutive getFree calls hand the same owner adjacent trail slots.
  const int a = trails.getFree(e), b = trails.getFree(e);
  ASSERT_EQ(b, a + 1);
  registry.remove(e);
  // Deleting the emitter during update releases every trail slot it owned.
  registry.update(1, 0, nullptr);
  EXPECT_EQ(trails.owners[a], nullptr);
  EXPECT_EQ(trails.owners[b], nullptr);
}

TEST(Particles, StepEndsWithTheTrails) {
  Particles registry;
  Emitter* e = registry.append(std::make_unique<Emitter>(kZero, 1, 0x4000, 1, true));
  Trails& trails = *TheTrails();
  trails.reset();
  const int index = trails.getFree(e);
  const int origin[3] = {0x10000, 0, 0}, dir[3] = {4096, 0, 0};
  trails.init(index, origin, dir, 0, 1228, false, false, true, 0, 12, false);
  for (int k = 0; k < 3; ++k) {
    const int pos[3] = {origin[0], 0, 8000};
    trails.addPoint(index, pos);
  }
  // The update also processes the global trails once, after the emitters, which changes the stored
  // point heights.
  registry.update(1, 0, nullptr);
  EXPECT_EQ(trails.trails[index].points[2][2], 1000 + 15 - 204);  // sunk once
  // TheTrails() is global, so it is reset to keep its slots from reaching other tests.
  trails.reset();
}

TEST(Particles, OneExplosionDebrisAtATime) {
  Particles& registry = TheParticles();
  registry.emitters.clear();
  TheTrails()->reset();
  // A fixed seed makes the debris pieces, and so the 14 steps they last, repeatable.
  RandInit(1);
  ExplosionDebris* first = ExplosionDebris::create(kZero, 8);
  ASSERT_NE(first, nullptr);
  // A second create is refused while a debris emitter is still registered.
  EXPECT_EQ(ExplosionDebris::create(kZero, 8), nullptr);
  // The pieces end on the fourteenth step; the fifteenth deletes the
  // emitter and frees the slot.
  for (unsigned t = 1; t <= 14; ++t) registry.update(t, 0, nullptr);
  EXPECT_TRUE(registry.contains(first));
  EXPECT_EQ(ExplosionDebris::create(kZero, 8), nullptr);
  registry.update(15, 0, nullptr);
  EXPECT_FALSE(registry.contains(first));
  EXPECT_NE(ExplosionDebris::create(kZero, 8), nullptr);
  registry.emitters.clear();
  // Clearing the registry destroys the emitter, and the counter returns to zero.
  EXPECT_EQ(ExplosionDebris::alive_count_, 0);
  TheTrails()->reset();
}

TEST(Particles, WaterSplashesAreCounted) {
  const int16_t dir[3] = {0, 0, 4096};
  // Compared against the starting value, because other code may hold splash emitters. The
  // constructor raises the counter and the destructor lowers it.
  const int before = WaterSplashEmitter::alive_count_;
  {
    WaterSplashEmitter a(kZero, dir, 100, 0, false, 0);
    WaterSplashEmitter b(kZero, dir, 100, 1, false, 0);
    EXPECT_EQ(WaterSplashEmitter::alive_count_, before + 2);
  }
  EXPECT_EQ(WaterSplashEmitter::alive_count_, before);
}

// --- drawing ---------------------------------------------------------------

constexpr float kEps = 1e-5f;

// Positions are compared within kEps; texture coordinates must match to within a few ULPs.
void expectVertex(const RecordedVertex& v, float x, float y, float z, float s, float t) {
  EXPECT_NEAR(v.x, x, kEps);
  EXPECT_NEAR(v.y, y, kEps);
  EXPECT_NEAR(v.z, z, kEps);
  EXPECT_FLOAT_EQ(v.s, s);
  EXPECT_FLOAT_EQ(v.t, t);
}

EffectSheet testSheet() {
  EffectSheet sheet;
  sheet.texture = 3;
  sheet.rect[0] = 16, sheet.rect[1] = 32, sheet.rect[2] = 64, sheet.rect[3] = 96;
  // The rect is x, y, width, height: s runs from 16/256 to (16+64)/256, and t from 32/128 to
  // (32+96)/128.
  sheet.width = 256, sheet.height = 128;  // s 0.0625..0.3125, t 0.25..1
  return sheet;
}

// Right along world x and up along world z, as for a camera looking along y.
constexpr ViewAxes kView = {{1, 0, 0}, {0, 0, 1}};

// Origin (10, 0, 2) units, one local unit 4 units wide; slot 1 is dead.
std::unique_ptr<Emitter> drawnEmitter(bool faceCamera) {
  const int origin[3] = {10 << 12, 0, 2 << 12};
  auto e = std::make_unique<Emitter>(origin, 3, 0x4000, 2, faceCamera);
  Particle a = live(4096, 0, 0, 50);  // 4 units along x, half side 1 unit
  a.size = 1024;
  // Five-bit channels are scaled by 8 when drawn, so 31 becomes 248; this colour turns into red
  // 248 with blue 248.
  a.colour = 0x7C1F;
  e->addFromData(a);
  e->addFromData(live(0, 0, 0, 50));
  // Slot 1 is killed by hand, with liveCount adjusted, so that emitQuads has to skip a dead slot
  // lying between two live ones.
  e->particles[1].alive = 0;
  --e->liveCount;
  Particle b = live(0, -2048, 2048, 50);  // (0, -2, 2) units, half side 2, a quarter turn
  b.size = 2048;
  b.angle = 0x4000;
  b.colour = 0x03E0;
  b.alpha = 15;
  e->addFromData(b);
  return e;
}

TEST(EmitterDrawing, OneQuadListOfLiveParticlesInPoolOrder) {
  VertexRecording rec;
  drawnEmitter(false)->emitQuads(rec, testSheet(), kView);
  ASSERT_EQ(rec.primitives.size(), 1u);
  EXPECT_EQ(rec.primitives[0].primitive, VertexSink::Quads);
  const auto& v = rec.primitives[0].vertices;
  // Two live particles at four vertices each; the dead slot adds nothing.
  ASSERT_EQ(v.size(), 8u);
  // Flat, angle 0: U = (0, -1, 0), V = (1, 0, 0) around (14, 0, 2).
  expectVertex(v[0], 13, 1, 2, 0.0625f, 0.25f);
  expectVertex(v[1], 13, -1, 2, 0.0625f, 1.0f);
  expectVertex(v[2], 15, -1, 2, 0.3125f, 1.0f);
  expectVertex(v[3], 15, 1, 2, 0.3125f, 0.25f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].rgba, (std::array<uint8_t, 4>{248, 0, 248, 255}));
  // A quarter turn: U = (2, 0, 0), V = (0, 2, 0) around (10, -2, 4).
  expectVertex(v[4], 8, -4, 4, 0.0625f, 0.25f);
  expectVertex(v[5], 12, -4, 4, 0.0625f, 1.0f);
  expectVertex(v[6], 12, 0, 4, 0.3125f, 1.0f);
  expectVertex(v[7], 8, 0, 4, 0.3125f, 0.25f);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(v[i].rgba, (std::array<uint8_t, 4>{0, 248, 0, 123}));  // 15 x 255 / 31
}

// Mirror bit 1 reverses the U direction and bit 2 reverses the V direction. The corners move while
// the texture coordinates keep their order.
TEST(EmitterDrawing, CameraFacingQuadsAndMirrors) {
  struct Case {
    bool faceCamera;
    uint8_t mirror;
    float first[3];  // centre - U - V
    float second[3];  // centre + U - V
  };
  // Around (14, 0, 2): flat U = (0, -1, 0), V = (1, 0, 0); facing a camera
  // with right x and up z: U = -up = (0, 0, -1), V = right.
  const Case cases[] = {
      {false, 0, {13, 1, 2}, {13, -1, 2}},  {false, 1, {13, -1, 2}, {13, 1, 2}},
      {false, 2, {15, 1, 2}, {15, -1, 2}},  {false, 3, {15, -1, 2}, {15, 1, 2}},
      {true, 0, {13, 0, 3}, {13, 0, 1}},    {true, 3, {15, 0, 1}, {15, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.faceCamera ? "facing" : "flat") + ", mirror " + std::to_string(c.mirror));
    auto e = drawnEmitter(c.faceCamera);
    e->particles[0].mirror = c.mirror;
    VertexRecording rec;
    e->emitQuads(rec, testSheet(), kView);
    const auto& v = rec.primitives.at(0).vertices;
    expectVertex(v[0], c.first[0], c.first[1], c.first[2], 0.0625f, 0.25f);
    expectVertex(v[1], c.second[0], c.second[1], c.second[2], 0.0625f, 1.0f);
    // The opposite corners mirror the first two through the centre.
    expectVertex(v[2], 28 - c.first[0], -c.first[1], 4 - c.first[2], 0.3125f, 1.0f);
    expectVertex(v[3], 28 - c.second[0], -c.second[1], 4 - c.second[2], 0.3125f, 0.25f);
  }
}

TEST(EmitterDrawing, UntexturedSheetAndSheetSpriteQuad) {
  EffectSheet plain;
  // Sheet 255 has no texture; its s1 and t1 both come to 1/256.
  ASSERT_TRUE(EffectSheet_Find(255, plain));
  EXPECT_EQ(plain.texture, 0u);
  EXPECT_FLOAT_EQ(plain.s1(), 1.0f / 256);
  EXPECT_FLOAT_EQ(plain.t1(), 1.0f / 256);

  VertexRecording rec;
  const float centre[3] = {1, 2, 3}, right[3] = {1, 0, 0}, up[3] = {0, 0, 1};
  // The half extents are 2 along right and 0.5 along up. Corners go counter-clockwise from centre
  // − right − up, with t 0.25 on the lower edge. The packed colour's lowest byte becomes red, so
  // 0xFFF8C8C8 gives C8, C8, F8, FF.
  SheetSpriteQuad(rec, testSheet(), 0xFFF8C8C8u, centre, right, up, 2, 0.5f);
  ASSERT_EQ(rec.primitives.size(), 1u);
  const auto& v = rec.primitives[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  expectVertex(v[0], -1, 2, 2.5f, 0.0625f, 0.25f);
  expectVertex(v[1], 3, 2, 2.5f, 0.3125f, 0.25f);
  expectVertex(v[2], 3, 2, 3.5f, 0.3125f, 1.0f);
  expectVertex(v[3], -1, 2, 3.5f, 0.0625f, 1.0f);
  EXPECT_EQ(v[0].rgba, (std::array<uint8_t, 4>{0xC8, 0xC8, 0xF8, 0xFF}));
}

// Counts vertices without keeping them.
class CountingSink final : public VertexSink {
 public:
  void begin(Primitive) override {}
  void colour(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void vertex(float x, float, float, float, float) override {
    ++vertices;
    sum += x;
  }
  void end() override {}
  size_t vertices = 0;
  float sum = 0;
};

// 200 emitters of 15 to 63 particles, refilled every tick, stepped and
// turned into quads: once warm, nothing touches the heap.
TEST(Particles, SteadyStateAllocatesNothing) {
  Particles registry;
  // Reserved ahead so that appending the 200 emitters never grows the vector during the test.
  registry.emitters.reserve(256);
  for (int i = 0; i < 200; ++i) {
    const int origin[3] = {i << 14, 0, 0};
    // Capacities cycle from 15 to 63, and facing alternates between flat and camera-facing quads.
    registry.append(std::make_unique<Emitter>(origin, 15 + i % 49, 0x4000, 255, i % 2 == 0));
  }
  Particle puff = live(0, 0, 0, 40);
  // Velocity, spin, growth and fade are all nonzero, so every branch of the update runs.
  puff.vx = 30, puff.vz = 20, puff.spin = 300, puff.size = 600, puff.growth = 10, puff.fade = -1;
  CountingSink sink;
  const EffectSheet sheet;
  auto tick = [&](unsigned t) {
    for (auto& e : registry.emitters) {
      // Three adds per tick into pools of 15 to 63 soon fill them, after which the extra adds are
      // dropped.
      for (int k = 0; k < 3; ++k) e->addFromData(puff);
    }
    // The focus advances 64 units each tick, well inside the near-move limit.
    const int focus[3] = {int(t) * 64, 0, 0};
    registry.update(t, 0, focus);
    for (const auto& e : registry.emitters) e->emitQuads(sink, sheet, kView);
  };
  // Thirty warm-up ticks fill the pools before any allocation is counted.
  for (unsigned t = 0; t < 30; ++t) tick(t);
  // Counts heap allocations from this point on, across the next 60 ticks.
  const testkit::HeapCount heap;
  for (unsigned t = 30; t < 90; ++t) tick(t);
  EXPECT_EQ(heap.count(), 0u);
  EXPECT_GT(sink.vertices, 0u);
}

}  // namespace
