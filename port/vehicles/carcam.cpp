#include "vehicles/carcam.h"

// The in-vehicle camera's springs come with its own change; until then it
// stays where it was.
void FollowCarCam::update(const Vehicle&, Collision*) {}
