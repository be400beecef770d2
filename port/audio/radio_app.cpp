// The radio app: the full-window music player the player opens with Tab in a
// radio vehicle. A carousel of station logos, the favourite stars of the
// selected station, the volume bar with its two buttons and a level display
// fed by the music analyser, laid out in a 480-unit-wide space drawn at the
// window's scale. While it is open the game and the effect sounds are
// paused; the music goes on.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/radio.h"
#include "audio/sound.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/plugins.h"

namespace {

// App space: 480 units across, y from -46 to 340.
constexpr float kAppWidth = 480.0f;
constexpr float kAppTop = -46.0f;
constexpr float kAppBottom = 340.0f;
// The window fit divides the height by 400 rather than by the 386 units from kAppTop to
// kAppBottom, which leaves a margin above and below.
constexpr float kScaleHeight = 400.0f;

// The carousel band, where presses choose stations and swipes move them.
constexpr float kBandTop = 55.0f;
constexpr float kBandBottom = 233.0f;
// A drag of at least 5 units from a press inside the band counts as a swipe; a release within 5
// units of the press in both axes counts as a click.
constexpr float kSwipeUnits = 5.0f;
constexpr int kLogoGap = 40;
constexpr int kNoLogoWidth = 127;
constexpr int kLogoY = 85;

constexpr int kStepsPerSecond = 30;
// The carousel moves in steps at 30 a second, with at most 4 steps waiting, so one long frame
// cannot make it jump far.
constexpr float kMaxPendingSteps = 4.0f;
// Any time this far back makes volumeAlpha count well past its 100-step hold, so the bar drops to
// its dim 0.4 at once.
constexpr double kVolumeDimmed = -10.0;
constexpr int kSwipeSample = 863;
constexpr int kSwipeVolume = 16;

// Sprites of SS_Radio.
constexpr int kStarsFrame = 17;
constexpr int kStar = 7;
constexpr int kVolumeBar = 20;
constexpr int kVolumeDown = 13;
constexpr int kVolumeUp = 15;

// SDL scancode numbers, matched against the scancode that key receives.
enum Scancode : int {
  kA = 4, kD = 7, kS = 22, kW = 26, kEscape = 41, kBackspace = 42, kTab = 43, kMinus = 45, kEquals = 46,
  kRight = 79, kLeft = 80, kDown = 81, kUp = 82, kPadMinus = 86, kPadPlus = 87,
};

// The level display: cell colours by row, and the reflection's colours,
// 4.12 scales and 4.12 height factors by row.
constexpr uint16_t kTopCols[10] = {0x2101, 0x2521, 0x2941, 0x2d61, 0x3181, 0x35a1, 0x39c2, 0x3de2, 0x4202, 0x4622};
constexpr uint16_t kRefCols[10] = {0x18c1, 0x18c1, 0x14a1, 0x14a1, 0x1081, 0x1081, 0x0c61, 0x0c61, 0x0841, 0x0841};
constexpr int32_t kRefScale[10] = {4096, 4219, 4383, 4588, 4833, 5120, 5448, 5816, 6226, 6595};
constexpr int32_t kRefRow[10] = {819, 983, 1147, 1311, 1475, 1638, 1802, 1966, 2130, 2294};
// Star positions from right to left: the first star is drawn at 273, each further one 26 units to
// its left.
constexpr int kStarX[5] = {273, 247, 221, 195, 169};

// A 15-bit colour (red in bits 0-4) as opaque 0xRRGGBBAA, each channel × 5.
unsigned colour15(uint16_t c) {
  // Each channel is at most 31, so it reaches at most 155 of 255; for example a red of 31 gives
  // 0x9b.
  const unsigned r = (c & 31u) * 5, g = ((c >> 5) & 31u) * 5, b = ((c >> 10) & 31u) * 5;
  return r << 24 | g << 16 | b << 8 | 0xffu;
}

bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Wraps negative values as well: wrapInto(-1, 5) is 4. The size must not be zero.
int wrapInto(int v, int size) { return ((v % size) + size) % size; }

// Linear search on the little-endian id in each definition's first two bytes; returns the first
// match, or null when there is none.
const SpriteDef* findSprite(const SpriteSet& set, int id) {
  for (const SpriteDef& def : set.sprites) {
    if (le16(&def.bytes[0]) == id) return &def;
  }
  return nullptr;
}

}  // namespace

