#include "population/peds.h"

// Until the ped types are loaded there are no pedestrians, so every
// operation that acts on one has nothing to do.

bool Pedestrians::init(const std::string& dataDir) {
  (void)dataDir;
  return false;
}

void Pedestrians::update(Game& game) { (void)game; }

void Pedestrians::collect(Game& game) { (void)game; }

void Pedestrians::generate(Game& game, const ZoneManager::PopulationInfo& profile) {
  (void)game;
  (void)profile;
}

bool Pedestrians::exitOccupant(Game& game, Vehicle& vehicle, int seat, bool dropDriverRecord) {
  (void)game;
  (void)vehicle;
  (void)dropDriverRecord;
  return seat >= 0 && seat <= 3;  // no ped sits anywhere
}

void Pedestrians::releaseOccupants(Game& game, Vehicle& vehicle, bool kill) {
  (void)game;
  (void)vehicle;
  (void)kill;
}

void Pedestrians::discardOccupants(Vehicle& vehicle) { (void)vehicle; }

void Pedestrians::knockOffDriver(Game& game, Vehicle& vehicle, const int* impulse) {
  (void)game;
  (void)vehicle;
  (void)impulse;
}

void Pedestrians::fleeFromVehicle(Game& game, Ped& ped, Vehicle& vehicle, const int* threatPos, uint32_t sourceId) {
  (void)game;
  (void)ped;
  (void)vehicle;
  (void)threatPos;
  (void)sourceId;
}

int Pedestrians::reactionFor(const Ped& ped, int stimulus, bool byPlayer) const {
  (void)ped;
  (void)stimulus;
  (void)byPlayer;
  return 0;
}

void Pedestrians::meleeHit(Game& game, Ped& ped, int damage, int attackKind, const int* from, int hitClass,
                           bool byPlayer) {
  (void)game;
  (void)ped;
  (void)damage;
  (void)attackKind;
  (void)from;
  (void)hitClass;
  (void)byPlayer;
}

void Pedestrians::bulletHit(Game& game, Ped& ped, int damage, const int* point, int hitClass, const int* from,
                            int attackKind, bool byPlayer) {
  (void)game;
  (void)ped;
  (void)damage;
  (void)point;
  (void)hitClass;
  (void)from;
  (void)attackKind;
  (void)byPlayer;
}

void Pedestrians::runOver(Game& game, Ped& ped) {
  (void)game;
  (void)ped;
}

bool Pedestrians::resolveBridge(Game& game, NodeRef from, NodeRef& to) const {
  (void)game;
  (void)from;
  (void)to;
  return false;
}

bool Pedestrians::vehicleAbove(Game& game, const Player& body) const {
  (void)game;
  (void)body;
  return false;
}

void Pedestrians::render(PedSprites& sprites, const PedLight& light, float t) {
  (void)sprites;
  (void)light;
  (void)t;
}
