#include "population/directcontrol.h"

// The order's driving comes with the traffic; until then an order is done at
// once and leaves the controls as they are.
bool DirectVehicleControl::process(Vehicle&, unsigned, Vehicle::Controls&) { return true; }
