#include "combat/sniper.h"

void SniperScope::enter(const Game&) {}

void SniperScope::update(Game&, int, int) {}

void SniperScope::toWorldCamera(const Game&, WorldCamera&) const {}

void SniperScope::renderScope(int, int) {}
