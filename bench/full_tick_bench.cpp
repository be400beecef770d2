// The whole tick at full population: the synthetic city's grid of blocks
// with traffic and walkers at their caps and 100 bins in the crowd, shoved
// loose every 30 ticks so that they keep moving, run for 3,600 ticks first
// so that the crowd and the traffic have settled into their steady state,
// then timed tick by tick over four windows of 300 ticks, one after the
// other; once more with a plug-in's hooks in every list. Reports the time
// and the heap allocations per tick and what the tick had to carry. The
// allocations left are storage growing to a new largest crowd, so they fade
// from window to window.
//
// The game loads as it does for play, so this needs a display (e.g.
// xvfb-run); without one the benchmark reports the error and skips.
//
// For instruction counts, run it under callgrind with
//   --collect-atstart=no --toggle-collect='*measuredTick*'
// and divide the count by the 300 ticks: it covers the timed ticks alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/full_city.h"
#include "testkit/heap_count.h"

namespace {

constexpr int kWarmUpTicks = 3600;
constexpr int kShovePeriod = 30;

bool g_haveGl = false;

testkit::FullCity* city() {
  static std::unique_ptr<testkit::FullCity> made;
  if (!made) {
    made = std::make_unique<testkit::FullCity>(testkit::FullCity::Roads::Grid);
    if (made->ready())
      for (int i = 0; i < kWarmUpTicks; ++i) {
        if (TheGame().tickCount % kShovePeriod == 0) made->shove(TheGame());
        TheGame().tick();
      }
  }
  return made->ready() ? made.get() : nullptr;
}

void noHook(void*) {}
void noEvent(const ZoqGameEvent*, void*) {}
int noKey(int, void*) { return 0; }
int noCharacter(const ZoqCharacterPose*, void*) { return 0; }

// A plug-in's worth of hooks, two in every list.
void registerHooks() {
  const ZoqHostApi* t = Plugins_HostApi();
  for (int i = 0; i < 2; ++i) {
    t->on_tick(noHook, nullptr);
    t->on_frame(noHook, nullptr);
    t->on_hud(noHook, nullptr);
    t->on_event(noEvent, nullptr);
    t->on_key(noKey, nullptr);
    t->on_character(noCharacter, nullptr);
  }
}

// Cars whose centre lies within 3 units of another car's: a jam's pile.
int piledVehicles(const Game& game) {
  const int64_t reach = 3 * 4096;
  int piled = 0;
  for (const Vehicle& a : game.vehicles) {
    for (const Vehicle& b : game.vehicles) {
      const int64_t dx = int64_t(a.pos[0]) - b.pos[0], dy = int64_t(a.pos[1]) - b.pos[1];
      if (&a != &b && dx * dx + dy * dy < reach * reach) {
        ++piled;
        break;
      }
    }
  }
  return piled;
}

__attribute__((noinline)) void measuredTick(Game& game) { game.tick(); }

void runTicks(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  testkit::FullCity* const full = city();
  if (!full) return state.SkipWithError("the city did not load");
  Game& game = TheGame();
  const testkit::HeapCount allocations;
  int64_t movingPropTicks = 0;
  for (auto _ : state) {
    if (game.tickCount % kShovePeriod == 0) full->shove(game);
    measuredTick(game);
    benchmark::ClobberMemory();
    for (const PropDynamics::Loose& l : game.propDynamics.loose) movingPropTicks += l.body.physics ? 1 : 0;
  }
  const double ticks = double(state.iterations());
  state.counters["allocs_per_tick"] = double(allocations.count()) / ticks;
  state.counters["vehicles"] = double(game.vehicles.size());
  state.counters["peds"] = double(game.peds.peds.size());
  state.counters["loose_props"] = double(game.propDynamics.loose.size());
  state.counters["moving_props_per_tick"] = double(movingPropTicks) / ticks;
  int moving = 0;
  for (const Vehicle& v : game.vehicles) moving += (v.vel[0] != 0 || v.vel[1] != 0) ? 1 : 0;
  state.counters["moving_vehicles"] = moving;
  state.counters["piled_vehicles"] = piledVehicles(game);
}

void BM_FullPopulationTick(benchmark::State& state) { runTicks(state); }

// The same tick, carried on, with the hooks in place.
void BM_FullPopulationTickWithPlugins(benchmark::State& state) {
  static const bool registered = (registerHooks(), true);
  (void)registered;
  runTicks(state);
}

}  // namespace

BENCHMARK(BM_FullPopulationTick)->Iterations(300)->Repetitions(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPopulationTickWithPlugins)->Iterations(300)->Repetitions(4)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("ZOQ_HEADLESS", "1", 1);
  g_haveGl = Host_Init("full tick bench", 1280, 720);
  if (!g_haveGl) std::fprintf(stderr, "full tick bench: no GL window (run under xvfb-run)\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_haveGl) {
    TheGame().shutdown();
    Host_Shutdown();
  }
  return 0;
}
