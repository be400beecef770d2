// The view camera, visibility, the screen queries and the sectors kept
// loaded around the focus.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "engine/os_sdl.h"
#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

constexpr float kBaseRenderDistance = 120.0f;
constexpr float kMaxRenderDistance = 720.0f;
// The stream radius is the render distance divided by this and rounded up.
constexpr float kBlockSize = 120.0f;
constexpr uint16_t kViewFov = 5461;  // 30 degrees
constexpr uint32_t kPickMask = 0x40001F00;
constexpr float kPickLength = 400.0f;
constexpr float kMinDepth = 0.05f;

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A view from a 20.12 point and two 16-bit angles.
void fromAngles(WorldCamera& camera, const int32_t* pos, uint16_t yaw, uint16_t pitch) {
  for (int i = 0; i < 3; ++i) camera.position[i] = static_cast<float>(pos[i]) / 4096.0f;
  // Positions are 20.12 fixed point, so they are divided by 4096; the yaw is negated for the
  // camera.
  camera.setYawPitch(-fixedpoint::angleToDegreesF(yaw), fixedpoint::angleToDegreesF(pitch));
}

// Far enough to see the whole ring that streams at this render distance.
void reachRenderDistance(WorldCamera& camera, float renderDistance) {
  // farZ only ever grows here. For example, distance 240 at height 20 gives hypot(339.4, 20) ≈
  // 340.0, plus 30 makes 370.0.
  camera.farZ = std::max(camera.farZ, std::hypot(renderDistance * 1.414214f, camera.position[2]) + 30.0f);
}

float halfFovTan(const WorldCamera& camera) {
  // fovY is the full vertical angle in degrees, and this returns the tangent of its half: 60 gives
  // tan 30° ≈ 0.577.
  return std::tan(std::numbers::pi_v<float> * camera.fovY / 360.0f);
}

}  // namespace

// The free camera wins unless a cutscene or minigame camera is active, and it always gets the
// override and the far reach. A valid interpolated camera comes next and is returned untouched.
// After that come the cutscene, death or arrest, minigame, vehicle, scope and foot cameras, in
// that order.
void Game::viewCamera(WorldCamera& camera) const {
  const bool busted = arrest.busted != 0;
  if (freeCamOn && !cutsceneCamera.active && !minigameCam.active) {
    camera = freeCam;
    if (fovOverride > 0.0f) camera.fovY = fovOverride;
    reachRenderDistance(camera, renderDistance);
    return;
  }
  if (interpolation.cameraValid) {
    camera = interpolation.camera;
    return;
  }
  if (cutsceneCamera.active) {
    fromAngles(camera, cutsceneCamera.pos, cutsceneCamera.yaw, cutsceneCamera.pitch);
  } else if (player.dead || busted) {
    fromAngles(camera, deathState.view.pos, deathState.view.yaw, deathState.view.pitch);
  } else if (minigameCam.active) {
    fromAngles(camera, minigameCam.position, minigameCam.yaw, minigameCam.pitch);
    // The 16-bit fov value scales by 720/65536, so 5461 gives about 60.0 degrees.
    camera.fovY = static_cast<float>(static_cast<uint16_t>(minigameCam.fov)) * 720.0f / 65536.0f;
    camera.nearZ = 0.39990234375f;
    camera.farZ = 150.0f;
  } else if (playerVehicle >= 0) {
    carCam.toWorldCamera(camera);
  } else if (scope.active) {
    scope.toWorldCamera(*this, camera);
  } else {
    pedCam.toWorldCamera(camera);
  }
  // The minigame keeps its own fov and near and far planes unless the render distance is raised
  // beyond the base.
  if (fovOverride > 0.0f && !minigameCam.active) camera.fovY = fovOverride;
  if (renderDistance > kBaseRenderDistance) reachRenderDistance(camera, renderDistance);
}

// The point is treated as a sphere of radius r in world units. The depth range is widened by r on
// both ends. Each side test takes the sphere centre's distance outside the slanted plane,
// (|offset| − tan × depth) / √(tan² + 1), and rejects it when that exceeds r. The horizontal
// tangent is the vertical one times the screen's width over height, with the height at least 1.
bool Game::canSee(const int* point, float r) const {
  WorldCamera camera = Game::presetCamera();
  viewCamera(camera);
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = static_cast<float>(point[i]) / 4096.0f - camera.position[i];
  const float depth = dot3(d, camera.forward);
  if (depth < camera.nearZ - r || depth > camera.farZ + r) return false;
  const float t = halfFovTan(camera);
  if (r < (std::fabs(dot3(d, camera.up)) - t * depth) / std::sqrt(t * t + 1.0f)) return false;
  const float tx = static_cast<float>(OS_ScreenGetWidth()) * t / static_cast<float>(std::max(OS_ScreenGetHeight(), 1));
  return r >= (std::fabs(dot3(d, camera.right)) - tx * depth) / std::sqrt(tx * tx + 1.0f);
}

