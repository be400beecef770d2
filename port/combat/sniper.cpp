/*
 * Runs the sniper scope's top-down view. enter sets the aim four units ahead of the player. Each
 * update applies a pending zoom toggle, resets the height, steers the aim by the stick, takes the
 * player's heading, pulls the aim back inside the rifle's range, and steps the field of view one
 * notch toward its target. toWorldCamera turns that state and the ped camera's shake into a camera
 * looking straight down, and renderScope draws the scope model over it.
 */
#include "combat/sniper.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "combat/weapons.h"
#include "engine/assets.h"
#include "engine/le.h"
#include "engine/model.h"
#include "engine/pak.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "world/props.h"
#include "world/worldrenderer.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int32_t kZoomedStep = 1638;  // 0.4 of the stick's reach

// The scope model: read once, on the first frame that draws the scope, and
// kept for the rest of the program; a failed read is not tried again.
struct ScopeModel {
  bool tried = false;
  std::unique_ptr<Model> model;
};

// A function-local static, so the one model is made on first use and shared by every scope.
ScopeModel& scopeModel() {
  static ScopeModel m;
  return m;
}

// Pak entry 0 must exceed 55 bytes to hold the WeaponModels slot. The listed entry's word at byte
// 10 names the scope model, and 0xFFFF there means no model. Any failure yields null.
std::unique_ptr<Model> readScopeModel() {
  Pak& pak = Assets_Pak();
  std::vector<uint8_t> bytes;
  if (!pak.read(0, bytes) || bytes.size() <= 55) return nullptr;
  const uint16_t listEntry = le16(&bytes[size_t(PakSlot::WeaponModels)]);
  if (!pak.read(listEntry, bytes) || bytes.size() < 12) return nullptr;
  const uint16_t modelEntry = le16(&bytes[10]);
  if (modelEntry == 0xFFFF || !pak.read(modelEntry, bytes)) return nullptr;
  auto model = std::make_unique<Model>();
  if (!model->parse(bytes)) return nullptr;
  return model;
}

}  // namespace

void SniperScope::enter(const Game& game) {
  active = 1;
  // facing is 4.12, so four times it is four units.
  aim[0] = int32_t(int64_t{game.player.pos[0]} + 4 * int64_t{game.player.facing[0]});
  aim[1] = int32_t(int64_t{game.player.pos[1]} + 4 * int64_t{game.player.facing[1]});
  height = kHeight;
  heading = game.player.heading();
  fov = kWideFov;
}

void SniperScope::update(Game& game, float x, float y) {
  if (zoomToggle) {
    zoomed = !zoomed;
    zoomToggle = 0;
  }
  height = kHeight;
  steer(game, x, y);
  heading = game.player.heading();
  keepInRange(game);
  stepZoom();
}

// Moves the aim point relative to the player's facing, the stick turned as
// walking turns it (y along the facing, x to its right): at most one unit a
// tick, 0.4 units zoomed.
void SniperScope::steer(const Game& game, float x, float y) {
  const float m = std::min(std::sqrt(x * x + y * y), 1.0f);
  if (!(m > 0.0f)) return;
  const auto d = int64_t(m * 4096.0f);
  // atan2(x, y) is the stick's angle from straight ahead, and 10430 turns it into a 16-bit angle.
  // Wrapping through uint16 keeps the sum with the heading on the circle. Example: stick fully
  // right gives about 16383, a quarter turn right of the heading.
  const int32_t a = int16_t(uint16_t(game.player.heading() + int32_t(std::atan2(x, y) * 10430.0f)));
  int64_t dx = (d * fixedpoint::sinTrunc4096F(a)) >> 12;
  int64_t dy = (d * fixedpoint::cosTrunc4096F(a)) >> 12;
  if (zoomed) {
    dx = (dx * kZoomedStep) >> 12;
    dy = (dy * kZoomedStep) >> 12;
  }
  aim[0] = int32_t(aim[0] + dx);
  aim[1] = int32_t(aim[1] + dy);
}

// Pulls the aim back onto the circle of the rifle's range around the player.
void SniperScope::keepInRange(const Game& game) {
  const int64_t r = weaponrec::range(Weapons_Info(kWeaponSniperRifle));
  const int64_t dx = int64_t{aim[0]} - game.player.pos[0];
  const int64_t dy = int64_t{aim[1]} - game.player.pos[1];
  // l keeps the raw squared scale of r*r, with its low 12 bits cleared. Example: with range 100
  // units and the aim 101 units out, the aim moves back 1 unit toward the player.
  const int64_t l = (dx * dx + dy * dy) & ~int64_t{0xFFF};
  if (r * r >= l) return;
  int32_t u[2];
  fixedpoint::planarUnit4096(dx, dy, u);
  const int64_t excess = fixedpoint::isqrt64(l) - r;
  aim[0] = int32_t(aim[0] - ((excess * u[0]) >> 12));
  aim[1] = int32_t(aim[1] - ((excess * u[1]) >> 12));
}

// Two steps of 5 degrees between 30 and 20 degrees.
void SniperScope::stepZoom() {
  // 4551 is 3641 + 910. Zooming in goes 5461, 4551, 3641 over two ticks, and zooming out reverses
  // it.
  if (zoomed)
    fov = fov < 4551 ? kZoomFov : int16_t(fov - kFovStep);
  else
    fov = fov < 4552 ? int16_t(fov + kFovStep) : kWideFov;
}

void SniperScope::toWorldCamera(const Game& game, WorldCamera& camera) const {
  const int32_t* shake = game.pedCam.shakeOffset;
  camera.position[0] = float(int64_t{shake[0]} + aim[0]) / 4096.0f;
  camera.position[1] = float(int64_t{shake[1]} + aim[1]) / 4096.0f;
  camera.position[2] = float(int64_t{shake[2]} + height) / 4096.0f;
  // The negated heading is converted to degrees, and a pitch of -90 looks straight down.
  camera.setYawPitch(float(-int32_t{heading}) * 360.0f / 65536.0f, -90.0f);
  camera.fovY = float(fov) * 360.0f / 65536.0f;
  camera.nearZ = 0.39990234375f;
  camera.farZ = 150.0f;
}

void SniperScope::renderScope(int width, int height) {
  ScopeModel& scope = scopeModel();
  if (!scope.tried) {
    scope.tried = true;
    scope.model = readScopeModel();
  }
  if (!scope.model || height < 1) return;
  // The scale follows the window's aspect. The matrix is column-major: a turn by the negated
  // heading, uniform scale s, and a translation to the aim point two units below the camera.
  const float s = float(width) * 0.155f / float(height);
  const float h = float(-int32_t{heading}) * 3.14159265358979f / 32768.0f;
  const float c = std::cos(h), sn = std::sin(h);
  const float matrix[16] = {c * s,
                            sn * s,
                            0,
                            0,
                            -sn * s,
                            c * s,
                            0,
                            0,
                            0,
                            0,
                            s,
                            0,
                            float(aim[0]) / 4096.0f,
                            float(aim[1]) / 4096.0f,
                            float(int64_t{this->height} - 2 * kUnit) / 4096.0f,
                            1};
  // Depth testing is off so the scope draws over the scene; it is turned back on afterward.
  glDisable(GL_DEPTH_TEST);
  PropLibrary::drawModel(scope.model.get(), matrix);
  glEnable(GL_DEPTH_TEST);
}
