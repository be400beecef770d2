#include "story/hotwiring.h"

#include <utility>

bool HotWiring::start(const std::string&, int, bool, Result) {
  return false;  // no minigame data
}

void HotWiring::finish(bool success, bool gaveUp) {
  finished = true;
  active = false;
  // Taken out first, so that it can run only once.
  Result result = std::exchange(result_, nullptr);
  if (result) result(success, gaveUp);
}

void HotWiring::process(unsigned, float) {}

void HotWiring::render(int, int) {}

void HotWiring::touch(bool, float, float, int, int) {}

void HotWiring::click(float, float, int, int) {}
