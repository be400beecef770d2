// The subtitles drawn over the intro movie: which entry of the subtitle
// table shows at a movie frame, and where its wrapped lines go.
#pragma once

#include <string>

namespace IntroSubtitles {

// The table entry of the first window; window i shows entry 20 + i.
constexpr int kFirstEntry = 20;
// Frames a window stays up after its start, both ends included.
constexpr int kShownFrames = 148;

// The entry shown at a movie frame (seconds × 30, truncated), or -1.
// Where windows overlap the later one wins.
int entryAt(int frame);

struct Layout {
  std::u16string text;    // wrapped to 70% of the window
  std::u16string shadow;  // the same without units above U+FDFF
  int lines = 1;
  float x = 0, y = 0;  // top-left of the first line
  float scale = 1;
  float shadowOffset = 2;
};
// Wraps and places a subtitle in a w x h window so that its last line ends
// 40/768 of the height above the bottom; needs Hud_Begin.
Layout layout(const std::u16string& text, int width, int height);
// The shadow, then the text.
void draw(const Layout& layout);

}  // namespace IntroSubtitles
