/*
 * Runs the hot-wiring panel as a state machine driven by ticks. start loads the panel's two sprite
 * sets and its backgrounds, and beginSlide resets every sprite and control. Each process call then
 * moves the play through Slide, Inserted, the three key turns and Done, using the pointer that
 * touch has stored in design space. click tests only the give-up button. render draws the sprites
 * layer by layer through a window mapping that keeps design x 1024 at the window's right edge.
 * finish delivers the (first, second) result at most once and deactivates the game, while stop
 * drops the result without calling it.
 */
#include "story/hotwiring.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/gamefs.h"
#include "engine/hud.h"
#include "engine/le.h"

namespace {

constexpr float kDesignWidth = 1024.0f;
constexpr float kDesignHeight = 768.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;
constexpr float kAngleTurn = -6.2831807f;  // the key sprite's turn per 65536
constexpr float kTurnDone = 0.0001f;

// The screwdriver slides from kLineA to kLineB, about 147 design units (128 across and 73 up). The
// key turns about kWinder and can be grabbed up to kKeyReach from it.
const StrokeVec kLineA{624, 720};
const StrokeVec kLineB{752, 647};
const StrokeVec kWinder{840, 590};
constexpr float kKeyReach = 100.0f;
constexpr float kInDistance = 3.0f;
constexpr float kSlideDecay = 0.8f;
constexpr float kHintLimit = 0.1f;

constexpr int kSoundInserted = 747;
constexpr int kSoundStarted = 401;
constexpr int kSoundClick = 557;
constexpr int kVolume = 127;

constexpr size_t kGameSprites = 11;
constexpr size_t kSharedSprites = 94;
constexpr int kGiveUpSprite = 93;
constexpr int kFillSprite = 0;
constexpr int kFrameSprite = 1;

// The give-up button, in design space.
constexpr float kButtonLeft = 662, kButtonRight = 746, kButtonTop = 446, kButtonBottom = 530;

enum SpriteSlot { S0, S1, S2, S3, S4, S5, S6, S7, S8 };

// The sprites after start: index, position, visible, layer (alpha 1, S8 0).
struct SpriteStart {
  int32_t index;
  float x, y;
  bool visible;
  int32_t layer;
};
constexpr SpriteStart kSpriteStarts[9] = {
    {5, 540, 646, true, 3},    // the screwdriver
    {8, 520, 626, true, 3},    // its hint
    {6, 715, 582, false, 5},   // shown at insertion, alternates with S3
    {7, 715, 582, false, 5},   //
    {3, 840, 590, false, 6},   // the key, first and last turn
    {2, 840, 590, false, 6},   // the key, turning back
    {10, 819, 572, false, 6},  // shown from insertion on
    {9, 654, 451, false, 5},   // a night-time success
    {93, 704, 488, true, 0},   // the give-up button (shared set)
};

// The left edge of the visible design space: the panel keeps to the
// window's right edge and a wider window shows more on the left.
int designLeft(int w, int h) {
  // Example: a 1280 x 720 window gives e = 1365 and d = 341. d is rounded toward zero to an even
  // 340, so the design x range is -340 to 1024. A 1024 x 768 window gives 0, and a taller window
  // gives a positive left edge.
  const unsigned e = static_cast<unsigned>(w) * 768u / static_cast<unsigned>(h);
  const int d = static_cast<int>(e) - 1024;
  return -(d - d % 2);
}

struct WindowMap {
  float left, sx, sy;
  float x(float designX) const { return (designX - left) * sx; }
  float y(float designY) const { return designY * sy; }
};

WindowMap windowMap(int w, int h) {
  const float left = static_cast<float>(designLeft(w, h));
  // For 1280 x 720, sx = 1280 / 1364, about 0.938, and sy = 720 / 768 = 0.9375, so the scale stays
  // nearly even.
  return {left, static_cast<float>(w) / (kDesignWidth - left), static_cast<float>(h) / kDesignHeight};
}

}  // namespace

