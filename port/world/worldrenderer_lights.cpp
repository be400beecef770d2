// The night lights of the loaded blocks and of the owner's extra lights:
// pools of light on the ground below them and coronas at the lights.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/assets.h"
#include "world/worldrenderer.h"

namespace {

// Times count 0x1000 per hour, as kOneHour shows, so kRiseStart to kRiseEnd spans 0x2000, the
// two-hour evening ramp in nightFactor.
constexpr int32_t kRiseStart = 0x13000;  // 19:00
constexpr int32_t kRiseEnd = 0x15000;    // 21:00
constexpr int32_t kDawn = 0x7000;        // 07:00
constexpr int32_t kOneHour = 0x1000;

constexpr size_t kMaxCachedGrounds = 50000;
constexpr float kPoolReach2 = 25600.0f;  // 160 units
constexpr float kPoolProbeDrop = 0.5f;
constexpr float kPoolMaxDrop = 25.0f;
constexpr float kPoolLift = 0.06f;
constexpr int64_t kCoronaReach2 = 0x9C4000000;  // 800 units, in 1/256 units squared

constexpr int kCoreSprite = 13;
constexpr int kFlareSprite = 14;
constexpr float kFlareLift = 0.099853515625f;
constexpr float kHaloLift = 0.199951171875f;
constexpr uint8_t kHaloAlpha = 246;

constexpr int kGlowSize = 64;

struct Rgb {
  uint8_t r, g, b;
  // Packs the colour as 0x00RRGGBB; callers OR the alpha into the top byte.
  uint32_t packed() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
};

// Reads a 5-5-5 colour with red in the low bits and multiplies each channel by 8, so 31 becomes
// 248 and 0x7FFF gives (248,248,248); bit 15 is ignored.
Rgb colourOf(uint16_t c) {
  return {uint8_t((c & 31) << 3), uint8_t(((c >> 5) & 31) << 3), uint8_t(((c >> 10) & 31) << 3)};
}

// Emits one textured vertex at p + right*r + up*u. It issues no glBegin, so it must run inside an
// open one.
void vertex(const float* p, const float* right, float r, const float* up, float u, float s, float t) {
  glTexCoord2f(s, t);
  glVertex3f(p[0] + right[0] * r + up[0] * u, p[1] + right[1] * r + up[1] * u, p[2] + right[2] * r + up[2] * u);
}

}  // namespace

// Visits the lights of every loaded block and then the extra lights, so pools and coronas see the
// same set in the same order.
template <typename Visit>
void WorldRenderer::forEachLight(Visit&& visit) const {
  for (const auto& [key, block] : loadedBlocks)
    for (const WorldLight& light : block->mesh.lights) visit(light);
  for (const WorldLight& light : extraLights) visit(light);
}

// Scales intensity by the time of day, up to 2*intensity. From 19:00 to 21:00 it ramps up from 0:
// at 0x14000 with intensity 100, (0x1000*100) >> 12 = 100. Within an hour of dawn it runs from
// intensity at 07:00 toward 2*intensity at the hour's edges. Every other time returns 2*intensity.
int16_t WorldRenderer::nightFactor(int32_t time, int16_t intensity) {
  if (time > kRiseStart && time < kRiseEnd) return int16_t(((time - kRiseStart) * intensity) >> 12);
  const int32_t d = std::abs(time - kDawn);
  if (d < kOneHour) return int16_t(((d + kOneHour) * intensity) >> 12);
  return int16_t(2 * intensity);
}

// ---------------------------------------------------------------- pools

