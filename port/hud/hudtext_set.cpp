// The HUD text set's own calls: objectives, help and the big script texts.
#include <algorithm>

#include "hud/hudtext.h"

namespace HudText {

namespace {

constexpr int kCentreLine = kDesignHeight / 2;
constexpr int kScriptWrap = 1016;
constexpr float kScriptScale = 1.5f;
constexpr int kFont = 2;
constexpr int kHelpIcon = 78;

// The measured width and height of a text block.
struct Measure {
  int width = 0, height = 0;
};

// Returns zero sizes for empty text or while the fonts are not loaded. The font manager packs its
// answer into one 32-bit value, width in the low 14 bits and height in the high 16: 0x00280100
// gives width 256 and height 40. The wrap width is masked to the same 14 bits.
Measure measure(const std::u16string& text, int wrap, int font) {
  const GameText::FontManager& fm = GameText::Fonts();
  if (text.empty() || !fm.loaded) return {};
  const uint32_t size = fm.textSize(text.c_str(), uint32_t(wrap) & 0x3FFF, font, 0, 0xFFFF);
  return {int(size & 0x3FFF), int(size >> 16)};
}

}  // namespace

// ---- Script texts -----------------------------------------------------------

int ScriptText::init(const std::u16string& textIn, int xIn, int yIn, int ticksIn, int fontIn, bool, bool centredIn) {
  text = textIn;
  x = int16_t(xIn);
  y = int16_t(yIn);
  ticks = uint16_t(ticksIn);
  ticksLeft = ticks;
  font = fontIn;
  centred = centredIn;
  // The current width is the wrap width for this measurement and is then replaced by the measured
  // width, so callers set width before init.
  const Measure m = measure(text, width, font);
  width = int16_t(m.width);
  height = int16_t(m.height);
  return height;
}

void ScriptText::print() {
  // A text that already has a sprite is not added again, so printFirst can run repeatedly on the
  // same front entry.
  if (text.empty() || sprite) return;
  GameText::FontManager& fm = GameText::Fonts();
  // Centred alignment is set only around AddText and reset to 0 afterwards, so later texts are not
  // centred.
  if (centred) fm.alignment = kJustifyCentre;
  sprite = AddText(text, font, x, y, kStylePlain, width, 0, 0, 0xFFFF);
  if (sprite) {
    sprite->setAnchor(kAnchorCentred);
    sprite->style = 0;
  }
  fm.alignment = 0;
}

void ScriptText::setPosition(int xIn, int yIn) {
  x = int16_t(xIn);
  y = int16_t(yIn);
  if (sprite) sprite->setPos(x, y);
}

void ScriptText::remove() {
  if (sprite) RemoveSprite(sprite);
  // Resetting the pointer lets a later print create a fresh sprite.
  sprite.reset();
}

void ScriptTextQueue::add(std::unique_ptr<ScriptText> text, bool urgent) {
  // An urgent text takes the front, and the shown one loses its sprite and waits behind it; a
  // non-urgent text, or any text added to an empty queue, goes to the back.
  if (urgent && !texts.empty()) {
    texts.front()->remove();  // it stays queued behind the new one
    texts.push_front(std::move(text));
  } else {
    texts.push_back(std::move(text));
  }
  // print does nothing for a front that already shows, so only a new front gets a sprite.
  printFirst();
}

void ScriptTextQueue::printFirst() {
  if (!texts.empty()) texts.front()->print();
}

void ScriptTextQueue::update(bool frozen) {
  // Every queued text counts down, not just the front, and ticks of 0 marks a text that never
  // expires. With ticks 3 and no freeze, ticksLeft goes 2, 1, 0, and the text is removed on the
  // third update.
  for (size_t i = 0; i < texts.size();) {
    ScriptText& t = *texts[i];
    if (!frozen) t.ticksLeft = uint16_t(t.ticksLeft - 1);
    if (t.ticks == 0 || t.ticksLeft != 0) {
      ++i;
      continue;
    }
    t.remove();
    // i is not advanced after the erase, so the text that moved into slot i is counted down in
    // this same pass.
    texts.erase(texts.begin() + std::ptrdiff_t(i));
    // The next one shows what is left of its own time and is visited now.
    if (i < texts.size()) texts[i]->print();
  }
}

void ScriptTextQueue::clear() {
  for (std::unique_ptr<ScriptText>& t : texts) t->remove();
  texts.clear();
}

// ---- The text set -------------------------------------------------------------

void Hud::displayObjective(const std::u16string& text, uint32_t ticks, bool clear, bool cutsceneLayout, bool flag) {
  if (clear) objective.clearQueue();
  // The cutscene layout passes 3 and 4 to the HudString, where the normal layout passes 0 and 0.
  const int horizontal = cutsceneLayout ? 3 : 0, vertical = cutsceneLayout ? 4 : 0;
  objective.add(std::make_unique<HudString>(text, kFont, ticks, horizontal, vertical, flag, objective.wrapWidth),
                false);
}

void Hud::displayHelp(const std::u16string& text, uint32_t ticks, bool urgent, bool clear,
                      std::function<void()> done) {
  if (clear) {
    // An equal text survives the clearing.
    auto equal = std::find_if(help.queue.begin(), help.queue.end(),
                              [&text](const std::unique_ptr<HudString>& t) { return t->text == text; });
    if (equal != help.queue.end()) (*equal)->keep = true;
    if (help.current && help.current->text == text) help.current->keep = true;
    help.clearQueue();
  }
  // A text already queued is refreshed in place rather than queued twice: its time, icon and
  // callback are replaced.
  if (HudString* found = help.findInQueue(text)) {
    found->ticksLeft = ticks;
    found->icon = kHelpIcon;
    found->done = std::move(done);
    return;
  }
  auto string = std::make_unique<HudString>(text, kFont, ticks, 0, 0, 0, help.wrapWidth);
  string->done = std::move(done);
  help.add(std::move(string), urgent);
}

void Hud::clearHelp() { help.clearQueue(); }

void Hud::deleteCurrentHelp() {
  if (help.current) {
    // A showing text is expired rather than removed; otherwise the front of the queue is dropped,
    // unless the help is held.
    help.current->ticksLeft = kExpired;
  } else if (!help.held && !help.queue.empty()) {
    help.queue.pop_front();  // its callback goes uncalled
  }
}

HudString* Hud::currentHelp() {
  // Falls back to the queue's front when nothing is showing, and gives nullptr when both are
  // empty.
  if (help.current) return help.current.get();
  return help.queue.empty() ? nullptr : help.queue.front().get();
}

void Hud::resetCurrentHelpTimer() {
  // Only the showing text's time restarts; queued texts are left alone.
  if (help.current) help.current->ticksLeft = help.current->ticks;
}

void Hud::displayBustedWasted(const std::u16string& text, int font, uint32_t ticks, bool urgent,
                              bool clearObjectives) {
  displayScript(text, font, ticks, urgent, clearObjectives, false);
}

void Hud::displayWinLose(const std::u16string& text, int font, uint32_t ticks, bool urgent, bool clearObjectives) {
  displayScript(text, font, ticks, urgent, clearObjectives, true);
}

// Both big texts may show at once: the busted/wasted one above the centre
// line, the win/lose one below it.
void Hud::displayScript(const std::u16string& text, int font, uint32_t ticks, bool urgent, bool clearObjectives,
                        bool winLoseText) {
  GameText::FontManager& fm = GameText::Fonts();
  // The base scale is 1.5 while measuring and printing and is set back to 1.0 at the end. This
  // happens even when the fonts are not loaded, in which case nothing is queued but the objectives
  // are still cleared.
  fm.baseScale = kScriptScale;
  if (clearObjectives) objective.clearQueue();
  if (fm.loaded) {
    const Measure m = measure(text, kScriptWrap, font);
    int y = (kDesignHeight - m.height) / 2;
    // When the other big text is showing, it is moved into its own half and reprinted, and the new
    // text takes the other half. For a new busted/wasted text 40 high, y becomes kCentreLine - 40,
    // so its bottom meets the centre line, while the win/lose text starts at kCentreLine.
    if (ScriptText* other = (winLoseText ? bustedWasted : winLose).first()) {
      other->setPosition(other->x, winLoseText ? kCentreLine - other->height : kCentreLine);
      other->remove();
      other->print();
      y = winLoseText ? kCentreLine : kCentreLine - m.height;
    }
    auto script = std::make_unique<ScriptText>();
    // init wraps at this width. The x centres the measured width on the design width, and a
    // win/lose text is printed with centred alignment.
    script->width = kDesignWidth;
    script->init(text, (kDesignWidth - m.width) / 2, y, int(ticks), font, false, winLoseText);
    (winLoseText ? winLose : bustedWasted).add(std::move(script), urgent);
  }
  fm.baseScale = 1.0f;
}

}  // namespace HudText
