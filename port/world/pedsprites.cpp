#include "world/pedsprites.h"

// The tables' reader comes with the pedestrian sprites; until then no body
// has animations.
bool PedSprites::init() {
  animTable.clear();
  palettes.clear();
  return false;
}
