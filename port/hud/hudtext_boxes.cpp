// Boxed texts: the objective line and the help box, each showing one text
// at a time from its queue.
#include <algorithm>
#include <cmath>

#include "hud/hudtext.h"

namespace HudText {

namespace {

// Boxes measure and lay out their texts at font scale 1.5, so textHeight and the printed sprite
// agree.
constexpr float kBoxTextScale = 1.5f;
// The height of one help-frame piece, and the row height that middleSections counts the text in.
constexpr int kPiece = 16;  // height of a frame piece
constexpr int kIconX = 571;
constexpr int kTextInset = 12;
// The top and bottom trims given to the top, middle and bottom frame pieces; the icon keeps no
// trims.
constexpr std::array<int16_t, 4> kFrameTrims = {0, 4, 0, -4};

// Runs f with the font manager at the boxes' text scale.
template <typename F>
auto atBoxScale(F f) {
  GameText::FontManager& fm = GameText::Fonts();
  // The scale is put back to 1.0 afterwards, not to whatever it was before, so this assumes no
  // other scale is in force around the call.
  fm.baseScale = kBoxTextScale;
  auto result = f(fm);
  fm.baseScale = 1.0f;
  return result;
}

}  // namespace

// ---- Queued texts -----------------------------------------------------------

HudString::HudString(std::u16string text, int font, uint32_t ticks, int horizontal, int vertical, int,
                     int wrapWidth)
    : text(std::move(text)), font(font), ticksLeft(ticks), ticks(ticks), horizontal(horizontal), vertical(vertical) {
  // The unnamed flag argument is ignored; only the height is measured here.
  textHeight = atBoxScale([&](GameText::FontManager& fm) {
    // Without fonts textHeight stays 0, which still gives a help box of 16 × (1 + 2) = 48 and an
    // objective box of 6.
    if (!fm.loaded) return 0;
    // The top 16 bits of textSize hold the height; the wrap width is masked to 14 bits because the
    // top bits of a width carry the justification.
    return int(fm.textSize(this->text.c_str(), uint32_t(wrapWidth) & 0x3FFF, font, 0, 0xFFFF) >> 16);
  });
}

SpritePtr HudString::print(int width, int justification) const {
  SpritePtr sprite = atBoxScale([&](GameText::FontManager& fm) {
    // AddText is called with type 0, which keeps the font manager's justification, so setting the
    // alignment here is what justifies the lines; it is reset to 0 straight after.
    fm.alignment = uint32_t(justification);
    SpritePtr s = AddText(text, font, 0, 0, kStylePlain, width, 0);
    fm.alignment = 0;
    return s;
  });
  if (sprite) sprite->setAnchor(kAnchorCentred);
  return sprite;
}

// ---- The box ------------------------------------------------------------------

HudString* TextWithBox::add(std::unique_ptr<HudString> text, bool urgent) {
  // An urgent text goes in front and the current one is marked expired, so show() moves on to it
  // on the box's next pass.
  if (urgent) {
    queue.push_front(std::move(text));
    if (current) current->ticksLeft = kExpired;
  } else {
    queue.push_back(std::move(text));
  }
  // Returns the text that was current before the call; an expired one stays alive until nextText
  // or show deletes it.
  return current.get();
}

HudString* TextWithBox::clearQueue() {
  // Every queued text loses its keep mark, so keep survives just one clear: kept texts stay this
  // time but are dropped by the next clear.
  std::erase_if(queue, [](std::unique_ptr<HudString>& t) {
    const bool drop = !t->keep;
    t->keep = false;
    return drop;
  });
  if (current) {
    if (!current->keep) current->ticksLeft = kExpired;
    current->keep = false;
  }
  return current.get();
}

HudString* TextWithBox::findInQueue(const std::u16string& text) {
  // The current text is checked first, so a text that is both current and queued is found as the
  // current one.
  if (current && current->text == text) return current.get();
  for (std::unique_ptr<HudString>& t : queue)
    if (t->text == text) return t.get();
  return nullptr;
}

void TextWithBox::commitToNextText() {
  // A held box commits nothing, and a current text is never replaced here; it must be reset first.
  if (held || current || queue.empty()) return;
  current = std::move(queue.front());
  queue.pop_front();
}

void TextWithBox::printCurrent(int hmode) {
  if (!current) return;
  // The justification comes from the subclass and may depend on the global horizontal mode.
  textSprite = current->print(wrapWidth, printJustification(hmode, *current));
}

void TextWithBox::showText(bool on) {
  if (textSprite) textSprite->show(on);
}

void TextWithBox::releaseText() {
  // RemoveSprite takes the whole chain out of the lists; the reset then drops the box's own
  // reference.
  if (textSprite) RemoveSprite(textSprite);
  textSprite.reset();
}

HudString* TextWithBox::nextText() {
  // An expired text is deleted unheard: its callback is not called.
  if (current && current->ticksLeft == kExpired) current.reset();
  if (current) return current.get();
  // Being held hides the queued texts but not a current one.
  if (!queue.empty() && !held) return queue.front().get();
  return nullptr;
}

void TextWithBox::open(HudString& next) {
  // Opening takes the alignment from the text without committing it; the text is committed only in
  // present().
  hAlign = next.horizontal;
  vAlign = next.vertical;
  targetHeight = float(computeBoxHeight(next));
  state = 1;
}

void TextWithBox::close() {
  targetHeight = 0;
  if (state == 1) {
    state = 2;  // the height starts falling on the next pass
    return;
  }
  // The height falls by step (5) each pass: a 48-high box needs 10 passes to reach 0 and state 0.
  height -= step;
  if (height <= 0) {
    height = 0;
    state = 0;
  }
}

// The box has its height: the next text comes in and the box fades on.
void TextWithBox::present(int hmode) {
  // The height snaps to the target, the next text is committed and printed hidden, and the box
  // starts fading on; the objective shows its text at once, the help box only at endBoxFadeOn.
  height = targetHeight;
  commitToNextText();
  if (current) hAlign = current->horizontal;
  printCurrent(hmode);
  showText(false);
  if (current) beginBoxFadeOn(*current);
  state = 3;
}

HudString* TextWithBox::nextOrLeave() {
  HudString* next = nextText();
  // A next text keeps the box only if it has the same vertical alignment as the opened box;
  // otherwise the box closes and reopens for it from state 0.
  if (!held && next && !collapseRequested && next->vertical == vAlign) return next;
  if (collapseRequested) state = 7;
  else close();
  return nullptr;
}

void TextWithBox::grow(int hmode) {
  HudString* next = nextOrLeave();
  if (!next) return;
  const float h = float(computeBoxHeight(*next));
  // A smaller need switches to shrinking; a larger one raises the target for the next pass.
  // Growing from 0 towards 48 goes 5, 10 … 45, then present() sets 48.
  if (h < targetHeight) {
    targetHeight = h;
    state = 2;
  } else if (h > targetHeight) {
    targetHeight = h;
  } else if (height + step < targetHeight) {
    height += step;
  } else {
    present(hmode);
  }
}

void TextWithBox::shrink(int hmode) {
  HudString* next = nextOrLeave();
  if (!next) return;
  const float h = float(computeBoxHeight(*next));
  targetHeight = h;
  // A box lower than the new text needs goes back to growing.
  if (height < h) {
    state = 1;
    return;
  }
  height -= step;
  if (height > h) return;
  present(hmode);
}

void TextWithBox::show(int hmode, bool frozen) {
  // Counts down to kExpired (1), never to 0; a text queued with 0 ticks is never counted down and
  // never expires by time. A frozen pass counts nothing.
  if (current && current->ticksLeft > kExpired && !frozen) --current->ticksLeft;
  const bool expired = !current || current->ticksLeft == kExpired;
  // A collapse request takes precedence over expiry and leads through state 6 to 7.
  if (collapseRequested) {
    beginBoxFadeOff();
    state = 6;
  } else if (expired) {
    const HudString* next = queue.empty() || held ? nullptr : queue.front().get();
    // The next text is swapped in without a fade only when it needs the same box height and both
    // alignments match.
    if (current && next && float(computeBoxHeight(*next)) == targetHeight && next->vertical == vAlign &&
        next->horizontal == hAlign) {
      // The same box fits the next text: swap it in without closing.
      releaseText();
      current.reset();
      commitToNextText();
      printCurrent(hmode);
      showText(true);
    } else {
      beginBoxFadeOff();
      state = 5;
    }
  }
}

void TextWithBox::updateDimensions(int& width, int& heightOut, int hmode, bool frozen) {
  switch (state) {
    case 0:
      if (!held) {
        if (HudString* next = nextText()) open(*next);
      }
      break;
    case 1:
      grow(hmode);
      break;
    case 2:
      shrink(hmode);
      break;
    case 3:
      if (boxFadeOn()) {
        endBoxFadeOn();
        state = 4;
      }
      break;
    case 4:
      show(hmode, frozen);
      break;
    case 5:
    case 6:
      // After the fade off the text sprite and the text go (its callback unheard). State 5 shrinks
      // towards the next text or closes; state 6 collapses.
      if (boxFadeOff()) {
        endBoxFadeOff();
        releaseText();
        current.reset();
        targetHeight = 0;
        state = state == 5 ? 2 : 7;
      }
      break;
    case 7:
      // Collapsing leaves held set, so state 0 opens nothing until endCollapse.
      targetHeight = 0;
      height -= step;
      if (height <= 0) {
        height = 0;
        collapseRequested = false;
        state = 0;
      }
      break;
  }
  // The width is boxWidth in every state, even when closed; the float height is truncated.
  width = boxWidth;
  heightOut = int(height);
}

void TextWithBox::reposition(int x, int y, int w, int h) {
  // Only states 3 to 6 with a current text are placed; while the box grows or shrinks nothing on
  // screen is moved.
  if (state < 3 || state > 6 || !current) return;
  repositionBox(*current, x, y, w, h);
}

void TextWithBox::beginCollapse() {
  // Holding stops texts being committed or opened until endCollapse.
  held = true;
  collapseRequested = true;
}

bool TextWithBox::hasCollapsed() const { return state == 0; }

void TextWithBox::endCollapse() { held = false; }

// ---- The objective ------------------------------------------------------------

void ObjectiveText::repositionBox(HudString& text, int x, int y, int, int h) {
  // Centres the text in h: with h = textHeight + 6 the text starts at y + 5.
  const int ty = y + ((h - text.textHeight + 4) >> 1);
  // A text whose top falls below the design centre line (384) moves 100 units right.
  const int tx = ty > 384 ? int(double(x) + 100.0) : x;
  if (textSprite) textSprite->setPos(tx, ty);
}

int ObjectiveText::printJustification(int hmode, const HudString& text) const {
  switch (text.vertical) {
    // A stacked text follows the global mode (2 right, 1 left, others centred); vertical 1 and
    // unknown values are left-justified.
    case 0: return hmode == 2 ? kJustifyRight : hmode == 1 ? kJustifyLeft : kJustifyCentre;
    case 2: return kJustifyRight;
    case 3:
    case 4: return kJustifyCentre;
    default: return kJustifyLeft;
  }
}

// ---- The help box ---------------------------------------------------------------

int HelpText::middleSections(const HudString& text) {
  // Whole 16-unit rows of text, less one, with at least 1. A 50-high text gives 3 rows and 2
  // middles, so the box is 64 high.
  const int rows = text.textHeight / kPiece;
  return rows < 2 ? 1 : rows - 1;
}

int HelpText::computeBoxHeight(const HudString& text) const { return kPiece * (middleSections(text) + 2); }

void HelpText::initializeForFirstUse() {
  // Without the sheet a piece has no image and draws nothing.
  const auto piece = [](int index, bool trimmed) {
    // Each piece starts from an empty definition, takes its sheet sprite, and waits hidden in list
    // 1.
    SpritePtr s = AddImage(SpriteDef{});
    s->setImage(AlwaysLoaded(index));
    if (trimmed) s->trims = kFrameTrims;
    s->shown = false;
    SetPriority(s, 1);
    return s;
  };
  // Pieces from an earlier call are taken out of the lists before new ones are made.
  for (SpritePtr* old : {&top, &bottom, &icon}) RemoveSprite(*old);
  for (SpritePtr& old : middle) RemoveSprite(old);
  top = piece(kTopSprite, true);
  // All 15 middles are made; only middleInUse of them are ever shown or placed.
  for (SpritePtr& m : middle) m = piece(kMiddleSprite, true);
  bottom = piece(kBottomSprite, true);
  icon = piece(kIconSprite, false);
}

void HelpText::updateDimensions(int& width, int& heightOut, int hmode, bool frozen) {
  TextWithBox::updateDimensions(width, heightOut, hmode, frozen);
  // A click's mark stays set until the box's next update, one pass later.
  clicked = false;
}

void HelpText::heedTouchEvent() {
  // Without a text a click is only marked. A text with a callback gets the callback but is not
  // expired here; otherwise it expires and show() moves on.
  if (!current) {
    clicked = true;
  } else if (current->done) {
    // A copy: the callback may replace itself.
    const std::function<void()> done = current->done;
    done();
  } else {
    clicked = true;
    current->ticksLeft = kExpired;
  }
}

void HelpText::showBoxSprites(bool on) {
  // Clamped so a bad count cannot index past the 15 middles.
  const int n = std::clamp(middleInUse, 0, kMaxMiddle);
  for (SpritePtr* s : {&bottom, &top, &icon})
    if (*s) (*s)->show(on);
  for (int i = 0; i < n; ++i)
    if (middle[size_t(i)]) middle[size_t(i)]->show(on);
}

void HelpText::beginBoxFadeOn(HudString& text) {
  // Each fade on starts from 0.05.
  fadeScale = 0.05f;
  middleInUse = middleSections(text);
  if (icon) icon->setImage(AlwaysLoaded(text.icon));
  showBoxSprites(true);
  if (sound) sound(kOpenSample, 127);
}

bool HelpText::boxFadeOn() {
  // ×1.5 per pass: 0.05 passes 1.0 on the 8th pass (0.05 × 1.5⁸ ≈ 1.28), so the open takes 8
  // passes.
  fadeScale *= 1.5f;
  if (fadeScale <= 1.0f) return false;
  fadeScale = 1.0f;
  return true;
}

bool HelpText::boxFadeOff() {
  // ÷1.5 per pass: from 1.0 it drops below 0.05 on the 8th pass.
  fadeScale /= 1.5f;
  if (fadeScale >= 0.05f) return false;
  fadeScale = 0.05f;
  return true;
}

void HelpText::repositionBox(HudString& text, int x, int y, int w, int) {
  const int boxHeight = computeBoxHeight(text);
  // The fade as a 4.12 factor (1.0 → 4096); frame pieces scale only vertically, the icon both
  // ways.
  const int f = int(std::lround(fadeScale * 4096.0f));
  const int n = std::clamp(middleInUse, 0, kMaxMiddle);
  // Boxes near the left edge (x < 100) anchor left, those reaching x 925 anchor right, and the
  // rest anchor centred; the text gets the same anchor.
  const uint32_t anchor = x < 100 ? kAnchorLeft : x + w >= 925 ? kAnchorRight : kAnchorCentred;
  const auto place = [&](const SpritePtr& s, int px, int py) {
    if (!s) return;
    s->setPos(px, py);
    s->setAnchor(anchor);
  };
  // With 2 middles: top at y + 16, middles at y + 32 and y + 48, bottom at y + 64.
  place(top, x, y + kPiece);
  for (int i = 0; i < n; ++i) place(middle[size_t(i)], x, y + 2 * kPiece + kPiece * i);
  place(bottom, x, y + kPiece * n + 2 * kPiece);
  for (SpritePtr* s : {&top, &bottom}) {
    if (*s) (*s)->setScale(4096, f);
  }
  for (int i = 0; i < n; ++i)
    if (middle[size_t(i)]) middle[size_t(i)]->setScale(4096, f);
  if (textSprite) {
    // The text sits 12 in and is vertically centred in the box, then joins the frame's list 1.
    place(textSprite, x + kTextInset, y + (boxHeight - text.textHeight + 2) / 2);
    SetPriority(textSprite, 1);
  }
  // The icon is centred on the box's vertical middle, 571 units in.
  place(icon, x + kIconX, y + boxHeight / 2);
  if (icon) icon->setScale(f, f);
}

}  // namespace HudText
