// The checked-in arm64 game library fixture (testkit/fixtures/gamelib).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "arm64/game_elf.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

inline std::filesystem::path gamelib_path() {
  return testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so";
}

inline const std::vector<uint8_t>& gamelib_bytes() {
  static const std::vector<uint8_t> bytes = testkit::read_file(gamelib_path());
  return bytes;
}

// The checked-in library, loaded once per test binary.
inline const dizoda::GameElf& gamelib_elf() {
  static const dizoda::GameElf elf = [] {
    auto loaded = dizoda::load_game_elf(gamelib_bytes());
    if (!loaded) throw std::runtime_error("the game library fixture does not load: " + loaded.error());
    return std::move(*loaded);
  }();
  return elf;
}
