#include "population/peds.h"

// Until the ped types are loaded there are no pedestrians, so every
// operation that acts on one has nothing to do.

bool Pedestrians::init(const std::string&) { return false; }

void Pedestrians::update(Game&) {}

void Pedestrians::collect(Game&) {}

void Pedestrians::generate(Game&, const ZoneManager::PopulationInfo&) {}

bool Pedestrians::exitOccupant(Game&, Vehicle&, int seat, bool) {
  return seat >= 0 && seat <= 3;  // no ped sits anywhere
}

void Pedestrians::releaseOccupants(Game&, Vehicle&, bool) {}

void Pedestrians::discardOccupants(Vehicle&) {}

void Pedestrians::knockOffDriver(Game&, Vehicle&, const int*) {}

void Pedestrians::fleeFromVehicle(Game&, Ped&, Vehicle&, const int*, uint32_t) {}

int Pedestrians::reactionFor(const Ped&, int, bool) const { return 0; }

void Pedestrians::meleeHit(Game&, Ped&, int, int, const int*, int, bool) {}

void Pedestrians::bulletHit(Game&, Ped&, int, const int*, int, const int*, int, bool) {}

void Pedestrians::runOver(Game&, Ped&) {}

bool Pedestrians::resolveBridge(Game&, NodeRef, NodeRef&) const { return false; }

bool Pedestrians::vehicleAbove(Game&, const Player&) const { return false; }

void Pedestrians::render(PedSprites&, const PedLight&, float) {}
