// Doubles of the loose props' impacts and motion.
#include "effects/propdynamics.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;

void PropDynamics::checkImpacts(Game&) { LogCall("PropDynamics::checkImpacts"); }

void PropDynamics::update(Game&) { LogCall("PropDynamics::update"); }

void PropDynamics::explosion(Game&, const ExplosionBlast&) { LogCall("PropDynamics::explosion"); }

void PropDynamics::render(Game&) {}
