// Doors and the hatch. Openings do not swing yet: the door step keeps each
// angle where it is.
#include "vehicles/vehicle.h"

void Vehicle::updateDoors(unsigned) {}
