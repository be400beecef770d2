// One game tick and one frame of a busy particle scene: 200 emitters of 15
// to 63 particles, refilled every tick, stepped by the registry and turned
// into quad lists. The counter `allocs` is the heap allocations per
// iteration once the scene is warm (it should stay 0).
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/particles.h"
#include "testkit/heap_count.h"

namespace {

// Takes the vertices the way a driver would, without a GL context.
class SummingSink final : public VertexSink {
 public:
  void begin(Primitive) override {}
  void colour(uint8_t r, uint8_t, uint8_t, uint8_t a) override { sum += float(r + a); }
  void vertex(float x, float y, float z, float s, float t) override { sum += x + y + z + s + t; }
  void end() override {}
  float sum = 0;
};

struct Scene {
  Particles registry;
  Particle puff{};
  unsigned tick = 0;

  Scene() {
    for (int i = 0; i < 200; ++i) {
      const int origin[3] = {i << 14, (i % 7) << 14, 0};
      const int capacity = 15 + (i * 48) / 199;  // 15..63
      registry.append(std::make_unique<Emitter>(origin, capacity, 0x4000, 255, i % 2 == 0));
    }
    puff.life = 40;
    puff.alpha = 31;
    puff.fade = -1;
    puff.vx = 30;
    puff.vz = 20;
    puff.spin = 300;
    puff.size = 600;
    puff.growth = 10;
  }

  void step() {
    for (auto& e : registry.emitters) {
      for (int k = 0; k < 3; ++k) e->addFromData(puff);
    }
    const int focus[3] = {int(tick % 1024) * 64, 0, 0};
    registry.update(tick, 0, focus);
    ++tick;
  }

  void draw(VertexSink& sink) const {
    static constexpr ViewAxes view = {{1, 0, 0}, {0, 0, 1}};
    const EffectSheet sheet;
    for (const auto& e : registry.emitters) e->emitQuads(sink, sheet, view);
  }
};

void BM_ParticleTickAndFrame(benchmark::State& state) {
  Scene scene;
  SummingSink sink;
  for (int i = 0; i < 60; ++i) scene.step();  // pools full, fades running

  const testkit::HeapCount heap;
  for (auto _ : state) {
    scene.step();
    scene.draw(sink);
  }
  benchmark::DoNotOptimize(sink.sum);
  state.counters["allocs"] = benchmark::Counter(double(heap.count()), benchmark::Counter::kAvgIterations);
  size_t live = 0;
  for (const auto& e : scene.registry.emitters) live += e->liveCount;
  state.counters["particles"] = double(live);
}
BENCHMARK(BM_ParticleTickAndFrame);

}  // namespace

BENCHMARK_MAIN();
