#include "hud/hudtext.h"

namespace HudText {

void Hud::displayBustedWasted(const std::u16string&, int, uint32_t, bool, bool) {}

void Layout::updateAndLayout(bool, const int*) {}

void ScriptTextQueue::update(bool) {}

void ScreenToHud(int x, int y, int width, int height, int* out) {
  const int64_t h = height != 0 ? height : 1;
  const int64_t designWidth = int64_t{width} * 768 / h;
  const int64_t margin = (designWidth - 1024) / 2;
  const int64_t span = (2 * margin + 1024) * x;
  out[0] = static_cast<int>((width != 0 ? span / width : span) - margin);
  out[1] = static_cast<int>(int64_t{y} * 768 / h);
}

void SetAlwaysLoaded(const SpriteSet*, uint32_t, int, int) {}

void UpdatePrinting(float) {}

}  // namespace HudText
