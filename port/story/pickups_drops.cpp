// What dead peds leave behind, kept apart from the pickups' tick and
// drawing.
#include "story/pickups.h"

void Pickups::addDroppedWeapon(int weapon, const int32_t pos[3]) {
  dropped.push_back({weapon, 0, {pos[0], pos[1], pos[2]}});
}

void Pickups::addDroppedMoney(int amount, const int32_t pos[3]) {
  dropped.push_back({0, amount, {pos[0], pos[1], pos[2]}});
}
