#include "story/garages.h"

bool Garages::load(const std::string&) { return false; }

void Garages::process() {}

int Garages::doorOf(const Collision::Prop&) const { return -1; }

int32_t Garages::doorZ(int) const { return 0; }

void Garages::position(int, int* out) const { out[0] = out[1] = out[2] = 0; }

int Garages::count() const { return 0; }

int32_t Garages::state(int) const { return 0; }
