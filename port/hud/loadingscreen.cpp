/*
 * Shows the optional legal picture and then the loading screen while the game loads, drawing with
 * fixed-function OpenGL. init loads three pieces of artwork from the data directory: the
 * background texture, whose id comes from the pak's picture table; the loading sprite, from
 * SS_Loading.bin with ss_loading.png; and the legal picture. Each frame drains queued input and
 * picks the legal or the loading screen by the time since startTime. It draws that screen inside a
 * ScreenPass, which saves and restores the GL state it changes, then swaps buffers. finish keeps
 * presenting frames until the legal time, when a legal picture loaded, and the minimum loading
 * time have both passed.
 */
#include "hud/loadingscreen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "engine/dxtbin.h"
#include "engine/gamefs.h"
#include "engine/pak.h"
#include "engine/picture.h"
#include "engine/texload.h"

namespace {

constexpr uint32_t kDirectoryMin = 56;
constexpr uint32_t kPictureTableMin = 176;
// Two little-endian bytes at this offset, bytes 174 and 175, hold the background's texture id, so
// the prefix read must be at least kPictureTableMin = 176 bytes long.
constexpr size_t kBackgroundSlot = 174;  // in the picture table
constexpr double kFramesPerSecond = 30.0;
// Caps the frame count before it is converted to unsigned, so a huge elapsed time cannot overflow
// the conversion.
constexpr double kMaxFrame = 1000000.0;

// Nothing typed or clicked while loading reaches the game.
void dropQueuedInput() {
  // Each queue is drained until it reports 0; the clicks, text and mouse motion are taken once and
  // thrown away.
  while (Host_PopKey() != 0) {
  }
  while (Host_PopWheel() != 0) {
  }
  Host_PopClicks();
  Host_PopText();
  float dx = 0, dy = 0;
  Host_PopMouseDelta(&dx, &dy);
}

void deleteTexture(uint32_t& texture) {
  // A zero name is skipped, and the name is zeroed after deletion, so a second shutdown deletes
  // nothing.
  if (texture != 0) {
    const GLuint name = texture;
    glDeleteTextures(1, &name);
  }
  texture = 0;
}

// The state both screens touch, saved on construction and put back on
// destruction; in between a plain 2D pass in window pixels, y down.
class ScreenPass {
 public:
  ScreenPass(int width, int height) {
    // The matrix mode, program, active texture unit and both framebuffer bindings are read before
    // the attribute push and put back by hand in the destructor.
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_BLEND})
      glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // Clearing to black on every pass leaves black bars wherever the scaled picture does not
    // reach.
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Top at 0 and bottom at height makes y grow downward in window pixels.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
  }
  ~ScreenPass() {
    // Both matrices the constructor pushed are popped before the saved matrix mode is restored, so
    // the caller's mode is the one left current.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GLenum(matrixMode_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer_));
    glPopAttrib();
    glUseProgram(GLuint(program_));
    glActiveTexture(GLenum(activeTexture_));
  }
  ScreenPass(const ScreenPass&) = delete;
  ScreenPass& operator=(const ScreenPass&) = delete;

 private:
  GLint matrixMode_ = 0, program_ = 0, activeTexture_ = 0, drawFramebuffer_ = 0, readFramebuffer_ = 0;
};

// Draws one textured quad in immediate mode; (u0, v0) goes with the corner (x0, y0) and (u1, v1)
// with (x1, y1).
void quad(uint32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0);
  glVertex2f(x0, y0);
  glTexCoord2f(u1, v0);
  glVertex2f(x1, y0);
  glTexCoord2f(u1, v1);
  glVertex2f(x1, y1);
  glTexCoord2f(u0, v1);
  glVertex2f(x0, y1);
  glEnd();
}

void alphaBlending() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

bool LoadingScreen::init(const std::string& dataDir) {
  // Releasing first makes a second init drop the old textures; the legal picture is optional and
  // does not affect the result.
  shutdown();
  startTime = clock();
  const bool background = loadBackground(dataDir);
  const bool sprite = loadSprite(dataDir);
  loadLegal(dataDir);
  return background && sprite;
}

