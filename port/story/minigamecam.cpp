#include "story/minigamecam.h"

void MinigameCam::start(Collision&, const int*, uint16_t, uint16_t, const int*, int, const int*, bool, uint32_t) {}

void MinigameCam::update(const int*, Collision&) {}
