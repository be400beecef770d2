#include "story/pickups.h"

void Pickups::update(Game&) {}

void Pickups::render(Game&, const WorldCamera&) {}

void Pickups::reset() { dropped.clear(); }
