// The colour grade: a full-screen pass over the finished 3D frame (tint,
// sepia, saturation, contrast, brightness, vignette) that a plug-in turns on
// through the render style. Game::applyGrade, defined with it, runs it once
// a frame; a neutral style costs no GL call at all.
#pragma once

#include <cstdint>

struct Grade {
  // One shader of the type compiled from one source string; 0 after a
  // failed compile, whose log goes to standard error.
  static uint32_t compile(unsigned type, const char* source);

  uint32_t program = 0;
  uint32_t texture = 0;
  int32_t width = 0, height = 0;  // the texture's allocated size
  bool tried = false;             // a build failed: no further attempt
  int32_t tint = -1, sepia = -1, saturation = -1, contrast = -1, brightness = -1, vignette = -1;
};

// The grade values of the render style, in the style's order from index 2:
// tint (3), sepia, saturation, contrast, brightness, vignette.
struct GradeValues {
  float tint[3] = {1, 1, 1};
  float sepia = 0, saturation = 1, contrast = 1, brightness = 0, vignette = 0;
};

bool Grade_Neutral(const GradeValues& values);
