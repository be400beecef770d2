/*
 * Snapshots GL context state into a name-to-number map and reads textures back. gl_state queries
 * capability enables, bindings, blend factors, matrices, stack depths and pixel-store values one
 * by one through two helpers. The helpers give array entries an [i] suffix. gl_read_texture binds
 * the given texture and copies its level 0 into an RGBA image.
 */
#include "testkit/gl_inspect.h"

#include <epoxy/gl.h>

namespace testkit {

namespace {

// Reads one integer query into a zeroed 16-slot buffer. A single value keeps the bare name, while
// n values become name[0]..name[n-1], e.g. viewport[2] for the viewport width.
void ints(GlState& s, const char* name, GLenum what, int n = 1) {
  GLint v[16] = {};
  glGetIntegerv(what, v);
  for (int i = 0; i < n; ++i) s[n == 1 ? name : std::string(name) + "[" + std::to_string(i) + "]"] = v[i];
}

// Float queries always get the [i] suffix. The 4 x 4 matrices fill all 16 slots in the
// column-major order that GL returns.
void floats(GlState& s, const char* name, GLenum what, int n) {
  GLfloat v[16] = {};
  glGetFloatv(what, v);
  for (int i = 0; i < n; ++i) s[std::string(name) + "[" + std::to_string(i) + "]"] = v[i];
}

}  // namespace

GlState gl_state() {
  GlState s;
  const struct {
    const char* name;
    GLenum cap;
  } caps[] = {{"enabled.blend", GL_BLEND},       {"enabled.depth_test", GL_DEPTH_TEST},
              {"enabled.cull_face", GL_CULL_FACE}, {"enabled.scissor_test", GL_SCISSOR_TEST},
              {"enabled.alpha_test", GL_ALPHA_TEST}, {"enabled.fog", GL_FOG},
              {"enabled.lighting", GL_LIGHTING},   {"enabled.texture_2d", GL_TEXTURE_2D},
              {"enabled.stencil_test", GL_STENCIL_TEST}};
  // glIsEnabled returns GL_TRUE or GL_FALSE, stored as 1 or 0.
  for (const auto& c : caps) s[c.name] = glIsEnabled(c.cap);

  ints(s, "binding.texture_2d", GL_TEXTURE_BINDING_2D);
  ints(s, "binding.draw_framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
  ints(s, "binding.read_framebuffer", GL_READ_FRAMEBUFFER_BINDING);
  ints(s, "binding.program", GL_CURRENT_PROGRAM);
  ints(s, "active_texture", GL_ACTIVE_TEXTURE);
  ints(s, "blend.src_rgb", GL_BLEND_SRC_RGB);
  ints(s, "blend.dst_rgb", GL_BLEND_DST_RGB);
  ints(s, "blend.src_alpha", GL_BLEND_SRC_ALPHA);
  ints(s, "blend.dst_alpha", GL_BLEND_DST_ALPHA);
  ints(s, "colour_mask", GL_COLOR_WRITEMASK, 4);
  ints(s, "viewport", GL_VIEWPORT, 4);
  ints(s, "matrix_mode", GL_MATRIX_MODE);
  ints(s, "stack.projection", GL_PROJECTION_STACK_DEPTH);
  ints(s, "stack.modelview", GL_MODELVIEW_STACK_DEPTH);
  ints(s, "stack.attrib", GL_ATTRIB_STACK_DEPTH);
  ints(s, "stack.client_attrib", GL_CLIENT_ATTRIB_STACK_DEPTH);
  ints(s, "pack_alignment", GL_PACK_ALIGNMENT);
  ints(s, "unpack_alignment", GL_UNPACK_ALIGNMENT);
  ints(s, "unpack_row_length", GL_UNPACK_ROW_LENGTH);
  ints(s, "read_buffer", GL_READ_BUFFER);
  ints(s, "draw_buffer", GL_DRAW_BUFFER);
  floats(s, "current_colour", GL_CURRENT_COLOR, 4);
  floats(s, "clear_colour", GL_COLOR_CLEAR_VALUE, 4);
  floats(s, "projection", GL_PROJECTION_MATRIX, 16);
  floats(s, "modelview", GL_MODELVIEW_MATRIX, 16);
  GLint env = 0;
  // The mode belongs to the active texture unit and is stored as its enum value.
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  s["texture_env_mode"] = env;
  return s;
}

GlImage gl_read_texture(uint32_t tex) {
  GlImage image;
  // This binding is not undone, so a gl_state snapshot taken afterwards shows tex in
  // binding.texture_2d.
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  // A level of 0 x 0 gives an empty buffer, and nothing is copied into it.
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  // Alignment 1 keeps rows tight at width*4 bytes, matching the buffer size even if a larger
  // alignment was set. The setting stays changed.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  return image;
}

}  // namespace testkit
