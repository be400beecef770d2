/*
 * Runs the sinking-car minigame as fixed-point arithmetic, with most positions and speeds in
 * 1/4096 px of a 1024 x 768 design space. start loads the art and resets every field. The owner
 * then calls process once a tick, passes clicks to press and Q/E presses to shoulder, and calls
 * render each frame. Hits inside the swaying window throw shards and add cracks, and enough cracks
 * lead through Broken to Escaped. Water rising each tick leads instead to Drowned. Either ending
 * calls the result function once, after a short delay.
 */
#include "story/sinkingcar.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/assets.h"
#include "engine/gamefs.h"
#include "engine/hud.h"
#include "engine/le.h"
#include "engine/os_sdl.h"
#include "base/random.h"

namespace {

constexpr size_t kMinSprites = 7;
constexpr int kVolume = 127;
constexpr int kScancodeE = 8;
constexpr int kScancodeQ = 20;
constexpr uint16_t kKeyQ = 256;
constexpr uint16_t kKeyE = 512;
constexpr int32_t kHome[2] = {-40 * 4096, 388 * 4096};  // where the car sways around
constexpr int32_t kMaxSway = 3072;
// Water gains 9 on each Smashing tick, so it passes kWaterWarning on tick 428 (3852) and
// kWaterFull on tick 456 (4104).
constexpr int32_t kWaterRise = 9;
constexpr int32_t kWaterWarning = 3850;
constexpr int32_t kWaterFull = 4096;
constexpr int32_t kEndTicks = 20;
constexpr int kWaterLineIndex = 175;
constexpr size_t kWaterLineTable = 352;

// Picture-table entry of the car interior for each style 0 to 3; kWindow, kOutline and kOutlineAt
// use the same style index.
constexpr int kInterior[4] = {172, 171, 174, 173};
// The glass as two stacked rectangles in px from the car's position: left..right from top down to
// split, and left2..right2 from split down to bottom.
struct WindowArea {
  int left, top, right, split, left2, right2, bottom;
};
constexpr WindowArea kWindow[4] = {{85, 140, 520, 225, 200, 425, 320},
                                   {90, 140, 530, 275, 230, 405, 330},
                                   {100, 140, 550, 260, 230, 550, 310},
                                   {135, 140, 500, 220, 250, 460, 260}};
constexpr int kOutline[4] = {4, 3, 6, 5};
constexpr int kOutlineAt[4][2] = {{67, 121}, {58, 125}, {69, 118}, {121, 83}};
constexpr int kCrackSfx[6] = {575, 576, 577, 575, 576, 577};
constexpr uint16_t kCrackRotation[6] = {0xC000, 0x4000, 0x8000, 0xC000, 0x4000, 0x8000};
constexpr int kBubbleSfx[5] = {345, 346, 347, 348, 349};
constexpr int kExhaleSfx[4] = {462, 463, 464, 465};
constexpr int kInhaleSfx[4] = {559, 560, 561, 562};
constexpr int kMissSfx = 754;
constexpr int kLastCrackSfx = 578;
constexpr int kWarningSfx = 555;
constexpr int kGurgleSfx = 710;

// The live box of a glass shard, design px.
constexpr int kShardLeft = -32, kShardRight = 288, kShardTop = -32, kShardBottom = 224;
// A bubble dies outside this box, 1/4096 px.
constexpr int32_t kBubbleMinX = -131072, kBubbleMaxX = 4325376, kBubbleMinY = -131072, kBubbleMaxY = 3276800;
constexpr int32_t kBubbleGone = 819;

// Returns the draw minus half; callers pass n as twice half to get offsets on both sides of zero.
int signedDraw(unsigned n, int half) { return static_cast<int>(Rand32NonCritical(n)) - half; }

// 64-bit product with an arithmetic shift.
int32_t mulShift(int64_t a, int64_t b) { return static_cast<int32_t>((a * b) >> 12); }

}  // namespace

void SinkingCar::BubbleArea::init(int x_, int y_, int w_, int h_, int n, int period_) {
  x = x_ * 4096;
  y = y_ * 4096;
  w = w_ * 4096;
  h = h_ * 4096;
  frames = 0;
  period = static_cast<uint8_t>(period_);
  bubbles.assign(static_cast<size_t>(n), Bubble{});
}

