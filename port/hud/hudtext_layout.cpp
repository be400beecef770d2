// Placing the boxes on the HUD and handing them clicks.
#include "hud/hudtext.h"

namespace HudText {

void ScreenToHud(int x, int y, int width, int height, int* out) {
  // A zero height counts as 1, and a zero width skips the division, so a minimised window does not
  // divide by zero.
  const int64_t h = height != 0 ? height : 1;
  // The window's width in design units and the margin on each side. For 1280 × 720: 1365 wide,
  // margin 170; x 640 gives 1364 × 640 / 1280 − 170 = 512.
  const int64_t designWidth = int64_t{width} * kDesignHeight / h;
  const int64_t margin = (designWidth - kDesignWidth) / 2;
  const int64_t span = (2 * margin + kDesignWidth) * x;
  out[0] = static_cast<int>((width != 0 ? span / width : span) - margin);
  out[1] = static_cast<int>(int64_t{y} * kDesignHeight / h);
}

int Layout::switchGlobalAlignment(int h, int v) {
  const int previous = switchState;
  requestedH = h;
  requestedV = v;
  // Only an idle layout starts a switch, and only for a change; a request during a switch just
  // replaces the modes it will apply.
  if (switchState == 0 && (h != hmode || v != vmode)) switchState = 1;
  return previous;
}

void Layout::stepSwitch() {
  switch (switchState) {
    case 1:
      for (TextWithBox* box : boxes) box->beginCollapse();
      switchState = 2;
      break;
    case 2:
      // The new modes are applied only once both boxes are closed, and then the boxes are
      // released.
      for (const TextWithBox* box : boxes)
        if (!box->hasCollapsed()) return;
      for (TextWithBox* box : boxes) box->endCollapse();
      switchState = 0;
      hmode = requestedH;
      vmode = requestedV;
      break;
  }
}

int Layout::boxX(const TextWithBox& box, int width, int x) const {
  const int border = box.leftRightAlignBorder();
  // A box's own alignment wins; alignment 0 falls back to the global mode.
  switch (box.horizontalAlignment()) {
    case 1: return border;
    case 2: return kDesignWidth - width - border;
    case 3: return (kDesignWidth - width) / 2;
  }
  switch (hmode) {
    case 0: return box.xCoordWhenNotAligned();
    case 1: return border;
    case 2: return 1006 - width - border;
    case 3: return (kDesignWidth - width) / 2;
  }
  return x;
}

void Layout::updateAndLayout(bool frozen, const int* click) {
  stepSwitch();

  int stacked = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    TextWithBox& box = *boxes[i];
    Rect& r = rects[i];
    // Frame sprites are built on the first pass only.
    if (firstUse) box.initializeForFirstUse();
    box.updateDimensions(r.width, r.height, hmode, frozen);
    r.x = boxX(box, r.width, r.x);
    // Only stacked boxes (vertical 0) add to the stack's height.
    if (box.verticalAlignment() == 0) stacked += r.height;
  }

  int c = 0;
  switch (vmode) {
    case 0: c = topLine; break;
    // Stacking upwards: the objective ends lowest, at stacked + 8 minus its height, and the help
    // box goes above it, its top at 8.
    case 1: c = stacked + 8; break;  // stacking upwards
    case 2: c = kDesignHeight - stacked; break;
    case 3: c = (kDesignHeight - stacked) / 2; break;
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    Rect& r = rects[i];
    switch (boxes[i]->verticalAlignment()) {
      case 0:
        if (vmode == 1) {
          c -= r.height;
          r.y = c;
        } else {
          r.y = c;
          c += r.height;
        }
        break;
      case 1: r.y = topLine; break;
      case 2: r.y = kDesignHeight - r.height; break;
      case 3: r.y = (kDesignHeight - r.height) / 2; break;
      // Centred in the 133-unit band at the bottom, from 635 to 768.
      case 4: r.y = (133 - r.height) / 2 + 635; break;
    }
    boxes[i]->reposition(r.x, r.y, r.width, r.height);
  }

  if (click && !frozen) {
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Rect& r = rects[i];
      // Half-open rectangle; only a box taking touches (the help box while showing) gets the
      // click, and a frozen pass ignores clicks.
      const bool inside = r.x <= click[0] && click[0] < r.x + r.width && r.y <= click[1] && click[1] < r.y + r.height;
      if (boxes[i]->areTouchesToBeHeeded() && inside) boxes[i]->heedTouchEvent();
    }
  }
  firstUse = false;
}

}  // namespace HudText
