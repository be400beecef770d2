// The vehicle against the static world. Contacts are not resolved yet: the
// swept passes advance the body by the whole tick as they do when nothing is
// in the way, and the spring passes find nothing to push against.
#include "vehicles/vehicle.h"

void Vehicle::fullCollision(Collision*, bool) { integrateStep(4096); }

void Vehicle::simpleCollision(Collision*) { integrateStep(4096); }

void Vehicle::fullSprings(Collision*) {}

void Vehicle::simpleSprings(Collision*) {}
