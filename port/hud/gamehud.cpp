/*
 * Runs the in-game HUD: it loads the radar map and the always-loaded sprite sheet, updates its
 * state once per game tick and draws in window pixels. process moves the radar flash, the
 * wanted-star scales and blink, and the cash meter forward at most once per tick. render reads
 * that same state and draws the radar, the stars and the cash in that order, scaling a
 * 768-unit-high layout to the window height. The radar draws its frame, a dark disc and the health
 * and armour arcs. It then draws the map tiles clipped by the stencil to the inner disc, the
 * heading arrow, the north marker and the blips. render draws nothing while there is no sheet
 * texture or the map is empty.
 */
#include "hud/gamehud.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "audio/sound.h"
#include "engine/assets.h"
#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/hud.h"
#include "engine/pak.h"
#include "engine/picture.h"
#include "game/game.h"

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kDirectoryMin = 46;  // the radar's slot is at byte 44
constexpr float kRadarWindow = 75.0f;   // map pixels from the centre to the rim
// The per-tick change of a star's scale: a star popped in at 2 takes eleven ticks to settle at 1.
constexpr float kStarStep = 0.099853516f;
constexpr int kCashSample = 403;
constexpr int kCashVolume = 20;
constexpr uint32_t kCashColour = 0x00FC85FFu;
constexpr uint32_t kLabelColour = 0x101010FFu;

// The rate a roll over d gains each tick: about d / 500 units a tick more,
// d / 100 for small and falling sums. The product needs more than 64 bits
// for sums beyond half a million.
int64_t rateStep(int64_t d) {
  // After the 2^44 shift and the final >> 20, this leaves d * 4096 / 500 or d * 4096 / 100 in the
  // 20.12 rate. For example, d = 1000 gives 2^33 >> 20 = 8192, which is two units a tick.
  const __int128 divisor = d > 4 ? 2048000 : 409600;
  return int64_t((__int128{d} * (__int128{1} << 44)) / divisor >> 20);
}

// Splits 0xRRGGBBAA into the current GL colour, with the alpha channel multiplied by alpha.
void setColour(uint32_t colour, float alpha = 1.0f) {
  glColor4f(float(colour >> 24) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
            float(colour & 0xFF) / 255.0f * alpha);
}

// A 15-bit marker colour (red in the low bits) as 0xRRGGBBAA.
uint32_t expand15(uint16_t c) {
  // Each 5-bit channel is multiplied by 8 and alpha is fixed at 0xF8, so 0x001F (full red) becomes
  // 0xF80000F8.
  return uint32_t(c & 31) * 8 << 24 | uint32_t((c >> 5) & 31) * 8 << 16 | uint32_t((c >> 10) & 31) * 8 << 8 | 0xF8;
}