// ---- layout ------------------------------------------------------------------

Radio::AppView Radio::appView(int width, int height) {
  // Fits the 480 × 400 space into the window and centres it. For 960 × 600 the scale is min(2,
  // 1.5) = 1.5, offsetX is (960 − 720) / 2 = 120, and offsetY is (600 − 510) / 2 + 15 = 60.
  AppView v;
  v.scale = std::min(width / kAppWidth, height / kScaleHeight);
  v.offsetX = (width - kAppWidth * v.scale) / 2;
  v.offsetY = (height - kAppBottom * v.scale) / 2 + 10 * v.scale;
  return v;
}

// Position of a station in the carousel, or -1 when it was unavailable when the app opened.
int Radio::carouselEntry(int station) const {
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] == station) return static_cast<int>(k);
  }
  return -1;
}

// ---- opening and closing ------------------------------------------------------

void Radio::openApp(bool open, Game& game) {
  if (!open || !inRadioVehicle(game)) {
    closeApp(game);
    return;
  }
  // Opening twice does nothing, so the carousel is not rebuilt while the app is shown.
  if (appOpen || stations.empty()) return;
  appOpen = true;
  moving = false;
  dragging = false;
  swiped = false;
  pressX = pressY = 0;
  game.paused = true;
  Plugins_RefreshMouseCapture();
  Audio_SetSfxPaused(true);

  // Lays available stations side by side, each logo followed by a 40-unit gap. A station without a
  // logo takes 127 units. Widths 100 and 127 give slots at 0 and 140 and a total of 307.
  order.clear();
  slotX.clear();
  slotWidth.clear();
  int total = 0;
  for (size_t i = 0; i < stations.size(); ++i) {
    if (!stations[i].available) continue;
    const SpriteDef* logo = findSprite(logos, stations[i].spriteId);
    const int w = logo ? logo->width() : kNoLogoWidth;
    order.push_back(static_cast<int32_t>(i));
    slotX.push_back(total);
    slotWidth.push_back(w);
    total += w + kLogoGap;
  }
  carouselWidth = total;
  const int entry = carouselEntry(selected);
  // Starts at the selected station's slot, so nothing travels on opening; starts at 0 when that
  // station is not in the carousel.
  carouselPos = entry >= 0 ? slotX[static_cast<size_t>(entry)] : 0;
  carouselDir = 1;
  stepAccumulator = 0;
  // Resets the frame clock, so time from before the app opened adds no carousel steps.
  lastFrameTime = OS_TimeAccurate();
}

// ---- keys, clicks and the pointer ---------------------------------------------

bool Radio::key(int scancode, Game& game) {
  if (stations.empty()) return false;
  if (!appOpen) {
    // Closed, only Tab in a radio vehicle is taken; a true return means the key was used.
    if (scancode != kTab || !inRadioVehicle(game)) return false;
    openApp(true, game);
    return true;
  }
  switch (scancode) {
    case kA:
    case kLeft: appStation(-1, game); break;
    case kD:
    case kRight: appStation(+1, game); break;
    case kS:
    case kMinus:
    case kDown:
    case kPadMinus: appVolume(-1); break;
    case kW:
    case kEquals:
    case kUp:
    case kPadPlus: appVolume(+1); break;
    case kEscape:
    case kBackspace:
    case kTab: openApp(false, game); break;
    default: break;
  }
  // While the app is open every key is taken, including keys bound to nothing here.
  return true;
}

bool Radio::appKey(int scancode, Game& game) { return key(scancode, game); }

// Also records the time, so the volume bar brightens and later fades again.
void Radio::appVolume(int delta) {
  volume(delta);
  volumeShownAt = OS_TimeAccurate();
}