bool HotWiring::start(const std::string& dataDir, int level, bool timer, Result result) {
  // The game is deactivated and any old result dropped first, so a start that fails leaves nothing
  // pending.
  active = false;
  result_ = nullptr;
  if (level != 1) return false;

  std::vector<uint8_t> textures;
  std::vector<uint8_t> pictures;
  if (!MinigameArt_ReadTables(textures, pictures)) return false;

  GameFs fs;
  Art minigame;
  Art always;
  if (!fs.open(dataDir) || !MinigameArt_Load(fs, "SS_HotWire_Easy.bin", kGameSprites, 0, textures, minigame) ||
      !MinigameArt_Load(fs, "SS_AlwaysLoaded.bin", kSharedSprites, kGiveUpSprite, textures, always))
    return false;
  // The art is moved in only after both sets have loaded, so a failed start keeps the art that was
  // there before.
  game = std::move(minigame);
  shared = std::move(always);
  // A background entry is read only when the picture table is long enough. Otherwise it stays 0,
  // and drawBackground skips 0.
  backgrounds[0] = pictures.size() > 157 ? MinigameArt_U16(pictures, 156) : 0;
  backgrounds[1] = pictures.size() > 159 ? MinigameArt_U16(pictures, 158) : 0;

  beginSlide(timer, std::move(result));
  return true;
}

void HotWiring::beginSlide(bool timer, Result result) {
  result_ = std::move(result);
  slideLine.initialise(kLineA, kLineB, 120, 120, 40);
  slide = {0.0f, 0.0f, slideLine.length};
  slideMomentum = StrokeMomentum(&slide, kSlideDecay);
  slideMomentum.coasting = 1;
  slideLine.variables[0] = &slideMomentum;
  slideLine.variables[1] = slideLine.variables[2] = nullptr;
  slideLine.reset();
  keyRing.reset();
  // The key ring is detached until insertion, so the key cannot be turned during the slide.
  for (StrokeVariable*& variable : keyRing.variables) variable = nullptr;
  key = {0.0f, 0.0f, 0.0f};
  keyOneWay = StrokeOneWay(&key, 0);

  for (int i = 0; i < 9; ++i) {
    const SpriteStart& s = kSpriteStarts[i];
    sprites[i] = {s.index, s.x, s.y, static_cast<uint8_t>(s.visible), 1.0f, 0, s.layer};
  }
  // Every sprite starts opaque except the give-up button, which process fades in.
  sprites[S8].alpha = 0.0f;
  giveUpFade = 0.0f;
  hint.current = 1.0f;
  lastQuarter = 0;
  timerCount = 0;
  timerLength = 300;
  timerStopped = false;
  timerShown = timer;
  state = Slide;
  touchDown = false;
  finished = false;
  active = true;
}

void HotWiring::stop() {
  active = false;
  result_ = nullptr;
}

void HotWiring::finish(bool first, bool second) {
  finished = true;
  active = false;
  Result result = std::exchange(result_, nullptr);
  if (result) result(first, second);
}

void HotWiring::play(int sample) {
  if (sound) sound(sample, kVolume);
}

void HotWiring::process(unsigned, float hour) {
  if (!active || finished) return;
  // Rises by 0.2 per tick, so the button is fully visible after 5 ticks.
  giveUpFade = std::min(1.0f, giveUpFade + 0.2f);
  sprites[S8].alpha = giveUpFade;

  // The timer counts only while shown and not yet stopped by the final turn. On tick 300 the
  // time-out hook runs and the result is the same (true, false) as a success.
  if (timerShown && !timerStopped && ++timerCount >= timerLength) {
    if (timeOut) timeOut();
    finish(true, false);
    return;
  }

  switch (state) {
    case Slide:
      stepSlide();
      break;
    case Inserted:
      stepInserted();
      break;
    case FirstTurn:
    case TurnBack:
    case LastTurn:
      // The turn back animates S5; the first and last turns animate S4.
      winding(state == TurnBack ? 1 : 0);
      if (stepTurn(hour)) return;  // no click after the final turn
      ratchet();
      break;
    // Reached one tick after the last turn, since stepTurn returned early on that tick.
    case Done:
      finish(true, false);
      break;
    default:
      break;
  }
}