// "$1234", with the minus sign after the dollar.
std::string dollars(int64_t value) {
  // For example, -5 gives "$-5".
  return value < 0 ? "$-" + std::to_string(-value) : "$" + std::to_string(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// The cash meter.

void CashMeter::setRate(int64_t value) {
  // The callers sum in 64 bits; this keeps the result inside int32 instead of letting it wrap.
  rate = int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Sums above half a million add a fixed 4096000 (1000 units a tick). That is exactly what rateStep
// gives at 500000, so the step has no jump at the cut.
void CashMeter::accelerate(int64_t d) { setRate(int64_t{rate} + (d > 500000 ? 4096000 : rateStep(d))); }

bool CashMeter::step(int32_t money, bool silent) {
  // An unchanged value raises hold by 2, up to kHidden. Starting from 0, the counter slides out of
  // sight in 21 ticks.
  if (shown == money) {
    hold = std::min(hold, kHidden - 2) + 2;
    rolling = false;
    return false;
  }
  previous = shown;
  rolling = false;
  const int32_t oldHold = hold;
  // A change that follows a still stretch must first bring hold down. From kHidden, the counter
  // waits twenty ticks (old hold 42 down to 4) while it slides back in, and only then does the
  // roll move.
  hold = std::max(hold - 2, 0);
  if (oldHold >= 3) {
    // Still waiting: the value stays, the rate keeps growing.
    accelerate(int64_t{target} - start);
    return false;
  }
  if (money == target) {
    // Adds the integer part of the 20.12 rate, then stops at the money from either side so the
    // roll never overshoots. A negative rate rolls the counter down.
    int64_t next = int64_t{shown} + (rate >> 12);
    if (shown < money) next = std::min<int64_t>(next, money);
    if (shown > money) next = std::max<int64_t>(next, money);
    next = std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // The acceleration is based on the whole roll measured from start, not on what remains, so the
    // speed keeps growing until the end.
    accelerate(int64_t{money} - start);
    const bool changed = next != shown;
    shown = int32_t(next);
    // rolling stays true until the step that lands on the money, so the difference stays on screen
    // through the last moving tick.
    rolling = !silent && next != money;
    return changed;
  }
  // A new roll starts from where the counter stands.
  target = money;
  start = shown;
  const int64_t d = int64_t{money} - shown;
  setRate(d > 500000 ? 4096000 : rateStep(d));
  rolling = !silent;
  return false;
}

// Returns a power of ten with the value's digit count, so 4321 gives 1000. Values below 10,
// negatives included, give 0; 100000000 and above give 10000000.
int32_t CashMeter::widthTemplate(int32_t value) {
  if (value < 10) return 0;
  if (value > 99999999) return 10000000;
  if (value >= 1000000) return 1000000;  // eight digits measure as seven
  int32_t t = 10;
  while (value >= t * 10) t *= 10;
  return t;
}

// ---------------------------------------------------------------------------
// Loading.

bool GameplayHud::init(const std::string& dataDir) {
  // Calling shutdown first lets init run again without keeping the previous texture. Every failure
  // below calls it too, so nothing half-loaded stays.
  shutdown();
  std::vector<uint8_t> bytes;
  if (!Pak_ReadDirectoryEntry(Assets_Pak(), PakSlot::Radar, kDirectoryMin, bytes) || !map.load(bytes)) {
    shutdown();
    return false;
  }
  GameFs fs;
  fs.open(dataDir);  // a loose file serves even without the archive pair
  RgbaPicture picture;
  // Both the sprite list and its picture must load. The list is read through the game filesystem;
  // the picture is read straight from the data directory.
  if (!fs.read("SS_AlwaysLoaded.bin", bytes) || !alwaysLoaded.parse(bytes) ||
      !Data_ReadAll(dataDir + "/ss_alwaysloaded.png", bytes) || !Picture_Decode(bytes, picture)) {
    shutdown();
    return false;
  }
  // sprite divides by atlasWidth and atlasHeight to get texture coordinates.
  alwaysLoadedTexture = Picture_Upload(picture);
  atlasWidth = picture.width;
  atlasHeight = picture.height;
  return true;
}

void GameplayHud::shutdown() {
  if (alwaysLoadedTexture != 0) {
    // Copied into a GLuint because glDeleteTextures takes a pointer to that type.
    const GLuint texture = alwaysLoadedTexture;
    glDeleteTextures(1, &texture);
  }
  alwaysLoadedTexture = 0;
  atlasWidth = atlasHeight = 0;
  alwaysLoaded = SpriteSet{};
  map.clear();
}

// ---------------------------------------------------------------------------
// The tick.

void GameplayHud::process(Game& game) {
  // Frames can outnumber ticks. Comparing with the last tick seen keeps the flash, stars and cash
  // from advancing more than once per tick.
  if (game.tickCount == lastTick) return;
  lastTick = game.tickCount;
  processFlash(game);
  if (game.wanted.loaded) processStars(game);
  // The sound plays on each tick that the shown sum actually moves.
  if (cash.step(game.money, false)) TheSound().playHud(kCashSample, kCashVolume);
}

void GameplayHud::processFlash(const Game& game) {
  const WantedManager& wanted = game.wanted;
  int style = 0;  // untinted
  if (wanted.loaded && !wanted.inGrace() && wanted.level != 0) {
    // Sighted means a cop saw the player within the last five ticks. Chased means at least two
    // stars remain after the take-downs are counted off.
    const bool sighted = game.tickCount - wanted.copSeenTick < 5;
    const bool chased = wanted.level - wanted.starsTakenDown(wanted.takeDowns) >= 2;
    style = chased || sighted ? 5 : 1;  // blue and red, or steady blue
  }
  flash.setStyle(style, 12);
  flash.process();
  flash.stepTint();
}

void GameplayHud::processStars(const Game& game) {
  const WantedManager& wanted = game.wanted;
  for (float& scale : starScales) {
    // Popped stars shrink back to 1. Shrinking stars drop to 0 once less than a step is left: from
    // 0.89990234, nine steps leave about 0.0012 and the tenth clears it.
    if (scale > 1.0f) {
      scale = std::max(scale - kStarStep, 1.0f);
    } else if (scale < 1.0f) {
      scale = scale < kStarStep ? 0.0f : scale - kStarStep;
    }
  }
  const int32_t level = wanted.level;
  if (level != lastLevel) {
    // New stars pop in at twice their size; stars that go shrink away.
    for (int i = 0; i < kStars; ++i) {
      // Stars kept from the last level snap back to full size; only those beyond lastLevel pop in.
      // A star already at 0 stays gone instead of shrinking again.
      if (i < level) {
        starScales[i] = i < lastLevel ? 1.0f : 2.0f;
      } else if (starScales[i] != 0.0f) {
        starScales[i] = 0.89990234f;
      }
    }
    lastLevel = level;
  }
  if (wanted.inGrace() || wanted.flashTicks != 0) {
    // Seven ticks on, seven off.
    if (!blinkRunning) {
      blinkRunning = true;
      blinkCounter = 0;
      blinkVisible = true;
    } else if (++blinkCounter > 6) {
      blinkCounter = 0;
      blinkVisible = !blinkVisible;
    }
  } else {
    // Clearing blinkRunning makes the next blink start in the visible phase.
    blinkRunning = false;
  }
}

// ---------------------------------------------------------------------------
// Drawing.

void GameHud_Disc(float cx, float cy, float r) {
  // Texturing is off, so the fan shows only the current colour. The 65 rim vertices, the last
  // equal to the first, close the circle.
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLE_FAN);
  glVertex2f(cx, cy);
  for (int i = 0; i <= 64; ++i) {
    const float a = float(i) * kTwoPi / 64.0f;
    glVertex2f(cx + r * std::sin(a), cy + r * std::cos(a));
  }
  glEnd();
}

void GameHud_Arc(float cx, float cy, float r1, float r2, int value, int direction) {
  // value * 132128 >> 19 maps 127 to 32 steps (half the circle) and 64 to 16. A value of 0 leaves
  // a single vertex pair, which draws nothing.
  const int n = (std::clamp(value, 0, 127) * 132128) >> 19;  // 0..32 of 64 steps
  const float dir = float(direction);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i <= n; ++i) {
    const float a = float(i) * kTwoPi / 64.0f;
    // Angle 0 is straight up from the centre, and direction mirrors the arc about the vertical.
    glVertex2f(cx + dir * r1 * std::sin(a), cy - r1 * std::cos(a));
    glVertex2f(cx + dir * r2 * std::sin(a), cy - r2 * std::cos(a));
  }
  glEnd();
}

void GameplayHud::sprite(int index, float x, float y, float scale, float angle, float alpha, uint32_t colour) const {
  if (index < 0 || size_t(index) >= alwaysLoaded.sprites.size() || alwaysLoadedTexture == 0) return;
  const SpriteDef& def = alwaysLoaded.sprites[size_t(index)];
  // Sheet units are two texels; width and height are stored less one.
  const int64_t u = def.x(), v = def.y(), w = int64_t{def.width()} + 1, h = int64_t{def.height()} + 1;
  // A rectangle that reaches past the uploaded picture is skipped.
  if (2 * (u + w) > atlasWidth || 2 * (v + h) > atlasHeight) return;
  // The corners are relative to the sprite's offset point, so that point lands on (x, y) and
  // rotation turns about it.
  const float x0 = -float(def.xOffset()), y0 = -float(def.yOffset());
  const float corners[4][2] = {{x0, y0}, {x0 + float(w), y0}, {x0 + float(w), y0 + float(h)}, {x0, y0 + float(h)}};
  // Texture coordinates are twice the sheet units, so u = 10 with w = 16 spans texels 20 to 52.
  // The quad is w by h units, so at scale 1 each sheet unit covers one pixel.
  const float u0 = float(2 * u) / float(atlasWidth), u1 = float(2 * (u + w)) / float(atlasWidth);
  const float v0 = float(2 * v) / float(atlasHeight), v1 = float(2 * (v + h)) / float(atlasHeight);
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  const float c = std::cos(angle), s = std::sin(angle);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, alwaysLoadedTexture);
  setColour(colour, alpha);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    const float px = corners[i][0], py = corners[i][1];
    glTexCoord2f(uv[i][0], uv[i][1]);
    // Each corner is rotated by angle, then scaled, then moved to (x, y).
    glVertex2f(x + (px * c - py * s) * scale, y + (px * s + py * c) * scale);
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void GameplayHud::render(Game& game, int width, int height) {
  if (alwaysLoadedTexture == 0 || width <= 0 || height <= 0 || map.width == 0) return;
  // For example, a 1152-pixel-high window gives s = 1.5.
  const float s = float(height) / 768.0f;  // pixels per HUD unit
  // Saves colour, enables, blending, stencil and texture state, and restores them at the end, so
  // the rest of the 2D pass keeps its settings.
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_TEXTURE_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  renderRadar(game, s);
  renderWantedStars(game, s, width, height);
  renderCash(game, s);
  glPopAttrib();
}

void GameplayHud::renderRadar(Game& game, float s) {
  // The ring between r1 and r2 holds the meters, and r1 is also the map's clipping disc.
  const float cx = 145 * s, cy = 85 * s, r1 = 73.5f * s, r2 = 81 * s;
  int32_t focus[3];
  game.focus(focus);

  sprite(kFrameSprite, cx, cy, 1.2711865f * s, 0, 1, kWhite);
  glColor4f(0, 0, 0, 0.4f);
  GameHud_Disc(cx, cy, r2);
  glColor4f(0.32f, 0.48f, 0.32f, 1);
  // Health fills the left half of the ring and armour the right half, both starting from the top.
  GameHud_Arc(cx, cy, r1, r2, game.player.health, -1);
  glColor4f(0.2f, 0.44f, 0.61f, 1);
  GameHud_Arc(cx, cy, r1, r2, game.player.armour, +1);

  // The map is clipped to the inner disc by the stencil, not by geometry.
  glEnable(GL_STENCIL_TEST);
  // The stencil mask must be open for glClear to reset the stencil to 0.
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // With colour writes off, this disc only writes 1 into the stencil under its pixels.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  GameHud_Disc(cx, cy, r1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // From here on, draws leave the stencil unchanged and pass only where it holds 1, which is
  // inside r1.
  glStencilMask(0);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // A dark background for the disc, seen wherever no tile covers it.
  glColor4f(0.02f, 0.10f, 0.13f, 1);
  GameHud_Disc(cx, cy, r1);
  renderMapTiles(focus, cx, cy, s);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_STENCIL_TEST);

  // In a valid vehicle the arrow follows the vehicle's heading, otherwise the player's. A full
  // turn is 65536 units.
  const int heading = game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size()
                          ? game.vehicles[size_t(game.playerVehicle)].heading()
                          : game.player.heading();
  sprite(kArrowSprite, cx, cy, s, float(heading) * kTwoPi / 65536.0f, 1, kWhite);

  const RadarProjection north(0);
  // A point 200 * 4096 position units further along y than the focus gives the direction of north.
  // It is projected with kRadarWindow as the limit, the same value renderBlips passes for blips
  // held to the rim.
  const int32_t above[3] = {focus[0], focus[1] + 200 * 4096, focus[2]};
  float ox = 0, oy = 0;
  north.worldOffset(above, focus, ox, oy, kRadarWindow);
  sprite(kNorthSprite, cx + s * ox, cy + s * oy, s, 0, 1, kWhite);

  renderBlips(game, focus, cx, cy, s);
}

