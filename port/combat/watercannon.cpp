/*
 * Simulates and draws a water jet as a ring of droplet slots indexed by current & 15, each holding
 * a position, velocity and age. input writes the newest droplet, and putOutFires tests fires
 * against the droplets. step then advances the ring and moves the older droplets with drag and
 * optional gravity. emitStrip draws a camera-facing triangle strip back through the recent
 * droplets, and render stores the count drawn as streamVolume, which step uses for the next sound.
 * Fountain feeds a cannon every tick in this order: input, fire checks, pushes on the player,
 * peds, vehicles and props, then step.
 */
#include "combat/watercannon.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sound.h"
#include "combat/fire.h"
#include "game/game.h"
#include "base/random.h"
#include "plugins/plugins.h"
#include "population/peds.h"
#include "vehicles/player.h"
#include "vehicles/vehicle.h"
#include "world/worldrenderer.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int kWaterSprite = 20;
constexpr int64_t kFireReach2 = int64_t(60 * kUnit) * (60 * kUnit);
constexpr int kPluginEventKnockedDown = 7;

// The shared counter of water-stream sound keys.
uint32_t sNextSoundKey = 1;

// A channel moved toward the light's by 0.6 (153/256), rounding toward zero.
int tinted(int c, int light) { return c + (light - c) * 153 / 256; }

// Colour bytes (red, green, blue) of a 5:5:5 colour.
void expand(uint16_t colour, int* rgb) {
  for (int i = 0; i < 3; ++i) rgb[i] = ((colour >> (5 * i)) & 31) * 8;
}

int64_t squared(int64_t x) { return x * x; }

// A walking body inside the jet: 1 unit around the nozzle sideways, 10
// units along z from the body's centre, give or take 1.25 units.
bool inJet(const int32_t* nozzle, const int32_t* p) {
  const int64_t dx = std::max<int64_t>(std::llabs(int64_t(p[0]) - nozzle[0]) - kUnit, 0);
  const int64_t dy = std::max<int64_t>(std::llabs(int64_t(p[1]) - nozzle[1]) - kUnit, 0);
  const int64_t dz = std::max<int64_t>(std::llabs(int64_t(p[2]) + 3583 - nozzle[2]) - 10 * kUnit, 0);
  // Each axis measures how far the point lies outside the box, and is zero inside it. A body 1.5
  // units to the side at the right height has dx = 6144 - 4096 = 2048 and counts as inside.
  return dx * dx + dy * dy + dz * dz <= squared(5120);
}

}  // namespace

void WaterCannon::input(const int* nozzle, const int* velocity, unsigned tickValue) {
  tick = tickValue;
  if (soundKey == 0) soundKey = sNextSoundKey++;
  // The newest droplet goes into the slot step last cleared, with age 1, so the next step does not
  // move it yet.
  const size_t slot = size_t(current & 15);
  for (int i = 0; i < 3; ++i) {
    positions[slot][i] = nozzle[i];
    velocities[slot][i] = velocity[i];
  }
  ages[slot] = 1;
  // The tick term alone contributes up to 15 * 128 / 2 = 960 of added upward speed.
  if (flags & kJitter) velocities[slot][2] += int32_t(Rand32Critical(81) + (tickValue & 15) * 128) >> 1;

  // A jetLength below 16 means the last putOutFires reached a fire, so no splash is made. The
  // emitter is built on the first qualifying call and is only moved and fed on later ones.
  if (!(flags & kNozzleSplash) || jetLength < 16) return;
  if (!splash) {
    splash = std::make_unique<WaterSplashEmitter>(nozzle, velocity, colour);
    return;
  }
  splash->setPos(nozzle);
  splash->direction(velocity);
  const bool spray = (flags & kJitter) ? Rand16NonCritical(3) == 0 : (tickValue & 1) == 0;
  if (spray) splash->addFromData(splash->spawn);
}

void WaterCannon::putOutFires(Game& game, bool strong) {
  // Each call resets the drawn length to 17; a hit below shortens it so the strip stops near the
  // fire.
  jetLength = 17;
  const int32_t* newest = positions[current & 15];
  for (size_t index = 0; index < game.fires.fires.size(); ++index) {
    const Fires::Fire& fire = game.fires.fires[index];
    if (fire.out) continue;
    const int64_t dx = int64_t(fire.position[0]) - newest[0], dy = int64_t(fire.position[1]) - newest[1];
    const int64_t dz = int64_t(fire.position[2]) - newest[2];
    if (dx * dx + dy * dy + dz * dz > kFireReach2) continue;
    const int32_t at[3] = {fire.position[0], fire.position[1], fire.position[2]};
    for (int rank = 0; rank < kDroplets; ++rank) {
      const size_t slot = size_t((current - rank) & 15);
      const int age = ages[slot];
      if (age == 0) continue;
      // A droplet's horizontal reach grows with age, min(age / 2, 5) units. Age 1 reaches no
      // distance, age 7 reaches 3 units, and age 10 or more reaches 5.
      const int64_t reach = int64_t(std::min(age / 2, 5)) * kUnit;
      const int64_t hx = int64_t(at[0]) - positions[slot][0], hy = int64_t(at[1]) - positions[slot][1];
      if (hx * hx + hy * hy > reach * reach) continue;
      game.fires.hitByWater(game, index, strong ? 2 : 1);
      if ((game.tickCount & 15) == 0) game.addSteamCloud(at, 0x7FFF, 4096);
      // Only the newest droplet that reaches each fire counts. The last fire hit in the list sets
      // jetLength to rank + 2.
      jetLength = uint8_t(rank + 2);
      break;
    }
  }
}