std::vector<WorldRenderer::GroundGlow> WorldRenderer::lightPools(const WorldCamera& camera) {
  std::vector<GroundGlow> glows;
  // The !(x > 0) form also rejects a NaN strength.
  if (!(poolStrength > 0.0f) || !lightsOn() || !groundQuery) return glows;
  // The cache is dropped whole once it passes 50000 entries, so lights in reach are queried again.
  if (groundCache.size() > kMaxCachedGrounds) groundCache.clear();

  forEachLight([&](const WorldLight& light) {
    // Light coordinates are fixed point at 4096 per unit; only the horizontal distance to the
    // camera is tested.
    const float xf = float(light.x) / 4096.0f, yf = float(light.y) / 4096.0f, zf = float(light.z) / 4096.0f;
    const float dx = xf - camera.position[0], dy = yf - camera.position[1];
    if (dx * dx + dy * dy > kPoolReach2) return;

    // The key holds only the raw x and y bits, so lights that differ only in z share one cached
    // ground.
    const uint64_t key = uint64_t(uint32_t(light.x)) << 32 | uint32_t(light.y);
    auto it = groundCache.find(key);
    if (it == groundCache.end()) {
      // The probe starts half a unit below the light, and only a hit strictly below it counts. A
      // miss caches NaN, so that light is not queried again.
      const float probe = zf - kPoolProbeDrop;
      float found = 0.0f;
      float ground = std::numeric_limits<float>::quiet_NaN();
      if (groundQuery(xf, yf, probe, found) && found < probe) ground = found;
      it = groundCache.emplace(key, ground).first;
    }
    const float ground = it->second;
    if (std::isnan(ground) || zf - ground > kPoolMaxDrop) return;

    // full is the largest value nightFactor can give, held at least 1 so that zero intensity does
    // not divide by zero; for intensity 100 at half strength, share = 100/200 = 0.5.
    const float full = float(std::max(2 * int32_t(light.intensity), 1));
    const float share = std::clamp(float(nightFactor(cycle.time, light.intensity)) / full, 0.0f, 1.0f);
    // With poolStrength 1 and share 0.5 the alpha is 36. The int cast truncates, so a faint light
    // can reach 0 and be skipped.
    const int alpha = int(std::min(poolStrength * 72.0f * share, 255.0f));
    if (alpha == 0) return;

    // The half-size grows with the drop to the ground: a drop of 4 gives 5, a drop of 0.5 gives
    // 2.375, raised to 3, and a drop of 20 gives 17, cut to 10.
    const float s = std::clamp((zf - ground) * 0.75f + 2.0f, 3.0f, 10.0f);
    const Rgb rgb = colourOf(light.colour555);
    glows.push_back({.x = xf, .y = yf, .z = ground + kPoolLift, .dirX = 1.0f, .dirY = 0.0f, .halfLength = s,
                     .halfWidth = s, .colour = uint32_t(alpha) << 24 | rgb.packed()});
  });
  return glows;
}

void WorldRenderer::renderLightPools(const WorldCamera& camera) { drawGlows(lightPools(camera)); }

// ---------------------------------------------------------------- glows

std::vector<uint8_t> WorldRenderer::glowTexels() {
  std::vector<uint8_t> texels(size_t(kGlowSize) * kGlowSize * 4, 255);
  for (int i = 0; i < kGlowSize; ++i)
    for (int j = 0; j < kGlowSize; ++j) {
      const float dx = (float(j) + 0.5f) / 32.0f - 1.0f, dy = (float(i) + 0.5f) / 32.0f - 1.0f;
      const float f = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      texels[(size_t(i) * kGlowSize + size_t(j)) * 4 + 3] = uint8_t(255.0f * f * f);
    }
  return texels;
}

