// The typewriter: text sprites printed a few characters a tick.
#include <vector>

#include "hud/hudtext.h"

namespace HudText {

namespace {

constexpr char16_t kFirstDelay = 0xFEF0;
constexpr char16_t kFirstPause = 0xFEF8;
constexpr char16_t kLastControl = 0xFEFF;
constexpr int kPauseStep = 8;
constexpr int kStopFactor = 5;

bool endsSentence(char16_t c) { return c == u'!' || c == u'-' || c == u'.' || c == u':' || c == u'?'; }

// The block's rows as the pen moves through them.
int rowOf(const GameText::TextSprite& block, int row) { return row > 0 ? block.penY / row : 0; }
int rowCount(const GameText::TextSprite& block, int row) { return row > 0 ? block.height / row : 0; }

}  // namespace

bool PrintingText::update(GameText::TextSprite& block) {
  // While waiting, a step prints nothing.
  if (wait > 0) {
    --wait;
    return false;
  }
  GameText::FontManager& fm = GameText::Fonts();
  // The pen's row is its Y over the font height; past the block's last row there is nothing left
  // to print.
  const int row = fm.fontHeight(block.font);
  const int current = rowOf(block, row);
  if (current >= rowCount(block, row)) return true;

  const uint16_t room = block.width & 0x3FFF;
  if (current != line) {
    const char16_t* from = text.c_str() + position;
    const char16_t* end = from;
    const int width = fm.lineEnd(from, room, block.font, &end);
    lineEnd = uint16_t(end - text.c_str());
    line = uint8_t(current);
    if (justification == kJustifyCentre) block.penX = int16_t((room - width) / 2);
    else if (justification == kJustifyRight) block.penX = int16_t(room - width);
    else block.penX = 0;
  }

  std::u16string out;
  bool marked = false;
  // Prints what was gathered, then starts the next row once the line's end is reached and the pen
  // is still on that row.
  const auto layOut = [&] {
    if (!out.empty()) block.print(out.c_str(), 0, 0xFFFF);
    if (position >= lineEnd && rowOf(block, row) == line) block.newLine();
    return false;
  };
  for (;;) {
    if (position >= text.size()) {
      // At the end a pending mark still flushes; otherwise the delay's wait is set and the step
      // reports it is done.
      if (marked) return layOut();
      if (delay > 0) wait = uint8_t(delay - 1);
      return true;
    }
    const char16_t c = text[position];
    if (c == 0) return true;
    // Speed and pause characters are consumed unprinted; the mark makes the next visible character
    // end the step.
    if (c >= kFirstDelay && c < kFirstPause) {
      delay = uint8_t(c - kFirstDelay);
      marked = true;
    } else if (c >= kFirstPause && c <= kLastControl) {
      wait = uint8_t((c - kFirstPause) * kPauseStep);
      marked = true;
    } else if (c <= u' ' || c > kLastControl) {
      out += c;
    } else if (marked) {
      return layOut();
    } else {
      if (delay > 0) {
        // With delay d a character waits d − 1 ticks, or 5d − 1 if it ends a sentence before a
        // blank or the end: a '.' at delay 2 waits 9.
        const bool last = position + 1u >= text.size() || text[position + 1u] <= u' ';
        wait = uint8_t(endsSentence(c) && last ? kStopFactor * delay - 1 : delay - 1);
        marked = true;
      }
      out += c;
    }
    ++position;
  }
}

void UpdatePrinting(float scale) {
  GameText::FontManager& fm = GameText::Fonts();
  std::vector<SpritePtr> done;
  for (int p = 0; p < kPriorities; ++p) {
    for (const SpritePtr& s : Sprites(p)) {
      if (!s->printing || !s->text || !s->shown) continue;
      fm.baseScale = scale;
      const bool finished = s->printing->update(*s->text);
      fm.baseScale = 1.0f;
      // Finished sprites are laid out whole only after every list has been stepped.
      if (finished) done.push_back(s);
    }
  }
  for (const SpritePtr& s : done) SkipPrinting(s, scale);
}

void SkipPrinting(const SpritePtr& sprite, float scale) {
  if (!sprite || !sprite->printing || !sprite->text) return;
  GameText::TextSprite& block = *sprite->text;
  GameText::FontManager& fm = GameText::Fonts();
  // The justification is put back into the width's top bits before the whole text is reprinted;
  // dropping printing makes UpdatePrinting skip the sprite afterwards.
  block.width = uint16_t((block.width & 0x3FFF) | sprite->printing->justification);
  fm.baseScale = scale;
  block.reprint(sprite->printing->text.c_str(), 0, 0xFFFF);
  fm.baseScale = 1.0f;
  sprite->printing.reset();
}

}  // namespace HudText
