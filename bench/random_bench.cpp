// Cost of one draw of each random stream: the tick makes many of them
// (particles, traffic rolls), so a draw must stay a multiply-add or two.
#include <benchmark/benchmark.h>

#include "base/random.h"

namespace {

template <unsigned (*Draw)(unsigned)>
void BM_Draw(benchmark::State& state) {
  RandInit(0);
  const unsigned n = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Draw(n));
}

BENCHMARK(BM_Draw<Rand32Critical>)->Arg(0)->Arg(100);
BENCHMARK(BM_Draw<Rand32NonCritical>)->Arg(100);
BENCHMARK(BM_Draw<Rand16Critical>)->Arg(0)->Arg(100);
BENCHMARK(BM_Draw<Rand16NonCritical>)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