void HotWiring::stepSlide() {
  slideLine.update(touchDown, !touchDown, touchX, touchY);
  slideMomentum.update();
  const StrokeVec p = slideLine.position(slide.value);
  // Offsetting the sprite's anchor by (84, 74) keeps the screwdriver's tip on the line point. The
  // hint sits 20 units further up and to the left.
  sprites[S0].x = std::trunc(p.x - 84.0f);
  sprites[S0].y = std::trunc(p.y - 74.0f);
  sprites[S1].x = sprites[S0].x - 20.0f;
  sprites[S1].y = sprites[S0].y - 20.0f;
  // The hint fades toward low while the slide is held or still coasting faster than 0.1, and back
  // toward high once it rests. At a step of 1/3 each fade takes three ticks.
  const bool moving = slideMomentum.coasting == 0 || slideMomentum.velocity > kHintLimit;
  hint.current = moving ? std::max(hint.low, hint.current - hint.step) : std::min(hint.high, hint.current + hint.step);
  sprites[S1].alpha = hint.current;

  // Insertion happens within 3 design units of kLineB, the end of the line. The slide sprites are
  // swapped for the inserted screwdriver and the key slot.
  if (std::hypot(p.x - kLineB.x, p.y - kLineB.y) < kInDistance) {
    sprites[S0].visible = sprites[S1].visible = 0;
    sprites[S2].visible = sprites[S6].visible = 1;
    play(kSoundInserted);
    state = Inserted;
    insertion = {};
  }
}

void HotWiring::stepInserted() {
  // At 1/30 per tick the pause after insertion lasts 30 ticks before the key can turn.
  insertion.progress = std::min(1.0f, insertion.progress + insertion.step);
  if (insertion.progress < 1.0f) return;
  keyRing.centreX = kWinder.x;
  keyRing.centreY = kWinder.y;
  keyRing.inner = 0.0f;
  keyRing.outer = kKeyReach;
  // Limits the key to one full counter-clockwise turn, from 0 down to -2π, clamping whatever value
  // it had.
  key = {std::clamp(key.value, -kTwoPi, 0.0f), -kTwoPi, 0.0f};
  keyOneWay.mode = 2;  // counter-clockwise only
  keyRing.variables[0] = &keyOneWay;
  keyRing.variables[1] = keyRing.variables[2] = nullptr;
  keyRing.reset();
  sprites[S4].visible = 1;
  state = FirstTurn;
}

void HotWiring::winding(int i) {
  keyRing.update(touchDown, !touchDown, touchX, touchY);
  // kAngleTurn is almost -2π, so a key value of -π/2 becomes 0.25 of 65536, which is 16384. At -2π
  // the value reaches about 65536 and wraps to about 0 in 16 bits, a full turn.
  sprites[S4 + i].angle = static_cast<uint16_t>(static_cast<int32_t>(key.value / kAngleTurn * 65536.0f));
}