bool SinkingCar::start(const std::string& dataDir, int style_, Result result) {
  active = false;
  style = std::clamp(style_, 0, 3);
  result_ = std::move(result);

  std::vector<uint8_t> textures;
  std::vector<uint8_t> pictures;
  if (!MinigameArt_ReadTables(textures, pictures)) return false;
  GameFs fs;
  MinigameArt loaded;
  if (!fs.open(dataDir) || !MinigameArt_Load(fs, "SS_SinkingCar.bin", kMinSprites, 0, textures, loaded))
    return false;
  // Byte offset of the style's 16-bit entry; for style 0, entry 172 is read at byte 344, so the
  // table needs at least 346 bytes.
  const size_t interiorAt = 2 * static_cast<size_t>(kInterior[style]);
  const bool holds = pictures.size() >= interiorAt + 2;
  const int interiorId = holds ? MinigameArt_U16(pictures, interiorAt) : 0;
  const int waterLineId =
      holds && pictures.size() >= kWaterLineTable ? MinigameArt_U16(pictures, 2 * kWaterLineIndex) : 0;
  // A failure here leaves the previous art, interior and water line in place, because they are
  // only replaced below.
  if (Assets_Texture(interiorId) == 0) return false;
  art = std::move(loaded);
  interior = interiorId;
  waterLine = waterLineId;

  cracks = 0;
  // The window breaks after cracksNeeded cracks, and each crack takes hitsToCrack in-window hits;
  // makeCrack draws hitsToCrack again for every crack.
  cracksNeeded = 4 + static_cast<int32_t>(Rand16NonCritical(4));
  hitsToCrack = 1 + static_cast<int32_t>(Rand16NonCritical(1));
  bigCracks = 0;
  car[0] = kHome[0];
  car[1] = kHome[1];
  velocity[0] = 4096;
  velocity[1] = 0;
  shake[0] = shake[1] = 0;
  shakeCount = 0;
  hint = 1;
  hintPhase = 1.0f;
  hintAlpha = 1.0f;
  lastShoulder = 0;
  crackList.clear();
  for (Shard& shard : shards) shard = Shard{};
  // makeCrack moves areas 0 and 1 to new cracks, and process runs them only once one or two cracks
  // exist; areas 2 to 4 are fixed spots that bubble for the whole game.
  areas[0].init(0, 0, 80, 80, 10, 8);
  areas[1].init(0, 0, 80, 80, 10, 8);
  areas[2].init(120, 650, 10, 10, 8, 15);
  areas[3].init(300, 600, 10, 10, 2, 16);
  areas[4].init(230, 620, 90, 70, 5, 35);
  nextGurgle = 0;
  nextBreath = 0;
  inhale = 0;
  breathing = 1;
  phase = Started;
  phaseTimer = 0;
  water = 0;
  warned = false;
  active = true;
  return true;
}

void SinkingCar::stop() {
  active = false;
  result_ = nullptr;
}

void SinkingCar::play(int sample, int volume) {
  if (sound) sound(sample, volume);
}

// stepPhase runs last, so a phase change made in this tick takes effect in the next tick's steps.
void SinkingCar::process(unsigned tick) {
  if (!active) return;
  stepShards();

  shake[0] = shake[1] = 0;
  if (shakeCount > 0) {
    const unsigned span = 2u * static_cast<unsigned>(shakeCount);
    shake[0] = signedDraw(span, shakeCount) * 4096;
    shake[1] = signedDraw(span, shakeCount) * 4096;
    --shakeCount;
  }

  if (cracks >= 1) processBubbles(areas[0]);
  if (cracks >= 2) processBubbles(areas[1]);
  sway(tick);
  sounds();
  if (hint) {
    hintAlpha = std::sin(hintPhase) * 0.4f + 0.6f;
    hintPhase += 0.2f;
  }
  for (int i = 2; i < 5; ++i) processBubbles(areas[i]);
  stepPhase();
}

