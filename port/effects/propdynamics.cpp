#include "effects/propdynamics.h"

void PropDynamics::checkImpacts(Game&) {}

void PropDynamics::update(Game&) {}

void PropDynamics::render(Game&) {}
