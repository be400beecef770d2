/*
 * Draws the pause screen and handles its pointer input, in a layout where the window height is 768
 * units and a 1024-unit design area sits centred in the window. init reads the title from the text
 * table, then the HUD sprite sheet and picture for the resume and quit corner sprites. Each frame,
 * render first lets pointer handle hover and clicks, and draws the veil, corner sprites, title and
 * plug-in button column only when no press ended the frame. The plug-in button list is rebuilt on
 * every call and selected indexes into it, so selected is checked against the current count before
 * use.
 */
#include "hud/pausescreen.h"

#include <epoxy/gl.h>

#include <vector>

#include "audio/sound.h"
#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "engine/picture.h"
#include "engine/tbq.h"
#include "game/game.h"
#include "plugins/plugins.h"

namespace {

constexpr int kClickSample = 326;
constexpr int kPressVolume = 127;
constexpr int kSelectVolume = 60;
constexpr size_t kTitleText = 281;
constexpr float kUnitsHigh = 768.0f;
constexpr int kDesignWidth = 1024;
constexpr float kResumeX = 959, kResumeY = 69, kResumeMargin = 10;
constexpr float kQuitX = 65, kQuitY = 65;
constexpr float kButtonW = 380, kButtonH = 70, kButtonGap = 18, kBarH = 4;
constexpr float kTitleSize = 1.5f, kLabelSize = 1.6f, kTitleOffset = 45;
constexpr uint32_t kVeil = 0x000000E6, kShadow = 0x000000FF, kWhite = 0xFFFFFFFF;
constexpr uint32_t kGold = 0xF2C230FF;
constexpr uint32_t kSelectedBack = 0x3A3320F0, kBack = 0x1A1A1AE0, kBar = 0x606060FF;

// One unit in pixels: a window 1080 pixels high gives 1.40625.
float unit(int height) { return float(height) / kUnitsHigh; }

// The extra units beside the centred 1024-unit design area.
int margin(int width, int height) { return height <= 0 ? 0 : (width * 768 / height - kDesignWidth) / 2; }

// The left edge of the design area in pixels.
float designLeft(int width, int height) { return (float(width) - kDesignWidth * unit(height)) / 2; }

// Text table units to UTF-8, without the tables' control codes (0 and
// 0xFE00 and above).
std::string titleText(const std::u16string& units) {
  std::string out;
  for (const char16_t c : units) {
    // Units of 0 and from 0xFE00 up are dropped. Every other unit is encoded on its own as one to
    // three UTF-8 bytes, so 0x00E9 becomes 0xC3 0xA9.
    if (c == 0 || c >= 0xFE00) continue;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<const PluginPauseButton*> visibleButtons() {
  std::vector<const PluginPauseButton*> out;
  for (const PluginPauseButton& b : Plugins_PauseButtons())
    if (b.enabled && b.fn) out.push_back(&b);
  return out;
}

// A sprite's box around a centre: half extents by integer division of its
// stored size fields, plus a margin, all in units.
bool inBox(const SpriteDef& s, float cx, float cy, float d, float marginUnits, float x, float y) {
  // Integer halves put the extra unit of an odd size on the right or bottom: a width field of 5
  // gives 2 units left of the centre and 3 right. The bounds are strict, so a point exactly on the
  // edge misses.
  const int e = s.width(), f = s.height();
  return cx - float(e / 2 + marginUnits) * d < x && x < cx + float(e - e / 2 + marginUnits) * d &&
         cy - float(f / 2 + marginUnits) * d < y && y < cy + float(f - f / 2 + marginUnits) * d;
}

}  // namespace

bool PauseScreen::init(const std::string& dataDir) {
  // shutdown clears the title and sprites first, so a reload starts empty; a text table with 281
  // strings or fewer leaves the title empty, and render then skips it.
  shutdown();
  // The title does not depend on the artwork: a screen without corner
  // buttons still shows it.
  if (TbqFile table; table.load(dataDir + "/e_main.tbq") && table.strings.size() > kTitleText)
    title = titleText(table.strings[kTitleText]);
  return loadArtwork(dataDir);
}

bool PauseScreen::loadArtwork(const std::string& dataDir) {
  GameFs fs;
  std::vector<uint8_t> bytes;
  RgbaPicture picture;
  // More than 27 sprites are required, so both corner indices, 27 and 4, are valid.
  if (!fs.open(dataDir) || !fs.read("SS_Hud.bin", bytes) || !sprites.parse(bytes) ||
      sprites.sprites.size() <= size_t(kResumeSprite) || !Picture_Load(dataDir + "/ss_hud.png", picture)) {
    sprites = SpriteSet{};  // corner buttons that are not drawn are not hit either
    return false;
  }
  texture = Picture_Upload(picture);
  textureWidth = picture.width;
  textureHeight = picture.height;
  return true;
}

void PauseScreen::shutdown() {
  if (texture != 0) {
    const GLuint name = texture;
    glDeleteTextures(1, &name);
  }
  texture = 0;
  textureWidth = textureHeight = 0;
  sprites = SpriteSet{};
  title.clear();
}

void PauseScreen::select(int step) {
  const int count = int(visibleButtons().size());
  // With no visible buttons, the selection is cleared and no click sound plays.
  if (count == 0) {
    selected = -1;
    return;
  }
  if (selected >= 0) {
    // The double modulo keeps negative steps in range: selected 0, step -1 and 3 buttons give ((-1
    // % 3) + 3) % 3 = 2. With nothing selected, a backward step picks the last button and a
    // forward step the first.
    selected = ((selected + step) % count + count) % count;
  } else {
    selected = step <= 0 ? count - 1 : 0;
  }
  TheSound().playHud(kClickSample, kSelectVolume);
}

void PauseScreen::press(Game& game, int index) {
  const std::vector<const PluginPauseButton*> buttons = visibleButtons();
  if (index < 0 || index >= int(buttons.size())) return;
  // The callback may change the list, so nothing of it is kept.
  const PluginPauseButton button = *buttons[size_t(index)];
  // The selection is cleared and the game unpaused before the plug-in's callback runs.
  TheSound().playHud(kClickSample, kPressVolume);
  selected = -1;
  game.setPause(false);
  Plugins_PressPauseButton(button);
}

bool PauseScreen::pressSelected(Game& game) {
  // The bound is checked against the list as it is now, which may be shorter than when the
  // selection was made.
  if (selected < 0 || selected >= int(visibleButtons().size())) return false;
  press(game, selected);
  return true;
}

void PauseScreen::resumeCentre(int width, int height, float& x, float& y) const {
  const float d = unit(height);
  // margin is half the width beyond 1024 units, so adding it pins resume to the window's right
  // side and subtracting it pins quit to the left. For 1920 x 1080, margin is (1365 - 1024) / 2 =
  // 170 and designLeft is 240, so the resume centre x is 240 + (170 + 959) * 1.40625, about 1828.
  x = designLeft(width, height) + float(margin(width, height) + kResumeX) * d;
  y = kResumeY * d;
}

void PauseScreen::quitCentre(int width, int height, float& x, float& y) const {
  const float d = unit(height);
  x = designLeft(width, height) + (kQuitX - float(margin(width, height))) * d;
  y = kQuitY * d;
}

bool PauseScreen::resumeHit(int width, int height, float x, float y) const {
  // An empty sprite set, as after a failed artwork load, means no hit.
  if (sprites.sprites.size() <= size_t(kResumeSprite)) return false;
  float cx = 0, cy = 0;
  resumeCentre(width, height, cx, cy);
  // Resume's box is widened by a 10-unit margin on each side, while quit's has none.
  return inBox(sprites.sprites[kResumeSprite], cx, cy, unit(height), kResumeMargin, x, y);
}

bool PauseScreen::quitHit(int width, int height, float x, float y) const {
  if (sprites.sprites.size() <= size_t(kQuitSprite)) return false;
  float cx = 0, cy = 0;
  quitCentre(width, height, cx, cy);
  return inBox(sprites.sprites[kQuitSprite], cx, cy, unit(height), 0, x, y);
}

bool PauseScreen::buttonRect(int index, int count, int width, int height, float& x, float& y, float& w, float& h) {
  if (index < 0 || index >= count || height <= 0) return false;
  const float d = unit(height);
  w = kButtonW * d;
  h = kButtonH * d;
  x = (float(width) - w) / 2;
  // With a 768-pixel height, one unit per pixel, and three buttons, the column is 2 * 18 + 3 * 70
  // = 246 high, so button 0 starts at y 261 and button 1 at 349.
  const float column = float(count - 1) * kButtonGap * d + float(count) * h;
  y = (float(height) - column) / 2 + float(index) * (kButtonGap * d + h);
  return true;
}

void PauseScreen::sprite(int index, float x, float y, float scale) const {
  // Nothing is drawn without a texture or for an index outside the set.
  if (texture == 0 || index < 0 || size_t(index) >= sprites.sprites.size()) return;
  const SpriteDef& s = sprites.sprites[size_t(index)];
  // The rectangles address a sheet half the size of the picture.
  const float w = float(s.width() + 1), h = float(s.height() + 1);
  const float tw = float(textureWidth) / 2, th = float(textureHeight) / 2;
  // The anchor offsets are scaled with the sprite, so (x, y) marks the sprite's anchor point.
  Hud_Image(texture, x - float(s.xOffset()) * scale, y - float(s.yOffset()) * scale, w * scale, h * scale,
            float(s.x()) / tw, float(s.y()) / th, (float(s.x()) + w) / tw, (float(s.y()) + h) / th, 1.0f);
}

bool PauseScreen::pointer(Game& game, int width, int height) {
  int mx = 0, my = 0;
  Host_GetMouse(&mx, &my);
  const int count = int(visibleButtons().size());
  // A selection left over from a longer list is dropped.
  if (selected >= count) selected = -1;
  // Clicks count only once clickLockUntil has passed.
  const bool click = OS_TimeAccurate() >= clickLockUntil && Plugins_LeftClicked();
  for (int i = 0; i < count; ++i) {
    float x = 0, y = 0, w = 0, h = 0;
    buttonRect(i, count, width, height, x, y, w, h);
    // Hovering alone moves the selection to the button under the pointer.
    if (!(x <= float(mx) && float(mx) < x + w && y <= float(my) && float(my) < y + h)) continue;
    selected = i;
    if (click) {
      press(game, i);
      // Returning false tells render to skip drawing this frame, since the game has just been
      // unpaused.
      return false;
    }
  }
  // The corner buttons react only to a click.
  if (!click) return true;
  if (resumeHit(width, height, float(mx), float(my))) {
    TheSound().playHud(kClickSample, kPressVolume);
    game.setPause(false);
    return false;
  }
  // Quitting is left to the window; the button only answers.
  if (quitHit(width, height, float(mx), float(my))) TheSound().playHud(kClickSample, kPressVolume);
  return true;
}

void PauseScreen::drawButtons(int width, int height) const {
  const std::vector<const PluginPauseButton*> buttons = visibleButtons();
  const int count = int(buttons.size());
  const float d = unit(height);
  for (int i = 0; i < count; ++i) {
    float x = 0, y = 0, w = 0, h = 0;
    buttonRect(i, count, width, height, x, y, w, h);
    const bool on = i == selected;
    Hud_Rect(x, y, w, h, on ? kSelectedBack : kBack);
    // A bar kBarH units high runs along the bottom of the button, gold when the button is
    // selected.
    Hud_Rect(x, y + (kButtonH - kBarH) * d, w, kBarH * d, on ? kGold : kBar);
    const char* label = buttons[size_t(i)]->label.c_str();
    const float size = kLabelSize * d;
    const float tx = x + (w - Hud_TextWidth(label, size)) / 2;
    const float ty = y + (h - Hud_LineHeight(size)) / 2;
    // The shadow is drawn one unit right and down, then the label over it.
    Hud_Text(tx + d, ty + d, size, kShadow, label);
    Hud_Text(tx, ty, size, on ? kGold : kWhite, label);
  }
}

void PauseScreen::render(Game& game, int width, int height) {
  if (!game.pauseOpen || width <= 0 || height <= 0) return;
  // Pointer handling runs before any drawing, and a press or resume skips the whole frame.
  if (!pointer(game, width, height)) return;
  Hud_Rect(0, 0, float(width), float(height), kVeil);
  const float d = unit(height);
  float rx = 0, ry = 0, qx = 0, qy = 0;
  resumeCentre(width, height, rx, ry);
  quitCentre(width, height, qx, qy);
  sprite(kResumeSprite, rx, ry, d);
  sprite(kQuitSprite, qx, qy, d);
  if (!title.empty()) {
    // The title starts 45 units right of the quit centre, at the quit button's height, with a
    // one-unit shadow.
    Hud_Text(qx + (kTitleOffset + 1) * d, kQuitY * d + d, kTitleSize * d, kShadow, title.c_str());
    Hud_Text(qx + kTitleOffset * d, kQuitY * d, kTitleSize * d, kWhite, title.c_str());
  }
  drawButtons(width, height);
}
