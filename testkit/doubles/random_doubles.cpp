// Recording doubles of the random streams. They draw exactly as the game's
// streams do, so nothing changes for a test that does not look; when the
// test answers "Random::record" true, every draw is also logged as
// "Rand32Critical(n)", "Rand32NonCritical(n)", "Rand16Critical(n)" or
// "Rand16NonCritical(n)" (the bound, not the value).
#include <cstdint>

#include "base/random.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

using randomstep::draw32;
using randomstep::draw64;

namespace {

uint64_t critical32 = 0;
uint64_t noncritical32 = 0;
uint32_t critical16 = 0;
uint32_t noncritical16 = 0;

void record(const char* name, unsigned n) {
  if (Services().answer("Random::record")) LogCall(name, {static_cast<long long>(n)});
}

}  // namespace

void RandInit(unsigned seed) {
  critical32 = seed;
  noncritical32 = seed;
  critical16 = seed;
  noncritical16 = seed;
}

unsigned Rand32Critical(unsigned n) {
  record("Rand32Critical", n);
  return draw64(critical32, n);
}
unsigned Rand32NonCritical(unsigned n) {
  record("Rand32NonCritical", n);
  return draw64(noncritical32, n);
}
unsigned Rand16Critical(unsigned n) {
  record("Rand16Critical", n);
  return draw32(critical16, n);
}
unsigned Rand16NonCritical(unsigned n) {
  record("Rand16NonCritical", n);
  return draw32(noncritical16, n);
}