bool HotWiring::stepTurn(float hour) {
  if (state == TurnBack) {
    // The turn back is complete only when the key is within 0.0001 of 0. Until then this state
    // waits.
    if (std::fabs(key.value) >= kTurnDone) return false;
    sprites[S5].visible = 0;
    keyRing.reset();
    keyOneWay.mode = 2;
    sprites[S4].visible = 1;
    state = LastTurn;
    return false;
  }
  // The first and last turns are complete only within 0.0001 of -2π.
  if (std::fabs(key.value + kTwoPi) >= kTurnDone) return false;
  sprites[S4].visible = 0;
  if (state == FirstTurn) {
    keyRing.reset();
    key.min = -kTwoPi;
    key.max = 0.0f;
    keyOneWay.mode = 0;  // clockwise only
    sprites[S5].visible = 1;
    state = TurnBack;
    return false;
  }
  sprites[S2].visible = sprites[S3].visible = 0;
  play(kSoundStarted);
  timerStopped = true;
  // The night sprite is shown before 7:00 or from 20:00 on the game clock.
  sprites[S7].visible = hour < 7.0f || hour >= 20.0f;
  state = Done;
  return true;
}

void HotWiring::ratchet() {
  // One click per quarter-turn boundary crossed. lastQuarter starts at 0, and a key value of -0.1
  // floors to -1, so the first counter-clockwise movement clicks at once.
  const auto quarter = static_cast<int32_t>(std::floor(key.value / kQuarterTurn));
  if (quarter != lastQuarter) {
    play(kSoundClick);
    lastQuarter = quarter;
  }
  // Truncation toward zero: a key value of -1.0 gives -1.27, then -1, which is odd, so S3 shows.
  // The two insertion sprites alternate every eighth of a turn.
  const auto eighth = static_cast<int64_t>(static_cast<double>(key.value) / (std::numbers::pi / 4.0));
  const bool odd = eighth % 2 != 0;
  sprites[S3].visible = odd;
  sprites[S2].visible = !odd;
}

void HotWiring::toApp(int x, int y, int w, int h, float& ax, float& ay) const {
  const float left = static_cast<float>(designLeft(w, h));
  // The inverse of windowMap's x mapping. On a 1280-wide window with left -340, pixel 640 maps to
  // 1364 * 0.5 - 340 = 342.
  ax = (kDesignWidth - left) * static_cast<float>(x) / static_cast<float>(w) + left;
  ay = static_cast<float>(y) * kDesignHeight / static_cast<float>(h);
}

void HotWiring::touch(bool down, int x, int y, int w, int h) {
  if (!active || w <= 0 || h <= 0) return;
  // The position changes only while the pointer is down, so a release keeps the last point
  // pressed.
  if (down) toApp(x, y, w, h, touchX, touchY);
  touchDown = down;
}

void HotWiring::click(int x, int y, int w, int h) {
  if (!active || finished || w < 1 || h < 1) return;
  float ax = 0.0f;
  float ay = 0.0f;
  toApp(x, y, w, h, ax, ay);
  // A half-open rectangle centred on the button sprite at (704, 488). Giving up reports (false,
  // true).
  if (ax >= kButtonLeft && ax < kButtonRight && ay >= kButtonTop && ay < kButtonBottom) finish(false, true);
}

// ---------------------------------------------------------------------------
// Drawing.

void HotWiring::render(int w, int h) const {
  if (!active || w <= 0 || h <= 0) return;
  Hud_Begin(w, h);
  // Drawn first, so it lies behind everything. Layers are drawn from 6 down to 0, so lower layers
  // end up on top.
  drawBackground(backgrounds[0], 609, 398, w, h);
  for (int layer = 6; layer >= 0; --layer) {
    for (int i = S0; i <= S7; ++i)
      if (sprites[i].layer == layer) drawSprite(game, sprites[i], w, h);
    if (layer == 6) drawTimer(w, h);
    // Drawn after the layer-2 sprites, so it covers every sprite on layers 2 to 6 and lies under
    // layers 1 and 0.
    if (layer == 2) drawBackground(backgrounds[1], 606, 390, w, h);
  }
  // The give-up button comes from the shared set and is drawn last, on top of everything.
  drawSprite(shared, sprites[S8], w, h);
  Hud_End();
}