// Hit zones in app units. In the bottom strip (y ≥ 312), x ≤ 90 closes the app; y from 312 to 321
// with larger x falls through to the volume row, and lower points do nothing. Volume buttons lie
// at x 160–207 and 272–319. In the band, x left of 177 steps back, x right of 304 steps forward,
// and the centre does nothing.
void Radio::appClick(float x, float y, Game& game) {
  if (!within(x, 0, kAppWidth) || !within(y, kAppTop, kAppBottom)) return;
  if (y >= 312) {
    if (x <= 90) {
      openApp(false, game);
      return;
    }
    if (y > 321) return;
  }
  if (y >= 270) {
    if (within(x, 160, 207)) appVolume(-1);
    else if (within(x, 272, 319)) appVolume(+1);
    return;
  }
  if (!within(y, kBandTop, kBandBottom)) return;
  if (x < 177) appStation(-1, game);
  else if (x > 304) appStation(+1, game);
}

// Called each frame with the button state; `dragging` keeps the previous frame's state. A reported
// click without the button held is handled at once. A held button records the press on its first
// frame. After that, a horizontal move of 5 units from a press inside the band steps once against
// the drag direction, so dragging right goes back; `swiped` allows one step per press. A release
// near the press acts as a click.
void Radio::appPointer(float x, float y, bool down, bool clicked, Game& game) {
  if (clicked && !down) {
    dragging = false;
    swiped = false;
    pressX = pressY = 0;
    appClick(x, y, game);
    return;
  }
  if (down) {
    if (!dragging) {
      pressX = x;
      pressY = y;
      swiped = false;
    } else if (within(pressX, 0, kAppWidth) && within(pressY, kBandTop, kBandBottom) && !swiped &&
               std::fabs(x - pressX) >= kSwipeUnits) {
      appStation(x > pressX ? -1 : +1, game);
      swiped = true;
      TheSound().playHud(kSwipeSample, kSwipeVolume);
    }
  } else if (dragging && !swiped && within(pressX, 0, kAppWidth) && std::fabs(x - pressX) <= kSwipeUnits &&
             std::fabs(y - pressY) <= kSwipeUnits) {
    appClick(x, y, game);
  }
  dragging = down;
}

// ---- the carousel ---------------------------------------------------------------

void Radio::appStation(int direction, Game& game) {
  // Walks from the selection in `direction`, wrapping, for up to `count` stations. When no other
  // station is available the walk comes back to the selection itself.
  const bool wasMoving = moving;
  const int before = selected;
  const int count = static_cast<int>(stations.size());
  int at = selected;
  int found = -1;
  for (int i = 0; i < count; ++i) {
    at = wrapInto(at + direction, count);
    if (stations[static_cast<size_t>(at)].available) {
      found = at;
      break;
    }
  }
  if (found >= 0) {
    moving = true;  // the station starts when the carousel arrives
    select(found, game);
  }
  // When nothing was found or the selection stayed the same, `moving` keeps its earlier value.
  if (found < 0 || selected == before) moving = wasMoving;
  volumeShownAt = kVolumeDimmed;

  const int entry = carouselEntry(selected);
  if (entry < 0) return;
  // Picks the shorter way round. With width 600, slot 500 and position 0 the difference of 500 is
  // over half the width, so the direction is −1 and the carousel passes through the wrap.
  const int diff = slotX[static_cast<size_t>(entry)] - carouselPos;
  const int nearer = diff <= 0 ? -1 : +1;
  carouselDir = std::abs(diff) <= carouselWidth / 2 ? nearer : -nearer;
}

// One step: covers a quarter of the remaining distance, truncated, in the chosen direction. When
// the distance that way is over half the width, the full width is added so the step takes the wrap
// path. Within 3 units `moving` is cleared and sync runs. Since 3 / 4 truncates to 0, the carousel
// can rest up to 3 units off the slot.
void Radio::advanceCarousel(Game& game) {
  const int entry = carouselEntry(selected);
  if (entry < 0 || carouselWidth <= 0) return;
  int diff = slotX[static_cast<size_t>(entry)] - carouselPos;
  int g = carouselDir * std::abs(diff);
  if (std::abs(g) > carouselWidth / 2) {
    diff += g < 0 ? -carouselWidth : carouselWidth;
    g = carouselDir * std::abs(diff);
  }
  if (g >= -3 && g <= 3 && moving) {
    moving = false;
    sync(game);
  }
  carouselPos = wrapInto(carouselPos + g / 4, carouselWidth);
}

