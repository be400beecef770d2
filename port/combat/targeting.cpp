#include "combat/targeting.h"

void PlayerTargeting::render(Game&) {}
