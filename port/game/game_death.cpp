// Money, the player's death and grants.
#include <algorithm>

#include "game/game.h"

namespace {

constexpr int64_t kMaxMoney = 99'999'999;

}  // namespace

void Game::giveMoney(unsigned amount) {
  money = static_cast<int32_t>(std::clamp(int64_t{money} + amount, int64_t{0}, kMaxMoney));
}

// The death view, the death screen and the respawn come with the death
// handling.
void Game::updateDeath() {}
void Game::processDeathWatcher() {}
