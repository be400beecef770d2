/*
 * Grades the frame already in the framebuffer. Game::applyGrade reads eight floats from the render
 * style and returns at once when they are neutral. Otherwise it builds one shader program and
 * texture in the file-wide g_grade, copies the current frame into that texture and draws it back
 * through the fragment shader as one full-screen quad. A failed build leaves tried set, and every
 * later call returns without a GL call; a success clears tried and is kept because program is
 * nonzero. The texture is reallocated only when the frame size changes.
 */
#include "hud/colourgrade.h"

#include <epoxy/gl.h>

#include <cstdio>

#include "game/game.h"

namespace {

// renderStyle[2..9] hold tint red, green and blue, then sepia, saturation, contrast, brightness
// and vignette.
constexpr int kStyleTint = 2;  // the grade's first value in the render style

const char* const kVertexShader =
    "#version 110\n"
    "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }\n";

// Per pixel: luminance from weights 0.299/0.587/0.114. Saturation 0 gives grey and 1 the original
// colour. Sepia blends towards a warm tone of that luminance, contrast scales around 0.5, then
// brightness adds and tint multiplies. A corner has dot(d,d) = 0.5, times 1.6 is 0.8, past 0.55,
// so it is darkened by the full vignette; the centre is untouched.
const char* const kFragmentShader =
    "#version 110\n"
    "uniform sampler2D picture;\n"
    "uniform vec3 tint;\n"
    "uniform float sepia, saturation, contrast, brightness, vignette;\n"
    "void main() {\n"
    "    vec2 uv = gl_TexCoord[0].xy;\n"
    "    vec3 c = texture2D(picture, uv).rgb;\n"
    "    float l = dot(c, vec3(0.299, 0.587, 0.114));\n"
    "    c = mix(vec3(l), c, saturation);\n"
    "    c = mix(c, vec3(l * 1.08 + 0.03, l * 0.93 + 0.015, l * 0.74), sepia);\n"
    "    c = (c - 0.5) * contrast + 0.5 + brightness;\n"
    "    c *= tint;\n"
    "    vec2 d = uv - 0.5;\n"
    "    c *= 1.0 - vignette * smoothstep(0.12, 0.55, dot(d, d) * 1.6);\n"
    "    gl_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);\n"
    "}\n";

// Lives until the process ends, as its program and texture do.
Grade g_grade;

// Builds the program once; a failed build is not tried again.
bool buildProgram(Grade& g) {
  // epoxy_gl_version reports 10 × major + minor, so below 20 means no GLSL. This return does not
  // set tried, so the check repeats on each graded frame.
  if (g.tried || epoxy_gl_version() < 20) return false;
  g.tried = true;
  const GLuint vertex = Grade::compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = Grade::compile(GL_FRAGMENT_SHADER, kFragmentShader);
  // Whichever shader did compile is deleted. tried stays true, so neither shader is compiled
  // again.
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    return false;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Shaders flagged for deletion stay alive while attached to the program, so the linked program
  // keeps working.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    // A program of 0 means not built. Together with tried, it keeps applyGrade from rebuilding.
    g.program = 0;
    return false;
  }
  g.program = program;
  g.tint = glGetUniformLocation(program, "tint");
  g.sepia = glGetUniformLocation(program, "sepia");
  g.saturation = glGetUniformLocation(program, "saturation");
  g.contrast = glGetUniformLocation(program, "contrast");
  g.brightness = glGetUniformLocation(program, "brightness");
  g.vignette = glGetUniformLocation(program, "vignette");
  GLuint texture = 0;
  glGenTextures(1, &texture);
  g.texture = texture;
  g.tried = false;
  return true;
}

// Copies the frame into the texture, (re)allocating it when the size changed.
void copyFrame(Grade& g, int width, int height) {
  glBindTexture(GL_TEXTURE_2D, g.texture);
  // width and height start at 0, so the first copy always allocates. The null data pointer only
  // sizes the texture, and nearest filtering suits a texture that matches the frame pixel for
  // pixel.
  if (width != g.width || height != g.height) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    g.width = width;
    g.height = height;
  }
  // Fills the texture from the read buffer's lower-left corner, width × height pixels.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void drawGraded(const Grade& g, const GradeValues& v) {
  glUseProgram(g.program);
  glUniform3f(g.tint, v.tint[0], v.tint[1], v.tint[2]);
  glUniform1f(g.sepia, v.sepia);
  glUniform1f(g.saturation, v.saturation);
  glUniform1f(g.contrast, v.contrast);
  glUniform1f(g.brightness, v.brightness);
  glUniform1f(g.vignette, v.vignette);
  // Depth, blending, alpha test, lighting and culling are off, so the quad replaces every pixel
  // with the graded colour.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  // Clip-space corners: the vertex shader applies no matrix.
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glUseProgram(0);
  glDisable(GL_TEXTURE_2D);
}

}  // namespace

uint32_t Grade::compile(unsigned type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[512] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  std::fprintf(stderr, "render style shader: %s\n", log);
  glDeleteShader(shader);
  return 0;
}

bool Grade_Neutral(const GradeValues& v) {
  // Sepia and vignette count as neutral at or below 0; the other values only at their exact
  // identity values.
  return v.tint[0] == 1.0f && v.tint[1] == 1.0f && v.tint[2] == 1.0f && v.sepia <= 0.0f && v.saturation == 1.0f &&
         v.contrast == 1.0f && v.brightness == 0.0f && v.vignette <= 0.0f;
}

void Game::applyGrade(int width, int height) {
  const float* s = renderStyle + kStyleTint;
  const GradeValues values{{s[0], s[1], s[2]}, s[3], s[4], s[5], s[6], s[7]};
  // A non-neutral style with a zero or negative size also does nothing.
  if (Grade_Neutral(values) || width <= 0 || height <= 0) return;
  // Builds only when no program exists yet. After a failed build, buildProgram returns false at
  // once.
  if (g_grade.program == 0 && !buildProgram(g_grade)) return;
  copyFrame(g_grade, width, height);
  drawGraded(g_grade, values);
}
