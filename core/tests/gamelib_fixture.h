// The checked-in arm64 game library fixture (testkit/fixtures/gamelib).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

// Path under the source tree root that testkit reports, so the fixture is found by location in the
// checkout.
inline std::filesystem::path gamelib_path() {
  return testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so";
}

inline const std::vector<uint8_t>& gamelib_bytes() {
  // A function-local static: the file is read on the first call only, and every later call shares
  // those bytes.
  static const std::vector<uint8_t> bytes = testkit::read_file(gamelib_path());
  return bytes;
}
