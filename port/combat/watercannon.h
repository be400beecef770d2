// Water jets: the water cannon and the city's hydrants and fountains.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/particles.h"

class Game;
class WorldCamera;

// One water jet: a ring of 16 droplets that fly, fall and fade, puts out
// the fires they reach and is drawn as a strip through them.
class WaterCannon {
 public:
  static constexpr int kDroplets = 16;
  // Behaviour bits of `flags`.
  static constexpr uint16_t kJitter = 0x001;       // random upward kick, random splash particles
  static constexpr uint16_t kBoost = 0x002;        // a droplet's first step speeds it up
  static constexpr uint16_t kGravity = 0x004;
  static constexpr uint16_t kNozzleSplash = 0x008;
  static constexpr uint16_t kStripes = 0x010;      // highlight stripes in drawing
  static constexpr uint16_t kTranslucent = 0x020;
  static constexpr uint16_t kStreamSound = 0x080;
  static constexpr uint16_t kQuiet = 0x100;        // the sound volume is not doubled

  // Releases one droplet at the nozzle with a velocity (4.12 a tick).
  void input(const int* nozzle, const int* velocity, unsigned tick);
  // Lets the droplets hit fires; a strong jet takes twice the strength.
  void putOutFires(Game& game, bool strong);
  // One tick of the droplets, the nozzle splash and the stream sound.
  void step();
  // Draws the jet tinted toward `light` (0xBBGGRR).
  void render(const WorldCamera& camera, uint32_t light) const;
  // The jet's triangle strip; answers the droplets drawn.
  int emitStrip(VertexSink& sink, const EffectSheet& sheet, const WorldCamera& camera, uint32_t light) const;

  uint16_t flags = 0;
  uint16_t colour = 0;  // 5:5:5, red lowest
  uint8_t jetLength = 17;  // droplets drawn; shorter when the jet meets a fire
  int32_t positions[kDroplets][3] = {};
  int32_t velocities[kDroplets][3] = {};
  uint8_t ages[kDroplets] = {};  // 0 none, 1 just released, up to 25
  int16_t current = 0;           // ring slot of the newest droplet
  // The nozzle splash, made at the first input that wants it; owned here
  // (not in the particle registry), so a cannon moves with its holder.
  std::unique_ptr<WaterSplashEmitter> splash;
  uint32_t tick = 0;
  uint32_t soundKey = 0;  // 0 until the first input
  mutable uint8_t streamVolume = 0;  // 2 x the droplets drawn last frame
};

// A hydrant or fountain: a fixed jet that also pushes what stands in it.
class Fountain {
 public:
  Fountain(const int* pos, const int16_t* direction);
  void process(Game& game);
  // The box distance of pos (20.12) from the jet box, 1 unit around the
  // nozzle in x and y and 10 units in z, is at most radius.
  bool touches(const int* pos, int radius) const;
  // The jet's push: direction × factor per axis.
  void jet(int* out, int factor) const;

  int32_t position[3];   // the nozzle
  int16_t direction[3];  // launch velocity, 4.12 a tick
  WaterCannon cannon;
};
