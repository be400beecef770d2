// Builds the prop tables of game.pak: the shape lists (ended by 0xDEADBEEF),
// the light records (ended by 0xBEEF) and the behaviour records (each
// marked 0xDEAD), and a small pak that holds them with their models.
// Unread bytes are filled with a marker so that a reader that takes them
// shows up.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/pak_writer.h"

namespace testkit {

// One shape record: a kind and its i32 values (20.12).
struct PropShapeRec {
  uint32_t kind = 0;
  std::vector<int32_t> data;

  static PropShapeRec box(int32_t x, int32_t y, int32_t z, int32_t sx, int32_t sy, int32_t sz) {
    return {1, {x, y, z, sx, sy, sz}};
  }
  static PropShapeRec cylinder(int32_t x, int32_t y, int32_t z, int32_t r, int32_t h) { return {2, {x, y, z, r, h}}; }
  static PropShapeRec sphere(int32_t x, int32_t y, int32_t z, int32_t r) { return {3, {x, y, z, r}}; }
  static PropShapeRec meshOrigin(int32_t x, int32_t y, int32_t z) { return {4, {x, y, z}}; }
  static PropShapeRec meshPoint(int32_t x, int32_t y, int32_t z) { return {5, {x, y, z}}; }
  static PropShapeRec meshTriangle(int32_t a, int32_t b, int32_t c) { return {6, {a, b, c}}; }
};

struct PropTypeRec {
  uint16_t model = 0xFFFF;
  uint16_t brokenModel = 0xFFFF;
  int8_t behaviour = -1;
  std::vector<PropShapeRec> shapes{};
};

struct PropLightRec {
  uint16_t type = 0;
  uint8_t kind = 0;
  int32_t dx = 0, dy = 0, dz = 0;
  int32_t radius = 0;
  uint16_t colour = 0;  // 5 bits each, red lowest
};

struct PropBehaviourRec {
  uint8_t tag = 0;
  uint8_t smashKind = 0;
  int8_t health = 0;
  uint8_t flag3 = 0, flag4 = 0, burns = 0, upright = 0;
  int16_t mass = 0;
  int16_t scaleA = 0, scaleB = 0;  // 4.12
};

struct PropTables {
  // The directory slots and the entries that prop_pak lays out.
  static constexpr uint32_t kShapesSlot = 32;
  static constexpr uint32_t kBehavioursSlot = 34;
  static constexpr uint32_t kLightsSlot = 38;
  static constexpr uint16_t kShapesEntry = 1;
  static constexpr uint16_t kBehavioursEntry = 2;
  static constexpr uint16_t kLightsEntry = 3;
  static constexpr uint16_t kFirstModelEntry = 4;

  std::vector<PropTypeRec> types;
  std::vector<PropLightRec> lights;
  std::vector<PropBehaviourRec> behaviours;
  bool endShapes = true;  // write the 0xDEADBEEF terminator
  bool endLights = true;  // write the 0xBEEF terminator

  Bytes shape_entry() const;
  Bytes light_entry() const;
  Bytes behaviour_entry() const;
};

// A game.pak whose directory names the three tables (entries 1 to 3),
// followed by the models from entry kFirstModelEntry on.
PakWriter prop_pak(const PropTables& tables, const std::vector<Bytes>& models = {});

}  // namespace testkit
