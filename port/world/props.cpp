#include "world/props.h"

// The tables' reader comes with the prop library; until then the city has
// no street furniture.
bool PropLibrary::load() {
  types.clear();
  lightDefs.clear();
  behaviours.clear();
  return false;
}

// Models, lights and drawing come with the prop library.
float PropLibrary::radius(int) const { return 1.0f; }
void PropLibrary::lights(const Collision::Prop&, std::vector<WorldLight>&) const {}
void PropLibrary::draw(const Collision::Prop&) {}