// The background's texture id is element 87 of the picture table that the
// pak directory names at byte 52.
bool LoadingScreen::loadBackground(const std::string& dataDir) {
  Pak pak;
  uint32_t table = 0, size = 0;
  std::vector<uint8_t> bytes;
  if (!pak.open(dataDir + "/game.pak") || !Pak_DirectoryEntry(pak, PakSlot::UiSprites, kDirectoryMin, &table) ||
      !pak.sizeBytes(table, &size) || size < kPictureTableMin || !pak.readPrefix(table, kPictureTableMin, bytes)) {
    return false;
  }
  const int id = bytes[kBackgroundSlot] | bytes[kBackgroundSlot + 1] << 8;
  DxtBin dxt;
  // dxt.bin is optional; without it the texture loader is given a null DXT source.
  const bool hasDxt = dxt.open(dataDir + "/dxt.bin");
  TexInfo info;
  if (!TextureLoader(&pak, hasDxt ? &dxt : nullptr).load(id, &info)) return false;
  backgroundTexture = info.tex;
  backgroundWidth = info.width;
  backgroundHeight = info.height;
  return true;
}

bool LoadingScreen::loadSprite(const std::string& dataDir) {
  GameFs fs;
  fs.open(dataDir);  // a loose file serves even without the archive pair
  std::vector<uint8_t> bytes;
  if (!fs.read("SS_Loading.bin", bytes) || !sprites.parse(bytes) || sprites.sprites.empty()) {
    sprites = SpriteSet{};
    return false;
  }
  RgbaPicture picture;
  // On a missing picture the parsed sprites stay, but spriteTexture stays 0, so drawSprite draws
  // nothing.
  if (!Picture_Load(dataDir + "/ss_loading.png", picture)) return false;
  // The rectangles address a sheet half the size of the picture.
  const SpriteDef& s = sprites.sprites[0];
  // Sizes are stored one less than the pixel count: for a sprite at x 10 with a width field of 63,
  // the picture must be at least 2 * (10 + 64) = 148 pixels wide.
  if (picture.width < 2 * (s.x() + s.width() + 1) || picture.height < 2 * (s.y() + s.height() + 1)) return false;
  spriteTexture = Picture_Upload(picture);
  spriteImageWidth = picture.width;
  spriteImageHeight = picture.height;
  return spriteTexture != 0;
}

void LoadingScreen::loadLegal(const std::string& dataDir) {
  RgbaPicture picture;
  if (!Picture_Load(dataDir + "/LegalScreens_ENG.png", picture)) return;
  legalTexture = Picture_Upload(picture);
  legalWidth = picture.width;
  legalHeight = picture.height;
}

void LoadingScreen::drawFrame() {
  dropQueuedInput();
  const int w = OS_ScreenGetWidth();
  const int h = OS_ScreenGetHeight();
  const double now = clock();
  if (legalShowing(now)) {
    renderLegal(w, h);
  } else {
    // With a legal picture, the animation clock starts when the legal screen ends, so the sprite
    // begins at frame 0 at that moment.
    render(w, h, now - (legalTexture != 0 ? startTime + kLegalSeconds : startTime));
  }
  OS_ScreenSwapBuffers();
}

bool LoadingScreen::present() {
  if (!Host_PumpEvents()) return false;
  drawFrame();
  return true;
}

bool LoadingScreen::finish() {
  // The loop stops at startTime + 5 s + 0.3 s when a legal picture loaded, or at startTime + 0.3 s
  // without one.
  const double until = startTime + (legalTexture != 0 ? kLegalSeconds : 0.0) + kMinimumSeconds;
  while (clock() < until) {
    if (!Host_PumpEvents()) return false;
    drawFrame();
    sleep(kFrameMicroseconds);
  }
  return true;
}