// Each live shard keeps 3891/4096 of its speed per tick. Its position is in whole px, so the speed
// is shifted down by 12 before it is added.
void SinkingCar::stepShards() {
  for (Shard& shard : shards) {
    if (!shard.live) continue;
    --shard.life;
    shard.vx = mulShift(shard.vx, 3891);
    shard.vy = mulShift(shard.vy, 3891);
    shard.x += shard.vx >> 12;
    shard.y += shard.vy >> 12;
    if (shard.life <= 0 || shard.x < kShardLeft || shard.x > kShardRight || shard.y < kShardTop ||
        shard.y > kShardBottom)
      shard.live = 0;
  }
}

// Acts as a spring toward kHome. On two ticks of every four (bit 1 of tick set), each axis gets a
// push toward home. Position adds the clamped velocity on every tick, so the car rocks past home
// and back.
void SinkingCar::sway(unsigned tick) {
  if ((tick & 2) != 0) {
    for (int axis = 0; axis < 2; ++axis) {
      // A draw of 0 gives a push of 819, and a draw of 2047 gives (6143 * 819) >> 12 = 1228.
      const int32_t c = static_cast<int32_t>(((int64_t{Rand32Critical(2048)} + 4096) * 819) >> 12);
      velocity[axis] += car[axis] <= kHome[axis] ? c : -c;
      velocity[axis] = std::clamp(velocity[axis], -kMaxSway, kMaxSway);
    }
  }
  car[0] += velocity[0];
  car[1] += velocity[1];
}

// Water rises only while Smashing, so breaking the window stops it.
void SinkingCar::stepPhase() {
  switch (phase) {
    case Started:
    case 1:
      phase = Smashing;
      break;
    case Smashing:
      water += kWaterRise;
      if (water > kWaterWarning && !warned) {
        warned = true;
        play(kWarningSfx, kVolume);
      }
      if (water > kWaterFull) {
        breathing = 0;
        phase = Drowned;
        if (fade) fade(true, 20);
      }
      break;
    case Broken:
      // Broken waits for the fade that checkBroken began; with no fadeRunning set, it escapes at
      // once.
      if (fadeRunning && fadeRunning()) break;
      phase = Escaped;
      if (splash) splash();
      break;
    case Escaped:
    case Drowned:
      // phaseTimer counts from 0 to 20, so the result fires on the 21st tick spent in an ending.
      if (phaseTimer < kEndTicks) {
        ++phaseTimer;
        break;
      }
      {
        // result_ is emptied and active cleared before the call, so the result is heard once and
        // holdsResult() already reads false inside the callback.
        const Result result = std::exchange(result_, nullptr);
        active = false;
        result(phase == Escaped);
      }
      break;
    default:
      break;
  }
}

void SinkingCar::checkBroken() {
  if (cracks < cracksNeeded) return;
  if (fade) fade(true, 2);
  phase = Broken;
}

void SinkingCar::press(float x, float y, int w, int h) {
  if (!active || phase != Smashing || w <= 0 || h <= 0) return;
  // Scales window pixels to design space; x = 1000 in a 2048-wide window becomes 500.
  hitScreen(static_cast<int>(x * 1024.0f / static_cast<float>(w)), static_cast<int>(y * 768.0f / static_cast<float>(h)));
  checkBroken();
}

void SinkingCar::shoulder(int e) {
  if (!active || phase != Smashing) return;
  const uint16_t key = e != 0 ? kKeyE : kKeyQ;
  // e != 0 means E, so the check is on the Q scancode. Keys must alternate, and a press while the
  // other key is held down is ignored.
  if (Host_KeyDown(e != 0 ? kScancodeQ : kScancodeE) || key == lastShoulder) return;
  lastShoulder = key;
  const int x = 200 + static_cast<int>(Rand32NonCritical(170));
  const int y = 600 + static_cast<int>(Rand32NonCritical(62));
  hitScreen(x, y);
  checkBroken();
}

