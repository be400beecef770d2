// One tick of the game's sounds in a busy street: 200 vehicles, 64 peds and
// 50 objects, each holding a looping event that its owner renews every tick,
// spread over a 240-unit square around the listener so that most are culled
// by distance and the near ones compete for the 32 mixer channels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "game/game.h"
#include "base/random.h"
#include "testkit/data_folder.h"
#include "testkit/sound_bank_writer.h"

namespace {

constexpr int kVehicles = 200;
constexpr int kPeds = 64;
constexpr int kObjects = 50;
constexpr int kLoopEvent = 46;
constexpr int kHalfSide = 120;  // units

struct Street {
  testkit::DataFolder data;
  std::unique_ptr<Game> game = std::make_unique<Game>();
  Sound sound;
  std::vector<std::array<int, 3>> peds;
  std::vector<std::array<int, 3>> objects;

  Street() {
    setenv("ZOQ_HEADLESS", "1", 1);
    unsetenv("ZOQ_SNDDBG");
    testkit::SoundTablesData tables = testkit::SoundTablesData::sample();
    for (auto& e : tables.events) e = {.source = 0, .playMode = 1, .defaultSample = 0, .pan = -1};
    testkit::add_sound_data(data, tables, {testkit::sox_tone(0.5, 22050, 440), testkit::sox_tone(0.5, 22050, 660)});
    if (!sound.init(data.write().string())) std::abort();
    SDL_PauseAudioDevice(AudioDevice::id(), 1);  // the bench measures the game thread, not the mixer
    RandInit(1);
    game->focusOverride = true;
    game->freeCamOn = true;
    auto spot = [] {
      return std::array<int, 3>{static_cast<int>(Rand32Critical(2 * kHalfSide * 4096)) - kHalfSide * 4096,
                                static_cast<int>(Rand32Critical(2 * kHalfSide * 4096)) - kHalfSide * 4096, 0};
    };
    for (int i = 0; i < kVehicles; ++i) {
      Vehicle v;
      v.id = static_cast<uint32_t>(i + 1);
      const auto at = spot();
      std::copy(at.begin(), at.end(), v.pos);
      game->vehicles.push_back(v);
    }
    for (int i = 0; i < kPeds; ++i) peds.push_back(spot());
    for (int i = 0; i < kObjects; ++i) objects.push_back(spot());
    tick();  // makes the vehicle entities
  }

  // What the owners do each tick before the update: renew their loops.
  void renew() {
    for (int i = 0; i < kPeds; ++i)
      sound.pedEvent(static_cast<uint32_t>(i + 1), peds[static_cast<size_t>(i)].data(), kLoopEvent, 100, 2000);
    for (int i = 0; i < kObjects; ++i)
      sound.objectEvent(static_cast<uint32_t>(i + 1), objects[static_cast<size_t>(i)].data(), kLoopEvent, 100, 2000);
    for (auto& [id, entity] : sound.vehicles) sound.addEvent(entity, kLoopEvent, 90, 2000, -1);
  }

  void tick() {
    renew();
    sound.update(*game);
  }
};

void BM_SoundUpdate(benchmark::State& state) {
  Street street;
  for (auto _ : state) {
    state.PauseTiming();
    street.renew();
    state.ResumeTiming();
    street.sound.update(*street.game);
  }
  state.counters["entities"] =
      static_cast<double>(street.sound.vehicles.size() + street.sound.peds.size() + street.sound.objects.size());
  state.counters["voices"] = Audio_SfxActive();
  Audio_Shutdown();
}
BENCHMARK(BM_SoundUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
