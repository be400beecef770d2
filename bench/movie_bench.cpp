// Movie::update once per picture of a 1280×720 H.264 movie at 30 pictures
// a second, against the 33 ms a frame of the intro's loop may take. No
// audio device is open, so the movie runs by the caller's clock and every
// update converts exactly one picture. The counter "of_frame" is the share
// of the 33 ms one update took.
#include <benchmark/benchmark.h>

#include <string>

#include "audio/movie.h"
#include "testkit/movie_writer.h"
#include "testkit/tempdir.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 30;
constexpr double kBudget = 0.033;

void BM_MovieUpdate720p(benchmark::State& state) {
  testkit::TempDir dir("zoq-bench-movie");
  testkit::MovieSpec spec;
  spec.width = 1280;
  spec.height = 720;
  spec.fps = 30;
  spec.shots = {{"", 4.0}};
  spec.testPicture = true;
  spec.soundSeconds = 4.0;
  const std::string path = (dir / "movie.mp4").string();
  testkit::write_movie(path, spec);

  Movie movie;
  double t = 0;
  auto restart = [&] {
    if (!movie.open(path)) state.SkipWithError("the movie did not open");
    t = 0;
    movie.update(t);  // the sound track is read through once here
  };
  restart();
  for (auto _ : state) {
    t += kFrameSeconds;
    if (!movie.update(t)) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(movie.pixels.data());
  }
  state.counters["of_frame"] =
      benchmark::Counter(kBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MovieUpdate720p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
