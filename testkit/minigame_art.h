// The art of the hot-wiring minigame for the synthetic data folder: its
// sprite set, the always-loaded sprite set (only the give-up button, sprite
// 93, is drawn), their sheets as game.pak textures, the two panel pictures,
// and the two game.pak tables that name them (the sprite-texture table at
// directory byte 46, the picture table at byte 52). Each sprite is a plain
// shape in a colour of its own, so frames can be told apart by colour.
#pragma once

#include <cstdint>

#include "testkit/bytes.h"

namespace testkit {

struct HotWiringArt {
  // Colours (RGB) of the sprites and pictures.
  static constexpr uint8_t kTimerFill[3] = {40, 200, 60};
  static constexpr uint8_t kTimerFrame[3] = {30, 30, 30};
  static constexpr uint8_t kKey[3] = {230, 190, 40};       // sprite 3: first and last turn
  static constexpr uint8_t kKeyBack[3] = {120, 170, 230};  // sprite 2: the turn back
  static constexpr uint8_t kHandle[3] = {200, 40, 40};     // sprite 5: the screwdriver's handle
  static constexpr uint8_t kShaft[3] = {200, 200, 210};
  static constexpr uint8_t kLampA[3] = {255, 140, 0};      // sprite 6
  static constexpr uint8_t kLampB[3] = {255, 230, 60};     // sprite 7
  static constexpr uint8_t kHint[3] = {255, 255, 255};     // sprite 8
  static constexpr uint8_t kNight[3] = {255, 255, 180};    // sprite 9
  static constexpr uint8_t kBarrel[3] = {110, 110, 120};   // sprite 10
  static constexpr uint8_t kButton[3] = {220, 30, 30};     // shared sprite 93
  static constexpr uint8_t kPanel[3] = {50, 55, 65};       // the first picture
  static constexpr uint8_t kBezel[3] = {90, 70, 50};       // the second picture's border

  // SS_HotWire_Easy.bin (11 sprites, texture slot 0) and
  // SS_AlwaysLoaded.bin (97 sprites; sprite 93 in texture slot 1).
  static Bytes minigameSprites();
  static Bytes alwaysLoadedSprites();
  // The sheets and pictures as game.pak texture entries.
  static Bytes minigameSheet();
  static Bytes alwaysLoadedSheet();
  static Bytes panel();  // 415 x 370, opaque
  static Bytes bezel();  // 420 x 380, a border around a clear middle
  // The sprite-texture table (u16 count, then the texture of slot 0, 1 and
  // 2: the sinking car's sheet) and the picture table (u16 at bytes 156 and
  // 158; the loading screen's background at 174; the sinking car's four
  // interiors at 342..348 and its water line at 350).
  static Bytes spriteTextures(uint16_t minigameSheet, uint16_t alwaysLoadedSheet, uint16_t sinkingCarSheet);
  static Bytes pictures(uint16_t panel, uint16_t bezel, uint16_t interior, uint16_t waterLine,
                        uint16_t loadingBackground = 0);
};

// The art of the sinking-car minigame: SS_SinkingCar.bin (7 sprites in
// texture slot 2: a bubble that is also the glass shard, a big and a small
// crack, and the four window outlines of the hint), its sheet, one car
// interior shared by the four styles (opaque, with the window of style 0
// left clear) and the water line.
struct SinkingCarArt {
  static constexpr uint8_t kBubble[3] = {170, 220, 255};
  static constexpr uint8_t kBigCrack[3] = {250, 250, 250};
  static constexpr uint8_t kSmallCrack[3] = {200, 200, 160};
  static constexpr uint8_t kOutline[3] = {255, 200, 0};
  static constexpr uint8_t kDoor[3] = {90, 40, 40};
  static constexpr uint8_t kWater[3] = {20, 60, 120};

  static Bytes sprites();
  static Bytes sheet();
  static Bytes interior();   // 560 x 360
  static Bytes waterLine();  // 1024 x 342, translucent
};

}  // namespace testkit
