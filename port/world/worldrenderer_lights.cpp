// The night lights of the loaded blocks and of the owner's extra lights.
#include "world/worldrenderer.h"

// Light pools and coronas are not drawn yet: the frame keeps their place.
void WorldRenderer::renderLightPools(const WorldCamera&) {}

void WorldRenderer::renderLights(const WorldCamera&) {}

void WorldRenderer::drawGlows(const std::vector<GroundGlow>&) {}