void WaterCannon::step() {
  if (splash) {
    splash->tick = tick;
    splash->process(0xC000);
  }
  if ((flags & kStreamSound) && soundKey != 0) {
    // streamVolume is twice the droplets render drew last frame. For 10 drawn it is 20, giving 40,
    // or 80 unless kQuiet; the cap of 60 applies before the doubling.
    int volume = std::min(2 * int(streamVolume), 60);
    if (!(flags & kQuiet)) volume *= 2;
    TheSound().waterStream(soundKey, positions[current & 15], volume);
  }
  // Advancing before the loop leaves the new current slot empty for the next input, and emitStrip
  // counts back from current - 1.
  current = int16_t((current + 1) & 15);
  ages[current] = 0;

  for (int slot = 0; slot < kDroplets; ++slot) {
    int32_t* v = velocities[slot];
    int32_t* p = positions[slot];
    uint8_t& age = ages[slot];
    if (age == 0) continue;
    // A fresh droplet is not moved on its first step. With kBoost it only gains one unit of speed
    // along its flight, unless it is nearly still.
    if (age == 1) {
      const int64_t speed2 = squared(v[0]) + squared(v[1]) + squared(v[2]);
      if ((flags & kBoost) && speed2 > 16777) {
        // One more unit a tick along the flight.
        const double length = std::sqrt(double(speed2));
        for (int i = 0; i < 3; ++i) v[i] += int32_t(std::lround(double(v[i]) * 4096.0 / length));
      }
      age = 2;
      continue;
    }
    // Older droplets keep 3686/4096 of their speed per step and fall by 267 with kGravity. They
    // die below -10 units and stop ageing at 25, which caps their drawn half width at 25/16 units.
    for (int i = 0; i < 3; ++i) v[i] = int32_t((int64_t(v[i]) * 3686) >> 12);
    if (flags & kGravity) v[2] -= 267;
    for (int i = 0; i < 3; ++i) p[i] += v[i];
    if (p[2] < -10 * kUnit) {
      age = 0;
    } else if (age <= 24) {
      ++age;
    }
  }
}

int WaterCannon::emitStrip(VertexSink& sink, const EffectSheet& sheet, const WorldCamera& camera,
                           uint32_t light) const {
  const int lightRgb[3] = {int(light & 0xFF), int((light >> 8) & 0xFF), int((light >> 16) & 0xFF)};
  int water[3], highlight[3] = {232, 232, 248};
  expand(colour, water);
  for (int i = 0; i < 3; ++i) {
    water[i] = tinted(water[i], lightRgb[i]);
    highlight[i] = tinted(highlight[i], lightRgb[i]);
  }
  const uint8_t alpha = (flags & kTranslucent) ? uint8_t(0.4823f * 255.0f) : 255;

  sink.begin(VertexSink::TriangleStrip);
  float side[3] = {camera.right[0], camera.right[1], camera.right[2]};
  int drawn = 0;
  // Walks back from the newest droplet over at most jetLength slots and stops at the first empty
  // one, so an interrupted stream draws only its recent part.
  for (int k = 0; k < jetLength && k < kDroplets; ++k) {
    const int ring = current - k - 1;
    const size_t slot = size_t(ring & 15);
    if (ages[slot] == 0) break;
    const float v[3] = {float(velocities[slot][0]) / kUnit, float(velocities[slot][1]) / kUnit,
                        float(velocities[slot][2]) / kUnit};
    const float* f = camera.forward;
    const float cross[3] = {v[1] * f[2] - v[2] * f[1], v[2] * f[0] - v[0] * f[2], v[0] * f[1] - v[1] * f[0]};
    const float length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    // The side direction is the velocity crossed with the camera's forward. When that is nearly
    // zero, the previous side is kept, starting with the camera's right.
    if (length > 0.05f) {
      for (int i = 0; i < 3; ++i) side[i] = cross[i] / length;
    }
    const float halfWidth = float(ages[slot]) / 16.0f;
    const int* rgb = ((flags & kStripes) && (ring & 3) == 0) ? highlight : water;
    sink.colour(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]), alpha);
    const float t = (k & 1) ? sheet.t1() : sheet.t0();
    float p[3];
    for (int i = 0; i < 3; ++i) p[i] = float(positions[slot][i]) / kUnit;
    sink.vertex(p[0] + side[0] * halfWidth, p[1] + side[1] * halfWidth, p[2] + side[2] * halfWidth, sheet.s0(), t);
    sink.vertex(p[0] - side[0] * halfWidth, p[1] - side[1] * halfWidth, p[2] - side[2] * halfWidth, sheet.s1(), t);
    ++drawn;
  }
  sink.end();
  return drawn;
}

