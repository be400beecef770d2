// A benchmark binary linked as the game's benchmarks are (the movie decoder
// and everything it loads included), for the instruction-count script's
// test: sumTo's cost grows in proportion to its argument.
#include <benchmark/benchmark.h>

namespace {

__attribute__((noinline)) long sumTo(long n) {
  long sum = 0;
  for (long i = 0; i < n; ++i) {
    sum += i;
    benchmark::DoNotOptimize(sum);
  }
  return sum;
}

void BM_Sum(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sumTo(state.range(0)));
}

BENCHMARK(BM_Sum)->Arg(1000)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
