// The checked-in game library fixture, loaded once per test binary.
#pragma once

#include <stdexcept>

#include "arm64/game_elf.h"
#include "gamelib_fixture.h"

inline const dizoda::GameElf& gamelib_elf() {
  static const dizoda::GameElf elf = [] {
    auto loaded = dizoda::load_game_elf(gamelib_bytes());
    if (!loaded) throw std::runtime_error("the game library fixture does not load: " + loaded.error());
    return std::move(*loaded);
  }();
  return elf;
}
