// What the music stream costs the game thread: opening a 5-minute MP3, which
// scans the whole file to index its frames, and positioning it as a station
// does; and the radio's start, which probes the track of every station.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/music.h"
#include "testkit/mp3_writer.h"
#include "testkit/tempdir.h"

namespace {

constexpr double kTrackSeconds = 300.0;
constexpr int kStations = 11;  // the game's station count

// One 5-minute stereo track at 128 kbit/s, made once.
const std::string& fiveMinuteTrack() {
  static testkit::TempDir dir("zoq-bench-music");
  static const std::string path = [] {
    const auto p = dir / "five_minutes.mp3";
    testkit::write_mp3(p, {{kTrackSeconds / 3, 220}, {kTrackSeconds / 3, 330}, {kTrackSeconds / 3, 440}});
    return p.string();
  }();
  return path;
}

// Audio_PlayMusic as a station starts: open, scan, seek into the middle and
// hand the stream to the (paused) mixer.
void BM_PlayFiveMinuteTrackFromTheMiddle(benchmark::State& state) {
  setenv("ZOQ_HEADLESS", "1", 1);
  const std::string& track = fiveMinuteTrack();
  if (!Audio_Init()) {
    state.SkipWithError("no audio device");
    return;
  }
  SDL_PauseAudioDevice(AudioDevice::id(), 1);
  for (auto _ : state) {
    if (!Audio_PlayMusic(track, true, kTrackSeconds / 2)) {
      state.SkipWithError("the track did not open");
      break;
    }
  }
  Audio_StopMusic();
  Audio_Shutdown();
  state.counters["MB_per_s"] = benchmark::Counter(
      static_cast<double>(std::filesystem::file_size(track)) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlayFiveMinuteTrackFromTheMiddle)->Unit(benchmark::kMillisecond);

// Every probe the radio makes at start: one per station, each a 5-minute
// track of its own file.
void BM_ProbeEveryStationAtRadioStart(benchmark::State& state) {
  static testkit::TempDir dir("zoq-bench-stations");
  std::vector<std::string> tracks;
  for (int i = 0; i < kStations; ++i) {
    const auto p = dir / ("station" + std::to_string(i) + ".mp3");
    if (!std::filesystem::exists(p)) std::filesystem::copy_file(fiveMinuteTrack(), p);
    tracks.push_back(p.string());
  }
  for (auto _ : state) {
    for (const std::string& t : tracks) {
      AudioTrackInfo info;
      if (!Audio_Probe(t, &info)) state.SkipWithError("a probe failed");
      benchmark::DoNotOptimize(info.length);
    }
  }
  state.counters["per_station_ms"] = benchmark::Counter(
      kStations / 1e3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProbeEveryStationAtRadioStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
