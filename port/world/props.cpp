#include "world/props.h"

// The tables' reader comes with the prop library; until then the city has
// no street furniture.
bool PropLibrary::load() {
  types.clear();
  lightDefs.clear();
  behaviours.clear();
  return false;
}
