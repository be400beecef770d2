// An explosion (flash, cloud with its hand-over smoke, debris with trails
// and twirls) stepped through a registry and drawn on the real GL context
// from a raised camera at four moments; and slats and a contrail head drawn
// through the game's effect sprites.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../engine/assets_folder.h"
#include "effects/particles.h"
#include "effects/trails.h"
#include "engine/os_sdl.h"
#include "base/random.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "top_down_view.h"
#include "world/worldrenderer.h"

using testkit::Rgba;

namespace {

using Vec3 = std::array<float, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 unit(const Vec3& v) {
  const float l = std::sqrt(dot(v, v));
  return {v[0] / l, v[1] / l, v[2] / l};
}

// A perspective camera looking from `eye` at `target` (z up), with the
// matrices GL gets and a projection of world points to window pixels.
struct RaisedCamera {
  Vec3 eye, right, up, forward;
  float projection[16] = {}, view[16] = {};
  int vx = 0, vy = 0, vw = 0, vh = 0;  // viewport, GL's bottom-left origin

  RaisedCamera(const Vec3& eye_, const Vec3& target) : eye(eye_) {
    forward = unit(sub(target, eye));
    right = unit(cross(forward, {0, 0, 1}));
    up = cross(right, forward);
    const float m[16] = {right[0], up[0], -forward[0], 0, right[1], up[1], -forward[1], 0,
                         right[2], up[2], -forward[2], 0, -dot(right, eye), -dot(up, eye), dot(forward, eye), 1};
    std::copy(m, m + 16, view);
  }

  void apply(int x, int y, int w, int h) {
    vx = x, vy = y, vw = w, vh = h;
    const float n = 1.0f, f = 400.0f, t = 0.42f * n, r = t * float(w) / float(h);
    const float p[16] = {n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    std::copy(p, p + 16, projection);
    glViewport(x, y, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
  }

  // Window pixel (top-left origin) of a world point.
  std::array<int, 2> pixelOf(const Vec3& p) const {
    const Vec3 d = sub(p, eye);
    const float cx = dot(d, right), cy = dot(d, up), depth = dot(d, forward);
    const float ndcX = projection[0] * cx / depth, ndcY = projection[5] * cy / depth;
    const int px = vx + int((ndcX + 1) * 0.5f * float(vw));
    const int py = vy + int((ndcY + 1) * 0.5f * float(vh));
    return {px, OS_ScreenGetHeight() - 1 - py};
  }

  ViewAxes axes() const { return {{right[0], right[1], right[2]}, {up[0], up[1], up[2]}}; }
};

// White stand-ins for the game's sprites: a soft disc for smoke and glows,
// and a ribbon soft across its width for trails.
GLuint softTexture(bool ribbon) {
  constexpr int kSide = 64;
  std::vector<uint8_t> rgba(kSide * kSide * 4, 255);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float dx = (x + 0.5f) / kSide * 2 - 1, dy = ribbon ? 0 : (y + 0.5f) / kSide * 2 - 1;
      const float fall = std::max(0.0f, 1 - (dx * dx + dy * dy));
      rgba[(y * kSide + x) * 4 + 3] = uint8_t(255 * fall * fall);
    }
  }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return tex;
}

EffectSheet wholeTexture(GLuint tex) {
  EffectSheet sheet;
  sheet.texture = tex;
  sheet.rect[0] = 0, sheet.rect[1] = 0, sheet.rect[2] = 64, sheet.rect[3] = 64;
  sheet.width = sheet.height = 64;
  return sheet;
}

void drawGround() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glColor4ub(52, 58, 50, 255);
  glBegin(GL_QUADS);
  glVertex3f(-200, -200, 0);
  glVertex3f(200, -200, 0);
  glVertex3f(200, 200, 0);
  glVertex3f(-200, 200, 0);
  glEnd();
}

