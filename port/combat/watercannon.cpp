#include "combat/watercannon.h"

void WaterCannon::render(const WorldCamera&, uint32_t) {}

Fountain::Fountain(const int* pos, const int16_t* dir)
    : position{pos[0], pos[1], pos[2]}, direction{dir[0], dir[1], dir[2]} {}

void Fountain::process(Game&) {}
