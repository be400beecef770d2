#include "story/safehouse.h"

void Safehouses::tick(Game&) {}

void Safehouses::forcePlayerStart(Game&) {}
