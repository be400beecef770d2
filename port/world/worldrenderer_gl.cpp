// The blocks' vertex buffers and the frame: fixed-function passes over the
// loaded blocks, the water tiles and the debug pick.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "engine/assets.h"
#include "world/worldrenderer.h"

namespace {

using Vertex = WorldBlockMesh::Vertex;
using Draw = WorldBlockMesh::Draw;

// The offsets follow Vertex: position at 0, the normal after three floats at 12, the uv after six
// at 24.
constexpr GLsizei kStride = sizeof(Vertex);
constexpr uintptr_t kNormalAt = 12;
constexpr uintptr_t kTexCoordAt = 24;
constexpr float kWaterAlpha = 200.0f / 255.0f;
// channel reads red from the low byte: red 0x40, green 0x60, blue 0x80. The top byte is not read,
// since the alpha comes from kWaterAlpha.
constexpr uint32_t kFallbackWater = 0xFF806040;
constexpr float kFallbackSky[3] = {0.1f, 0.12f, 0.16f};
constexpr float kList6Tint[3] = {0.992f, 0.98f, 0.88f};
// Water uv entries count 2048 per texture unit.
constexpr float kTexCoordOne = 2048.0f;

// Strip flags: any of the low three bits turns lighting on, 0x10 turns off back-face culling and
// 0x20 turns off depth writes.
constexpr uint8_t kLitBits = 0x07;
constexpr uint8_t kTwoSided = 0x10;
constexpr uint8_t kNoDepthWrite = 0x20;

// The water tile strip: dx, dy in 10-unit steps from the tile centre, and
// the uv entry of each vertex.
struct WaterVertex {
  int8_t dx, dy, uv;
};
// Each tile is 20 x 20 units in two 10-unit columns. The repeated first, middle and last vertices
// make degenerate triangles, which join the columns and successive tiles in one GL_TRIANGLE_STRIP.
constexpr WaterVertex kWaterStrip[16] = {
    {-1, -1, 0}, {-1, -1, 0}, {0, -1, 1}, {-1, 0, 2}, {0, 0, 3}, {-1, 1, 4}, {0, 1, 5},  {0, 1, 5},
    {0, -1, 6},  {0, -1, 6},  {1, -1, 7}, {0, 0, 8},  {1, 0, 9}, {0, 1, 10}, {1, 1, 11}, {1, 1, 11},
};

class GlBlockBuffers final : public WorldBlockBuffers {
 public:
  void upload(uint32_t& buffer, std::span<const Vertex> vertices) override {
    // Makes the buffer only once. glBufferData then replaces both its size and its contents.
    if (buffer == 0) glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size_bytes()), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  void destroy(uint32_t buffer) override { glDeleteBuffers(1, &buffer); }
};

// ZOQ_ONLYTEX, looked up at the first frame of the process.
const std::optional<int>& onlyTexture() {
  // A function-local static: the variable is read on the first call only, and later changes are
  // ignored.
  static const std::optional<int> only = WorldRenderer::parseOnlyTexture(std::getenv("ZOQ_ONLYTEX"));
  return only;
}

// Channel i (0 red, 1 green, 2 blue) of a colour with red in the low byte.
float channel(uint32_t colour, int i) { return float((colour >> (8 * i)) & 0xFF) / 255.0f; }

// The pick passes pass false because they keep the normal and texcoord arrays off.
void bindBlockArrays(uint32_t buffer, bool withNormalsAndTexCoords) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexPointer(3, GL_FLOAT, kStride, nullptr);
  if (!withNormalsAndTexCoords) return;
  glNormalPointer(GL_FLOAT, kStride, reinterpret_cast<const void*>(kNormalAt));
  glTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<const void*>(kTexCoordAt));
}

void setCulling(const Draw& draw) {
  if (draw.stripFlags & kTwoSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
}

// Packs the low 24 bits of id into RGB with red in the low byte, the order readId unpacks.
void idColour(uint32_t id) { glColor4ub(GLubyte(id & 255), GLubyte((id >> 8) & 255), GLubyte((id >> 16) & 255), 255); }

// The lit strips' material follows glColor, but only when the colour
// changes. Drawing since the last frame may have set the material through
// that tracking and then put back the colour alone (glPopAttrib of
// GL_CURRENT_BIT): the widescreen bars leave it black, and a strip's
// glColor4f(1, 1, 1, 1) over a current colour that is already white would
// not copy it again. So tracking starts each frame from a set material.
void startColourMaterial() {
  constexpr GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glDisable(GL_COLOR_MATERIAL);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kWhite);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
}

// GL rows count from the bottom, so window row y is read at height - 1 - y. Pack alignment 1 suits
// the single 4-byte pixel.
uint32_t readId(int x, int y, int height) {
  GLubyte px[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
}

}  // namespace

WorldBlockBuffers& WorldGlBuffers() {
  // One instance for the process, made at the first call.
  static GlBlockBuffers buffers;
  return buffers;
}

