// Builds cutscene sequence files ("CSS_*.seq"): a 48-byte header of seven
// section counts and a 16-byte name, then the camera keys, frame triggers,
// layer tracks, sprite tracks, subtitle tracks, skip lists and fade lists,
// packed, all little-endian. Tests cut or patch the bytes for faults.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct SeqFile {
  struct CameraKey {
    int32_t frame = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t style = 0;
    int32_t kind = 0;
    int16_t heading = 0, pitch = 0;
  };
  struct Trigger {
    int32_t frame = 0;
    int32_t callback = 0;
  };
  struct LayerKey {
    int16_t image = 0;
    int32_t x = 0, y = 0;
    int32_t visible = 1;
    int32_t easing = 1;
    int32_t frame = 0;
    uint8_t left = 0, right = 0;
  };
  struct Layer {
    int32_t layer = 0;
    std::vector<LayerKey> keys;
  };
  struct SpriteKey {
    int32_t x = 0, y = 0;
    int32_t visible = 1;
    uint16_t easing = 1;
    int32_t frame = 0;
    int16_t opacity = 255;
    uint16_t opacityEasing = 1;
  };
  struct Sprite {
    int32_t sprite = 0;
    int32_t marker = 0;
    std::vector<SpriteKey> keys;
  };
  struct TextKey {
    int32_t row = 0;
    uint8_t wholeText = 0, shown = 1, alignment = 0;
    int32_t frame = 0;
  };
  struct SkipKey {
    int32_t frame = 0;
    uint8_t skippable = 0, kind = 0, cameraCatchUp = 0, triggerCatchUp = 0;
  };
  struct FadeKey {
    int32_t frame = 0;
    uint8_t direction = 0, duration = 0;
  };

  std::string name;  // up to 16 bytes, NUL-padded
  std::vector<CameraKey> cameraKeys;
  std::vector<Trigger> triggers;
  std::vector<Layer> layers;
  std::vector<Sprite> sprites;
  std::vector<std::vector<TextKey>> texts;
  std::vector<std::vector<SkipKey>> skips;
  std::vector<std::vector<FadeKey>> fades;

  // Sizes of the records, for tests that cut a file at a chosen field.
  static constexpr size_t kHeader = 48, kCameraKey = 32, kTrigger = 8, kLayerKey = 28, kSpriteKey = 24,
                          kTextKey = 12, kSkipKey = 8, kFadeKey = 8;
  // Header offset of count i (0 camera keys … 6 fade lists).
  static constexpr size_t countAt(int i) { return 4 + 4 * size_t(i); }
};

Bytes sequence_bytes(const SeqFile& file);

}  // namespace testkit
