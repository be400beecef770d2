#include "vehicles/vehicleskids.h"

// The wheels' marks come with the skid code; until then no wheel leaves one.
void Vehicles_AddSkidmarks(Game&, const Vehicle&) {}
