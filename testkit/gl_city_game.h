// TheGame() started in a data folder of the synthetic city inside the GL
// test window, and its frames read back.
#pragma once

#include <array>
#include <string>

#include "testkit/gl_env.h"
#include "testkit/synthetic_city.h"

namespace testkit {

// Puts the player at a point of the city (world units, the centre block's
// centre when none is given) and runs Game::init without holding the
// loading screen; its result.
bool start_game_in_city(const std::string& dataDir, std::array<float, 2> at = SyntheticCity::blockCentre(0, 0));

// One Game::render of the whole drawable, read back and saved as
// <build>/screenshots/<name>.
GlImage game_frame(const std::string& name);

}  // namespace testkit
