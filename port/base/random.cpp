/*
 * Keeps one state per random stream, all set by RandInit, and passes each Rand call's state to the
 * shared step, so each stream advances only when drawn from.
 */
#include "base/random.h"

#include <cstdint>

using randomstep::draw32;
using randomstep::draw64;

namespace {

uint64_t critical32 = 0;
uint64_t noncritical32 = 0;
uint32_t critical16 = 0;
uint32_t noncritical16 = 0;

}  // namespace

void RandInit(unsigned seed) {
  critical32 = seed;
  noncritical32 = seed;
  critical16 = seed;
  noncritical16 = seed;
}

unsigned Rand32Critical(unsigned n) { return draw64(critical32, n); }
unsigned Rand32NonCritical(unsigned n) { return draw64(noncritical32, n); }
unsigned Rand16Critical(unsigned n) { return draw32(critical16, n); }
unsigned Rand16NonCritical(unsigned n) { return draw32(noncritical16, n); }