void GameplayHud::renderMapTiles(const int32_t* focus, float cx, float cy, float s) {
  float mx = 0, my = 0;
  // Converts the focus to map pixels. Every tile touching the square of ±kRadarWindow around it is
  // drawn, and the stencil trims the square's corners.
  RadarMap::worldToMap(focus, mx, my);
  const RadarProjection projection(0);
  const auto tileOf = [](float p, int32_t origin) { return int(std::floor((p - float(origin)) / RadarMap::kTileSize)); };
  const int row0 = tileOf(my - kRadarWindow, map.originY), row1 = tileOf(my + kRadarWindow, map.originY);
  const int col0 = tileOf(mx - kRadarWindow, map.originX), col1 = tileOf(mx + kRadarWindow, map.originX);
  // The flash's 0..255 channels tint the tiles at three quarters strength, with 0.75 alpha.
  const float k = 0.75f / 255.0f;
  for (int row = row0; row <= row1; ++row)
    for (int col = col0; col <= col1; ++col) {
      int id = map.texture(col, row);
      // Cells without their own texture use the default tile; if there is no default, they stay
      // empty.
      if (id < 0) id = map.defaultTile;
      if (id < 0) continue;
      const uint32_t texture = Assets_Texture(id);  // loaded on first use
      if (texture == 0) continue;
      // Tile corners are taken relative to the focus in map pixels, then projected and scaled like
      // the rest of the radar.
      const float x0 = float(map.originX + RadarMap::kTileSize * col) - mx;
      const float y0 = float(map.originY + RadarMap::kTileSize * row) - my;
      const float t = RadarMap::kTileSize;
      const float corners[4][2] = {{x0, y0}, {x0 + t, y0}, {x0 + t, y0 + t}, {x0, y0 + t}};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
      glColor4f(float(flash.r) * k, float(flash.g) * k, float(flash.b) * k, 0.75f);
      glBegin(GL_QUADS);
      for (int i = 0; i < 4; ++i) {
        float ox = 0, oy = 0;
        projection.mapOffset(corners[i][0], corners[i][1], ox, oy);
        glTexCoord2f(uv[i][0], uv[i][1]);
        glVertex2f(cx + ox * s, cy + oy * s);
      }
      glEnd();
    }
}