// ---- what it shows ----------------------------------------------------------------

int Radio::favoriteStars(int station) const {
  auto counts = [&](int i) {
    if (carouselEntry(i) < 0) return false;
    const Station& s = stations[static_cast<size_t>(i)];
    return s.file >= 0 && s.listened > 0;
  };
  if (!counts(station)) return 0;
  const double mine = stations[static_cast<size_t>(station)].listened;
  int stars = 1;
  for (int other : order) {
    if (!counts(other)) continue;
    const double theirs = stations[static_cast<size_t>(other)].listened;
    if (theirs < mine || (theirs == mine && other < station)) ++stars;
  }
  return std::min(stars, 5);
}

// Counts 30ths of a second since the last change. Alpha rises from 0.4 by 0.1 a step to 1, holds
// until step 100 (about 3.3 s), then falls by 0.1 a step back to 0.4.
float Radio::volumeAlpha(double now) const {
  const int a = static_cast<int>(std::max(now - volumeShownAt, 0.0) * kStepsPerSecond);
  if (a < 100) return std::min(0.4f + 0.1f * a, 1.0f);
  return std::max(1.0f - 0.1f * (a - 100), 0.4f);
}

void Radio::sprite(int id, float x, float y, float scale, float alpha) const {
  const SpriteDef* def = findSprite(logos, id);
  // Draws nothing when the id is not in SS_Radio or the sheet texture is not loaded.
  if (!def || logoTexture == 0 || logoTextureWidth <= 0 || logoTextureHeight <= 0) return;
  const float tw = static_cast<float>(logoTextureWidth), th = static_cast<float>(logoTextureHeight);
  Hud_Image(logoTexture, x, y, def->width() * scale, def->height() * scale, 2.0f * def->x() / tw,
            2.0f * def->y() / th, 2.0f * (def->x() + def->width()) / tw, 2.0f * (def->y() + def->height()) / th,
            alpha);
}

// The anchor point of the sprite lands on (x, y).
void Radio::drawPdaSprite(const PdaSprite& s, float x, float y) {
  if (s.texture == 0) return;
  Hud_Image(s.texture, x - s.anchorX, y - s.anchorY, static_cast<float>(s.width), static_cast<float>(s.height),
            s.left, s.top, s.right, s.bottom, 1.0f);
}

// ---- the frame ---------------------------------------------------------------------

void Radio::drawLevels() const {
  // Eight analyser bands give levels 0–9 as sqrt(band × 64) × 9, truncated and capped. A band of
  // 0.01 gives 7; 0.25 gives 36, capped to 9. Cells are 44 units apart and rise 16 units each from
  // y 220.
  float bands[8] = {};
  Audio_MusicBands(bands);
  int level[8];
  for (int b = 0; b < 8; ++b) {
    level[b] = std::min(static_cast<int>(std::sqrt(std::max(bands[b], 0.0f) * 64) * 9), 9);
    for (int c = 0; c < level[b]; ++c) Hud_Rect(84.0f + 44 * b, 220.0f - 16 * c, 40, 12, colour15(kTopCols[c]));
  }
  // The reflection in 4.12 fixed point, starting at y 232. Row r shows a cell only for bands whose
  // level is above r, mirroring the cells above. The width is scale × 5 / 512, rounded down to
  // even; for 4096 that is 40. The left edge moves back by (scale − 1) × 176 units, so wider rows
  // spread out both ways.
  int64_t y = int64_t{226} << 12;
  for (int r = 0; r < 10; ++r) {
    const int64_t s = kRefScale[r], rowFactor = kRefRow[r];
    const int width = static_cast<int>((s * 5) >> 9) & ~1;
    const int height = static_cast<int>((rowFactor * 3) >> 10) & ~1;
    for (int b = 0; b < 8; ++b) {
      if (level[b] <= r) continue;
      const int64_t x = (int64_t{84} << 12) - (s - 4096) * 176 + int64_t{b} * 44 * s;
      Hud_Rect(static_cast<float>(x >> 12), 6.0f + static_cast<float>(y >> 12), static_cast<float>(width),
               static_cast<float>(height), colour15(kRefCols[r]));
    }
    y += 16 * rowFactor;
  }
}

