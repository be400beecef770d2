// The game's four random streams. Gameplay decisions draw from the critical
// streams and cosmetic variation from the non-critical ones, so adding or
// removing an effect never shifts the sequence of gameplay decisions. Every
// call advances its stream exactly once, whether or not the value is used.
//
// For n > 0 a draw lies in [0, n); for n == 0 the 64-bit streams return the
// low 32 bits of their new state and the 32-bit streams their whole new state.
#pragma once

#include <cstdint>

// Sets all four states to seed. The game seeds with 0 once at start-up.
void RandInit(unsigned seed);

// 64-bit linear congruential streams: (low 32 bits × n) >> 32.
unsigned Rand32Critical(unsigned n);
unsigned Rand32NonCritical(unsigned n);

// 32-bit linear congruential streams: ((low 16 bits × n) mod 2^32) >> 16, so
// they give at most 65,536 outcomes and only suit small bounds.
unsigned Rand16Critical(unsigned n);
unsigned Rand16NonCritical(unsigned n);

// One step of a stream's generator on its state, shared by the streams and
// their recording test doubles.
namespace randomstep {

inline unsigned draw64(uint64_t& state, unsigned n) {
  state = state * 0x5D588B656C078965ull + 0x269EC3ull;
  const uint32_t r = static_cast<uint32_t>(state);
  if (n == 0) return r;
  return static_cast<unsigned>((uint64_t{r} * n) >> 32);
}

inline unsigned draw32(uint32_t& state, unsigned n) {
  state = state * 0x5D588B65u + 0x269EC3u;
  if (n == 0) return state;
  return static_cast<uint32_t>((state & 0xFFFFu) * uint32_t{n}) >> 16;
}

}  // namespace randomstep