// The registry's particle pass with the stand-in sprites: trails, then
// additive emitters, then the others; debris pieces are drawn untextured.
void drawParticles(const Particles& registry, const ViewAxes& view, const EffectSheet& disc,
                   const EffectSheet& ribbon) {
  const EffectSheet plain;
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  Trails& trails = *TheTrails();
  EffectSheet_Bind(ribbon);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (int i = 0; i < Trails::kTrails; ++i) {
    if (trails.owners[i] == nullptr) continue;
    Trails::rebase(trails.trails[i], trails.owners[i]->origin);
    Trails::strip(trails.trails[i], trails.owners[i]->origin, ribbon, GlVertices());
  }
  for (bool additive : {true, false}) {
    glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    for (const auto& e : registry.emitters) {
      if (e->additive != additive || e->liveCount == 0) continue;
      const EffectSheet& sheet = dynamic_cast<const ExplosionDebris*>(e.get()) ? plain : disc;
      EffectSheet_Bind(sheet);
      e->emitQuads(GlVertices(), sheet, view);
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

int brightness(const Rgba& c) { return c.r + c.g + c.b; }

TEST(ExplosionGl, ExplosionFlashesBurstsAndLeavesSmoke) {
  TheTrails()->reset();
  RandInit(2024);
  // Away from the world's origin, where a trail counts as never set up.
  const Vec3 at = {64, 96, 0};
  const int pos[3] = {64 * 4096, 96 * 4096, 0};
  auto ground = [&at](float x, float y, float z) { return Vec3{at[0] + x, at[1] + y, at[2] + z}; };
  Particles registry;
  registry.append(std::make_unique<ExplosionFlash>(pos, 6, 4096));
  auto* cloud = static_cast<ExplosionCloud*>(
      registry.append(std::make_unique<ExplosionCloud>(pos, 0, 1, int16_t(4096), 0, 0, 8)));
  EXPECT_EQ(cloud->registry, &registry);
  registry.append(std::make_unique<ExplosionDebris>(pos, 4));
  registry.append(std::make_unique<ExplosionTwirls>(pos, 15));

  RaisedCamera camera(ground(0, -30, 13), ground(0, 0, 4));
  ExplosionTwirls::setViewAxis(int(-camera.forward[0] * 4096), int(-camera.forward[1] * 4096));
  const GLuint textures[2] = {softTexture(false), softTexture(true)};
  const EffectSheet disc = wholeTexture(textures[0]), ribbon = wholeTexture(textures[1]);

  const int w = OS_ScreenGetWidth() / 2, h = OS_ScreenGetHeight() / 2;
  glClearColor(0.09f, 0.1f, 0.14f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  struct Panel {
    unsigned tick;
    int x, y;
  };
  // Top left tick 2, top right 6, bottom left 14, bottom right 28.
  const Panel panels[] = {{2, 0, h}, {6, w, h}, {14, 0, 0}, {28, w, 0}};
  std::vector<std::array<int, 2>> centres, sides;  // the focus, and ground 6 units to its right
  unsigned tick = 0;
  size_t emittersAtTick20 = 0;
  for (const Panel& p : panels) {
    while (tick < p.tick) {
      registry.update(++tick, 0, pos);
      if (tick == 20) emittersAtTick20 = registry.emitters.size();
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(p.x, p.y, w, h);
    glClear(GL_DEPTH_BUFFER_BIT);
    camera.apply(p.x, p.y, w, h);
    drawGround();
    drawParticles(registry, camera.axes(), disc, ribbon);
    glDisable(GL_SCISSOR_TEST);
    centres.push_back(camera.pixelOf(ground(0, 0, 0)));
    sides.push_back(camera.pixelOf(ground(6, -2, 0)));
  }
  EXPECT_EQ(testkit::gl_errors(), "");
  const auto dir = testkit::screenshots_dir();
  const testkit::GlImage frame = testkit::gl_read_screen();
  EXPECT_TRUE(testkit::save_png(frame, dir / "effects_explosion.png"));
  glDeleteTextures(2, textures);

  // Tick 2: the orange flash tints the ground beside the cloud; by tick 28
  // it is gone and grey smoke hangs over the focus.
  const Rgba flash = frame.at(sides[0][0], sides[0][1]), after = frame.at(sides[3][0], sides[3][1]);
  EXPECT_GT(flash.r, flash.b + 40) << flash;
  EXPECT_LT(after.r, after.b + 15) << after;
  const Rgba smokeAbove = frame.at(centres[3][0], centres[3][1]);
  EXPECT_GT(brightness(smokeAbove), 3 * 52 + 60) << smokeAbove;
  EXPECT_LT(std::abs(smokeAbove.r - smokeAbove.b), 12) << smokeAbove;
  // The cloud handed its puffs to smoke around the focus, which outlived
  // the flash.
  EXPECT_GE(emittersAtTick20, 2u);
  bool smoke = false;
  for (const auto& e : registry.emitters) smoke = smoke || dynamic_cast<SmokeEmitter*>(e.get()) != nullptr;
  EXPECT_TRUE(smoke);
  ExplosionTwirls::setViewAxis(0, 0);
  TheTrails()->reset();
}

TEST(ExplosionGl, SlatsAndContrailHeadDrawThroughTheEffectSprites) {
  assets_folder::open_game_assets();  // effect sprites on a white sheet
  // Twenty pixels a unit, looking straight down.
  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w / 20.0, 0, h / 20.0, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // One slat of each kind lying along x at (20, 20) and (20, 10): 72/4096
  // of 112 units = 1.97 units out from (18.03, y).
  const int dir[3] = {3 * 4096, 4 * 4096, 0};
  WorldCamera camera;
  camera.right[0] = 1, camera.right[1] = 0, camera.right[2] = 0;
  camera.up[0] = 0, camera.up[1] = 1, camera.up[2] = 0;
  for (bool textured : {false, true}) {
    const int y = textured ? 10 : 20;
    const int pos[3] = {int(18.03125 * 4096), y * 4096, 0};
    const int endA[3] = {pos[0] + 8192, pos[1], 0};
    const int endB[3] = {pos[0], pos[1] - 8192, 0};
    RandInit(7);
    const SlatsEmitter slats(pos, dir, endA, endB, 0xFF8040, 0xFF8040, textured, true, 0x00FF00);
    slats.render(camera);
  }
  // A contrail head at (45, 20): a 12 x 2 unit glow.
  const int head[3] = {45 * 4096, 20 * 4096, 0};
  const int east[3] = {4096, 0, 0};
  Contrail contrail(head, east);
  contrail.render(camera);
  EXPECT_EQ(testkit::gl_errors(), "");

  const auto shots = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(testkit::gl_read_screen(), shots / "effects_slats_contrail.png"));

  auto at = [h](float x, float y) { return testkit::gl_read_pixel(int(x * 20), h - 1 - int(y * 20)); };
  EXPECT_EQ(at(20, 20), (Rgba{24, 200, 96, 255}));     // untextured: the tinted colour
  EXPECT_EQ(at(20, 10), (Rgba{255, 255, 255, 255}));   // textured: white
  EXPECT_EQ(at(20, 20.5f), (Rgba{0, 0, 0, 255}));      // beyond the half width
  EXPECT_EQ(at(45, 20), (Rgba{200, 200, 248, 255}));   // the contrail's glow
  EXPECT_EQ(at(45, 21.5f), (Rgba{0, 0, 0, 255}));
  TheParticles().emitters.clear();
}

}  // namespace