// Places the selected logo's slot centred on 240 when the carousel rests there. Each entry's x is
// wrapped once by the total width. Alpha falls linearly to 0 at 240 units from that spot, and a
// logo is drawn only when part of it lies within 0–480.
void Radio::drawCarousel() const {
  const int selectedEntry = carouselEntry(selected);
  const int base = selectedEntry >= 0 ? 240 - slotWidth[static_cast<size_t>(selectedEntry)] / 2 : 240;
  for (size_t k = 0; k < order.size(); ++k) {
    int x = slotX[k] + base - carouselPos;
    if (x < -128) x += carouselWidth;
    else if (x >= carouselWidth - 127) x -= carouselWidth;
    const float alpha = 1.0f - static_cast<float>(std::min(std::abs(base - x), 240)) / 240.0f;
    const int spriteId = stations[static_cast<size_t>(order[k])].spriteId;
    const SpriteDef* logo = findSprite(logos, spriteId);
    const int logoWidth = logo ? logo->width() : 0;
    if (alpha > 0 && x > -logoWidth && x < kAppWidth) sprite(spriteId, static_cast<float>(x), kLogoY, 1.0f, alpha);
  }
}

const char* Radio::heading() const { return title.empty() ? "Music Player" : title.c_str(); }

void Radio::renderApp(int width, int height, Game& game) {
  if (!appOpen) return;
  // Leaving the vehicle closes the app on the next frame.
  if (!inRadioVehicle(game)) {
    closeApp(game);
    return;
  }
  countListening();
  const AppView view = appView(width, height);
  int mx = 0, my = 0;
  Host_GetMouse(&mx, &my);
  // Mouse position converted to app units; appPointer may close the app, hence the check after it.
  appPointer((mx - view.offsetX) / view.scale, (my - view.offsetY) / view.scale, Host_MouseDown(0),
             Plugins_LeftClicked(), game);
  if (!appOpen) return;

  // Clears the whole window to black before the app transform applies.
  Hud_Rect(0, 0, static_cast<float>(width), static_cast<float>(height), 0x000000ffu);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(view.offsetX, view.offsetY, 0);
  glScalef(view.scale, view.scale, 1);

  drawLevels();

  const double now = OS_TimeAccurate();
  // Each frame adds its elapsed time × 30, at most 4 per frame and at most 4 in all. At 60 fps
  // that adds 0.5 a frame, so the carousel takes one step every other frame.
  stepAccumulator = std::min(stepAccumulator + std::min(static_cast<float>((now - lastFrameTime) * kStepsPerSecond),
                                                        kMaxPendingSteps),
                             kMaxPendingSteps);
  lastFrameTime = now;
  while (stepAccumulator >= 1.0f) {
    stepAccumulator -= 1.0f;
    advanceCarousel(game);
  }
  drawCarousel();

  // Stars are shown only for a station with a track, never for the extra station.
  if (validStation(selected) && stations[static_cast<size_t>(selected)].file >= 0) {
    sprite(kStarsFrame, 181, 246, 2.35009765625f, 1.0f);
    const int stars = favoriteStars(selected);
    for (int k = 0; k < stars; ++k) sprite(kStar, static_cast<float>(kStarX[k]), 250, 2.0f, 1.0f);
  }
  const float alpha = volumeAlpha(now);
  sprite(kVolumeBar, 208, 270, 1.0f, alpha);
  // Level 0 shows only the empty bar; level n draws the settings table's sprite n − 1 over it.
  if (volumeLevel > 0) sprite(tables.settings[static_cast<size_t>(volumeLevel - 1)], 208, 270, 1.0f, alpha);
  sprite(kVolumeDown, 176, 288, 1.0f, 1.0f);
  sprite(kVolumeUp, 272, 288, 1.0f, 1.0f);

  drawPdaSprite(pdaSprites[0], 8, -32);
  const char* heading = this->heading();
  Hud_Text(240 - Hud_TextWidth(heading, 1.0f) / 2, -34, 1.0f, 0xffffffffu, heading);
  // The second sprite's bottom edge sits 4 units above the app's bottom at 340.
  drawPdaSprite(pdaSprites[1], 8, static_cast<float>(340 - pdaSprites[1].height - 4));

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
