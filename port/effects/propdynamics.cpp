#include "effects/propdynamics.h"

void PropDynamics::checkImpacts(Game&) {}

void PropDynamics::update(Game&) {}

void PropDynamics::explosion(Game&, const ExplosionBlast&) {}

void PropDynamics::render(Game&) {}
