#include "combat/fire.h"

Fires::Fire* Fires::start(Game&, const int*, Attach, uint32_t, int16_t, int, bool, bool, const int*, bool) {
  return nullptr;
}

void Fires::molotov(Game&, const int*, bool) {}

void Fires::process(Game&) {}

void Fires::render(const WorldCamera&) {}
