// Counts the collision world's candidate queries. The binary that includes
// this (in exactly one file) is linked with
// --wrap=_ZN9Collision10candidatesERKSt5arrayIiLm3EEibRNS_10CandidatesEb,
// so every call from another file lands here first.
#pragma once

#include <cstdint>

#include "world/collision.h"

namespace testkit {
inline int64_t candidateQueries = 0;
}  // namespace testkit

extern "C" void __real__ZN9Collision10candidatesERKSt5arrayIiLm3EEibRNS_10CandidatesEb(
    Collision* self, const Collision::V3& p, int32_t r, bool withGround, Collision::Candidates& out,
    bool withLooseProps);
extern "C" void __wrap__ZN9Collision10candidatesERKSt5arrayIiLm3EEibRNS_10CandidatesEb(
    Collision* self, const Collision::V3& p, int32_t r, bool withGround, Collision::Candidates& out,
    bool withLooseProps) {
  ++testkit::candidateQueries;
  __real__ZN9Collision10candidatesERKSt5arrayIiLm3EEibRNS_10CandidatesEb(self, p, r, withGround, out,
                                                                          withLooseProps);
}