bool WorldRenderer::animationShows(const LoadedBlock& block, const Draw& draw) {
  // Unmerged draws with an animation show while any bit of their mask is in the animation's
  // current visibleBits. A mask of -1 converts to all 32 bits. An index past the list hides the
  // draw.
  if (draw.animIndex < 0) return true;
  const auto& anims = block.mesh.anims;
  return size_t(draw.animIndex) < anims.size() &&
         (anims[size_t(draw.animIndex)].visibleBits & uint32_t(draw.visibleMask)) != 0;
}

bool WorldRenderer::visible(const LoadedBlock& block, const Draw& draw) const {
  // Empty ranges, such as those a failed build leaves, are never drawn.
  if (draw.vertexCount == 0 || !animationShows(block, draw)) return false;
  const std::optional<int>& only = onlyTexture();
  return !only || int(draw.textureId) == *only;
}

void WorldRenderer::render(const WorldCamera& camera, int width, int height) {
  // Called first so that ZOQ_ONLYTEX is read at the first frame, even when not ready.
  onlyTexture();
  glViewport(0, 0, width, height);
  float sky[3] = {kFallbackSky[0], kFallbackSky[1], kFallbackSky[2]};
  if (cycle.loaded) cycle.skyColour(sky);
  glClearColor(sky[0], sky[1], sky[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!ready) return;

  setUpFrame(camera, width, height);

  // List 0 is opaque. Water goes in before list 2, and lists 4 and 6 add light. List 7 alone is
  // alpha-tested, and the rest blend by alpha.
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  drawList(0);
  for (int list = 1; list < kRenderLists; ++list) {
    if (list == 2) drawWater();
    glEnable(GL_BLEND);
    if (list == 4 || list == 6) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glDisable(GL_ALPHA_TEST);
    } else {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      if (list == 7)
        glEnable(GL_ALPHA_TEST);
      else
        glDisable(GL_ALPHA_TEST);
    }
    drawList(list);
  }
  // Depth test stays on from setUpFrame. The props hook still enables it itself.
  resetFrameState();

  if (propsHook) {
    glEnable(GL_DEPTH_TEST);
    propsHook();
  }
  renderLightPools(camera);
  renderLights(camera);

  // Read every frame. debugPick overwrites the frame's colour and depth with pick colours.
  if (const char* pick = std::getenv("ZOQ_PICK")) {
    const auto [x, y] = parsePick(pick);
    debugPick(x, y, height);
  }
  glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void WorldRenderer::setUpFrame(const WorldCamera& camera, int width, int height) {
  // pi * fovY / 360 is half the field of view in radians: 60 degrees gives tan 30° * 0.3999 ≈
  // 0.231 at the near plane. The right edge scales that by the aspect ratio.
  const float top = std::tan(std::numbers::pi_v<float> * camera.fovY / 360.0f) * camera.nearZ;
  const float right = top * float(width) / float(height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-right, right, -top, top, camera.nearZ, camera.farZ);

  float view[16];
  camera.viewMatrix(view);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view);

  // Without a loaded cycle, a grey directional sun (w 0) shines from straight above.
  GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  GLfloat diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
  GLfloat ambient[4] = {0.45f, 0.45f, 0.45f, 1.0f};
  if (cycle.loaded) {
    cycle.sunDirection(position);
    const uint32_t sun = cycle.colourLightning(TimeCycle::kSunColour);
    const uint32_t amb = cycle.colour(TimeCycle::kAmbientColour);
    for (int i = 0; i < 3; ++i) {
      diffuse[i] = channel(sun, i);
      // Ambient is 0.4 of the cycle colour. It only acts through the light model, because light
      // 0's own ambient is black.
      ambient[i] = float((amb >> (8 * i)) & 0xFF) * 0.4f / 255.0f;
    }
  }
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  startColourMaterial();
  glEnable(GL_LIGHT0);
  // Needed because block normals are not renormalised.
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
  // A threshold of 1/32, which only list 7 enables.
  glAlphaFunc(GL_GREATER, 0.03125f);
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void WorldRenderer::drawList(int list) {
  const float* tint = list == 6 ? kList6Tint : nullptr;
  for (const auto& [key, block] : loadedBlocks) {
    bool bound = false;
    for (const Draw& draw : block->mesh.draws) {
      if (draw.renderList != list || !visible(*block, draw)) continue;
      // Each block's buffer is bound only when it has a visible draw in this list.
      if (!bound) {
        bindBlockArrays(block->vertexBuffer, true);
        bound = true;
      }
      // A texture id of 0, from the assets or with texturing off, draws untextured.
      const uint32_t tex = textured ? Assets_Texture(draw.textureId) : 0;
      if (tex != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tex);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      setCulling(draw);
      if (draw.stripFlags & kLitBits)
        glEnable(GL_LIGHTING);
      else
        glDisable(GL_LIGHTING);
      glDepthMask((draw.stripFlags & kNoDepthWrite) ? GL_FALSE : GL_TRUE);
      // List 0 ignores the draw's alpha, and list 6 tints each draw.
      if (list == 0)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      else if (tint)
        glColor4f(tint[0], tint[1], tint[2], draw.alpha);
      else
        glColor4f(1.0f, 1.0f, 1.0f, draw.alpha);
      glDrawArrays(GL_TRIANGLES, GLint(draw.firstVertex), GLsizei(draw.vertexCount));
    }
  }
}

void WorldRenderer::drawWater() {
  // Water goes in immediate mode, so the block arrays and buffer must be off. The tail restores
  // the state that drawList expects for the lists after it.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);

  const uint32_t tex = textured ? Assets_Texture(kWaterTexture) : 0;
  if (tex != 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // Water keeps its 200/255 alpha whatever the cycle's colour.
  const uint32_t colour = cycle.loaded ? cycle.colour(TimeCycle::kWaterColour) : kFallbackWater;
  glColor4f(channel(colour, 0), channel(colour, 1), channel(colour, 2), kWaterAlpha);
  waterStrip(true, lowWater);
  waterStrip(false, highWater);

  glDepthMask(GL_TRUE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_ALPHA_TEST);
}

// All tiles of one height, across every loaded block, go into one strip.
void WorldRenderer::waterStrip(bool low, const WaterBlock& water) {
  bool begun = false;
  for (const auto& [key, block] : loadedBlocks)
    for (const WorldBlockMesh::WaterTile& tile : block->mesh.waterTiles) {
      // Each call draws only one kind of tile: isLow set for low, clear for high.
      if ((tile.isLow != 0) != low) continue;
      if (!begun) {
        glBegin(GL_TRIANGLE_STRIP);
        begun = true;
      }
      for (const WaterVertex& v : kWaterStrip) {
        glTexCoord2f(float(water.uv[v.uv][0]) / kTexCoordOne, float(water.uv[v.uv][1]) / kTexCoordOne);
        glVertex3f(tile.x + 10.0f * float(v.dx), tile.y + 10.0f * float(v.dy), tile.z);
      }
    }
  if (begun) glEnd();
}

void WorldRenderer::resetFrameState() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void WorldRenderer::debugPick(int x, int y, int height) {
  // Depth test is still on and depth is cleared, so the nearest draw's id stays at the pixel. This
  // pass ignores render lists, ZOQ_ONLYTEX and texturing.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);

  struct Record {
    const LoadedBlock* block;
    size_t draw;
  };
  std::vector<Record> records;
  for (const auto& [key, block] : loadedBlocks) {
    bindBlockArrays(block->vertexBuffer, false);
    const auto& draws = block->mesh.draws;
    for (size_t d = 0; d < draws.size(); ++d) {
      const Draw& draw = draws[d];
      if (!animationShows(*block, draw)) continue;
      records.push_back({block.get(), d});
      // Ids start at 1 so that record index = id - 1.
      idColour(uint32_t(records.size()));
      setCulling(draw);
      glDrawArrays(GL_TRIANGLES, GLint(draw.firstVertex), GLsizei(draw.vertexCount));
    }
  }

  const uint32_t id = readId(x, y, height);
  // Any colour outside 1..records.size() reads as nothing.
  if (id == 0 || id > records.size()) {
    std::printf("pick %d,%d: nothing\n", x, y);
  } else {
    const Record& rec = records[id - 1];
    const Draw& draw = rec.block->mesh.draws[rec.draw];
    std::printf("pick %d,%d: block %d,%d draw %zu tex %u flags 0x%02X list %u alpha %.2f verts %u anim %d\n", x, y,
                rec.block->x, rec.block->y, rec.draw, unsigned(draw.textureId), unsigned(draw.stripFlags),
                unsigned(draw.renderList), double(draw.alpha), unsigned(draw.vertexCount), int(draw.animIndex));

    // Second pass: only the picked draw, each triangle coloured by its 1-based index.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bindBlockArrays(rec.block->vertexBuffer, false);
    setCulling(draw);
    const uint32_t triangles = draw.vertexCount / 3;
    for (uint32_t t = 1; t <= triangles; ++t) {
      idColour(t);
      glDrawArrays(GL_TRIANGLES, GLint(draw.firstVertex + 3 * (t - 1)), 3);
    }
    const uint32_t tri = readId(x, y, height);
    if (tri >= 1 && tri <= triangles) {
      Vertex v[3];
      const size_t first = size_t(draw.firstVertex) + 3 * size_t(tri - 1);
      glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(first * sizeof(Vertex)), sizeof v, v);
      for (const Vertex& p : v)
        std::printf("  pos %.2f %.2f %.2f  n %.2f %.2f %.2f  uv %.4f %.4f\n", double(p.x), double(p.y), double(p.z),
                    double(p.nx), double(p.ny), double(p.nz), double(p.u), double(p.v));
    }
  }
  // Leaves the array buffer unbound and the vertex array off for whatever draws next.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_CULL_FACE);
}