// Subtracts the car's px position from the point first. Example: style 0 with the car at home
// (-40, 388), a hit at (200, 600) gives (240, 212), which is inside the upper rectangle. Points
// exactly on split match neither rectangle.
bool SinkingCar::inWindow(int x, int y) const {
  const WindowArea& a = kWindow[style];
  const int rx = x - (car[0] >> 12);
  const int ry = y - (car[1] >> 12);
  return (rx > a.left && rx < a.right && ry > a.top && ry < a.split) ||
         (rx > a.left2 && rx < a.right2 && ry > a.split && ry < a.bottom);
}

void SinkingCar::hitScreen(int x, int y) {
  hint = 0;
  // A hit made while the previous hit's three-tick shake runs is dropped, misses included.
  if (shakeCount > 0) return;
  shakeCount = 3;
  if (!inWindow(x, y)) {
    play(kMissSfx, kVolume);
    return;
  }
  spawnShards(x, y);
  if (--hitsToCrack <= 0) makeCrack(x, y);
}

void SinkingCar::spawnShards(int x, int y) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    Shard* free = nullptr;
    for (Shard& shard : shards)
      if (!shard.live) {
        free = &shard;
        break;
      }
    if (free == nullptr) return;
    free->live = 1;
    free->x = x + (signedDraw(40960, 20480) >> 12);
    free->y = y + (signedDraw(40960, 20480) >> 12);
    const int16_t angle = static_cast<int16_t>(Rand32NonCritical(65536));
    // Speed is in 1/4096 px a tick, so 61440 is 15 px plus the random part; 65536 angle steps make
    // one full turn.
    const int64_t speed = int64_t{Rand32NonCritical(20480)} + 61440;
    const double a = static_cast<double>(angle) * 2.0 * std::numbers::pi / 65536.0;
    free->vx = static_cast<int32_t>((std::lround(std::sin(a) * 4096.0) * speed) >> 12);
    free->vy = static_cast<int32_t>((std::lround(std::cos(a) * 4096.0) * speed) >> 12);
    free->life = 6;
  }
}

void SinkingCar::makeCrack(int x, int y) {
  const int n = cracks;
  // The crack before the last is always big. Other cracks are big on a random draw while fewer
  // than three big ones exist.
  bool big = n + 2 == cracksNeeded;
  if (!big && bigCracks < 3 && Rand16NonCritical(3) != 0) big = true;
  if (big) ++bigCracks;
  BubbleArea& area = areas[n % 2];
  area.x = x * 4096;
  area.y = y * 4096;
  // Stored relative to the car, so render adds the car's position and the crack sways with the
  // glass. Cracks past the sixth get no rotation.
  crackList.push_back({big ? 1 : 2, x - (car[0] >> 12), y - (car[1] >> 12), n < 6 ? kCrackRotation[n] : uint16_t{0}});
  cracks = n + 1;
  hitsToCrack = 1 + static_cast<int32_t>(Rand16NonCritical(1));
  const int sample = cracks == cracksNeeded ? kLastCrackSfx : n < 6 ? kCrackSfx[n] : kLastCrackSfx;
  play(sample, kVolume);
}

