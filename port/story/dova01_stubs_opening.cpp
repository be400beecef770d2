// Stand-ins for the car-into-the-water steps until they land.
#include "story/dova01.h"

void DovA01::setup() {}

void DovA01::setupSequence() {}
