// The frame: the 3D scene from the view camera, the full-screen passes and
// the 2D passes, ending with the developer menu.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/radio.h"
#include "combat/flamethrower.h"
#include "combat/taser.h"
#include "combat/weaponhud.h"
#include "effects/skidmarks.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "hud/devoverlay.h"
#include "plugins/plugins.h"

namespace {

constexpr int32_t kDayStart = 0x7000;   // 07:00
constexpr uint32_t kDayLength = 0xCFFF;  // up to just before 20:00
constexpr uint32_t kGlowColour = 0xFFF2DC;
constexpr uint32_t kNoTimeCycleColour = 0x808080;
constexpr uint32_t kAttached = 0x20;
constexpr float kFpsSmoothing = 0.05f;

// Before 07:00 or from 20:00 on.
bool isNight(int32_t clock) { return static_cast<uint32_t>(clock - kDayStart) > kDayLength; }

// Sets only the projection; position and axes come from viewCamera.
WorldCamera frameCamera() {
  WorldCamera camera;
  camera.fovY = 50.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 3000.0f;
  return camera;
}

// One vehicle's glow on the ground ahead of it, when its forward axis lies
// flat enough.
bool headlightGlow(const Vehicle& vehicle, float strength, Collision& collision, WorldRenderer::GroundGlow& glow) {
  // The horizontal part of the forward axis is used. Below 0.5, the vehicle is pitched steeply and
  // gets no glow; otherwise it is normalised to a unit ground direction.
  float fx = static_cast<float>(vehicle.orient[3]) / 4096.0f, fy = static_cast<float>(vehicle.orient[4]) / 4096.0f;
  const float length = std::sqrt(fx * fx + fy * fy);
  if (length < 0.5f) return false;
  fx /= length;
  fy /= length;
  const bool bike = vehicle.isBike != 0;
  // For a bike, the glow sits 4 units beyond its half length; any other vehicle uses a fixed 6.5
  // units.
  const float ahead = bike ? static_cast<float>(vehicle.halfExt[1]) / 4096.0f + 4.0f : 6.5f;
  glow.x = static_cast<float>(vehicle.pos[0]) / 4096.0f + fx * ahead;
  glow.y = static_cast<float>(vehicle.pos[1]) / 4096.0f + fy * ahead;
  // The ground is probed from 1.5 units above the vehicle, and the glow is lifted 0.06 so it sits
  // above the surface.
  glow.z = collision.ground(glow.x, glow.y, static_cast<float>(vehicle.pos[2]) / 4096.0f + 1.5f).height + 0.06f;
  glow.dirX = fx;
  glow.dirY = fy;
  glow.halfLength = bike ? 5.0f : 7.0f;
  glow.halfWidth = bike ? 2.2f : 3.4f;
  // Alpha goes in the top byte of the colour; for example, strength 2 gives 150, and the cap is
  // 255.
  const uint32_t alpha = static_cast<uint32_t>(std::min(strength * 75.0f, 255.0f));
  glow.colour = kGlowColour | alpha << 24;
  return true;
}

}  // namespace

