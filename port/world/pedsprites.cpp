/*
 * Loads the pedestrian animation table and palettes from the pak, steps 8.8 animation positions,
 * works out the time-of-day light on the sprites, and draws each frame as textured quads in the
 * ground plane through immediate-mode OpenGL. Every lookup goes through animData, which returns
 * null on an empty or short table, and callers then treat the animation as having no frames; so a
 * failed or skipped init leaves nothing to play or draw. The stepping methods all end in endRule,
 * except advanceOneShot, which holds the last frame itself. draw takes its layer records from
 * frameLayers and colours each corner through PedLight::cornerColour.
 */
#include "world/pedsprites.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets.h"
#include "engine/datafile.h"
#include "engine/le.h"
#include "engine/pak.h"
#include "world/timecycle.h"

namespace {

constexpr int kFrameUnit = 256;           // one frame in 8.8 positions
constexpr int kLitVariantBit = 0x10;      // flags bit 4: layer 0 is lit too
constexpr int kBigTexture = 2215;         // counts 24 texels to the unit
constexpr float kLayerStep = 0.0498046875f;  // each layer lies this much lower
constexpr uint32_t kMissingColour = 0xF8F8F8;

// |d|² × 2^32 above this: the corner is far enough from the centre for its
// direction to be normalised.
constexpr double kNormaliseAbove = 428867584.0;

// Maps a byte to units with 32 as zero and 16 steps per unit: 48 gives 1.0 and 0 gives -2.0.
float offsetUnits(uint8_t value) { return (static_cast<int>(value) - 32) / 16.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Tables

bool PedSprites::init() {
  animTable.clear();
  palettes.clear();
  // Cleared with the tables, so each problem animation is reported once per loaded table.
  stalledReported.reset();
  Pak& pak = Assets_Pak();
  if (!Pak_ReadDirectoryEntry(pak, PakSlot::PedAnimations, kPakDirectoryMin, animTable) ||
      !Pak_ReadDirectoryEntry(pak, PakSlot::PedFrames, kPakDirectoryMin, palettes)) {
    // Both tables are emptied together, so lookups never find one table without the other.
    animTable.clear();
    palettes.clear();
    return false;
  }
  return true;
}

const uint8_t* PedSprites::animData(int n) const {
  if (n < 0 || n >= kAnimations) return nullptr;
  // The directory holds one 16-bit word per animation, starting at byte 2, and the word times 4 is
  // the record's byte offset: for n = 3 the word sits at byte 8, and a value of 0x40 puts the
  // record at byte 256.
  const size_t slot = 2 + 2 * static_cast<size_t>(n);
  if (slot + 2 > animTable.size()) return nullptr;
  const size_t at = 4 * static_cast<size_t>(le16(&animTable[slot]));
  if (at + kRecordHeader > animTable.size()) return nullptr;
  return &animTable[at];
}

int PedSprites::numFrames(int n) const {
  const uint8_t* rec = animData(n);
  return rec ? le16(rec) : 0;
}

int PedSprites::rate(int n) const {
  const uint8_t* rec = animData(n);
  return rec ? static_cast<int16_t>(le16(rec + 2)) : 0;
}

bool PedSprites::oneShot(int n) const {
  const uint8_t* rec = animData(n);
  return rec && (rec[6] & 1);
}

uint32_t PedSprites::paletteColour(int palette, int slot) const {
  // Each palette is 16 two-byte entries, the 32 bytes of kAppearanceBytes.
  const int64_t entry = int64_t{palette} * 16 + slot;
  if (entry < 0 || 2 * entry + 2 > static_cast<int64_t>(palettes.size())) return kMissingColour;
  const uint16_t c = le16(&palettes[static_cast<size_t>(2 * entry)]);
  // A 5-5-5 colour whose channels are scaled by 8, so 0x7FFF gives 248 in each channel, the same
  // grey as kMissingColour.
  const uint32_t r = (c & 31u) * 8, g = ((c >> 5) & 31u) * 8, b = ((c >> 10) & 31u) * 8;
  return r | (g << 8) | (b << 16);
}

// ---------------------------------------------------------------------------
// Stepping

int PedSprites::endRule(int n, int64_t p) const {
  const int frames = numFrames(n);
  if (frames == 0) return 0;
  const int64_t end = int64_t{frames} * kFrameUnit;
  // With 4 frames the end is 1024: p = 1100 becomes 768 (the start of the last frame) for a
  // one-shot and 76 for a looping animation.
  if (p >= end) return static_cast<int>(oneShot(n) ? end - kFrameUnit : p % end);
  return static_cast<int>(std::max<int64_t>(p, 0));
}

int PedSprites::advance(int n, int position, int speed) const {
  return endRule(n, int64_t{position} + ((int64_t{rate(n)} * speed) >> 8));
}

int PedSprites::advanceOneFrame(int n, int position) const {
  // Drops the fraction, then adds one frame: 0x1A3 becomes 0x200.
  return endRule(n, int64_t{position & ~0xFF} + kFrameUnit);
}

int PedSprites::finishFrame(int n, int position) const { return endRule(n, position); }

// Played once, such an animation would never end and would hold whoever
// plays it (a body getting out of a car) for good, so it ends at once: the
// data gives it no pace to play at.
bool PedSprites::stalledOneShot(int n) const {
  const int r = rate(n);
  if (r > 0) return false;
  if (!stalledReported[static_cast<size_t>(n)]) {
    stalledReported.set(static_cast<size_t>(n));
    Data_ReportProblem("game.pak", "ped animation " + std::to_string(n) + " has rate " + std::to_string(r) +
                                       ": played once, it ends at once");
  }
  return true;
}

bool PedSprites::advanceOneShot(int n, int& position, int speed) const {
  const int frames = numFrames(n);
  if (frames == 0) return true;
  const int64_t end = int64_t{frames} * kFrameUnit;
  // A stalled animation jumps straight to the end, so it finishes within this call.
  const int64_t q = stalledOneShot(n) ? end : int64_t{position} + ((int64_t{rate(n)} * speed) >> 8);
  if (q < end) {
    position = static_cast<int>(q);
    return false;
  }
  // Rests on the start of the last frame: 768 for 4 frames.
  position = static_cast<int>(end - kFrameUnit);
  return true;
}

// ---------------------------------------------------------------------------
// Light

PedLight PedLight::fromTimeCycle(const TimeCycle& cycle) {
  PedLight light;
  light.ambient[0] = light.ambient[1] = light.ambient[2] = light.ambient[3] = 0;
  const int32_t t = cycle.time;
  // Light is on from 0x7000 to 0x13FFF. Daylight ramps up over the first 4096 steps and down over
  // the last, so 0x7800 and 0x13800 both give 0.5. Outside this window daylight stays 0, while the
  // sun and ambient colour are still filled in.
  light.enabled = t >= 0x7000 && t <= 0x13FFF;
  if (light.enabled) {
    if (t <= 0x7FFF) {
      light.daylight = (t - 0x7000) / 4096.0f;
    } else if (t > 0x13000) {
      light.daylight = (0x14000 - t) / 4096.0f;
    } else {
      light.daylight = 1.0f;
    }
  }
  cycle.sunDirection(light.sun);
  const uint32_t ambient = cycle.colour(TimeCycle::kAmbientColour);
  light.ambient[0] = static_cast<uint8_t>(ambient);
  light.ambient[1] = static_cast<uint8_t>(ambient >> 8);
  light.ambient[2] = static_cast<uint8_t>(ambient >> 16);
  light.ambient[3] = 255;
  return light;
}

void PedLight::cornerColour(const float corner[3], const float centre[3], uint32_t colour, uint8_t out[4]) const {
  out[0] = static_cast<uint8_t>(colour);
  out[1] = static_cast<uint8_t>(colour >> 8);
  out[2] = static_cast<uint8_t>(colour >> 16);
  out[3] = 255;
  if (!enabled) return;
  float d[3] = {corner[0] - centre[0], corner[1] - centre[1], corner[2] - centre[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Only corners further than about 0.316 units from the centre are normalised, so nearer corners
  // get a smaller dot product with the sun.
  if (double{length} * double{length} * 4294967296.0 > kNormaliseAbove) {
    for (float& c : d) c /= length;
  }
  // The dot product with the sun, scaled by daylight into 4.12. A corner facing away from the sun
  // (s below 1) keeps its palette colour.
  const int s = static_cast<int>((d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]) * daylight * 4096.0f);
  if (s < 1) return;
  const int64_t w = std::min(s, 8192);
  for (int i = 0; i < 3; ++i) {
    const int64_t q = out[i];
    // This equals q + (ambient − q) × w / 4096: w = 2048 goes halfway toward the ambient colour,
    // and w = 4096 reaches it.
    out[i] = static_cast<uint8_t>(q + (((int64_t{ambient[i]} - q) * 4096 * w) >> 24));
  }
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

struct LayerQuad {
  float corner[4][3];
  float centre[3];
  float u[2];  // left, right
  float v[2];  // top, bottom
};

// Colour and texture coordinate must be set before glVertex3f, which takes the current ones.
void emitCorner(const float p[3], float u, float v, const uint8_t rgba[4]) {
  glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
  glTexCoord2f(u, v);
  glVertex3f(p[0], p[1], p[2]);
}

}  // namespace

const uint8_t* PedSprites::frameLayers(int n, int animPosition, int& layers) const {
  layers = 0;
  const uint8_t* rec = animData(n);
  if (!rec) return nullptr;
  const int frames = le16(rec);
  const int count = rec[7];
  if (frames == 0 || count == 0) return nullptr;
  // Byte 7 of the header counts the layers, and frames follow the header at count × 12 bytes each.
  // A position past the end shows the last frame; a negative one shows the first.
  const int frame = std::clamp(animPosition >> 8, 0, frames - 1);
  const size_t recordAt = static_cast<size_t>(rec - animTable.data());
  const size_t frameBytes = size_t{kLayerBytes} * count;
  if (recordAt + kRecordHeader + frameBytes * (static_cast<size_t>(frame) + 1) > animTable.size()) return nullptr;
  layers = count;
  return rec + kRecordHeader + frameBytes * static_cast<size_t>(frame);
}

void PedSprites::draw(const float position[3], float angle, int n, int animPosition, int basePalette,
                      int upperPalette, float baseLift, float upperLift, const PedLight* light,
                      bool mirror) const {
  int layers = 0;
  const uint8_t* layer0 = frameLayers(n, animPosition, layers);
  if (!layer0) return;
  const uint8_t* rec = animData(n);

  float s = std::sin(angle), c = std::cos(angle);
  const uint16_t selector = le16(rec + 4);
  // A nonzero selector turns the direction (s, c) by the 4.12 pair of the render tables picked by
  // its top 3 bits.
  if (selector != 0) {
    const RenderTables& tables = Assets_RenderTables();
    const int k = selector >> 13;
    const float pa = tables.directions[2 * k] / 4096.0f;
    const float pb = tables.directions[2 * k + 1] / 4096.0f;
    const float s2 = s * pa - c * pb;
    const float c2 = c * pa + s * pb;
    s = s2;
    c = c2;
  }
  const float X[2] = {-c, -s};
  const float Y[2] = {-s, c};
  const int flags = rec[6];
  const int variant = (flags >> 4) & 3;
  // Animations of the first body model have one base layer and those of the second have two.
  // Layers at or above base use upperPalette and upperLift.
  const int base = n < kPerModel ? 1 : 2;
  const RenderTables& tables = Assets_RenderTables();

  auto drawLayer = [&](int index) {
    const uint8_t* l = layer0 + size_t{kLayerBytes} * index;
    const int texture = le16(l);
    const int width = le16(l + 8), height = le16(l + 10);
    if (width == 0 || height == 0) return;
    const uint32_t name = Assets_Texture(texture);
    int texW = 0, texH = 0;
    if (name == 0 || !Assets_TextureSize(texture, &texW, &texH)) return;
    const bool upper = index >= base;
    // Bits 4 and 5 of the flags pick a row of six palette slots, and the layer index picks the
    // slot within it.
    const int slot = tables.pedPalette[static_cast<size_t>(variant * 6 + index % 6)];
    const uint32_t colour = paletteColour(upper ? upperPalette : basePalette, slot);
    // Each layer lies kLayerStep lower than the one before it.
    const float z = position[2] + (upper ? upperLift : baseLift) - kLayerStep * index;
    const float ox = offsetUnits(l[2]), oy = offsetUnits(l[3]);
    // Texels per unit: a width of 32 spans 2 units, or about 1.33 on kBigTexture.
    const float unit = texture == kBigTexture ? 24.0f : 16.0f;
    const float w = width / unit, h = height / unit;

    LayerQuad q;
    // p0 is offset from position along the layer axes. The corners then step the height along Y
    // and the width along X, and the centre is the midpoint of the p0–p2 diagonal.
    const float p0[2] = {position[0] + ox * X[0] + oy * Y[0], position[1] + ox * X[1] + oy * Y[1]};
    const float p1[2] = {p0[0] + h * Y[0], p0[1] + h * Y[1]};
    const float p2[2] = {p1[0] + w * X[0], p1[1] + w * X[1]};
    const float p3[2] = {p0[0] + w * X[0], p0[1] + w * X[1]};
    const float* xy[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
      q.corner[i][0] = xy[i][0];
      q.corner[i][1] = xy[i][1];
      q.corner[i][2] = z;
    }
    q.centre[0] = (p0[0] + p2[0]) / 2;
    q.centre[1] = (p0[1] + p2[1]) / 2;
    q.centre[2] = z;
    const int u = le16(l + 4), v = le16(l + 6);
    q.u[0] = static_cast<float>(u) / texW;
    q.u[1] = static_cast<float>(u + width) / texW;
    q.v[0] = static_cast<float>(v) / texH;
    q.v[1] = static_cast<float>(v + height) / texH;
    if (mirror) std::swap(q.u[0], q.u[1]);

    uint8_t rgba[4][4];
    // Layer 0 of the base is lit only when flags bit 4 is set.
    const bool lit = upper || index != 0 || (flags & kLitVariantBit);
    for (int i = 0; i < 4; ++i) {
      if (light && light->enabled && lit) {
        light->cornerColour(q.corner[i], q.centre, colour, rgba[i]);
      } else {
        rgba[i][0] = static_cast<uint8_t>(colour);
        rgba[i][1] = static_cast<uint8_t>(colour >> 8);
        rgba[i][2] = static_cast<uint8_t>(colour >> 16);
        rgba[i][3] = 255;
      }
    }
    // Texture coordinates follow the corner order, and the quad is sent as triangles 0-1-2 and
    // 0-2-3.
    const float uv[4][2] = {{q.u[0], q.v[0]}, {q.u[0], q.v[1]}, {q.u[1], q.v[1]}, {q.u[1], q.v[0]}};
    glBindTexture(GL_TEXTURE_2D, name);
    glBegin(GL_TRIANGLES);
    for (int i : {0, 1, 2, 0, 2, 3}) emitCorner(q.corner[i], uv[i][0], uv[i][1], rgba[i]);
    glEnd();
  };

  // Upper layers are drawn first, from the last down to base, then the base layers down to 0.
  // std::min keeps the loop within a frame that has fewer layers than base.
  for (int i = layers - 1; i >= base; --i) drawLayer(i);
  for (int i = std::min(base, layers) - 1; i >= 0; --i) drawLayer(i);
}
