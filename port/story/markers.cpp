#include "story/markers.h"

bool Markers::load(const std::string&) { return false; }

void Markers::renderMarker3D(const int*, uint8_t, int, uint32_t) {}

void Markers::renderChevrons(const int*, uint8_t, uint16_t, uint8_t, int, uint32_t) {}