void GameplayHud::renderBlips(Game& game, const int32_t* focus, float cx, float cy, float s) {
  const RadarProjection projection(0);
  for (const Game::Blip& blip : game.blips) {
    if (!blip.onRadar) continue;
    float ox = 0, oy = 0;
    if (blip.radarSprite >= 0) {
      // Sprite blips with a scale of zero are not drawn.
      if (blip.radarScale == 0) continue;
      projection.worldOffset(blip.position, focus, ox, oy, blip.clampToRadarEdge ? kRadarWindow : 0);
      // Only unclamped blips are culled here; clamped ones were given kRadarWindow as the limit
      // instead.
      if (!blip.clampToRadarEdge && ox * ox + oy * oy > kRadarWindow * kRadarWindow) continue;
      // Offsets are floored to whole HUD units before scaling, and radarScale is in 4096ths.
      sprite(blip.radarSprite, cx + std::floor(ox) * s, cy + std::floor(oy) * s, float(blip.radarScale) * s / 4096.0f,
             0, 1, expand15(game.markers.paletteColour(blip.radarColour)));
      continue;
    }
    // A dot, larger with a label, and kept further inside the rim.
    const std::string label(blip.label, strnlen(blip.label, sizeof blip.label));
    const float radius = label.empty() ? 5.0f : label.size() == 1 ? 8.0f : 11.0f;
    // The limit 72 - radius keeps the whole dot inside the 73.5-unit inner ring; an 11-unit dot
    // stops 61 units out.
    projection.worldOffset(blip.position, focus, ox, oy, 72 - radius);
    const float x = cx + ox * s, y = cy + oy * s;
    glColor4f(0, 0, 0, 0.8f);
    GameHud_Disc(x, y, (radius + 1.5f) * s);
    // The colour's own alpha is replaced with full opacity.
    setColour(blip.colour | 0xFF);
    GameHud_Disc(x, y, radius * s);
    if (label.empty()) continue;
    // fit is the larger of the label's width and its line height at size 1, but never below 1. The
    // text size then spans 1.65 radii, capped at 0.75 * s. For example, radius 11, s 1 and fit 20
    // give 0.9075, which is capped to 0.75.
    const float fit = std::max({1.0f, Hud_LineHeight(1), Hud_TextWidth(label.c_str(), 1)});
    const float t = std::min(1.65f * radius * s / fit, 0.75f * s);
    Hud_Text(x - Hud_TextWidth(label.c_str(), t) / 2, y - Hud_LineHeight(t) / 2, t, kLabelColour, label.c_str());
  }
}