void Game::render(int width, int height) {
  // 1. Frame rate.
  static double previous = 0.0;
  const double now = OS_TimeAccurate();
  // The static previous time persists across calls. Each frame moves fps 5% toward the instant
  // rate, and the first frame or a non-increasing clock leaves fps unchanged.
  if (previous > 0.0 && now > previous) fps += (static_cast<float>(1.0 / (now - previous)) - fps) * kFpsSmoothing;
  previous = now;

  // 2-3. Interpolated poses and the view camera.
  applyInterpolation();
  Plugins_BeginFrame(width, height);
  // The camera is built after applyInterpolation, so viewCamera sees the blended poses;
  // restoreInterpolation at the end undoes them after everything is drawn.
  WorldCamera camera = frameCamera();
  viewCamera(camera);

  // 4-8. The world with its props.
  if (freeCamOn && !cutsceneCamera.active && !minigameCam.active) world.stream(camera.position[0], camera.position[1], 2);
  world.extraLights.clear();
  world.poolStrength = renderStyle[0];
  // The first pass, with draw false, only collects prop lights into the freshly cleared
  // extraLights. The drawing pass runs through propsHook inside world.render, with the camera
  // captured by value.
  renderProps(camera, false);
  world.propsHook = [this, camera] { renderProps(camera, true); };
  world.render(camera, width, height);

  // 9-10. Ped light, blips.
  glEnable(GL_DEPTH_TEST);
  const PedLight pedLight = PedLight::fromTimeCycle(world.cycle);
  for (const Blip& blip : blips) {
    // Only kinds 1 (a 3D marker) and 5 (chevrons) are drawn here, culled by the marker size in
    // units.
    if (blip.kind != 1 && blip.kind != 5) continue;
    const int32_t size = markerSizeOf(blip);
    if (!canSee(blip.position, static_cast<float>(size) / 4096.0f)) continue;
    if (blip.kind == 1) {
      markers.renderMarker3D(blip.position, blip.markerColour, size, tickCount);
    } else {
      markers.renderChevrons(blip.position, blip.markerColour, blip.chevronHeading, blip.chevronStyle, size, tickCount);
    }
  }

  // 11-13. Vehicles and what goes with them.
  TheSkidmarks().render();
  for (const Vehicle& vehicle : vehicles) vehicle.render(carModel(vehicle.model));
  renderScriptProps();
  projectiles.render(*this);
  const bool night = isNight(world.cycle.time);
  for (const Vehicle& vehicle : vehicles) vehicle.renderLights(camera, tickCount, night, &collision);
  const float glowStrength = renderStyle[1];
  // Ground glows are drawn only at night with a positive strength, for vehicles that are alive,
  // have the engine on and have model flag 0x100.
  if (glowStrength > 0.0f && night) {
    std::vector<WorldRenderer::GroundGlow> glows;
    for (const Vehicle& vehicle : vehicles) {
      if (vehicle.dead || !vehicle.engineOn || !(vehicle.modelFlags & 0x100)) continue;
      WorldRenderer::GroundGlow glow;
      if (headlightGlow(vehicle, glowStrength, collision, glow)) glows.push_back(glow);
    }
    world.drawGlows(glows);
  }

  // 14-16. Water jets, effects, weapons.
  const uint32_t fountainColour = world.cycle.loaded ? world.cycle.colour(TimeCycle::kAmbientColour) : kNoTimeCycleColour;
  for (auto& [cell, fountains] : cityEmitters.fountains)
    for (auto& fountain : fountains) fountain->cannon.render(camera, fountainColour);
  for (const auto& contrail : contrails) contrail->render(camera);
  TheParticles().render(camera);
  bulletTraces.render();
  TheMuzzleFlashes().render();
  fires.render(camera);
  pickups.render(*this, camera);
  // The flame jet and the taser wire are drawn only on foot.
  if (playerVehicle < 0) {
    if (const Weapon* weapon = weapons.current()) {
      FlameThrower_RenderJet(*weapon);
      Tazer_RenderWire(*weapon);
    }
  }
  Weapons_RenderThrowArc(*this);
  targeting.render(*this);
  glEnable(GL_DEPTH_TEST);

  // 17-19. Characters.
  const float t = interpolation.snapshotTaken ? interpolationAlpha : 1.0f;
  peds.render(pedSprites, pedLight, t);
  const bool hasVehicle = playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size());
  if (!player.seated) {
    ZoqCharacterPose pose = player.renderPose(&pedSprites, 0, 13, 1, t);
    if (player.atVehicle != 0 && task.vehicle >= 0 && task.vehicle < static_cast<int>(vehicles.size())) {
      const Vehicle& vehicle = vehicles[static_cast<size_t>(task.vehicle)];
      // The heading offset uses 65536 per turn. For example, 16384 gives 90°: c = 0 and s = 1, so
      // the attached right becomes minus the vehicle's forward, and forward becomes its right.
      const float angle = static_cast<float>(task.headingOffset) * std::numbers::pi_v<float> / 32768.0f;
      const float c = std::cos(angle), s = std::sin(angle);
      for (int i = 0; i < 3; ++i) {
        const float r = vehicle.orient[i], f = vehicle.orient[3 + i], u = vehicle.orient[6 + i];
        pose.attach_rotation[i] = (c * r - s * f) / 4096.0f;
        pose.attach_rotation[3 + i] = (s * r + c * f) / 4096.0f;
        pose.attach_rotation[6 + i] = u / 4096.0f;
        pose.attach_position[i] = pose.position[i];
      }
      pose.flags |= kAttached;
      pose.vehicle = vehicle.id;
    }
    // A plug-in may draw the character; the built-in drawing runs only when it declines.
    if (!Plugins_RenderCharacter(pose)) player.render(&pedSprites, &pedLight);
  }
  if (hasVehicle && player.seated && vehicles[static_cast<size_t>(playerVehicle)].isBike) {
    const Vehicle& bike = vehicles[static_cast<size_t>(playerVehicle)];
    int32_t upper[3], lower[3];
    bike.riderRenderPos(upper, lower);
    ZoqCharacterPose pose = player.renderPose(&pedSprites, 0, 13, 9, t);
    for (int i = 0; i < 3; ++i) {
      pose.position[i] = static_cast<float>(lower[i]) / 4096.0f;
      pose.attach_position[i] = static_cast<float>(upper[i]) / 4096.0f;
    }
    // The bike heading, in 65536 per turn, becomes degrees with its sign flipped; for example,
    // 16384 gives -90.
    pose.heading = -static_cast<float>(bike.heading()) * 360.0f / 65536.0f;
    bike.riderRenderBasis(pose.attach_rotation);
    pose.flags |= kAttached;
    pose.vehicle = bike.id;
    if (!Plugins_RenderCharacter(pose)) player.renderRiding(&pedSprites, &pedLight, upper, lower, bike.heading());
  }

  // 20-21. Developer outlines, the scope.
  if (showCollision) {
    // Collision outlines are drawn within 40 units of the player and road outlines within 80.
    const float x = static_cast<float>(player.pos[0]) / 4096.0f, y = static_cast<float>(player.pos[1]) / 4096.0f;
    collision.debugDraw(x, y, 40.0f);
    roads.debugDraw(x, y, 80.0f);
  }
  if (scope.active && playerVehicle < 0) scope.renderScope(width, height);

  // 22-24. Full-screen passes and the minigames.
  glDisable(GL_DEPTH_TEST);
  applyGrade(width, height);
  deathScreen.render(width, height);
  renderCutscene(width, height);
  if (hotWiring.active) {
    hotWiring.render(width, height);
    int mx = 0, my = 0;
    Host_GetMouse(&mx, &my);
    // Hot-wiring input is ignored while the pause screen is open.
    if (!pauseOpen) {
      hotWiring.touch(Host_MouseDown(0), mx, my, width, height);
      if (Plugins_LeftClicked()) hotWiring.click(mx, my, width, height);
    }
  }
  if (sinkingCar.active) {
    sinkingCar.render(width, height);
    if (!pauseOpen && Plugins_LeftClicked()) {
      int mx = 0, my = 0;
      Host_GetMouse(&mx, &my);
      sinkingCar.press(static_cast<float>(mx), static_cast<float>(my), width, height);
    }
  }

  // 25-28. HUD.
  renderMissionHud(width, height);
  Hud_Begin(width, height);
  // With the pause screen open or widescreen on, only the debug overlay is drawn. Otherwise the
  // game HUD is drawn unless the game is paused or the player dead, and the weapon HUD always.
  if (pauseOpen || widescreen.on) {
    if (showDebugOverlay) drawDebug(width, height);
  } else {
    if (!paused && !player.dead) gameHud.render(*this, width, height);
    if (showDebugOverlay) drawDebug(width, height);
    WeaponHud_Render(*this, width, height);
  }
  Plugins_DrawHud(width, height);
  radio.renderApp(width, height, *this);
  pauseScreen.render(*this, width, height);
  Hud_End();
  // The developer menu is drawn last and not while the pause screen is open.
  if (!pauseOpen) devMenu.render(*this, width, height);

  // 29.
  restoreInterpolation();
}

