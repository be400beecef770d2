/*
 * Draws the weapon button and the weapon wheel over the game in a 1024 x 768 design space scaled
 * to the window height. Init loads three sprite sheets into textures and reads the button
 * position. Each frame, render either draws the current weapon's icon and ammo at the button or,
 * with the wheel open, turns pointer presses into a chosen entry and draws the seven slots and the
 * centre. WeaponHud_SetWheel is the only place the wheel opens or closes: opening pauses the game
 * and sound effects, and closing restores them. Module globals hold the sheets, the wheel state
 * and the press tracked between frames.
 */
#include "combat/weaponhud.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "audio/audio.h"
#include "combat/weapons.h"
#include "engine/datafile.h"
#include "engine/gamefs.h"
#include "engine/hud.h"
#include "engine/le.h"
#include "engine/os_sdl.h"
#include "engine/picture.h"
#include "engine/spriteset.h"
#include "game/game.h"
#include "plugins/plugins.h"

namespace weaponhud {
namespace {

// Compared with the scancode passed to WeaponHud_Key.
constexpr int kTab = 43;
constexpr int kEscape = 41;
// Size of the icon tables, which are indexed by weapon type; an entry of -1 means the type has no
// icon.
constexpr int kTypes = 26;
constexpr int kWheelSlots = 7;
// Serves both as the id of the centre entry and as the last entry hovered tests, so entries run
// 0..7.
constexpr int kCentre = kWheelSlots;  // the entry after the slots
// Sprite index of the slot frame in gHud; drawWheel draws frames only when that sheet has at least
// 27 sprites.
constexpr int kSlotFrame = 26;

// Sprite indices into gWeapons by weapon type, for the wheel and WeaponHud_DrawIcon.
constexpr std::array<int, kTypes> kBig{13, 21, 2, 28, 5, 22, 11, 9, 31, 20, 26, 25, 8,
                                       0,  6,  18, 14, 24, 27, 30, 17, 19, 15, 23, -1, 10};
// Sprite indices into gAlways by weapon type, for the button.
constexpr std::array<int, kTypes> kSmall{53, 60, 42, 67, 45, 61, 51, 49, 70, 59, 65, 64, 48,
                                         40, 46, 57, 54, 63, 66, 69, 56, 58, 55, 62, -1, 50};
struct DesignPoint {
  int x, y;
};
// Entry centres in design coordinates; entries 0..6 use the first seven, and the centre entry
// reaches index 8 through kCentrePos.
constexpr std::array<DesignPoint, 9> kSlotPos{{{512, 152},
                                               {647, 208},
                                               {704, 344},
                                               {647, 479},
                                               {512, 536},
                                               {376, 479},
                                               {320, 344},
                                               {376, 208},  // no entry uses it
                                               {512, 344}}};  // the centre
constexpr size_t kCentrePos = 8;

// A sprite sheet: the sprite rectangles and the picture as a texture.
struct Sheet {
  SpriteSet set;
  uint32_t texture = 0;
  int width = 0;
  int height = 0;
  // Multiplies sprite coordinates into picture pixels; it is taken from the picture's file name.
  int pngScale = 1;

