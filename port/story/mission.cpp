#include "story/mission.h"

#include <utility>

void Mission::onFrame(Game&) {}

void Mission::tick(Game& game) {
  if (finished) return;
  onFrame(game);
}

void ScreenFade::in(int ticks, std::function<void()> done) {
  target = 0;
  if (level == 0) {
    step = 0;
    callback = nullptr;
    if (done) done();
    return;
  }
  step = -level / (ticks > 1 ? ticks : 1);
  if (step == 0) step = -level;
  callback = std::move(done);
}

void ScreenFade::toBlack(int ticks, std::function<void()> done) {
  callback = std::move(done);
  target = 16;
  step = (0x10000 - level) / (ticks > 1 ? ticks : 1);
  if (step == 0) step = 0x10000 - level;
  alpha = static_cast<float>(level) / 65536.0f;
  if (level == 0x10000) {
    std::function<void()> fn = std::exchange(callback, nullptr);
    if (fn) fn();
  }
}

void ScreenFade::tick() {}
