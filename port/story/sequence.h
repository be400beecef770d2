// A cutscene sequence ("CSS_*.seq"): per frame, at one frame a tick, a
// camera path, numbered callbacks bound to frames, the layers, sprites and
// subtitles of the comic screen, the points the player may skip to and a
// fade curve. This module holds the data model and the reader; each track
// also carries the state that playback leaves for the comic screen.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameFs;

class Sequence {
 public:
  static constexpr size_t kHeaderSize = 48;
  static constexpr int32_t kNoImageFrame = 999999;

  struct CameraKey {
    int32_t frame = 0;
    int32_t position[3] = {};  // 20.12 world units
    int32_t style = 0;         // 1: placed without a move; else the easing into this key
    int32_t unused = 0;
    int32_t kind = 0;  // 1 or 2: the game's own camera
    int16_t heading = 0;
    int16_t pitch = 0;
  };

  struct Trigger {
    int32_t frame = 0;
    int32_t callback = 0;
  };

  // Offsets are in 1/1024 of a comic-screen unit; the layer moves by minus
  // the offset.
  struct BgKey {
    int16_t image = 0;  // 0: none
    int16_t unused = 0;
    int32_t x = 0, y = 0;
    int32_t visible = 0;
    int32_t easing = 0;  // 1: jump
    int32_t frame = 0;
    uint8_t left = 0;  // panel edges in 4-unit steps (layers 2 and 3)
    uint8_t unused1 = 0;
    uint8_t right = 0;
    uint8_t unused2 = 0;
  };

  struct BgTrack {
    int32_t layer = 0;
    std::vector<BgKey> keys;
    // Playback's present values and what changed since the comic screen
    // last took them.
    int16_t image = 0;
    int32_t visible = 1;
    int32_t x = 0, y = 0;
    uint8_t left = 0, right = 0;
    bool imageChanged = false;  // image or visibility
    bool offsetChanged = false;
    bool panelChanged = false;
  };

  struct SpriteKey {
    int32_t x = 0, y = 0;  // 1/1024 of a screen unit
    int32_t visible = 0;
    uint16_t easing = 0;  // 1: jump
    int16_t unused = 0;
    int32_t frame = 0;
    int16_t opacity = 0;          // 0..255
    uint16_t opacityEasing = 0;  // 1: jump, else linear
  };

  struct SpriteTrack {
    int32_t sprite = 0;  // 0: none
    int32_t marker = 0;  // 1: the second panel's layer is drawn just before this sprite
    std::vector<SpriteKey> keys;
    int32_t visible = 0;
    int32_t x = 0, y = 0;
    int32_t opacity = 255;
    bool visibilityChanged = true;
    bool positionChanged = false;
    bool opacityChanged = false;
  };

  struct TextKey {
    int32_t row = 0;
    uint8_t wholeText = 0;  // 0: the text after its first line, typed out
    uint8_t shown = 0;
    uint8_t alignment = 0;
    uint8_t unused = 0;
    int32_t frame = 0;
  };

  struct TextTrack {
    std::vector<TextKey> keys;
    int32_t row = -1;
    uint8_t wholeText = 0;
    bool shown = false;
    uint8_t alignment = 0;
    bool textChanged = false;
    bool visibilityChanged = true;
  };

  struct SkipKey {
    int32_t frame = 0;
    uint8_t skippable = 0;
    uint8_t kind = 0;  // 1: escapable by holding or Escape; 2: escape point
    uint8_t cameraCatchUp = 0;
    uint8_t triggerCatchUp = 0;
  };

  struct FadeKey {
    int32_t frame = 0;
    uint8_t direction = 0;  // 1: towards fully shown, 0: towards black
    uint8_t duration = 0;   // frames
    uint16_t unused = 0;
  };

  // Reads the whole file through fs. False when the name is not a plain
  // file name ('/', '\' or ".."), the file cannot be read, or parse fails.
  bool load(GameFs& fs, const std::string& name);
  // Fills the file data from bytes; name is kept as the file name. False
  // (silently) under 48 bytes, and with "sequence %s: truncated" on
  // standard error when a record runs past the end.
  bool parse(const std::vector<unsigned char>& bytes, const std::string& name);
  // Whether a name may be opened: no folder parts, no way out of the data.
  static bool safeName(const std::string& name);

  bool keepPage = false;
  std::string fileName;
  std::string name;
  std::vector<CameraKey> cameraKeys;
  std::vector<Trigger> triggers;
  std::vector<BgTrack> bgTracks;
  std::vector<SpriteTrack> spriteTracks;
  std::vector<TextTrack> textTracks;
  std::vector<std::vector<SkipKey>> skipLists;
  std::vector<std::vector<FadeKey>> fadeLists;

  // Playback state.
  bool playing = false;
  bool loop = false;
  int32_t currentFrame = -1;
  int32_t cameraFrame = 0;
  int32_t triggerFrame = 0;
  int32_t cameraKeyIndex = -1;
  int32_t triggerIndex = -1;
  int32_t endFrame = 0;
  int32_t cameraKeyCount = 0;
  bool skipping = false, escaped = false, caughtUp = false;
  int32_t holdTicks = 0;
  float fade = 0.0f;               // 1: the comic screen fully shown
  bool subtitlePrinting = false;  // set by the comic screen
  bool finishPrinting = false;    // read by the comic screen
};