  bool load(GameFs& fs, const std::string& dataDir, const char* setName, const char* pictureName);
  void free();
  const SpriteDef* sprite(int n) const {
    return n >= 0 && size_t(n) < set.sprites.size() ? &set.sprites[size_t(n)] : nullptr;
  }
};

// gOk is set only after all three sheets load, and render and canOpen check it.
Sheet gWeapons, gAlways, gHud;
bool gOk = false;
int16_t gButtonX = 860, gButtonY = 600;
bool gWheel = false;
// The game the open wheel paused, so that closing, even from Shutdown, can unpause it.
Game* gWheelGame = nullptr;
// The sound-effect pause state before opening, restored on close so sound that was already paused
// stays paused.
bool gSoundWasPaused = false;
// The entry under the pointer when the press began, -1 for none; only a release on this same entry
// picks a weapon.
int gPressed = -1;
bool gPointerPressed = false;
// The button state of the previous frame, used to detect press and release edges.
bool gWasDown = false;

bool Sheet::load(GameFs& fs, const std::string& dataDir, const char* setName, const char* pictureName) {
  // Freeing first means a reload never leaks the previous texture; any failing step frees again,
  // leaving texture 0, which drawSprite refuses to draw.
  free();
  std::vector<uint8_t> bytes;
  RgbaPicture picture;
  if (!fs.read(setName, bytes) || !set.parse(bytes) || !Data_ReadAll(dataDir + "/" + pictureName, bytes) ||
      !Picture_Decode(bytes, picture)) {
    free();
    return false;
  }
  texture = Picture_Upload(picture);
  width = picture.width;
  height = picture.height;
  pngScale = SpriteSet::pngScaleFor(pictureName);
  return true;
}

void Sheet::free() {
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
  width = height = 0;
  set = SpriteSet{};
}

// One sprite as a textured quad with its top-left at (x, y), k window
// pixels per sprite pixel.
void drawSprite(const Sheet& sheet, const SpriteDef& def, float x, float y, float k, float alpha) {
  if (sheet.texture == 0 || sheet.width <= 0 || sheet.height <= 0) return;
  // Example: sprite x 10, width 20, pngScale 2, sheet width 400 gives u0 = 20/400 = 0.05 and u1 =
  // 60/400 = 0.15.
  const float u0 = float(def.x() * sheet.pngScale) / float(sheet.width);
  const float v0 = float(def.y() * sheet.pngScale) / float(sheet.height);
  const float u1 = float((def.x() + def.width()) * sheet.pngScale) / float(sheet.width);
  const float v1 = float((def.y() + def.height()) * sheet.pngScale) / float(sheet.height);
  // The on-screen size uses sprite pixels, so pngScale changes only where the texture is sampled.
  const float w = float(def.width()) * k, h = float(def.height()) * k;
  Hud_Image(sheet.texture, x, y, w, h, u0, v0, u1, v1, std::clamp(alpha, 0.0f, 1.0f));
}

// The sprite whose anchor (its draw offsets) sits at (x, y).
void drawAnchored(const Sheet& sheet, int n, float x, float y, float k, float alpha) {
  // sprite() answers null for any index out of range, including -1 from iconOf, so a type without
  // an icon draws nothing.
  if (const SpriteDef* def = sheet.sprite(n))
    drawSprite(sheet, *def, x - float(def->xOffset()) * k, y - float(def->yOffset()) * k, k, alpha);
}

int iconOf(const std::array<int, kTypes>& table, int type) {
  return type >= 0 && type < kTypes ? table[size_t(type)] : -1;
}

void drawCentredText(const std::string& text, float cx, float y, float scale) {
  if (text.empty()) return;
  Hud_Text(cx - Hud_TextWidth(text.c_str(), scale) / 2.0f, y, scale, 0xFFFFFFFFu, text.c_str());
}

// The 1024 x 768 design space fitted to the window's height and centred.
struct View {
  float s = 1.0f;
  int offset = 0;
  float x(int designX) const { return float(designX + offset) * s; }
  float y(int designY) const { return float(designY) * s; }
};

View viewOf(int width, int height) {
  View v;
  // Example: 1920 x 1080 gives s = 1.40625 and w = 1365, so offset = 170; design x 512 lands at
  // 682 × 1.40625 ≈ 959, the window centre. For 768 x 768, offset = -255 >> 1 = -128, and x 512
  // lands at 384.
  v.s = float(height) / 768.0f;
  // render returns early when height is 0, so this division never sees it; the 64-bit product
  // keeps wide windows from overflowing.
  const int w = int(int64_t{width} * 768 / height);
  v.offset = w < 1024 ? (w - 1023) >> 1 : w / 2 - 512;
  return v;
}

bool canOpen(const Game& game) {
  // An already paused game refuses the wheel, as does a player in a vehicle or dead.
  return gOk && Weapons_Ok() && game.playerVehicle < 0 && !game.player.dead && !game.paused;
}

bool usable(const Weapon* w) { return w && w->usable(); }

// The weapon of a wheel entry: slots 0..6, then the centre (current weapon).
Weapon* entryWeapon(Game& game, int entry) {
  return entry == kCentre ? game.weapons.current() : game.weapons.slot(entry);
}

DesignPoint entryPos(int entry) { return kSlotPos[entry == kCentre ? kCentrePos : size_t(entry)]; }

// Tests entries 0..7 in order and answers the first usable one whose box, 32 design units either
// side in x and 40 in y, holds the pointer.
int hovered(Game& game, const View& v, const Pointer& p) {
  for (int e = 0; e <= kCentre; ++e) {
    if (!usable(entryWeapon(game, e))) continue;
    const DesignPoint at = entryPos(e);
    if (std::fabs(float(p.x) - v.x(at.x)) <= 32.0f * v.s && std::fabs(float(p.y) - v.y(at.y)) <= 40.0f * v.s)
      return e;
  }
  return -1;
}

// A release off every entry closes the wheel unchanged; a release on a different entry only drops
// the press and keeps the wheel open; a release on the pressed entry selects that weapon's type
// and closes.
void resolve(Game& game, int entry) {
  gPointerPressed = false;
  if (entry < 0) {
    WeaponHud_SetWheel(game, false);
  } else if (entry != gPressed) {
    gPressed = -1;
  } else {
    if (Weapon* w = entryWeapon(game, entry)) game.weapons.setUse(w->type);
    WeaponHud_SetWheel(game, false);
  }
}

void wheelClicks(Game& game, const View& v, const Pointer& p) {
  const int entry = hovered(game, v, p);
  // SetWheel seeds gWasDown with the button state, so a button already held when the wheel opens
  // gives no press edge.
  if (p.down && !gWasDown) {
    gPressed = entry;
    gPointerPressed = true;
  } else if (!p.down && gWasDown) {
    if (gPointerPressed) resolve(game, entry);
  } else if (!p.down && p.clicked) {
    gPressed = entry;
    resolve(game, entry);
  }
  gWasDown = p.down;
}

void drawEntryWeapon(const Weapon& w, const View& v, DesignPoint at) {
  drawAnchored(gWeapons, iconOf(kBig, w.type), v.x(at.x), v.y(at.y), v.s, 1.0f);
  drawCentredText(ammoText(w, true), v.x(at.x), v.y(at.y + 23), 1.33f * v.s);
}

void drawWheel(Game& game, const View& v) {
  const bool frames = gHud.set.sprites.size() >= size_t(kSlotFrame + 1);
  for (int slot = 0; slot < kWheelSlots; ++slot) {
    const DesignPoint at = kSlotPos[size_t(slot)];
    if (frames) {
      // The current slot and the pressed entry get full alpha and the other slots 0.25.
      const bool lit = slot == game.weapons.currentSlot || slot == gPressed;
      drawAnchored(gHud, kSlotFrame, v.x(at.x - 44), v.y(at.y - 44), v.s, lit ? 1.0f : 0.25f);
    }
    const Weapon* w = game.weapons.slot(slot);
    if (usable(w)) drawEntryWeapon(*w, v, at);
  }
  // The centre shows the current weapon even when it is not usable, but hovered lets it be picked
  // only when usable.
  if (const Weapon* current = game.weapons.current()) drawEntryWeapon(*current, v, kSlotPos[kCentrePos]);
}

void drawButton(Game& game, const View& v) {
  const Weapon* w = game.weapons.current();
  if (!w) return;
  const float k = 1.1428223f * v.s;
  drawAnchored(gAlways, iconOf(kSmall, w->type), v.x(gButtonX), v.y(gButtonY), k, 1.0f);
  drawCentredText(ammoText(*w, false), v.x(gButtonX), v.y(gButtonY + 10), 1.5f * v.s);
}

}  // namespace

std::string ammoText(const Weapon& weapon, bool wheel) {
  // Ammo counts the clip, so the rest is ammo minus clip; with ammo 50 and clip 10 the wheel shows
  // "10/40".
  if (Weapons_Melee(weapon.type) || weapon.type == kWeaponTaser || weapon.ammo < 0) return {};
  const int clip = weapon.clip;
  const int rest = weapon.ammo - clip;
  if (wheel || weaponrec::clipSize(weapon.info()) > 0) return std::to_string(clip) + "/" + std::to_string(rest);
  return std::to_string(rest);
}

int buttonX() { return gButtonX; }
int buttonY() { return gButtonY; }

void render(Game& game, int width, int height, const Pointer& pointer) {
  // Closes a wheel left open after the HUD or the weapon table dropped out, or after the player
  // entered a vehicle or died; paused is not checked because the wheel itself pauses the game.
  if (gWheel && (!gOk || !Weapons_Ok() || game.playerVehicle >= 0 || game.player.dead))
    WeaponHud_SetWheel(game, false);
  if (!gOk || !Weapons_Ok() || width <= 0 || height <= 0) return;
  const View v = viewOf(width, height);
  if (!gWheel) {
    if (game.playerVehicle < 0 && !game.player.dead && !game.paused) drawButton(game, v);
    return;
  }
  wheelClicks(game, v, pointer);
  // wheelClicks may have closed the wheel, so gWheel is checked again before drawing.
  if (gWheel) drawWheel(game, v);
}

}  // namespace weaponhud

