// The arm64 game library fixture (testkit/fixtures/gamelib) and its variants:
// scripts/build-gamelib-fixture.sh assembles the folder's sources with the
// cross compiler, and -D<NAME> defines switch on the variant code paths that
// the sources keep for tests of refusals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

// The byte that the fixture keeps at a fixed address of its tables
// (FIXED_PATTERN in tables_a_radio_weather.S).
inline uint8_t gamelib_pattern_byte(uint64_t address) {
  return static_cast<uint8_t>(address * 7 + (address >> 8));
}
Bytes gamelib_pattern(uint64_t address, size_t length);

// The cross compiler the library is built with.
inline constexpr const char* kArm64Gcc = "aarch64-linux-gnu-gcc";

// Builds the library with the given defines (each "NAME" becomes -DNAME).
// Throws std::runtime_error with the compiler's output when the build fails.
Bytes build_gamelib(const std::vector<std::string>& defines);

}  // namespace testkit
