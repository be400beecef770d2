// What the plug-in host adds to every tick: the keyboard snapshot, the game
// events raised during the tick and their delivery, and the tick hooks, with
// no plug-in and with 16 tick and 16 event hooks, 0 or 100 events a tick.
// The second benchmark runs 10,000 ticks and reports how much the heap in use
// grew over them (it must stay flat: the queue is handed over whole each tick).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>

#include "plugins/plugins.h"

namespace {

uint64_t g_sink = 0;

void tickHook(void*) { ++g_sink; }
void eventHook(const ZoqGameEvent* event, void*) { g_sink += event->a; }

void registerHooks(int count) {
  const ZoqHostApi* t = Plugins_HostApi();
  for (int i = 0; i < count; ++i) {
    t->on_tick(tickHook, nullptr);
    t->on_event(eventHook, nullptr);
  }
}

void oneTick(int events) {
  Plugins_BeginFrameInput();
  for (int i = 0; i < events; ++i) Plugins_EmitEvent(1 + i % 7, static_cast<uint32_t>(i), i, 0);
  Plugins_Tick();
}

void BM_PluginTick(benchmark::State& state) {
  const int hooks = static_cast<int>(state.range(0));
  const int events = static_cast<int>(state.range(1));
  registerHooks(hooks);
  for (auto _ : state) oneTick(events);
  benchmark::DoNotOptimize(g_sink);
  Plugins_Shutdown();
}
BENCHMARK(BM_PluginTick)->ArgNames({"hooks", "events"})->Args({0, 0})->Args({0, 100})->Args({16, 0})->Args({16, 100});

void BM_PluginHeapOver10000Ticks(benchmark::State& state) {
  registerHooks(16);
  for (int i = 0; i < 100; ++i) oneTick(100);  // the queue's first growth
  const size_t before = mallinfo2().uordblks;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) oneTick(100);
  }
  const size_t after = mallinfo2().uordblks;
  state.counters["heap_growth_bytes"] = static_cast<double>(after) - static_cast<double>(before);
  benchmark::DoNotOptimize(g_sink);
  Plugins_Shutdown();
}
BENCHMARK(BM_PluginHeapOver10000Ticks)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
