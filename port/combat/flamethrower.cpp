#include "combat/flamethrower.h"

void FlameThrower_RenderJet(const Weapon&) {}
