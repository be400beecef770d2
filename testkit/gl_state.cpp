/*
 * Records GL context state as a map from names to numbers and reads textures back. gl_state walks
 * two tables: capability enables read through glIsEnabled, and integer queries with their value
 * counts read through the ints helper. Floats, matrices and the texture environment mode are
 * queried directly. Comparing two snapshots shows which state a call changed.
 */
#include "testkit/gl_state.h"

#include <epoxy/gl.h>

namespace testkit {

namespace {

// One integer query into a zeroed buffer of 16, enough for every table entry. Count 1 keeps the
// bare name, and count 4 gives name[0]..name[3], e.g. colour_mask[3] for alpha writes.
void ints(GlState& s, const char* name, GLenum what, int n = 1) {
  GLint v[16] = {};
  glGetIntegerv(what, v);
  for (int i = 0; i < n; ++i) s[n == 1 ? name : std::string(name) + "[" + std::to_string(i) + "]"] = v[i];
}

// Every float entry is indexed, so the 16 matrix values appear as projection[0]..projection[15] in
// GL's column-major order.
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
  // Each enable is stored as 1 or 0.
  for (const auto& c : caps) s[c.name] = glIsEnabled(c.cap);

  // Each row is a name, a query and how many values it returns. The count must not exceed the 16
  // slots of ints.
  const struct {
    const char* name;
    GLenum what;
    int n;
  } values[] = {{"binding.texture_2d", GL_TEXTURE_BINDING_2D, 1},
                {"binding.draw_framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, 1},
                {"binding.read_framebuffer", GL_READ_FRAMEBUFFER_BINDING, 1},
                {"binding.program", GL_CURRENT_PROGRAM, 1},
                {"active_texture", GL_ACTIVE_TEXTURE, 1},
                {"blend.src_rgb", GL_BLEND_SRC_RGB, 1},
                {"blend.dst_rgb", GL_BLEND_DST_RGB, 1},
                {"blend.src_alpha", GL_BLEND_SRC_ALPHA, 1},
                {"blend.dst_alpha", GL_BLEND_DST_ALPHA, 1},
                {"colour_mask", GL_COLOR_WRITEMASK, 4},
                {"viewport", GL_VIEWPORT, 4},
                {"matrix_mode", GL_MATRIX_MODE, 1},
                {"stack.projection", GL_PROJECTION_STACK_DEPTH, 1},
                {"stack.modelview", GL_MODELVIEW_STACK_DEPTH, 1},
                {"stack.attrib", GL_ATTRIB_STACK_DEPTH, 1},
                {"stack.client_attrib", GL_CLIENT_ATTRIB_STACK_DEPTH, 1},
                {"pack_alignment", GL_PACK_ALIGNMENT, 1},
                {"unpack_alignment", GL_UNPACK_ALIGNMENT, 1},
                {"unpack_row_length", GL_UNPACK_ROW_LENGTH, 1},
                {"read_buffer", GL_READ_BUFFER, 1},
                {"draw_buffer", GL_DRAW_BUFFER, 1}};
  // Every table row becomes one or more map entries, e.g. viewport gives four.
  for (const auto& v : values) ints(s, v.name, v.what, v.n);
  floats(s, "current_colour", GL_CURRENT_COLOR, 4);
  floats(s, "clear_colour", GL_COLOR_CLEAR_VALUE, 4);
  floats(s, "projection", GL_PROJECTION_MATRIX, 16);
  floats(s, "modelview", GL_MODELVIEW_MATRIX, 16);
  GLint env = 0;
  // The environment mode of the active texture unit, stored as its enum value.
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  s["texture_env_mode"] = env;
  return s;
}

GlImage gl_read_texture(uint32_t tex) {
  GlImage image;
  // The texture stays bound afterwards, which a later snapshot will show.
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  // A texture whose level 0 is 0 x 0 yields an empty image.
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  // Rows come out tight at width*4 bytes whatever alignment was set before, and alignment 1 stays
  // set.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  return image;
}

}  // namespace testkit