// Pixel (x, y) becomes a ray direction: u runs from −aspect×t at the left edge to +aspect×t at the
// right, and v from +t at the top to −t at the bottom. The centre pixel gives u = v = 0, straight
// forward. A 400-unit line is tested against static collision first. Without a hit, the ray meets
// the horizontal plane at the player's height; this fails when the ray is nearly level or the
// plane lies behind the camera.
bool Game::screenToWorld(float x, float y, int w, int h, float* out) const {
  if (w <= 0 || h <= 0) return false;
  WorldCamera camera = Game::presetCamera();
  viewCamera(camera);
  const float t = halfFovTan(camera);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float u = (fw * t / fh) * (2.0f * x / fw - 1.0f);
  const float v = (1.0f - 2.0f * y / fh) * t;
  float dir[3];
  for (int i = 0; i < 3; ++i) dir[i] = camera.forward[i] + u * camera.right[i] + v * camera.up[i];

  Collision::V3 start, end;
  for (int i = 0; i < 3; ++i) {
    start[i] = static_cast<int32_t>(camera.position[i] * 4096.0f);
    end[i] = static_cast<int32_t>((camera.position[i] + kPickLength * dir[i]) * 4096.0f);
  }
  Collision::LineHit hit;
  // The query only reads the static world (it decodes cells on first use).
  if (const_cast<Collision&>(collision).staticLine(start, end, kPickMask, &hit)) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(hit.point[i]) / 4096.0f;
    return true;
  }
  if (std::fabs(dir[2]) < 1e-4f) return false;
  const float k = (static_cast<float>(player.pos[2]) / 4096.0f - camera.position[2]) / dir[2];
  if (!(k > 0.0f)) return false;
  for (int i = 0; i < 3; ++i) out[i] = camera.position[i] + k * dir[i];
  return true;
}

// This is the inverse of the mapping in screenToWorld. A point less than 0.05 ahead fails. Results
// are not clamped, so points outside the view map beyond 0..w or 0..h, and a point straight ahead
// maps to (w/2, h/2).
bool Game::worldToScreen(const float* p, int w, int h, float* out) const {
  if (w < 1 || h <= 0) return false;
  WorldCamera camera = Game::presetCamera();
  viewCamera(camera);
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = p[i] - camera.position[i];
  const float depth = dot3(d, camera.forward);
  if (depth < kMinDepth) return false;
  const float t = halfFovTan(camera);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float sx = dot3(d, camera.right) / ((fw * t / fh) * depth);
  const float sy = dot3(d, camera.up) / (t * depth);
  out[0] = (sx + 1.0f) * 0.5f * fw;
  out[1] = (1.0f - sy) * 0.5f * fh;
  return true;
}

uint16_t Game::cameraYaw() const {
  if (minigameCam.active) return minigameCam.yaw;
  // The ped camera's yaw is used whenever the player is not in a vehicle, even when the scope is
  // active.
  return static_cast<uint16_t>(playerVehicle >= 0 ? carCam.yaw : pedCam.yaw);
}

// The value is capped at 720. Anything not above 120, NaN included, becomes 120 with stream radius
// 1. For example, 250 gives ceil(2.08) = 3 and 720 gives 6.
int Game::setRenderDistance(float d) {
  if (d > kMaxRenderDistance) d = kMaxRenderDistance;
  if (!(d > kBaseRenderDistance)) {
    renderDistance = kBaseRenderDistance;
    world.streamRadius = 1;
  } else {
    renderDistance = d;
    world.streamRadius = static_cast<int>(std::ceil(d / kBlockSize));
  }
  return world.streamRadius;
}

void Game::updateView() {
  int32_t position[3];
  uint16_t yaw = 0, pitch = 0, fov = kViewFov;
  if (cutsceneCamera.active) {
    std::copy(cutsceneCamera.pos, cutsceneCamera.pos + 3, position);
    yaw = cutsceneCamera.yaw;
    pitch = cutsceneCamera.pitch;
  } else {
    gameCamera(position, yaw, pitch);
    // A cutscene keeps the default fov. The minigame fov applies only while the player is alive
    // and not busted.
    if (minigameCam.active && !player.dead && !arrest.busted) fov = static_cast<uint16_t>(minigameCam.fov);
  }
  cameraView.set(position, yaw, pitch, OS_ScreenGetWidth(), OS_ScreenGetHeight(), fov);
  ExplosionTwirls::setViewAxis(cameraView.back[0], cameraView.back[1]);
}

void Game::updateSectors() {
  int32_t point[3];
  focus(point);
  sectors.hold(point[0], point[1]);
  sectors.updateCriticalArea(player.pos, cameraView);
  const std::span<const std::array<int32_t, 3>> centres = multiplayer.interestCenters(*this);
  // Every interest centre after the first becomes an additional area; an empty list passes as it
  // is.
  sectors.setAdditionalAreas(centres.empty() ? centres : centres.subspan(1));
}

// Clients only collect sectors. Otherwise, vehicles outside loaded sectors are discarded with
// their occupants, except the player's, the task's and any the player has used. Walking from the
// end leaves the lower indices still to be visited in place even if a removal shifts later
// entries.
void Game::collectSectors() {
  sectors.collect();
  if (multiplayer.role == MultiplayerWorld::Client) return;
  peds.collect(*this);
  for (int i = static_cast<int>(vehicles.size()) - 1; i >= 0; --i) {
    if (i == playerVehicle || i == task.vehicle) continue;
    Vehicle& vehicle = vehicles[static_cast<size_t>(i)];
    if (vehicle.playerUsed || sectors.loadedAt(vehicle.pos[0], vehicle.pos[1])) continue;
    peds.discardOccupants(vehicle);
    removeCar(i);
  }
}