void HotWiring::drawBackground(int id, float x, float y, int w, int h) const {
  if (id == 0) return;
  const unsigned texture = Assets_Texture(id);
  if (texture == 0) return;
  int tw = 1;
  int th = 1;
  Assets_TextureSize(id, &tw, &th);
  const WindowMap m = windowMap(w, h);
  Hud_Image(texture, m.x(x), m.y(y), static_cast<float>(tw) * m.sx, static_cast<float>(th) * m.sy, 0, 0, 1, 1, 1);
}

void HotWiring::drawSprite(const Art& art, const Sprite& sprite, int w, int h) const {
  // The negated alpha test also rejects a NaN alpha.
  if (!sprite.visible || sprite.index < 0 || static_cast<size_t>(sprite.index) >= art.sprites.sprites.size() ||
      !(sprite.alpha > 0.0f))
    return;
  const unsigned texture = Assets_Texture(art.textureId);
  if (texture == 0 || art.width <= 0 || art.height <= 0) return;
  const SpriteDef& def = art.sprites.sprites[static_cast<size_t>(sprite.index)];
  const float ox = def.xOffset();
  const float oy = def.yOffset();
  // The width and height are one less than the pixel size, so 1 is added to cover the whole cell.
  // The corners are offset so the sprite's x and y mark its anchor point.
  const float sw = static_cast<float>(def.width()) + 1.0f;
  const float sh = static_cast<float>(def.height()) + 1.0f;
  const float corners[4][2] = {{-ox, -oy}, {sw - ox, -oy}, {sw - ox, sh - oy}, {-ox, sh - oy}};
  const float u0 = static_cast<float>(def.x()) / static_cast<float>(art.width);
  const float v0 = static_cast<float>(def.y()) / static_cast<float>(art.height);
  const float u1 = (static_cast<float>(def.x()) + sw) / static_cast<float>(art.width);
  const float v1 = (static_cast<float>(def.y()) + sh) / static_cast<float>(art.height);
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};

  // The 16-bit angle becomes radians, and each corner is rotated about the anchor before it is
  // mapped to the window.
  const float a = static_cast<float>(sprite.angle) * kTwoPi / 65536.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const WindowMap m = windowMap(w, h);
  float xy[4][2];
  for (int i = 0; i < 4; ++i) {
    const float cx = corners[i][0];
    const float cy = corners[i][1];
    xy[i][0] = m.x(cx * c + cy * s + sprite.x);
    xy[i][1] = m.y(cy * c - cx * s + sprite.y);
  }
  MinigameArt_Quad(texture, xy, uv, sprite.alpha);
}

void HotWiring::drawTimer(int w, int h) const {
  if (!timerShown || finished || game.sprites.sprites.size() <= kFrameSprite) return;
  const unsigned texture = Assets_Texture(game.textureId);
  if (texture == 0 || game.width <= 0 || game.height <= 0) return;
  const WindowMap m = windowMap(w, h);
  const auto piece = [&](const SpriteDef& def, float x, float y, float pw, float ph) {
    const float u = static_cast<float>(def.x());
    const float v = static_cast<float>(def.y());
    const float tw = static_cast<float>(game.width);
    const float th = static_cast<float>(game.height);
    Hud_Image(texture, m.x(x), m.y(y), pw * m.sx, ph * m.sy, u / tw, v / th, (u + pw) / tw, (v + ph) / th, 1.0f);
  };
  const SpriteDef& frame = game.sprites.sprites[kFrameSprite];
  const SpriteDef& fill = game.sprites.sprites[kFillSprite];
  const float x = timerPos[0];
  const float y = timerPos[1];
  piece(frame, x, y, frame.width(), frame.height());
  // Uses the fixed 300 ticks: with timerCount 150 and a fill 200 texels wide, the bar shows its
  // left 100 texels.
  const float fillWidth = std::trunc(static_cast<float>(timerCount) / 300.0f * static_cast<float>(fill.width()));
  piece(fill, x + fillOffset[0], y + fillOffset[1], fillWidth, fill.height());
}