void Game::renderProps(const WorldCamera& camera, bool draw) {
  const int32_t px = static_cast<int32_t>(camera.position[0] * 4096.0f);
  const int32_t py = static_cast<int32_t>(camera.position[1] * 4096.0f);
  int cx = 0, cy = 0;
  Collision::cellOfPos(px, py, cx, cy);
  // For example, renderDistance 160 gives a reach of 200 units and n = 4, so 11×11 cells around
  // the camera's cell are scanned. Props outside the squared reach, in fixed units, or with a
  // nonzero state are skipped.
  const int32_t reach = static_cast<int32_t>(40.0f + renderDistance);
  const int n = reach / 50;
  const int64_t reach2 = (int64_t{reach} * 4096) * (int64_t{reach} * 4096);
  for (int j = -n - 1; j <= n + 1; ++j) {
    for (int i = -n - 1; i <= n + 1; ++i) {
      std::vector<Collision::Prop>* cellProps = collision.props(cx + i, cy + j);
      if (!cellProps) continue;
      for (const Collision::Prop& prop : *cellProps) {
        const int64_t dx = int64_t{prop.x} - px, dy = int64_t{prop.y} - py;
        if (dx * dx + dy * dy > reach2 || prop.state != 0) continue;
        if (!draw) {
          props.lights(prop, world.extraLights);
          continue;
        }
        const int32_t at[3] = {prop.x, prop.y, prop.z};
        if (!canSee(at, props.radius(prop.type))) continue;
        // A garage door is drawn from a copy at the door's current height, leaving the collision
        // prop itself untouched.
        const int door = garages.doorOf(prop);
        if (door >= 0) {
          Collision::Prop moved = prop;
          moved.z = garages.doorZ(door);
          props.draw(moved);
        } else {
          props.draw(prop);
        }
      }
    }
  }
  // The collect pass stops here; the drawing pass also renders the moving props and resets the GL
  // state it may have changed.
  if (!draw) return;
  propDynamics.render(*this);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_TRUE);
}

// The developer overlay, drawn over the HUD while it is switched on.
void Game::drawDebug(int width, int) { DevOverlay_Draw(*this, width); }
