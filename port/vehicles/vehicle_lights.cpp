// The vehicle's lamps as effect sprites: rear, brake and reversing lamps,
// indicators and hazard lights, the roof lights of the emergency models and
// the headlight pools on the ground.
#include <algorithm>
#include <cmath>

#include "effects/particles.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

namespace {

using LampSprite = Vehicle::LampSprite;

constexpr int kSpriteSheet = 14;
// The half-size of each brake, reversing and indicator sprite.
constexpr float kLampSize = 0.7f;

// Colour words, red in the lowest byte.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
// Body lamps use alpha 0xB4; the roof lights below use 0xFF.
constexpr uint32_t kRearRed = rgba(0xF8, 0, 0, 0xB4);
constexpr uint32_t kReversing = rgba(0xF8, 0xF8, 0xF8, 0xB4);
constexpr uint32_t kAmber = rgba(0xF8, 0xB0, 0x78, 0xB4);
constexpr uint32_t kRoofWhite = rgba(0xF8, 0xF8, 0xF8, 0xFF);
constexpr uint32_t kRoofRed = rgba(0xF8, 0, 0, 0xFF);
constexpr uint32_t kRoofBlue = rgba(0, 0, 0xF8, 0xFF);
constexpr uint32_t kRoofPale = rgba(0x60, 0x60, 0xC0, 0xFF);
constexpr uint32_t kRoofAmber = rgba(0xF8, 0xF8, 0, 0xFF);
constexpr uint32_t kRoofGreen = rgba(0, 0xF8, 0, 0xFF);
constexpr uint32_t kRoofMagenta = rgba(0xF8, 0, 0xF8, 0xFF);

constexpr uint16_t kGearBraking = 2;
constexpr uint16_t kGearReversing = 4;
// A bit of modelFlags that allows headlight pools for the model.
constexpr uint16_t kModelHeadlightPools = 0x100;

// Without collision data the ground cannot be queried, so no pools are drawn.
bool loaded(const Collision* world) { return world && !world->data.empty(); }

}  // namespace

LampSprite Vehicle::roofLightSprite(unsigned counter) const {
  // Adding 7 × lightPhase (or 7 × id when lightPhase is 0) to the counter puts each vehicle's
  // flashing at its own phase.
  const unsigned s = counter + 7u * unsigned(lightPhase ? lightPhase : int32_t(id));
  const int32_t* r = roofLightPos;
  // The two roof lamps mirror roofLightPos across x, pushed 1638 further out and 819 higher.
  const int32_t right[3] = {r[0] + 1638, r[1], r[2] + 819};
  const int32_t left[3] = {-r[0] - 1638, r[1], r[2] + 819};

  const int32_t* at = left;
  int32_t point[3];
  uint32_t colour = kRoofWhite;
  float half = 1.0f;
  auto pick = [&](const int32_t* p, uint32_t c, float h) {
    at = p;
    colour = c;
    half = h;
  };
  switch (model) {
    case 4:
    case 18:
      // For models 4 and 18, odd steps alternate white corner lamps at lightPos[1]: s & 3 equal to
      // 1 takes -x and 3 takes +x. Even steps pick by s % 20; for example, s = 12 gives a red
      // right lamp at double size.
      if (s & 1) {
        const int32_t x = lightPos[1][0] + 1638;
        point[0] = (s & 3) == 1 ? -x : x;
        point[1] = lightPos[1][1] + 1638;
        point[2] = lightPos[1][2] + 819;
        pick(point, kRoofWhite, 1.0f);
      } else {
        switch (s % 20) {
          case 10: case 14: case 18: pick(left, kRoofWhite, 1.0f); break;
          case 12: case 16: pick(right, kRoofRed, 2.0f); break;
          case 2: case 6: pick(left, kRoofBlue, 2.0f); break;
          default: pick(right, kRoofWhite, 1.0f); break;
        }
      }
      break;
    // Models 6, 8 and 34 and the default switch side and colour every 8 steps of s.
    case 6: (s & 8) ? pick(right, kRoofRed, 1.0f) : pick(left, kRoofWhite, 1.0f); break;
    case 8: (s & 8) ? pick(right, kRoofRed, 1.0f) : pick(left, kRoofPale, 1.0f); break;
    case 13:
      point[0] = 0, point[1] = right[1], point[2] = right[2];
      pick(point, kRoofAmber, 1.0f);
      break;
    case 34: (s & 8) ? pick(right, kRoofRed, 1.0f) : pick(left, kRoofBlue, 1.0f); break;
    default: (s & 8) ? pick(right, kRoofGreen, 2.0f) : pick(left, kRoofMagenta, 2.0f); break;
  }

  LampSprite lamp;
  int world[3];
  localToWorld(at, world);
  for (int i = 0; i < 3; ++i) lamp.pos[i] = float(world[i]) / 4096.0f;
  lamp.colour = colour;
  lamp.halfSize = half;
  return lamp;
}