bool LoadingScreen::legalShowing(double now) const { return legalTexture != 0 && now < startTime + kLegalSeconds; }

int32_t LoadingScreen::rotation(unsigned frame) {
  // Each frame turns 1/16 of 65535 backwards: frame 1 gives -4095 and frame 8 gives -32767. From
  // frame 9 on, the value stays at -32768, which is half a turn.
  if (frame > 8) return -32768;
  return int32_t(double(frame) * 0.0625 * -65535.0);
}

void LoadingScreen::drawBackground() const {
  if (backgroundTexture == 0) return;
  // The texture coordinates cover only the top-left 480 x 320 pixels of the background texture, so
  // a larger texture is cropped, not scaled.
  quad(backgroundTexture, 0, 0, kScreenWidth, kScreenHeight, 0, 0, float(kScreenWidth) / float(backgroundWidth),
       float(kScreenHeight) / float(backgroundHeight));
}

void LoadingScreen::drawSprite(double seconds) const {
  if (spriteTexture == 0 || sprites.sprites.empty()) return;
  const SpriteDef& s = sprites.sprites[0];
  // At 30 frames a second, negative times clamp to frame 0, and frame 9, the half turn, is reached
  // 0.3 s in.
  const auto frame = unsigned(std::min(kMaxFrame, std::max(0.0, seconds) * kFramesPerSecond));
  // The int16 cast keeps -32768, which becomes -180 degrees.
  const float degrees = float(int16_t(rotation(frame))) * 360.0f / 65536.0f;
  const float w = float(s.width() + 1), h = float(s.height() + 1);
  const float tw = float(spriteImageWidth) / 2, th = float(spriteImageHeight) / 2;
  alphaBlending();
  // The translation and rotation add to the modelview matrix that render set up. Subtracting the
  // anchor offsets puts the sprite's anchor on the turning point at the screen's middle.
  glTranslatef(kScreenWidth / 2.0f, kScreenHeight / 2.0f, 0);
  glRotatef(degrees, 0, 0, 1);
  const float ax = s.xOffset(), ay = s.yOffset();
  quad(spriteTexture, -ax, -ay, w - ax, h - ay, float(s.x()) / tw, float(s.y()) / th, (float(s.x()) + w) / tw,
       (float(s.y()) + h) / th);
}

void LoadingScreen::render(int width, int height, double seconds) {
  if (width < 1 || height < 1) return;
  ScreenPass pass(width, height);
  // The handheld's screen, centred and scaled to fit.
  const float s = std::min(float(height) / kScreenHeight, float(width) / kScreenWidth);
  glTranslatef((float(width) - kScreenWidth * s) / 2, (float(height) - kScreenHeight * s) / 2, 0);
  glScalef(s, s, 1);
  drawBackground();
  drawSprite(seconds);
}

void LoadingScreen::renderLegal(int width, int height) {
  if (width < 1 || height < 1) return;
  ScreenPass pass(width, height);
  // The pass is built before this check, so even without a legal texture the window is cleared to
  // black.
  if (legalTexture == 0) return;
  // The picture keeps its aspect ratio: the smaller of the two ratios fits it whole, and the
  // leftover space is split evenly on both sides.
  const float s = std::min(float(height) / float(legalHeight), float(width) / float(legalWidth));
  const float w = float(legalWidth) * s, h = float(legalHeight) * s;
  const float x = (float(width) - w) / 2, y = (float(height) - h) / 2;
  alphaBlending();
  quad(legalTexture, x, y, x + w, y + h, 0, 0, 1, 1);
}

void LoadingScreen::shutdown() {
  deleteTexture(backgroundTexture);
  deleteTexture(spriteTexture);
  deleteTexture(legalTexture);
  backgroundWidth = backgroundHeight = 0;
  spriteImageWidth = spriteImageHeight = 0;
  legalWidth = legalHeight = 0;
  // The sizes and the sprite set are reset too, so a later draw finds nothing to draw until init
  // runs again.
  sprites = SpriteSet{};
}
