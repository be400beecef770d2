// Reproducible filler for test and benchmark files: noise that does not
// compress (like packed textures and sound) and word soup that deflates to
// about a third (like scripts and tables).
#pragma once

#include <cstddef>
#include <cstdint>

#include "testkit/bytes.h"

namespace testkit {

Bytes noise_bytes(size_t n, uint64_t seed);
Bytes wordy_bytes(size_t n, uint64_t seed);

}  // namespace testkit