// out is cleared first, and a dead vehicle gets no lamps. Sprites are added in order: rear lamps,
// roof light, indicators, then ground pools.
void Vehicle::lampSprites(unsigned counter, bool glows, Collision* world, std::vector<LampSprite>& out) const {
  out.clear();
  if (dead) return;
  const unsigned t = counter + unsigned(lightTickOffset);
  const int32_t lx = lightPos[0][0], ly = lightPos[0][1], lz = lightPos[0][2];

  auto lamp = [&](int32_t x, int32_t y, int32_t z, uint32_t colour, float half, LampSprite::Facing facing) {
    const int32_t body[3] = {x, y, z};
    int p[3];
    localToWorld(body, p);
    LampSprite s;
    for (int i = 0; i < 3; ++i) s.pos[i] = float(p[i]) / 4096.0f;
    s.colour = colour;
    s.halfSize = half;
    s.facing = facing;
    out.push_back(s);
  };
  // Rear lamps in a colour: two on a car; one lying on a bike, lit only
  // when braking.
  auto rearLamps = [&](uint32_t colour, bool bikeLit) {
    // Rear lamps show only with the engine on. A bike shows its single lamp only when bikeLit is
    // set, so a bike reversing without braking shows none.
    if (!engineOn) return;
    if (!isBike) {
      lamp(-lx, ly - 819, lz + 819, colour, kLampSize, LampSprite::Camera);
      lamp(lx, ly - 819, lz + 819, colour, kLampSize, LampSprite::Camera);
    } else if (bikeLit) {
      lamp(0, ly - 819, lz, colour, kLampSize, LampSprite::BodyPlane);
    }
  };

  // 1. Brake and reversing lamps.
  if (gearFlags & (kGearBraking | kGearReversing))
    rearLamps((gearFlags & kGearReversing) ? kReversing : kRearRed, (gearFlags & kGearBraking) || brakeLightHold);
  else if (brakeLightHold)
    rearLamps(kRearRed, true);

  // 2. Roof lights.
  if (sirenOn) out.push_back(roofLightSprite(t));

  // 3. Indicators and hazard lights: 7 ticks in 16.
  if ((engineOn && lightBits != 0) || (!engineOn && lightBits == 3)) {
    // With the engine off, only lightBits == 3 blinks. Bit 1 lights the -x side and bit 2 the +x
    // side, each with one lamp at ly - 819 and one mirrored at 819 - ly.
    const unsigned ph = unsigned(lightPhase ? lightPhase : int32_t(id)) & 0xFF;
    if (((ph + (t & 255)) & 15) > 8) {
      if (lightBits & 1) {
        lamp(-lx - 409, ly - 819, lz + 819, kAmber, kLampSize, LampSprite::Camera);
        lamp(-lx - 409, 819 - ly, lz + 819, kAmber, kLampSize, LampSprite::Camera);
      }
      if (lightBits & 2) {
        lamp(lx + 409, ly - 819, lz + 819, kAmber, kLampSize, LampSprite::Camera);
        lamp(lx + 409, 819 - ly, lz + 819, kAmber, kLampSize, LampSprite::Camera);
      }
    }
  }

  // 4. Headlight pools where the ground ahead lies a little below the lamp.
  if (!engineOn || !glows || !(modelFlags & kModelHeadlightPools) || !loaded(world)) return;
  const int16_t* f = &orient[3];
  const int pools = isBike ? 1 : 2;
  for (int k = 0; k < pools; ++k) {
    // A car's second pool starts 8192 further along x from lightPos[1].
    const int32_t body[3] = {lightPos[1][0] + 8192 * k, lightPos[1][1], lightPos[1][2]};
    int q[3];
    localToWorld(body, q);
    const float probe[2] = {float(q[0] + 3 * f[0]) / 4096.0f, float(q[1] + 3 * f[1]) / 4096.0f};
    const float lampZ = float(q[2]) / 4096.0f;
    // The probe ray runs from the lamp to 3 forward units ahead and one unit lower. The first
    // pool's ray ends a further 819 down.
    const int32_t bottom = q[2] + 3 * f[2] - 4096 - (k == 0 ? 819 : 0);
    const float height = world->ground(probe[0], probe[1], lampZ).height;
    // The ground must lie between the ray's end and the lamp, or that pool is skipped.
    if (!(float(bottom) / 4096.0f <= height && height < lampZ)) continue;
    // share is how far down the ray the ground is met. For example, with the lamp at 1.0, the ray
    // end at 0.0 and the ground at 0.5, share is 0.5 and the pool sits 1.5 forward units ahead.
    const float share = (lampZ - height) / (float(q[2] - bottom) / 4096.0f);
    LampSprite pool;
    pool.pos[0] = float(q[0]) / 4096.0f + 3.0f * float(f[0]) / 4096.0f * share;
    pool.pos[1] = float(q[1]) / 4096.0f + 3.0f * float(f[1]) / 4096.0f * share;
    pool.pos[2] = height + 0.25f;
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float e = pool.pos[i] - float(q[i]) / 4096.0f;
      d2 += e * e;
    }
    // d is the pool's distance from the lamp over 3, capped at 1. Pools grow and fade with it: a
    // car at d = 0.5 gets half-size 2.75 and alpha 40.
    const float d = std::min(std::sqrt(d2) / 3.0f, 1.0f);
    pool.halfSize = isBike ? 2.0f * d + 2.0f : 3.5f * d + 1.0f;
    const uint32_t alpha = uint32_t((1.0f - d) * (isBike ? 120.0f : 80.0f));
    pool.colour = rgba(0xFF, 0xF5, 0xA9, alpha);
    pool.facing = LampSprite::Flat;
    out.push_back(pool);
  }
}

