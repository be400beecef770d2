// The world's game.pak entries: the block grid (entry 1) and block entries,
// which carry their placed MG models inside themselves. Fields the game does
// not read are filled with a marker byte so that a reader that takes them
// shows up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/mg_writer.h"

namespace testkit {

struct WorldGridData {
  static constexpr int kWidth = 59;
  static constexpr int kHeight = 42;

  int16_t lowWaterModel = 0;
  int16_t highWaterModel = 0;
  std::array<uint16_t, kWidth * kHeight> blocks;  // y * 59 + x; 0xFFFF = none

  WorldGridData() { blocks.fill(0xFFFF); }
  WorldGridData& block(int x, int y, uint16_t entry);
};

// Exactly 4964 bytes.
Bytes world_grid_entry(const WorldGridData& grid);

struct WorldInstance {
  uint16_t key = 0;
  uint8_t lightClass = 0;
  uint32_t modelId = 0;
  size_t model = 0;                      // index into WorldBlockWriter::models
  std::optional<uint32_t> modelOffset{}; // written instead of the model's offset
};

struct WorldLightRecord {
  std::array<int32_t, 3> position{};  // 20.12
  int32_t radius = 0;                 // 20.12
  uint16_t kind = 0;
  uint16_t colour = 0;  // 5 bits each: red, green, blue from bit 0
};

struct WorldInstanceList {
  std::vector<WorldInstance> instances;
  std::vector<WorldLightRecord> lights;
  uint16_t records16 = 0;  // skipped 16-byte records before the instances
  uint16_t records20 = 0;  // skipped 20-byte records after them
};

// A block entry: the 64-byte header, the four instance lists back to back,
// then the models, each stored once however many instances place it.
struct WorldBlockWriter {
  std::array<int16_t, 9> rotation{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};  // 4.12, row by row
  std::array<int32_t, 3> translation{};                                   // 20.12
  std::array<WorldInstanceList, 4> lists;
  std::vector<Bytes> models;

  // Stores a model and returns its index for WorldInstance::model.
  size_t add_model(const MgWriter& model);
  size_t add_model(Bytes model);

  Bytes bytes() const;
  // Where bytes() puts each list and each model.
  std::array<uint32_t, 4> list_offsets() const;
  uint32_t model_offset(size_t model) const;
};

}  // namespace testkit
