// HUD text: the story's text boxes, big texts and subtitles, laid out in a
// 1024 × 768 design space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/spriteset.h"

namespace HudText {

class Hud {
 public:
  // The big centred busted or wasted text.
  void displayBustedWasted(const std::u16string& text, int a, uint32_t duration, bool b, bool c);

  std::function<void(int sample, int volume)> sound;  // HUD sound callback
};

class Layout {
 public:
  // One layout step, with the clicked point in HUD space when there is one.
  void updateAndLayout(bool flag, const int* click);
};

class ScriptTextQueue {
 public:
  void update(bool flag);
};

// Maps a window pixel into HUD space.
void ScreenToHud(int x, int y, int width, int height, int* out);
// Registers the always-loaded sprites.
void SetAlwaysLoaded(const SpriteSet* sprites, uint32_t texture, int atlasWidth, int atlasHeight);
// One typewriter step of every printing sprite.
void UpdatePrinting(float rate);

}  // namespace HudText