// Every period ticks, at most one dead bubble is launched at a random px point in the area. Each
// live bubble wobbles, drifts and shrinks.
void SinkingCar::processBubbles(BubbleArea& area) {
  bool launchPending = false;
  if (++area.frames >= area.period) {
    area.frames = 0;
    launchPending = true;
  }
  for (Bubble& bubble : area.bubbles) {
    if (!bubble.live) {
      if (!launchPending) continue;
      launchPending = false;
      const int by = area.y / 4096 + static_cast<int>(Rand32NonCritical(static_cast<unsigned>(area.h / 4096)));
      const int bx = area.x / 4096 + static_cast<int>(Rand32NonCritical(static_cast<unsigned>(area.w / 4096)));
      launch(bubble, bx, by);
      continue;
    }
    const int32_t c = bubble.size;
    bubble.previousSize = bubble.size;
    // Spring on the wobble offset, pushed toward zero by d and scaled by half the size over 4096.
    // A full-size bubble keeps half each tick, and smaller ones are damped harder.
    const int32_t d = 4096 - c / 2;
    bubble.wobbleVX = static_cast<int32_t>((int64_t{c / 2} * (bubble.wobbleVX + (bubble.wobbleX < 1 ? d : -d))) >> 12);
    bubble.wobbleX += bubble.wobbleVX;
    bubble.wobbleVY = static_cast<int32_t>((int64_t{c / 2} * (bubble.wobbleVY + (bubble.wobbleY < 1 ? d : -d))) >> 12);
    bubble.wobbleY += bubble.wobbleVY;
    constexpr int64_t kCentreX = 512 * 4096;
    constexpr int64_t kCentreY = 384 * 4096;
    // Pulls the bubble toward the screen centre (512, 384). Each tick keeps 3891/4096 of the
    // vertical distance and 4075/4096 of the horizontal distance.
    bubble.y = static_cast<int32_t>(((bubble.y - kCentreY) * 3891 + kCentreY * 4096) >> 12);
    bubble.x = static_cast<int32_t>(((bubble.x - kCentreX) * 4075 + kCentreX * 4096) >> 12);
    // Size shrinks by 3891/4096 a tick, so a bubble launched at 4096 reaches kBubbleGone in
    // roughly thirty ticks; render scales by previousSize.
    if (c > 0) bubble.size = static_cast<int16_t>((c * 3891) >> 12);
    if (c <= 0 || bubble.size <= kBubbleGone || bubble.x < kBubbleMinX || bubble.x > kBubbleMaxX ||
        bubble.y < kBubbleMinY || bubble.y > kBubbleMaxY)
      bubble.live = 0;
  }
}

void SinkingCar::launch(Bubble& bubble, int x, int y) {
  bubble.live = 1;
  bubble.x = x * 4096;
  bubble.y = y * 4096;
  bubble.size = bubble.previousSize = 4096;
  bubble.wobbleX = signedDraw(8192, 4096);
  bubble.wobbleVY = signedDraw(8192, 4096);
  if (Rand32NonCritical(100) > 50) {
    const int sample = kBubbleSfx[Rand32NonCritical(5)];
    // Volume falls with the water: 127 at water 0, (127 * 2^24 - 4096 * 97 * 4096) >> 24 = 30 at
    // water 4096.
    play(sample, static_cast<int>((int64_t{127} * (1 << 24) - int64_t{water} * 97 * 4096) >> 24));
  }
}

void SinkingCar::sounds() {
  const int64_t t = clock ? clock() : OS_TimeMS();
  const int64_t m = std::min(water, 4055);
  if (nextGurgle < t) {
    // Water is capped at 4055 here. The gap to the next gurgle is 700 - m * 350 / 4096 ms, which
    // is 353 at the cap, and the volume grows from 90 to 126.
    nextGurgle = static_cast<int32_t>(t + ((int64_t{700} * (1 << 24) - m * 350 * 4096) >> 24));
    play(kGurgleSfx, static_cast<int>(((m * 37 * 4096) >> 24) + 90));
  }
  if (breathing && nextBreath < t) {
    int sample = 0;
    if (inhale) {
      // Gaps after inhales run from 600 ms down to 402 ms, and after exhales from 2000 ms down to
      // 911 ms, so breaths quicken as water rises; their volume grows from 20 to 125.
      nextBreath = static_cast<int32_t>(t + ((int64_t{600} * (1 << 24) - m * 200 * 4096) >> 24));
      sample = kInhaleSfx[Rand32NonCritical(4)];
    } else {
      nextBreath = static_cast<int32_t>(t + ((int64_t{2000} * (1 << 24) - m * 1100 * 4096) >> 24));
      sample = kExhaleSfx[Rand32NonCritical(4)];
    }
    play(sample, static_cast<int>(((m * 107 * 4096) >> 24) + 20));
    inhale = !inhale;
  }
}

// ---------------------------------------------------------------------------
// Drawing: design space stretched to the window.

