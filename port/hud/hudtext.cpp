/*
 * Keeps the HUD's text and image sprites in per-priority lists that last for the whole process,
 * and draws them in the design coordinate space. AddText and AddImage create sprites at the end of
 * list 0. AddText chains a text's dark shadow copy through next and places it just before the
 * text. The Sprite setters, RemoveSprite and SetPriority all walk that chain, so a text and its
 * shadow move together. RenderSprites draws the lists from the highest priority down to 0, setting
 * each sprite's anchored projection first. Images are cut from the sheet given to SetAlwaysLoaded,
 * and none are drawn until it is set.
 */
#include "hud/hudtext.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace HudText {

namespace {

constexpr int kMaxTextWidth = 1016;
constexpr size_t kTextBuffer = 512;
constexpr char16_t kFirstControl = 0xFEF0;
constexpr char16_t kLastControl = 0xFEFF;
constexpr uint8_t kNoShadowColour = 7;

// The lists live until the process ends.
std::array<std::vector<SpritePtr>, kPriorities>& lists() {
  // A function-local static, so the lists exist on first use whatever the initialisation order.
  static std::array<std::vector<SpritePtr>, kPriorities> all;
  return all;
}

// Priorities outside the range fall into the nearest end list.
std::vector<SpritePtr>& listOf(int priority) { return lists()[size_t(std::clamp(priority, 0, kPriorities - 1))]; }

// The always-loaded sheet.
struct Sheet {
  const SpriteSet* sprites = nullptr;
  uint32_t texture = 0;
  int32_t shiftU = 11, shiftV = 11;
} gSheet;

SpritePtr newSprite() {
  auto sprite = std::make_shared<Sprite>();
  // Every new sprite starts at the end of list 0, and AddText relies on that to slip the shadow in
  // just before it.
  lists()[0].push_back(sprite);
  return sprite;
}

// Fonts whose texts get a dark copy one unit down and right.
bool castsShadow(int font) { return font >= 0 && font <= 5 && font != GameText::kIconFont; }

// Any character in this range switches a text to typewriter printing.
bool isControl(char16_t c) { return c >= kFirstControl && c <= kLastControl; }

// v / 4096 rounded half away from zero.
int roundDiv4096(int64_t v) { return int(v >= 0 ? (v + 2048) / 4096 : -((-v + 2048) / 4096)); }

// A sheet coordinate in 1/2048 of the texture, as a 16-bit sum.
int16_t sheetUnits(int v, int32_t shift) { return int16_t(shift >= 0 ? v << shift : v >> -shift); }

void drawText(const Sprite& s) {
  const float a = std::min(s.alpha, 1.0f);
  // Written as !(a >= 0.08) so that a NaN alpha is skipped too; below 8% nothing is drawn.
  if (!(a >= 0.08f)) return;
  const auto at = [&](int dx, int dy, bool shadow, float alpha) {
    glLoadIdentity();
    // The projection's y grows upward, so design y is flipped against kDesignHeight.
    glTranslatef(float(s.x + dx), float(kDesignHeight - s.y + dy), 0.0f);
    s.text->render(shadow, alpha);
  };
  if (s.style == kStyleOutlined) {
    // Outlined text first draws four diagonal copies in the shadow form at 90% of the alpha, then
    // the text on top.
    for (const auto& [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) at(dx, dy, true, 0.9f * a);
  }
  // A kStyleShadow sprite, such as AddText's dark copy, renders in the shadow form.
  at(0, 0, s.style == kStyleShadow, a);
}

void drawImage(const Sprite& s) {
  if (!gSheet.sprites || !s.image) return;
  const int a = int(255.0f * std::min(s.alpha, 1.0f));
  // Values of 14 or less (about 5.5% alpha) are not drawn.
  if (a <= 14) return;
  const SpriteDef& d = *s.image;
  // setScale stored the scale divided by 16, so multiplying back gives 4096 for 1.0. For example,
  // at that scale, with a stored width of 15 and an xOffset of 8, the quad spans x - 8 to x + 8.
  const int64_t sx = int64_t(s.scaleX) * 16, sy = int64_t(s.scaleY) * 16;
  const int px = d.xOffset(), py = d.yOffset();
  const int w = d.width() + 1, h = d.height() + 1;
  const float left = float(s.x + roundDiv4096(-px * sx));
  const float right = float(s.x + roundDiv4096((w - px) * sx));
  const float top = float(s.y - roundDiv4096(py * sy));
  const float bottom = float(s.y + roundDiv4096((h - py) * sy));
  const int u = sheetUnits(d.x(), gSheet.shiftU), v = sheetUnits(d.y(), gSheet.shiftV);
  // Texture coordinates are in 1/2048 of the texture. Each edge is moved by its trim (left, top,
  // right, bottom) and wrapped to 16 bits before dividing.
  const float u0 = float(int16_t(u + s.trims[0])) / 2048.0f;
  const float u1 = float(int16_t(sheetUnits(w, gSheet.shiftU) + u + s.trims[2])) / 2048.0f;
  const float v0 = float(int16_t(v + s.trims[1])) / 2048.0f;
  const float v1 = float(int16_t(sheetUnits(h, gSheet.shiftV) + v + s.trims[3])) / 2048.0f;
  const float y0 = float(kDesignHeight) - top, y1 = float(kDesignHeight) - bottom;

  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gSheet.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Colour and alpha are all set to a, so the texel colour is scaled by a as well as faded.
  glColor4ub(GLubyte(a), GLubyte(a), GLubyte(a), GLubyte(a));
  glBegin(GL_TRIANGLES);
  const float quad[6][4] = {{left, y0, u0, v0},  {left, y1, u0, v1},  {right, y0, u1, v0},
                            {right, y0, u1, v0}, {left, y1, u0, v1}, {right, y1, u1, v1}};
  for (const auto& q : quad) {
    glTexCoord2f(q[2], q[3]);
    glVertex2f(q[0], q[1]);
  }
  glEnd();
  // Resets to white so the next sprite in the pass is not tinted.
  glColor4ub(255, 255, 255, 255);
}

// The horizontal extent of the design area for a sprite's anchoring.
void project(uint32_t anchor, int margin) {
  // margin is how many design units the window has beyond kDesignWidth on each side. Right
  // anchoring pins design x kDesignWidth to the window's right edge, left anchoring pins 0 to the
  // left edge, and centred adds margin on both sides. Each of these spans kDesignWidth + 2 *
  // margin, so design units stay square. Unanchored sprites stretch the design width across the
  // window.
  double left = 0, right = kDesignWidth;
  if (anchor & kAnchorRight) {
    left = -2.0 * margin;
  } else if (anchor & kAnchorLeft) {
    right = kDesignWidth + 2.0 * margin;
  } else if (anchor & kAnchorCentred) {
    left = -margin;
    right = kDesignWidth + margin;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, 0, kDesignHeight, 0, 1);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// ---- Sprites --------------------------------------------------------------

void Sprite::setPos(int px, int py) {
  // Each sprite further down the chain lands one more unit right and down, the +1, +1 offset that
  // AddText's shadow needs.
  int k = 0;
  for (Sprite* s = this; s; s = s->next.get(), ++k) {
    s->x = int16_t(px + k);
    s->y = int16_t(py + k);
  }
}

void Sprite::show(bool on) {
  for (Sprite* s = this; s; s = s->next.get()) s->shown = on;
}

void Sprite::setScale(int sx, int sy) {
  for (Sprite* s = this; s; s = s->next.get()) {
    // Stored divided by 16; drawImage multiplies it back.
    s->scaleX = uint16_t(sx >> 4);
    s->scaleY = uint16_t(sy >> 4);
  }
}

void Sprite::setImage(const SpriteDef* def) {
  for (Sprite* s = this; s; s = s->next.get()) {
    // A null def clears the image of every sprite in the chain.
    if (def) s->image = *def;
    else s->image.reset();
  }
}

void Sprite::setAnchor(uint32_t flags) {
  for (Sprite* s = this; s; s = s->next.get()) s->anchor = flags;
}

// This is the stored width, one less than the width drawImage draws, or 0 without an image.
int Sprite::width() const { return image ? image->width() : 0; }
int Sprite::height() const { return image ? image->height() : 0; }

SpritePtr AddText(const std::u16string& text, int font, int x, int y, int style, int width, int type, uint16_t first,
                  uint16_t last) {
  GameText::FontManager& fm = GameText::Fonts();
  // Returns null when no fonts are loaded or when the text measures zero wide.
  if (!fm.loaded) return nullptr;
  font = fm.usableFont(text.c_str(), font);
  std::array<char16_t, kTextBuffer> buffer{};
  // Font 3 is upper-cased into the buffer. Other fonts are copied and cut to 511 characters, and
  // the zeroed buffer keeps them terminated.
  if (font == 3) {
    GameText::MakeUpperCase(buffer.data(), text.c_str(), buffer.size());
  } else {
    const size_t n = std::min(std::char_traits<char16_t>::length(text.c_str()), kTextBuffer - 1);
    std::copy_n(text.c_str(), n, buffer.begin());
  }
  fm.replaceUnsupported(buffer.data(), font);
  // The control characters are looked for in the text itself: the font
  // manager reports them only through its private-code mask.
  const char16_t* begin = buffer.data();
  const char16_t* end = std::find(begin, begin + buffer.size(), u'\0');
  const bool typewriter = std::any_of(begin, end, isControl);

  const int clamped = std::min(width, kMaxTextWidth);
  // The width is clamped to 0..1016 for measuring, and the measured width comes back in the top 16
  // bits.
  const uint32_t size = fm.textSize(buffer.data(), uint32_t(std::max(clamped, 0)), font, first, last);
  const uint16_t measured = uint16_t(size >> 16);
  if (measured == 0) return nullptr;
  // type 1 or 2 overrides the manager's alignment for this call, and the alignment is reset to 0
  // before returning. The justification rides in the top two bits of the block's width.
  if (type == 1) fm.alignment = kJustifyCentre;
  if (type == 2) fm.alignment = kJustifyRight;
  const uint16_t justification = uint16_t(fm.alignment & 0xC000);
  auto block = std::make_shared<GameText::TextSprite>(uint16_t(clamped | justification), measured, uint8_t(font));
  // A request wider than 1016 keeps the text centred on it; for example, width 1200 moves x by 600
  // - 508 = 92.
  if (width > kMaxTextWidth) x += width / 2 - kMaxTextWidth / 2;

  SpritePtr sprite;
  // Typewriter texts keep their characters for printing later; other texts print into the block
  // now.
  if (typewriter) {
    sprite = newSprite();
    auto printing = std::make_unique<PrintingText>();
    printing->text.assign(begin, end);
    printing->justification = justification;
    sprite->printing = std::move(printing);
    // Printing places each line itself.
    block->width &= 0x3FFF;
  } else {
    block->print(buffer.data(), first, last);
    sprite = newSprite();
  }
  sprite->text = block;
  sprite->x = int16_t(x);
  sprite->y = int16_t(y);
  sprite->style = uint8_t(style);

  if (!typewriter && castsShadow(font) && fm.colourTop != kNoShadowColour) {
    auto shadow = std::make_shared<Sprite>();
    shadow->text = block;
    shadow->x = int16_t(x + 1);
    shadow->y = int16_t(y + 1);
    shadow->style = kStyleShadow;
    std::vector<SpritePtr>& list = lists()[0];
    // The text sprite is the last entry of list 0 here, so the shadow goes just before it and
    // draws first. Linking it as next lets the setters move it along with the text.
    list.insert(list.end() - 1, shadow);  // drawn before its text
    sprite->next = shadow;
  }
  fm.alignment = 0;
  return sprite;
}

SpritePtr AddImage(const SpriteDef& def) {
  SpritePtr sprite = newSprite();
  sprite->image = def;
  return sprite;
}

void RemoveSprite(const SpritePtr& sprite) {
  // Each sprite in the chain is removed from its own priority's list. Any other SpritePtr holder
  // keeps the object alive.
  for (Sprite* s = sprite.get(); s; s = s->next.get()) {
    std::vector<SpritePtr>& list = listOf(s->priority);
    std::erase_if(list, [s](const SpritePtr& p) { return p.get() == s; });
  }
}

void SetPriority(const SpritePtr& sprite, int priority) {
  if (!sprite || sprite->priority == priority) return;
  // The rest of the chain moves first, so its sprites are pushed ahead of this one and a shadow
  // still draws before its text. A sprite already at the target priority stops the walk.
  SetPriority(sprite->next, priority);
  std::vector<SpritePtr>& from = listOf(sprite->priority);
  std::erase_if(from, [&](const SpritePtr& p) { return p == sprite; });
  sprite->priority = uint8_t(priority);
  listOf(priority).push_back(sprite);
}

const std::vector<SpritePtr>& Sprites(int priority) { return listOf(priority); }

// ---- The sheet --------------------------------------------------------------

void SetAlwaysLoaded(const SpriteSet* sprites, uint32_t texture, int atlasWidth, int atlasHeight) {
  // The set is only pointed to, so it must outlive every drawImage call.
  gSheet.sprites = sprites;
  gSheet.texture = texture;
  // Sheet units are two texels.
  gSheet.shiftU = GameText::AtlasShift(atlasWidth / 2);
  gSheet.shiftV = GameText::AtlasShift(atlasHeight / 2);
}

const SpriteDef* AlwaysLoaded(int index) {
  // Returns null without a sheet or for an index outside its list; otherwise the pointer is into
  // the set's vector.
  if (!gSheet.sprites || index < 0 || size_t(index) >= gSheet.sprites->sprites.size()) return nullptr;
  return &gSheet.sprites->sprites[size_t(index)];
}

// ---- Drawing ----------------------------------------------------------------

void RenderSprites(int width, int height) {
  // A zero height is treated as 1, so the division below never divides by zero.
  const int64_t h = height != 0 ? height : 1;
  // fullWidth is the window's width in design units at design height. margin is half of what it
  // has beyond kDesignWidth, and is negative for narrower windows.
  const int64_t fullWidth = int64_t(width) * kDesignHeight / h;
  const int margin = int((fullWidth - kDesignWidth) / 2);

  // Attributes and both matrices are saved because project replaces the projection for each
  // sprite.
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);

  // Highest priority first, so list 0 ends up on top; within a list, earlier entries draw first.
  for (int p = kPriorities - 1; p >= 0; --p) {
    // A copy: the list may change while it is drawn from.
    const std::vector<SpritePtr> list = lists()[size_t(p)];
    for (const SpritePtr& s : list) {
      if (!s->shown) continue;
      project(s->anchor, margin);
      if (s->text) drawText(*s);
      else drawImage(*s);
    }
  }

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace HudText
