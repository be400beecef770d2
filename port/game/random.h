// The game's four random streams. Gameplay decisions draw from the critical
// streams and cosmetic variation from the non-critical ones, so adding or
// removing an effect never shifts the sequence of gameplay decisions. Every
// call advances its stream exactly once, whether or not the value is used.
//
// For n > 0 a draw lies in [0, n); for n == 0 the 64-bit streams return the
// low 32 bits of their new state and the 32-bit streams their whole new state.
#pragma once

// Sets all four states to seed. The game seeds with 0 once at start-up.
void RandInit(unsigned seed);

// 64-bit linear congruential streams: (low 32 bits × n) >> 32.
unsigned Rand32Critical(unsigned n);
unsigned Rand32NonCritical(unsigned n);

// 32-bit linear congruential streams: ((low 16 bits × n) mod 2^32) >> 16, so
// they give at most 65,536 outcomes and only suit small bounds.
unsigned Rand16Critical(unsigned n);
unsigned Rand16NonCritical(unsigned n);
