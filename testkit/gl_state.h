// Looking inside the GL context: a snapshot of the state that 2D drawing and
// texture work change, for checking that a call puts back what it touched,
// and texture read-back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "testkit/gl_env.h"

namespace testkit {

// Values by name (bindings, enables, blend, masks, colour, matrices and
// their stack depths, viewport, texture environment, pixel store, ...).
// Compare two snapshots with EXPECT_EQ; gtest prints both maps.
using GlState = std::map<std::string, double>;
GlState gl_state();

// Level 0 of a texture as GL_RGBA bytes, rows in stored order. Leaves the
// texture bound and GL_PACK_ALIGNMENT at 1.
GlImage gl_read_texture(uint32_t tex);

}  // namespace testkit