using namespace weaponhud;

bool WeaponHud_Init(const std::string& dataDir) {
  // Shutdown first closes an open wheel and frees older sheets; all three sheets must load, or
  // everything is released and false returned.
  WeaponHud_Shutdown();
  gButtonX = 860;
  gButtonY = 600;
  GameFs fs;
  if (!fs.open(dataDir) || !gWeapons.load(fs, dataDir, "SS_Weapons.bin", "ss_weapons.png") ||
      !gAlways.load(fs, dataDir, "SS_AlwaysLoaded.bin", "ss_alwaysloaded.png") ||
      !gHud.load(fs, dataDir, "SS_Hud.bin", "ss_hud.png")) {
    WeaponHud_Shutdown();
    return false;
  }
  gOk = true;
  std::vector<uint8_t> config;
  // The position is taken only from a file longer than 240 bytes; otherwise the defaults stand.
  if (Data_ReadAll(dataDir + "/buttonconfig", config) && config.size() > 240) {
    gButtonX = les16(&config[185]);
    gButtonY = les16(&config[187]);
  }
  // The offset of 25 applies to the defaults as well; the int16_t casts wrap out-of-range results.
  gButtonX = int16_t(gButtonX - 25);
  gButtonY = int16_t(gButtonY - 25);
  return gOk;
}

