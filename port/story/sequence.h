// A cutscene sequence ("CSS_*.seq"): per frame, at one frame a tick, a
// camera path, numbered callbacks bound to frames, the layers, sprites and
// subtitles of the comic screen, the points the player may skip to and a
// fade curve. This module holds the data model and the reader
// (sequence.cpp), playback (sequence_playback.cpp) and the camera that
// follows the camera keys (sequence_camera.cpp); each track also carries the
// state that playback leaves for the comic screen.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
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

  // Playback. Callbacks may stop, restart or replace the sequence: every
  // step looks again at `playing` after it fired one.
  using Callback = std::function<void()>;
  static constexpr int kCallbacks = 32;
  static constexpr int kFadeOutCheck = 26, kEnded = 27, kSkipped = 28, kEscaped = 29;
  static constexpr int kEscapeHoldTicks = 36;

  // The camera's moves; set by the game before play.
  struct CameraHooks {
    std::function<void(const int32_t* position, int16_t heading, int16_t pitch, int32_t frames, int32_t style)> place;
    std::function<void()> release;
    std::function<void()> tick;
  };

  // Where the skip list stands at a frame.
  struct SkipState {
    int32_t target = -1;       // the frame a skip jumps to; -1 ends the sequence
    int32_t escapeFrame = -1;  // the last escape point
    bool skippable = false;
    bool escapable = true;
    bool catchUpCameraNow = false;
    bool catchUpCameraAfterJump = true;
    bool catchUpTriggersNow = true;
    bool catchUpTriggersAfterJump = true;
  };

  // Binds callback n (0..31, others ignored), dropping the previous one.
  void setCallback(int n, Callback callback);
  // Calls a copy of callback n, so that it may rebind or drop itself.
  void fire(int n);
  void play(bool loop);
  // Ends playback at once with the end, skip or escape callback.
  void stop();
  // One frame; false when not (or no longer) playing.
  bool update(bool skipPressed, bool skipHeld, bool escape, bool keepGoing);
  void processCamera();
  void processTracks();
  // The trigger step of update on its own.
  void processCallbacks();
  // True when the skip ended the sequence.
  bool updateSkip(bool pressed, bool held, bool escape, bool keepGoing);
  SkipState skipState(int64_t frame) const;

  CameraHooks cameraHooks;
  Callback callbacks[kCallbacks];

  // Playback state. The frame counters are 64-bit: a skip point may lie at
  // the last frame a file can name, and playback goes one frame past it.
  bool playing = false;
  bool loop = false;
  int64_t currentFrame = -1;
  int64_t cameraFrame = 0;
  int64_t triggerFrame = 0;
  int32_t cameraKeyIndex = -1;
  int32_t triggerIndex = -1;
  int64_t endFrame = 0;
  int32_t cameraKeyCount = 0;
  bool skipping = false, escaped = false, caughtUp = false;
  int32_t holdTicks = 0;
  float fade = 0.0f;               // 1: the comic screen fully shown
  bool subtitlePrinting = false;  // set by the comic screen
  bool finishPrinting = false;    // read by the comic screen
  uint32_t plays = 0;             // counts play(): tells a step that a callback restarted it

 private:
  // Ends playback and fires the end (every trigger reached), escape or
  // skip callback; a looping sequence that the callback left stopped starts
  // again.
  void finish();
  void placeCamera(int32_t keyIndex);
  // The camera keys and hook ticks of the frames up to `upTo`. Frames after
  // the last camera key change nothing (every move ends at a key), so they
  // are passed over.
  void catchUpCamera(int64_t upTo);
  // The frame after the last camera key in use.
  int64_t cameraEnd() const;
  // The triggers of the frames up to `upTo`, going straight from one
  // trigger's frame to the next; false when a callback stopped or restarted
  // the sequence.
  bool catchUpTriggers(int64_t upTo);
  // The frame at which the next trigger fires; none (INT64_MAX) when its
  // frame has passed.
  int64_t nextTriggerFrame() const;
};

// The camera that follows a sequence's camera keys; the game's view uses it
// while it is active.
class SequenceCamera {
 public:
  enum Easing : int32_t { Cosine, Linear, EaseOut, EaseIn };

  // Frames 0 or less: placed at once. Otherwise a move from where the camera
  // stands, with the easing that the style names.
  void place(const int32_t* position, int16_t heading, int16_t pitch, int32_t frames, int32_t style);
  // One frame of the move.
  void tick();

  bool active = false;
  int32_t pos[3] = {};
  uint16_t yaw = 0;
  uint16_t pitch = 0;
  int32_t easing = Cosine;
  int32_t remaining = 0;
  int32_t total = 0;
  // Position x, y, z, then yaw and pitch.
  // In 64 bits: keys from a file may lie anywhere in 32.
  int64_t start[5] = {};
  int64_t difference[5] = {};  // target - start, angles wrapped to half a turn
  int64_t left[5] = {};        // what the linear easing has still to go

 private:
  void set(int i, int64_t value);
};