void GameplayHud::renderWantedStars(Game& game, float s, int width, int height) {
  const WantedManager& wanted = game.wanted;
  if (!wanted.loaded) return;
  // For a 4:3 window, the formula below also gives 764.
  float x0 = 764;  // a 4:3 window's
  if (height > 0) {
    // wide is the window width in 768-unit-high units, and m is half of what exceeds 1024. For
    // example, a 1280x720 window gives wide 1365, m 170 and x0 = 1062 - 170.5 = 891.5.
    const int32_t wide = int32_t(int64_t{width} * 768 / height);
    const int32_t m = (wide - 1024) >> 1;
    x0 = float(892 + m) - 0.125f * float(2 * m + 1024);
  }
  const bool probation = wanted.inGrace();
  const bool blinking = probation || wanted.flashTicks != 0;
  const int left = wanted.level - wanted.starsTakenDown(wanted.takeDowns);
  // Only stars below the current level are drawn. While blinking, all of them disappear together
  // during the hidden phase.
  for (int i = 0; i < kStars && i < wanted.level; ++i) {
    if (blinking && !blinkVisible) continue;
    int index = kStarSprite;
    float alpha = 1.0f;
    if (probation) {
      index = kProbationStarSprite;
    } else if (i >= left && i > 0) {
      alpha = 0.5f;  // worked off by take-downs
    }
    sprite(index, (x0 + 22.0f * float(i)) * s, 12 * s, starScales[i] * s, 0, alpha, kWhite);
  }
}

void GameplayHud::renderCash(Game& game, float s) {
  // The counter stays drawn while rolling, even when hold says it is out of sight.
  if (cash.hold >= CashMeter::kHidden && !cash.rolling) return;
  const float size = 2 * s;
  // The y position follows hold: 8 units down at hold 0, rising out of the window as hold climbs
  // to 42.
  Hud_Text(280 * s, float(8 - cash.hold) * s, size, kCashColour, dollars(cash.previous).c_str());
  if (!cash.rolling) return;
  const int64_t d = int64_t{game.money} - cash.shown;
  // The sign goes before the dollar, so a fall of 250 reads "-$250".
  const std::string difference = (d < 0 ? "-" : "+") + dollars(d < 0 ? -d : d);
  // Measuring against widthTemplate of shown keeps the difference in place while the digit count
  // stays the same.
  const float x = 280 * s + Hud_TextWidth(dollars(CashMeter::widthTemplate(cash.shown)).c_str(), size) + 8 * s;
  Hud_Text(x, 12 * s, 1.5f * s, kCashColour, difference.c_str());
}