void WaterCannon::render(const WorldCamera& camera, uint32_t light) const {
  EffectSheet sheet;
  if (!EffectSheet_Find(kWaterSprite, sheet)) return;
  EffectSheet_Bind(sheet);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  streamVolume = uint8_t(2 * emitStrip(GlVertices(), sheet, camera, light));
  if (splash) splash->render(camera);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
}

Fountain::Fountain(const int* pos, const int16_t* dir)
    : position{pos[0], pos[1], pos[2]}, direction{dir[0], dir[1], dir[2]} {
  // A jetLength of 17 lets the nozzle splash start on the first input.
  cannon.flags = 0x1DF;
  cannon.colour = 0x7F39;
  cannon.jetLength = 17;
}

bool Fountain::touches(const int* pos, int radius) const {
  const int64_t dx = std::max<int64_t>(std::llabs(int64_t(pos[0]) - position[0]) - kUnit, 0);
  const int64_t dy = std::max<int64_t>(std::llabs(int64_t(pos[1]) - position[1]) - kUnit, 0);
  const int64_t dz = std::max<int64_t>(std::llabs(int64_t(pos[2]) - position[2]) - 10 * kUnit, 0);
  return dx * dx + dy * dy + dz * dz <= squared(radius);
}

void Fountain::jet(int* out, int factor) const {
  for (int i = 0; i < 3; ++i) out[i] = direction[i] * factor;
}

namespace {

// What the jet does to a body moving at `velocity`: a strong jet throws
// along itself, a fast body keeps its speed, a slow one is carried off.
void pushFor(const int16_t* direction, const int32_t* velocity, int32_t* push) {
  if (std::abs(4 * int32_t(direction[1])) > 0x6FFF) {
    for (int i = 0; i < 3; ++i) push[i] = 4 * direction[i];
  } else if (squared(velocity[0]) + squared(velocity[1]) + squared(velocity[2]) > 838860800) {
    std::copy_n(velocity, 3, push);
  } else {
    push[0] = 0x7000;
    push[1] = 0x7000;
    push[2] = 4 * direction[2];
  }
}

}  // namespace

void Fountain::process(Game& game) {
  // A pulse of 64 ticks.
  const uint32_t q = ((game.tickCount * 999424u) & 0xFC000u) / 4088u;
  int32_t pulse[3];
  // q stays within 0 to 1032192 / 4088 = 252, so the pulse reaches the direction plus about 6
  // percent before the int16 cast.
  for (int i = 0; i < 3; ++i) pulse[i] = int16_t(direction[i] + ((int64_t(direction[i]) * q) >> 12));
  cannon.input(position, pulse, game.tickCount);
  cannon.putOutFires(game, true);

  Player& player = game.player;
  if (game.playerVehicle < 0 && !player.hidden && !player.seated && inJet(position, player.pos)) {
    int32_t push[3];
    pushFor(direction, player.vel, push);
    player.waterHit(push);
    // The velocity is replaced by the push whether or not waterHit reports a knockdown.
    std::copy_n(push, 3, player.vel);
  }

  std::vector<uint32_t> knockedDown;
  for (Pedestrians::Ped& ped : game.peds.peds) {
    Player& body = ped.body;
    if (ped.vehicle != 0 || body.hidden || body.seated || !inJet(position, body.pos)) continue;
    int32_t push[3];
    pushFor(direction, body.vel, push);
    const bool knocked = body.waterHit(push);
    if (knocked) {
      // deathTicks 0 also makes targeting's resolve report this ped as untargetable. The plugin
      // events for knocked-down peds go out only after this loop and the cannon's step.
      ped.deathTicks = 0;
      ped.rollTicks = -1;
    }
    if (!body.dead) game.peds.react(game, ped, 0, position, 0, true);
    if (knocked) knockedDown.push_back(ped.key);
    std::copy_n(push, 3, body.vel);
  }

  const int32_t force[3] = {8 * direction[0], 8 * direction[1], 8 * direction[2]};
  for (Vehicle& vehicle : game.vehicles) {
    std::array<Vehicle::Point, Vehicle::kMaxSpheres> centres;
    const int count = vehicle.spheres(centres);
    for (int i = 0; i < count; ++i) {
      // A vehicle takes one force of 8 times the direction, applied at the fountain, however many
      // of its spheres touch.
      if (!touches(centres[size_t(i)].data(), vehicle.sphereRadius)) continue;
      vehicle.applyWorldForce(position, force, 1);
      break;
    }
  }

  game.propDynamics.waterJet(game, *this);

  cannon.step();
  for (uint32_t key : knockedDown) Plugins_EmitEvent(kPluginEventKnockedDown, 0, -1, int(key));
}
