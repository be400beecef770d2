#include "effects/skidmarks.h"

bool Skidmarks::addPoint(uint32_t, const int*, const int*, int, uint32_t*, uint32_t*) { return false; }

void Skidmarks::process() {}

void Skidmarks::render() {}

Skidmarks& TheSkidmarks() {
  static Skidmarks marks;
  return marks;
}
