/*
 * Draws the busted or wasted screen. open picks a random shard set and plays the sound. The first
 * render after open copies the back buffer into a texture. Later renders, once tick has counted at
 * least one tick and the tables loaded, clear to black and draw that picture cut into textured
 * triangle fans moving from start to end points. The fans use a 1024 × 768 layout stretched over
 * the window. The frame texture is reused across openings and freed only by shutdown.
 */
#include "hud/deathscreen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "base/random.h"

namespace {

constexpr int kBustedSample = 856;
constexpr int kWastedSample = 364;
constexpr int kVolume = 127;
// The flight lasts 30 ticks; after that the shards stay at their overshot places.
constexpr float kFlightTicks = 30.0f;
constexpr float kOvershoot = 1.5f;  // the shards fly half again past their end points
// The shards' layout space and the texture coordinates' full scale.
constexpr double kLayoutWidth = 1024, kLayoutHeight = 768;
constexpr float kUScale = 2048.0f, kVScale = 1536.0f;

// One moving coordinate, kept inside the i16 range of the table and cut
// towards zero as the table's coordinates are whole units.
float lerpCoordinate(int16_t start, int16_t end, float p) {
  // Example: start 100, end 300, p 1.5 gives 100 + 200 × 1.5 = 400. The result is clamped to the
  // i16 range, then truncated, so −12.7 becomes −12.
  const float v = float(start) + float(int(end) - int(start)) * p;
  return std::trunc(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

bool DeathScreen::init(const std::string& dataDir) {
  loaded = shards.load(dataDir + "/shard_tables.bin");
  return loaded;
}

void DeathScreen::shutdown() {
  if (frameTexture != 0) {
    const GLuint texture = frameTexture;
    glDeleteTextures(1, &texture);
  }
  frameTexture = 0;
  frameWidth = frameHeight = 0;
  isOpen = false;
  captured = false;
}

void DeathScreen::open(bool busted) {
  isOpen = true;
  captured = false;
  ticks = 0;
  // The modulo keeps group in 0..kVariants−1 whatever the random value.
  group = int32_t(Rand32NonCritical(0) % ShardTables::kVariants);
  TheSound().playHud(busted ? kBustedSample : kWastedSample, kVolume);
}

void DeathScreen::close() { isOpen = false; }

void DeathScreen::capture(int width, int height) {
  if (frameTexture == 0) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    frameTexture = texture;
  }
  glBindTexture(GL_TEXTURE_2D, frameTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glReadBuffer(GL_BACK);
  // Copies width × height from the back buffer's lower-left corner. render calls this before
  // drawing any shard, so the picture is the scene as it stands.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
  frameWidth = width;
  frameHeight = height;
  captured = true;
}

void DeathScreen::drawShards() const {
  // t runs from 0 at tick 1 to 1 at tick 31. p = 1.5·sin(t·π/2), so at tick 16, t = 0.5 and p ≈
  // 1.06: fast at first, easing out.
  const float t = std::clamp(float(ticks - 1) / kFlightTicks, 0.0f, 1.0f);
  const float p = kOvershoot * std::sin(t * 3.14159f * 0.5f);
  for (const ShardTables::Shard& shard : shards.variants[size_t(group)]) {
    // The point count is capped at kMaxPoints before it indexes the point arrays.
    const uint32_t n = std::min<uint32_t>(shard.count, ShardTables::kMaxPoints);
    glBegin(GL_TRIANGLE_FAN);
    for (uint32_t i = 0; i < n; ++i) {
      const ShardTables::Point& a = shard.start[i];
      const ShardTables::Point& b = shard.end[i];
      // Texture coordinates come from the start point only, in 1/2048 and 1/1536 units. Each shard
      // thus carries its own piece of the picture as it moves.
      glTexCoord2f(float(a.u) / kUScale, float(a.v) / kVScale);
      glVertex2f(lerpCoordinate(a.x, b.x, p), lerpCoordinate(a.y, b.y, p));
    }
    glEnd();
  }
}

void DeathScreen::render(int width, int height) {
  if (!isOpen || width <= 0 || height <= 0) return;
  if (!captured) capture(width, height);
  // The tick count is still 0 on the first frame after open, so that frame only captures.
  if (ticks == 0 || !loaded) return;

  // The layout space is stretched over the whole window, whatever viewport
  // the scene left behind.
  GLint viewport[4] = {};
  // The scene's viewport is saved here and restored at the end.
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, kLayoutWidth, 0, kLayoutHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, frameTexture);
  glColor4f(1, 1, 1, 1);
  drawShards();
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
