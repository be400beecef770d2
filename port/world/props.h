// The prop library: the street furniture types of game.pak with their
// collision shapes, lights, loose-prop behaviours and models.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/model.h"
#include "world/collision.h"

struct WorldLight;

struct PropShape {
  uint32_t kind = 0;        // 1 box, 2 cylinder, 3 sphere, 4 mesh origin, 5 mesh point, 6 mesh triangle
  int32_t data[6] = {};     // values past the kind's data are 0
};

struct PropType {
  uint16_t modelId = 0;
  uint16_t brokenModelId = 0xFFFF;  // 0xFFFF none
  int8_t behaviour = -1;            // negative = none
  std::vector<PropShape> shapes;
};

struct PropLightDef {
  uint16_t propType = 0;
  uint8_t kind = 0;
  int32_t dx = 0, dy = 0, dz = 0;
  int32_t radius = 0;
  uint16_t colour = 0;  // 5 bits each, red in bits 0-4
};

struct PropBehaviour {
  uint8_t tag = 0;
  int8_t health = 0;
  float scaleA = 0;
  float scaleB = 0;
  uint8_t smashKind = 0;
  int32_t mass = 0;
  bool upright = false;
  bool flag3 = false;
  bool flag4 = false;
  bool burns = false;
};

class PropLibrary {
 public:
  struct Physics {
    int32_t halfExtents[3] = {};
    int32_t shapeOffset[3] = {};
    int32_t pivot[3] = {};
  };

  // Reads the prop tables of game.pak; true when at least one prop type
  // was read.
  bool load();

  // The largest absolute bound coordinate of a type's model in units; 1.0
  // without a model.
  float radius(int type) const;
  // Appends the placed prop's lights.
  void lights(const Collision::Prop& prop, std::vector<WorldLight>& out) const;
  // Draws a placed prop with its model.
  void draw(const Collision::Prop& prop);

  std::vector<PropType> types;
  std::vector<PropLightDef> lightDefs;
  std::vector<PropBehaviour> behaviours;
  std::map<int, std::unique_ptr<Model>> models;  // by game.pak entry; null when it failed
};