void WorldRenderer::drawGlows(const std::vector<GroundGlow>& glows) {
  if (glows.empty()) return;
  // A glowTexture of 0 means the texture is not made yet, so it is created on the first call that
  // has glows.
  if (glowTexture == 0) {
    const std::vector<uint8_t> texels = glowTexels();
    glGenTextures(1, &glowTexture);
    glBindTexture(GL_TEXTURE_2D, glowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kGlowSize, kGlowSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, glowTexture);
  glEnable(GL_BLEND);
  // Additive blending brightens the ground where pools overlap. With depth writes off, pools do
  // not hide one another, while the depth test still lets nearer geometry cover them.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  // Pulls the quads toward the camera so they do not z-fight with the ground they lie on.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2.0f, -8.0f);

  glBegin(GL_QUADS);
  for (const GroundGlow& g : glows) {
    glColor4ub(uint8_t(g.colour >> 16), uint8_t(g.colour >> 8), uint8_t(g.colour), uint8_t(g.colour >> 24));
    // a runs halfLength along dir and c runs halfWidth across it; the corners go round the quad
    // with texture coordinates 0..1.
    const float ax = g.dirX * g.halfLength, ay = g.dirY * g.halfLength;
    const float cx = -g.dirY * g.halfWidth, cy = g.dirX * g.halfWidth;
    glTexCoord2f(0, 0);
    glVertex3f(g.x - ax - cx, g.y - ay - cy, g.z);
    glTexCoord2f(1, 0);
    glVertex3f(g.x + ax - cx, g.y + ay - cy, g.z);
    glTexCoord2f(1, 1);
    glVertex3f(g.x + ax + cx, g.y + ay + cy, g.z);
    glTexCoord2f(0, 1);
    glVertex3f(g.x - ax + cx, g.y - ay + cy, g.z);
  }
  glEnd();

  // Restores depth writes and the usual alpha blend for the draws that follow.
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// ---------------------------------------------------------------- coronas

void WorldRenderer::fxSprite(int id, uint32_t colour, const float position[3], float halfWidth, float halfHeight,
                             const float right[3], const float up[3]) const {
  // Unknown ids draw nothing. Each rect is x, y, width and height on a 256-texel sheet.
  if (id < 0 || size_t(id) >= fxRects.size()) return;
  const auto& r = fxRects[size_t(id)];
  const float uA = float(r[0]) / 256.0f, vA = float(r[1]) / 256.0f;
  const float uB = float(r[0] + r[2]) / 256.0f, vB = float(r[1] + r[3]) / 256.0f;
  glColor4ub(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24));
  vertex(position, right, -halfWidth, up, -halfHeight, uA, vB);
  vertex(position, right, halfWidth, up, -halfHeight, uB, vB);
  vertex(position, right, halfWidth, up, halfHeight, uB, vA);
  vertex(position, right, -halfWidth, up, halfHeight, uA, vA);
}

void WorldRenderer::renderLights(const WorldCamera& camera) {
  // Nothing is drawn if the lights are off, no effects texture is set, or the asset has no GL
  // texture.
  if (!lightsOn() || fxTexture < 0) return;
  const uint32_t sheet = Assets_Texture(fxTexture);
  if (sheet == 0) return;

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, sheet);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);

  // The camera is converted to the lights' fixed point and kept in 64 bits, so the squared
  // distances below cannot overflow.
  const int64_t cx = int64_t(camera.position[0] * 4096.0f);
  const int64_t cy = int64_t(camera.position[1] * 4096.0f);
  const int64_t cz = int64_t(camera.position[2] * 4096.0f);
  // Halos need the flare index to exist, while the core and flare sprites rely on fxSprite's own
  // bounds check.
  const bool halos = fxRects.size() > size_t(kFlareSprite);

  glBegin(GL_QUADS);
  forEachLight([&](const WorldLight& light) {
    const int32_t b = nightFactor(cycle.time, light.intensity);
    const Rgb rgb = colourOf(light.colour555);
    const float at[3] = {float(light.x) / 4096.0f, float(light.y) / 4096.0f, float(light.z) / 4096.0f};

    // Shifting by 4 turns the differences into 1/256 units, the scale of kCoronaReach2.
    const int64_t ex = (cx - light.x) >> 4, ey = (cy - light.y) >> 4;
    const int64_t d2 = ex * ex + ey * ey;
    if (d2 <= kCoronaReach2) {
      // Subtracting the camera's height above the light lowers l when seen from above; when l is
      // below 1 the core stays at 2048.
      const int64_t l = int64_t(std::sqrt(double(d2))) - ((cz - light.z) >> 4);
      const int64_t core = l >= 1 ? (l + 4096) >> 1 : 2048;
      // Example: l = 0 and b = 200 give core 2048 and a size of (2048*200 >> 10)/4096 ≈ 0.098; l =
      // 8192 gives core 6144, three times as large.
      const float size = float((core * b) >> 10) / 4096.0f;
      fxSprite(kCoreSprite, rgb.packed() | 0x20u << 24, at, size, size, camera.right, camera.up);

      // At m = 8192 the flare's half-width is 12*8192/4096 = 24 and its half-height is 1; at l ≤ 0
      // the flare has no size.
      const int64_t m = std::clamp<int64_t>(l, 0, 8192);
      const float flareAt[3] = {at[0], at[1], at[2] + kFlareLift};
      fxSprite(kFlareSprite, rgb.packed() | 0x41u << 24, flareAt, float(12 * m) / 4096.0f, float(m >> 1) / 4096.0f,
               camera.right, camera.up);
    }

    // Halos are drawn for every light, at any distance, with a half-size of 1.
    if (halos) {
      const float haloAt[3] = {at[0], at[1], at[2] + kHaloLift};
      fxSprite(kFlareSprite, rgb.packed() | uint32_t(kHaloAlpha) << 24, haloAt, 1.0f, 1.0f, camera.right, camera.up);
    }
  });
  glEnd();

  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}