void SinkingCar::render(int w, int h) const {
  // Shards, cracks and bubbles are drawn first, so the interior picture drawn after them covers
  // them wherever it is opaque.
  if (!active || w <= 0 || h <= 0) return;
  Hud_Begin(w, h);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Cracks, the interior and the outline follow this shaken car position; shards and bubbles use
  // screen positions.
  const int cx = (car[0] + shake[0]) >> 12;
  const int cy = (car[1] + shake[1]) >> 12;
  for (const Shard& shard : shards)
    if (shard.live) sprite(0, shard.x, shard.y, 0.2998046875f, 0, 1.0f, w, h);
  for (const Crack& crack : crackList) sprite(crack.sprite, crack.x + cx, crack.y + cy, 1.0f, crack.rotation, 1.0f, w, h);
  for (const BubbleArea& area : areas)
    for (const Bubble& bubble : area.bubbles)
      if (bubble.live)
        sprite(0, (bubble.x >> 12) + (bubble.wobbleX >> 12), (bubble.y >> 12) + (bubble.wobbleY >> 12),
               static_cast<float>(bubble.previousSize) / 4096.0f, 0, 1.0f, w, h);
  background(interior, cx, cy, w, h);
  background(waterLine, 0, 426, w, h);
  if (hint) sprite(kOutline[style], cx + kOutlineAt[style][0], cy + kOutlineAt[style][1], 1.0f, 0, hintAlpha, w, h);
  Hud_End();
}

// Draws the picture at its own pixel size, stretched from design space to the window; an unknown
// size becomes 1 x 1.
void SinkingCar::background(int id, int x, int y, int w, int h) const {
  if (id == 0) return;
  const unsigned texture = Assets_Texture(id);
  if (texture == 0) return;
  int tw = 1;
  int th = 1;
  if (!Assets_TextureSize(id, &tw, &th)) tw = th = 1;
  const float sx = static_cast<float>(w) / 1024.0f;
  const float sy = static_cast<float>(h) / 768.0f;
  Hud_Image(texture, static_cast<float>(x) * sx, static_cast<float>(y) * sy, static_cast<float>(tw) * sx,
            static_cast<float>(th) * sy, 0, 0, 1, 1, 1);
}

void SinkingCar::sprite(int index, int x, int y, float scale, uint16_t angle, float alpha, int w, int h) const {
  if (index < 0 || static_cast<size_t>(index) >= art.sprites.sprites.size()) return;
  const unsigned texture = Assets_Texture(art.textureId);
  if (texture == 0 || art.width <= 0 || art.height <= 0) return;
  const SpriteDef& def = art.sprites.sprites[static_cast<size_t>(index)];
  const float ox = def.xOffset();
  const float oy = def.yOffset();
  const float sw = static_cast<float>(def.width()) + 1.0f;
  const float sh = static_cast<float>(def.height()) + 1.0f;
  // Corners of the (width + 1) x (height + 1) rectangle around the sprite's offset point; that
  // point lands at (x, y), and rotation turns about it.
  const float corners[4][2] = {{-ox, -oy}, {sw - ox, -oy}, {sw - ox, sh - oy}, {-ox, sh - oy}};
  const double turn = std::numbers::pi / 32768.0;
  const float c = static_cast<float>(std::lround(std::sin(static_cast<double>(angle + 0x4000) * turn) * 4096.0)) / 4096.0f;
  const float s = static_cast<float>(std::lround(std::sin(static_cast<double>(angle) * turn) * 4096.0)) / 4096.0f;
  const float sx = static_cast<float>(w) / 1024.0f;
  const float sy = static_cast<float>(h) / 768.0f;
  float xy[4][2];
  for (int i = 0; i < 4; ++i) {
    const float px = corners[i][0];
    const float py = corners[i][1];
    // Angles use 65536 units to a turn, and c is the sine a quarter turn (0x4000) on. At angle
    // 0x4000, c = 0 and s = 1, so corner (px, py) goes to (py, -px) before scaling.
    xy[i][0] = (static_cast<float>(x) + (px * c + py * s) * scale) * sx;
    xy[i][1] = (static_cast<float>(y) + (py * c - px * s) * scale) * sy;
  }
  const float u0 = static_cast<float>(def.x()) / static_cast<float>(art.width);
  const float v0 = static_cast<float>(def.y()) / static_cast<float>(art.height);
  const float u1 = (static_cast<float>(def.x()) + sw) / static_cast<float>(art.width);
  const float v1 = (static_cast<float>(def.y()) + sh) / static_cast<float>(art.height);
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  MinigameArt_Quad(texture, xy, uv, alpha);
}
