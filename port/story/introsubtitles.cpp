/*
 * Picks and places the subtitle shown over the intro movie. entryAt scans the fixed window starts
 * from the last one back, so where two windows overlap the later one wins. layout scales
 * everything from a 768-pixel design height, wraps the text and stands the block on a margin above
 * the bottom edge. draw then paints a darkened copy, shifted down and right, before the text
 * itself.
 */
#include "story/introsubtitles.h"

#include <algorithm>
#include <array>

#include "engine/hud.h"

namespace IntroSubtitles {

namespace {
constexpr std::array<int, 20> kWindowStarts = {600,  715,  955,  1145, 1285, 1430, 1670, 1830, 1970, 2485,
                                               2685, 3000, 3115, 3235, 3475, 3730, 3840, 3950, 4060, 4170};
// The height the layout is written for.
constexpr float kDesignHeight = 768.0f;
constexpr unsigned kTextColour = 0xFFFFFFFF;
constexpr unsigned kShadowColour = 0x000000C0;
// Units above this are glyphs the shadow leaves out.
constexpr char16_t kLastShadowUnit = 0xFDFF;
}  // namespace

int entryAt(int frame) {
  // Scanning backwards returns the later window first: frame 720 lies in both 600..748 and
  // 715..863, and the result is entry 21.
  for (int i = int(kWindowStarts.size()) - 1; i >= 0; --i)
    if (kWindowStarts[size_t(i)] <= frame && frame <= kWindowStarts[size_t(i)] + kShownFrames) return kFirstEntry + i;
  return -1;
}

Layout layout(const std::u16string& text, int width, int height) {
  Layout out;
  // At a 1080-pixel window the unit is 1.40625, giving a text scale of about 1.758 and a shadow
  // offset of about 2.8 pixels.
  const float unit = float(height) / kDesignHeight;
  out.scale = 1.25f * unit;
  out.shadowOffset = 2.0f * unit;
  out.text = Hud_Wrap16(text, 0.7f * float(width), out.scale);
  out.lines = 1 + int(std::ranges::count(out.text, u'\n'));
  out.x = 0.15f * float(width);
  // The block's height is taken off the top, so more wrapped lines push the first line higher
  // while the last keeps its place.
  out.y = float(height) - 40.0f * unit - float(out.lines) * Hud_LineHeight(out.scale);
  out.shadow = out.text;
  std::erase_if(out.shadow, [](char16_t unit16) { return unit16 > kLastShadowUnit; });
  return out;
}

void draw(const Layout& layout) {
  Hud_Text16(layout.x + layout.shadowOffset, layout.y + layout.shadowOffset, layout.scale, kShadowColour,
             layout.shadow);
  Hud_Text16(layout.x, layout.y, layout.scale, kTextColour, layout.text);
}

}  // namespace IntroSubtitles
