// The whole tick at full population: the synthetic city's loops round the
// player with traffic at its cap (56 cars), 99 peds and 100 bins in the
// crowd, shoved loose every 30 ticks so that they keep moving, run for 3,600
// ticks first so that the crowd and the traffic have settled into their
// steady state, then timed tick by tick over four windows of 300 ticks, one
// after the other; once more with a plug-in's hooks in every list, and with
// 256, 512 and 1,024 vehicles that a plug-in spawned and kept. Reports
// the time and the heap allocations per tick (none in the steady state) and
// what the tick had to carry: among it the cars moving a tick, and those
// that stood through a whole window (waiting behind a car that takes its
// long start-up pause, or behind one that drove past under physics).
//
// The game loads as it does for play, so this needs a display (e.g.
// xvfb-run); without one the benchmark reports the error and skips.
//
// For instruction counts a tick, scripts/bench_instructions.py with
//   BUILD/bench/full_tick_bench BM_FullPopulationTick '*measuredTick*'
//   iterations:300/repeats:4
// (the same with BM_FullPopulationTickWithPlugins): it counts the timed
// ticks alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/full_city.h"
#include "testkit/heap_count.h"

namespace {

constexpr int kWarmUpTicks = 3600;
constexpr int kShovePeriod = 30;

bool g_haveGl = false;

// The ped budget counts the drivers too, so walkers appear only while there
// are fewer peds than it: they come out first, with no traffic, and stay
// when the cars fill the loops. A budget of 44 (the player and 43 walkers)
// and 56 drivers make 99 peds.
constexpr float kWalkerDensity = 2.75f;
constexpr int kWalkersFirstTicks = 2000;

testkit::FullCity* city() {
  static std::unique_ptr<testkit::FullCity> made;
  if (!made) {
    made = std::make_unique<testkit::FullCity>(testkit::FullCity::Roads::Loops);
    if (made->ready()) {
      Game& game = TheGame();
      const float traffic = game.traffic.densityMultiplier;
      game.peds.density = kWalkerDensity;
      game.traffic.densityMultiplier = 0;
      for (int i = 0; i < kWarmUpTicks; ++i) {
        if (i == kWalkersFirstTicks) game.traffic.densityMultiplier = traffic;
        if (game.tickCount % kShovePeriod == 0) made->shove(game);
        game.tick();
      }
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

// A window of timed ticks: the city made and warmed up first, the bins
// shoved every 30 ticks, and on leaving, the counters.
class Window {
 public:
  explicit Window(benchmark::State& state) : state_(state) {
    if (!g_haveGl) {
      state.SkipWithError("no GL context");
    } else if (!(city_ = city())) {
      state.SkipWithError("the city did not load");
    }
    if (ready()) {
      for (const Vehicle& v : game().vehicles) ids_.push_back(v.id);
      std::sort(ids_.begin(), ids_.end());
      moved_.assign(ids_.size(), 0);
    }
    allocationsBefore_ = testkit::heap_allocations();  // after the city's making and warm-up
  }
  bool ready() const { return city_ != nullptr; }
  Game& game() const { return TheGame(); }
  void before() const {
    if (game().tickCount % kShovePeriod == 0) city_->shove(game());
  }
  void after() {
    benchmark::ClobberMemory();
    for (const PropDynamics::Loose& l : game().propDynamics.loose) movingPropTicks_ += l.body.physics ? 1 : 0;
    for (const Vehicle& v : game().vehicles) {
      if (v.vel[0] == 0 && v.vel[1] == 0) continue;
      ++movingVehicleTicks_;
      if (const int i = tracked(v.id); i >= 0) moved_[size_t(i)] = 1;
    }
  }
  ~Window() {
    if (!ready()) return;
    const Game& g = game();
    const double ticks = double(state_.iterations());
    state_.counters["allocs_per_tick"] = double(testkit::heap_allocations() - allocationsBefore_) / ticks;
    state_.counters["vehicles"] = double(g.vehicles.size());
    state_.counters["peds"] = double(g.peds.peds.size());
    state_.counters["loose_props"] = double(g.propDynamics.loose.size());
    state_.counters["moving_props_per_tick"] = double(movingPropTicks_) / ticks;
    state_.counters["moving_vehicles_per_tick"] = double(movingVehicleTicks_) / ticks;
    // Cars that were there when the window began and never moved in it.
    int standing = 0;
    for (const Vehicle& v : g.vehicles) {
      const int i = tracked(v.id);
      standing += i >= 0 && !moved_[size_t(i)] ? 1 : 0;
    }
    state_.counters["standing_vehicles"] = standing;
    state_.counters["piled_vehicles"] = piledVehicles(g);
  }

 private:
  // The index of a car of the window's start in ids_, or -1.
  int tracked(uint32_t id) const {
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    return it != ids_.end() && *it == id ? int(it - ids_.begin()) : -1;
  }

  benchmark::State& state_;
  testkit::FullCity* city_ = nullptr;
  size_t allocationsBefore_ = 0;
  int64_t movingPropTicks_ = 0;
  int64_t movingVehicleTicks_ = 0;
  std::vector<uint32_t> ids_;  // the cars at the window's start, by id
  std::vector<char> moved_;    // whether each of them has moved in the window
};

// The tick is called from the benchmark's own body, where the instruction
// count script looks for it.
void BM_FullPopulationTick(benchmark::State& state) {
  Window window(state);
  if (!window.ready()) return;
  for (auto _ : state) {
    window.before();
    measuredTick(window.game());
    window.after();
  }
}

// The same tick, carried on, with the hooks in place.
void BM_FullPopulationTickWithPlugins(benchmark::State& state) {
  static const bool registered = (registerHooks(), true);
  (void)registered;
  Window window(state);
  if (!window.ready()) return;
  for (auto _ : state) {
    window.before();
    measuredTick(window.game());
    window.after();
  }
}

// Vehicles spawned through the plug-in slots and kept, in rows beside the
// player; their ids.
std::vector<uint32_t> spawnKeptVehicles(int64_t count) {
  const ZoqHostApi* t = Plugins_HostApi();
  float origin[3];
  t->get_pos(origin);
  std::vector<uint32_t> spawned;
  for (int64_t i = 0; i < count; ++i) {
    const float at[3] = {origin[0] + 6.0f * float(i % 32), origin[1] + 10.0f + 10.0f * float(i / 32), origin[2]};
    if (const uint32_t id = t->spawn_vehicle_at(0, at, 0, -1)) {
      t->set_vehicle_kept(id, 1);
      spawned.push_back(id);
    }
  }
  return spawned;
}

// The same tick carried on with vehicles that a plug-in spawned and kept;
// they go again at the end. The time a tick should grow with their number
// in a straight line. They are spawned before the window opens and removed
// after it closes, so that its counts are the ticks' own.
void BM_FullPopulationTickWithPluginVehicles(benchmark::State& state) {
  const std::vector<uint32_t> spawned =
      g_haveGl && city() ? spawnKeptVehicles(state.range(0)) : std::vector<uint32_t>{};
  {
    Window window(state);
    if (window.ready()) {
      for (auto _ : state) {
        window.before();
        measuredTick(window.game());
        window.after();
      }
    }
  }
  int kept = 0;  // those still there after the timed ticks
  for (const uint32_t id : spawned) kept += Plugins_HostApi()->remove_vehicle(id);
  state.counters["plugin_vehicles"] = kept;
}

}  // namespace

BENCHMARK(BM_FullPopulationTick)->Iterations(300)->Repetitions(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPopulationTickWithPlugins)->Iterations(300)->Repetitions(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPopulationTickWithPluginVehicles)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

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