void Vehicle::renderLights(const WorldCamera& camera, unsigned counter, bool glows, Collision* world) const {
  std::vector<LampSprite> lamps;
  lampSprites(counter, glows, world, lamps);
  static constexpr float kFlatRight[3] = {1, 0, 0}, kFlatUp[3] = {0, 1, 0};
  float bodyRight[3], bodyForward[3];
  for (int i = 0; i < 3; ++i) {
    bodyRight[i] = orient[i] / 4096.0f;
    bodyForward[i] = orient[3 + i] / 4096.0f;
  }
  for (const LampSprite& s : lamps) {
    const float* right = camera.right;
    const float* up = camera.up;
    // Flat sprites lie on world x and y, and BodyPlane sprites lie on the body's right and forward
    // rows. Camera sprites face the viewer.
    if (s.facing == LampSprite::Flat) right = kFlatRight, up = kFlatUp;
    if (s.facing == LampSprite::BodyPlane) right = bodyRight, up = bodyForward;
    DrawSheetSprite(kSpriteSheet, s.colour, s.pos, right, up, s.halfSize, s.halfSize, false);
  }
}

// Draws the roof light whatever sirenOn and dead hold.
void Vehicle::renderRoofLights(const WorldCamera& camera, unsigned counter) const {
  const LampSprite s = roofLightSprite(counter);
  DrawSheetSprite(kSpriteSheet, s.colour, s.pos, camera.right, camera.up, s.halfSize, s.halfSize, false);
}