void WeaponHud_Shutdown() {
  // Closing through SetWheel unpauses the game and restores sound before the state is cleared.
  if (gWheel && gWheelGame) WeaponHud_SetWheel(*gWheelGame, false);
  gWheel = false;
  gWeapons.free();
  gAlways.free();
  gHud.free();
  gOk = false;
  gPressed = -1;
  gPointerPressed = false;
}

bool WeaponHud_Ok() { return gOk; }

bool WeaponHud_WheelOpen() { return gWheel; }

void WeaponHud_SetWheel(Game& game, bool open) {
  // Repeated opens do nothing, so gSoundWasPaused is never overwritten by the pause that the wheel
  // itself set.
  if (open == gWheel) return;
  if (open) {
    if (!canOpen(game)) return;
    gWheel = true;
    gPressed = -1;
    gPointerPressed = false;
    gWasDown = Host_MouseDown(0);
    gWheelGame = &game;
    gSoundWasPaused = Audio_SfxPaused();
    game.paused = true;
    Audio_SetSfxPaused(true);
  } else {
    gWheel = false;
    gPressed = -1;
    gPointerPressed = false;
    if (gWheelGame) gWheelGame->paused = false;
    gWheelGame = nullptr;
    Audio_SetSfxPaused(gSoundWasPaused);
  }
  Plugins_RefreshMouseCapture();
}

// Tab toggles the wheel and answers false when an open is refused; while the wheel is open every
// key is taken, so none reaches the game.
bool WeaponHud_Key(Game& game, int scancode) {
  if (scancode == kTab) {
    if (gWheel) {
      WeaponHud_SetWheel(game, false);
      return true;
    }
    WeaponHud_SetWheel(game, true);
    return gWheel;
  }
  if (scancode == kEscape && gWheel) {
    WeaponHud_SetWheel(game, false);
    return true;
  }
  return gWheel;
}

void WeaponHud_Render(Game& game, int width, int height) {
  Pointer p;
  Host_GetMouse(&p.x, &p.y);
  p.down = Host_MouseDown(0);
  p.clicked = Plugins_LeftClicked();
  render(game, width, height, p);
}

bool WeaponHud_DrawIcon(int type, float x, float y, float w, float h, float alpha) {
  const int n = iconOf(kBig, type);
  if (n < 0 || !gOk) return false;
  const SpriteDef* def = gWeapons.sprite(n);
  if (!def) return false;
  // A bad box, a non-finite value or a zero-sized sprite draws nothing but still answers true;
  // false is kept for a type without an icon or an unloaded HUD.
  if (!(w > 0 && h > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) ||
      !std::isfinite(alpha) || gWeapons.texture == 0 || def->width() == 0 || def->height() == 0)
    return true;
  // Fits both sides: a 40 x 20 sprite in an 80 x 80 box gets k = min(2, 4) = 2 and is drawn 80 x
  // 40.
  const float k = std::min(w / float(def->width()), h / float(def->height()));
  // The icon's anchor (its draw offsets, scaled with it) at the box's centre,
  // as the wheel places icons on their slots.
  drawAnchored(gWeapons, n, x + w / 2.0f, y + h / 2.0f, k, alpha);
  return true;
}
