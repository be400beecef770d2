// The prop library: the street furniture types of game.pak with their
// collision shapes, lights, loose-prop behaviours and models.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/model.h"
#include "world/collision.h"

class Pak;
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

// A point of a placed prop's own frame in the world (20.12). The yaw's sine
// and cosine are rounded to 4.12 in double precision, unlike the collision
// tests, which truncate single-precision ones.
void PropToWorld(const Collision::Prop& prop, const int32_t local[3], int32_t out[3]);

class PropLibrary {
 public:
  struct Physics {
    int32_t halfExtents[3] = {};
    int32_t shapeOffset[3] = {};
    int32_t pivot[3] = {};
  };

  // Reads the prop tables of the game's game.pak; true when at least one
  // prop type was read.
  bool load();
  // The same from a given pak, which must outlive the library: its models
  // are read from it on first use.
  bool load(Pak& pak);

  // The type's model and smashed model, read and parsed on first use; null
  // when the type or the entry is missing or does not parse.
  Model* model(int type) const;
  Model* brokenModel(int type) const;
  // The broken model when the type names one slot for it, else the model.
  Model* smashedModel(int type) const;

  // The largest absolute bound coordinate of a type's model in units; 1.0
  // without a model.
  float radius(int type) const;
  // The rigid-body extents of a type from its first shape; false when it
  // has none that a body can take.
  bool physics(int type, Physics& out) const;
  // The radius and height (units) that a type covers around its origin.
  void footprint(int type, float* radius, float* height) const;
  // Appends the placed prop's collision shapes.
  void shapes(const Collision::Prop& prop, std::vector<Collision::Box>& boxes, std::vector<Collision::Cyl>& cyls,
              std::vector<Collision::Mesh>& meshes) const;
  // Appends the placed prop's lights.
  void lights(const Collision::Prop& prop, std::vector<WorldLight>& out) const;
  // Draws a placed prop with its model.
  void draw(const Collision::Prop& prop);
  // Draws a model placed by a column-major matrix with the fixed-function
  // pipeline: opaque strips first, then the blended ones.
  static void drawModel(const Model* model, const float matrix[16]);

  std::vector<PropType> types;
  std::vector<PropLightDef> lightDefs;
  std::vector<PropBehaviour> behaviours;
  // By game.pak entry; null when it failed. Filled on first use, also by
  // the const queries.
  mutable std::map<int, std::unique_ptr<Model>> models;

 private:
  bool readShapes(const std::vector<uint8_t>& bytes);
  void readLights(const std::vector<uint8_t>& bytes);
  void readBehaviours(const std::vector<uint8_t>& bytes);
  Model* cachedModel(int entry) const;

  Pak* pak_ = nullptr;
};
