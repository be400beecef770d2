// Doubles of traffic and of the scripted vehicle orders.
#include "population/directcontrol.h"
#include "population/traffic.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

bool Traffic::init(const std::string&) { return false; }

void Traffic::update(Game&) { LogCall("Traffic::update"); }

void Traffic::afterPhysics(Game&) { LogCall("Traffic::afterPhysics"); }

void Traffic::generateRandom(Game&, const ZoneManager::PopulationInfo&) { LogCall("Traffic::generateRandom"); }

bool Traffic::driveAway(Game&, Vehicle&) {
  LogCall("Traffic::driveAway");
  return Services().answer("Traffic::driveAway");
}

// Silent: the tick asks every computer-driven car for its controls.
Vehicle::Controls Traffic::controls(uint32_t) const { return {}; }

DirectVehicleControl::DirectVehicleControl(int action_, uint32_t frames_, const Vehicle& vehicle)
    : action(action_), frames(frames_) {
  LogCall("DirectVehicleControl", {action_, int(frames_), vehicle.id});
}

// Logs the vehicle's id; the order is done when the test says so, and it
// steers full left with the throttle at half.
bool DirectVehicleControl::process(Vehicle& vehicle, unsigned, Vehicle::Controls& controls) {
  LogCall("DirectVehicleControl::process", {vehicle.id});
  controls.throttle = 2048;
  controls.steer = -4096;
  return Services().answer("DirectVehicleControl::process");
}
