#include "hud/hudtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gametext.h"
#include "testkit/font_tables_writer.h"
#include "testkit/gametext_fonts.h"

using HudText::HudString;
using HudText::SpritePtr;

namespace {

// The sample fonts without textures: enough to measure and lay out. In
// font 2 at scale 1.5 a row is 11 units, a glyph 11 wide and a space 5.
void useSampleFonts() {
  GameText::FontManager& fm = GameText::Fonts();
  if (fm.loaded) return;
  using testkit::GameTextFiles;
  const testkit::SampleFont fonts[6] = {GameTextFiles::hel(),     GameTextFiles::hel(),   GameTextFiles::hel(),
                                        GameTextFiles::osaka25(), GameTextFiles::icons(), GameTextFiles::osaka30()};
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(fm.setFont(i, fonts[i].table(), 0, fonts[i].side));
  ASSERT_TRUE(fm.setColours(testkit::font_tables_bin(testkit::FontTablesData::sample())));
  fm.loaded = true;
}

void clearLists() {
  for (int p = 0; p < HudText::kPriorities; ++p) {
    const std::vector<SpritePtr> list = HudText::Sprites(p);
    for (const SpritePtr& s : list) HudText::RemoveSprite(s);
  }
}

size_t quads(const SpritePtr& s) { return s->text->text.verts.size() / 4; }

class HudSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    useSampleFonts();
    clearLists();
  }
  void TearDown() override { clearLists(); }

  // A text laid out at the boxes' scale.
  static SpritePtr addText(const std::u16string& text, int font = 2, int width = 599) {
    GameText::Fonts().baseScale = 1.5f;
    SpritePtr s = HudText::AddText(text, font, 100, 200, HudText::kStylePlain, width, 0);
    GameText::Fonts().baseScale = 1.0f;
    return s;
  }
};

// The 1024 × 768 design frame is centred and extended sideways.
TEST(HudText, ScreenToHud) {
  const struct {
    int x, y, w, h;
    int hx, hy;
  } cases[] = {
      {512, 384, 1024, 768, 512, 384},
      {640, 360, 1280, 720, 512, 384},  // design width 1365, 170 extra on each side
      {0, 0, 1280, 720, -170, 0},
      {1280, 720, 1280, 720, 1194, 768},
      {960, 540, 1920, 1080, 512, 384},
      {100, 50, 0, 0, 512, 50 * 768},  // a zero window divides by nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    int out[2];
    HudText::ScreenToHud(c.x, c.y, c.w, c.h, out);
    EXPECT_EQ(out[0], c.hx);
    EXPECT_EQ(out[1], c.hy);
  }
}

// The ticks at which the number of laid-out glyphs grows, and the tick at
// which printing ends and the whole text is laid out.
TEST_F(HudSprites, TypewriterTiming) {
  const struct {
    std::u16string text;
    std::vector<std::pair<int, size_t>> growth;  // tick, glyphs then
    int finished;
    size_t glyphs;  // laid out whole
  } cases[] = {
      // One character every 3 ticks; ". " is followed by 15 ticks.
      {u"\uFEF3Go. Now", {{2, 1}, {5, 2}, {8, 4}, {23, 5}, {26, 6}, {29, 7}}, 32, 7},
      // A pause of 16 ticks, then all at once.
      {u"\uFEFAAbc", {{18, 3}}, 18, 3},
      // Without a delay code the text is out after the first step.
      {u"Hi\uFEFF", {{1, 2}}, 58, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    clearLists();
    SpritePtr s = addText(c.text);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->printing);
    EXPECT_EQ(s->next, nullptr) << "a printing text has no shadow";
    std::vector<std::pair<int, size_t>> growth;
    int finished = 0;
    size_t last = 0;
    for (int tick = 1; tick <= 80 && !finished; ++tick) {
      HudText::UpdatePrinting(1.5f);
      if (quads(s) != last) growth.emplace_back(tick, last = quads(s));
      if (!s->printing) finished = tick;
    }
    EXPECT_EQ(growth, c.growth);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(quads(s), c.glyphs);
  }
}

// 100 units hold nine glyphs of 11 (a line's width starts at 1): the space
// after them ends the first line unprinted, and "b" starts the second at
// the left.
TEST_F(HudSprites, TypewriterBreaksLines) {
  SpritePtr s = addText(u"\uFEF1aaaaaaaaa b", 2, 100);
  ASSERT_TRUE(s && s->printing);
  EXPECT_EQ(s->text->height, 22);
  for (int tick = 1; tick <= 10; ++tick) HudText::UpdatePrinting(1.5f);
  EXPECT_EQ(quads(s), 9u);
  EXPECT_EQ(s->text->penY, 11);
  EXPECT_EQ(s->text->penX, 0);
  HudText::UpdatePrinting(1.5f);
  ASSERT_EQ(quads(s), 10u);
  EXPECT_EQ(s->text->text.verts[36].x, 0);
  EXPECT_EQ(s->text->text.verts[36].y, -11);
  HudText::UpdatePrinting(1.5f);
  EXPECT_FALSE(s->printing);
  EXPECT_EQ(quads(s), 10u);
}

TEST_F(HudSprites, AddTextLayoutShadowAndRefusals) {
  // A width above 1016 is laid out 1016 wide and moved half the excess right.
  SpritePtr wide = addText(u"Wide", 2, 1100);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->text->width & 0x3FFF, 1016);
  EXPECT_EQ(wide->x, 142);

  // Font 2 casts a shadow drawn first: a second sprite on the same block.
  SpritePtr text = addText(u"Shade");
  ASSERT_TRUE(text && text->next);
  EXPECT_EQ(text->next->text, text->text);
  EXPECT_EQ(text->next->style, HudText::kStyleShadow);
  EXPECT_EQ(text->next->x, 101);
  EXPECT_EQ(text->next->y, 201);
  const std::vector<SpritePtr>& list = HudText::Sprites(0);
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[list.size() - 2], text->next);
  EXPECT_EQ(list.back(), text);
  // The icon font casts none.
  SpritePtr icon = addText(u"\uFF10", 4);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->next, nullptr);

  // Type 1 centres the block; the font manager's justification is reset.
  GameText::Fonts().baseScale = 1.5f;
  SpritePtr centred = HudText::AddText(u"Mid", 2, 0, 0, 16, 300, 1);
  GameText::Fonts().baseScale = 1.0f;
  ASSERT_TRUE(centred);
  EXPECT_EQ(centred->text->width, 300 | HudText::kJustifyCentre);
  EXPECT_EQ(GameText::Fonts().alignment, 0u);

  // A refused text leaves the caller's justification as it was.
  GameText::Fonts().alignment = HudText::kJustifyRight;
  EXPECT_EQ(HudText::AddText(u"", 2, 0, 0, 16, 300, 1), nullptr);
  EXPECT_EQ(GameText::Fonts().alignment, HudText::kJustifyRight);
  GameText::Fonts().loaded = false;
  EXPECT_EQ(addText(u"No fonts"), nullptr);
  EXPECT_EQ(GameText::Fonts().alignment, HudText::kJustifyRight);
  GameText::Fonts().loaded = true;
  GameText::Fonts().alignment = 0;
}

TEST_F(HudSprites, PrioritiesAndRemoval) {
  SpritePtr text = addText(u"Moved");
  ASSERT_TRUE(text && text->next);
  HudText::SetPriority(text, 9);
  EXPECT_EQ(text->priority, 9);
  EXPECT_EQ(text->next->priority, 9);
  EXPECT_TRUE(HudText::Sprites(0).empty());
  const std::vector<SpritePtr> six = HudText::Sprites(6);
  ASSERT_EQ(six.size(), 2u);
  EXPECT_EQ(six[0], text->next) << "the chain moves continuation first";
  EXPECT_EQ(six[1], text);

  text->setPos(10, 20);
  EXPECT_EQ(text->next->x, 11);
  EXPECT_EQ(text->next->y, 21);
  text->show(false);
  EXPECT_FALSE(text->next->shown);

  HudText::RemoveSprite(text);
  EXPECT_TRUE(HudText::Sprites(6).empty());
  EXPECT_EQ(HudText::AlwaysLoaded(0), nullptr) << "no sheet registered";
}

// ---- Boxes ---------------------------------------------------------------------

std::unique_ptr<HudString> boxText(int textHeight, uint32_t ticks, int vertical = 0) {
  auto s = std::make_unique<HudString>(u"GO", 2, ticks, 0, vertical, 0, 599);
  s->textHeight = textHeight;
  return s;
}

// The box's state after each pass, in runs: "1x8 3 4x2".
std::string trace(HudText::Hud& hud, const HudText::TextWithBox& box, int passes,
                  const std::function<void(int)>& before = {}) {
  std::string out;
  int last = -1, run = 0;
  const auto flush = [&] {
    if (run == 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(last);
    if (run > 1) out += "x" + std::to_string(run);
  };
  for (int pass = 1; pass <= passes; ++pass) {
    if (before) before(pass);
    hud.layout.updateAndLayout(false, nullptr);
    if (box.state != last) {
      flush();
      last = box.state;
      run = 0;
    }
    ++run;
  }
  flush();
  return out;
}

class Boxes : public HudSprites {
 protected:
  HudText::Hud hud;
};

// Every transition of the machine, from the states the box passes through.
TEST_F(Boxes, StateMachine) {
  const struct {
    const char* name;
    std::function<void(HudText::Hud&)> queue;
    bool help;
    int passes;
    std::function<void(HudText::Hud&, int)> during;
    const char* states;
  } cases[] = {
      // Opens 5 a pass to 36, shows 2 ticks, fades off, closes.
      {"one objective", [](auto& h) { h.objective.add(boxText(30, 3), false); }, false, 22, {},
       "1x8 3 4x2 5 2x8 0x2"},
      // The next text fits the same box: swapped in while showing.
      {"swap in place",
       [](auto& h) {
         h.objective.add(boxText(30, 3), false);
         h.objective.add(boxText(30, 3), false);
       },
       false, 24, {}, "1x8 3 4x4 5 2x8 0x2"},
      // A lower text: the box fades off, shrinks to it and fades on again.
      {"shrink to the next",
       [](auto& h) {
         h.objective.add(boxText(30, 3), false);
         h.objective.add(boxText(20, 3), false);
       },
       false, 26, {}, "1x8 3 4x2 5 2x2 3 4x2 5 2x6 0x2"},
      // A text of another vertical alignment closes the box first.
      {"another alignment",
       [](auto& h) {
         h.objective.add(boxText(30, 3), false);
         h.objective.add(boxText(30, 3, 1), false);
       },
       false, 24, {}, "1x8 3 4x2 5 2x8 0 1x3"},
      // A switch of the layout's modes collapses a text that never expires.
      {"collapse", [](auto& h) { h.objective.add(boxText(30, 0), false); }, false, 24,
       [](auto& h, int pass) {
         if (pass == 13) h.layout.switchGlobalAlignment(1, 0);
       },
       "1x8 3 4x3 6 7x8 0x3"},
      // The help frame scales on and off in 8 passes each.
      {"help fades", [](auto& h) { h.help.add(boxText(20, 3), false); }, true, 40, {}, "1x10 3x8 4x2 5x8 2x10 0x2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearLists();
    HudText::Hud h;
    c.queue(h);
    const HudText::TextWithBox& box = c.help ? static_cast<HudText::TextWithBox&>(h.help) : h.objective;
    EXPECT_EQ(trace(h, box, c.passes, [&](int pass) {
                if (c.during) c.during(h, pass);
              }),
              c.states);
  }
}

// An objective 30 high: target 36 on the first pass, 5, 10 … 35, shown
// on the ninth at 36, its ticks counting once it shows.
TEST_F(Boxes, ObjectiveOpensFiveUnitsAPass) {
  hud.objective.add(boxText(30, 10), false);
  std::vector<float> heights;
  for (int pass = 1; pass <= 9; ++pass) {
    hud.layout.updateAndLayout(false, nullptr);
    heights.push_back(hud.objective.height);
    if (pass == 1) {
      EXPECT_EQ(hud.objective.targetHeight, 36.0f);
    }
  }
  EXPECT_EQ(heights, (std::vector<float>{0, 5, 10, 15, 20, 25, 30, 35, 36}));
  ASSERT_TRUE(hud.objective.current);
  ASSERT_TRUE(hud.objective.textSprite);
  EXPECT_TRUE(hud.objective.textSprite->shown);
  hud.layout.updateAndLayout(false, nullptr);
  EXPECT_EQ(hud.objective.state, 4);
  EXPECT_EQ(hud.objective.current->ticksLeft, 10u);
  hud.layout.updateAndLayout(false, nullptr);
  EXPECT_EQ(hud.objective.current->ticksLeft, 9u);
  // A frozen pass neither counts nor hears clicks.
  hud.layout.updateAndLayout(true, nullptr);
  EXPECT_EQ(hud.objective.current->ticksLeft, 9u);

  // Modes 0: the objective on the top line at x 213, the help box below it.
  EXPECT_EQ(hud.layout.rects[0].x, 213);
  EXPECT_EQ(hud.layout.rects[0].y, 40);
  EXPECT_EQ(hud.layout.rects[0].height, 36);
  EXPECT_EQ(hud.layout.rects[1].y, 76);
  EXPECT_EQ(hud.objective.textSprite->x, 213);
  EXPECT_EQ(hud.objective.textSprite->y, 40 + (36 - 30 + 4) / 2);
  EXPECT_EQ(hud.objective.textSprite->anchor, HudText::kAnchorCentred);
}

// At the bottom (below y 384) the objective is drawn 100 units further right.
TEST_F(Boxes, ObjectiveBelowTheMiddleMovesRight) {
  hud.objective.add(std::make_unique<HudString>(u"GO", 2, 50, 0, 2, 0, 599), false);
  const int textHeight = hud.objective.queue.front()->textHeight;
  EXPECT_EQ(textHeight, 11);
  for (int pass = 0; pass < 8; ++pass) hud.layout.updateAndLayout(false, nullptr);
  ASSERT_EQ(hud.objective.state, 4);
  const int boxHeight = textHeight + 6;
  EXPECT_EQ(hud.layout.rects[0].y, 768 - boxHeight);
  ASSERT_TRUE(hud.objective.textSprite);
  EXPECT_EQ(hud.objective.textSprite->x, 313);
  EXPECT_EQ(hud.objective.textSprite->y, 768 - boxHeight + (boxHeight - textHeight + 4) / 2);
  EXPECT_EQ(hud.objective.printJustification(0, *hud.objective.current), HudText::kJustifyRight);
}

// The help box wraps its text at 539, narrower than the objective's 599: a
// line that fits the objective breaks in two in the help box.
TEST_F(Boxes, HelpTextWrapsNarrowerThanTheObjective) {
  std::u16string text = u"GO";
  const auto heightAt = [&](int width) { return HudString(text, 2, 0, 0, 0, 0, width).textHeight; };
  while (heightAt(539) == heightAt(599) && text.size() < 400) text += u" GO";
  ASSERT_GT(heightAt(539), heightAt(599));
  hud.displayHelp(text, 50, false, false, nullptr);
  hud.displayObjective(text, 50, false, false, false);
  EXPECT_EQ(hud.help.queue.front()->textHeight, heightAt(539));
  EXPECT_EQ(hud.objective.queue.front()->textHeight, heightAt(599));
}

TEST_F(Boxes, QueueClearingKeepsMarkedTextsOnce) {
  HudText::ObjectiveText& box = hud.objective;
  box.add(boxText(30, 0), false);
  box.add(boxText(30, 0), false);
  box.queue.back()->keep = true;
  box.current = boxText(30, 0);
  box.current->keep = true;
  box.clearQueue();
  ASSERT_EQ(box.queue.size(), 1u);
  EXPECT_FALSE(box.queue.front()->keep);
  EXPECT_EQ(box.current->ticksLeft, 0u) << "a kept current text stays";
  box.clearQueue();
  EXPECT_TRUE(box.queue.empty());
  EXPECT_EQ(box.current->ticksLeft, 1u);

  // Urgent goes in front and expires the current text.
  box.current->ticksLeft = 40;
  box.add(boxText(20, 5), false);
  box.add(boxText(10, 5), true);
  EXPECT_EQ(box.queue.front()->textHeight, 10);
  EXPECT_EQ(box.current->ticksLeft, 1u);
  EXPECT_EQ(box.findInQueue(u"GO"), box.current.get());
  EXPECT_EQ(box.findInQueue(u"NO"), nullptr);
}

TEST_F(Boxes, HelpBoxHeightsAndPieces) {
  const struct {
    int textHeight, pieces, box;
  } cases[] = {{20, 1, 48}, {31, 1, 48}, {32, 1, 48}, {48, 2, 64}, {70, 3, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textHeight);
    const auto text = boxText(c.textHeight, 0);
    EXPECT_EQ(HudText::HelpText::middleSections(*text), c.pieces);
    EXPECT_EQ(hud.help.computeBoxHeight(*text), c.box);
  }
}

// Shows a help text and returns the centre of its box in HUD units.
std::array<int, 2> showHelp(HudText::Hud& hud, std::unique_ptr<HudString> text) {
  hud.help.add(std::move(text), false);
  for (int pass = 0; pass < 60 && hud.help.state != 4; ++pass) hud.layout.updateAndLayout(false, nullptr);
  const HudText::Layout::Rect& r = hud.layout.rects[1];
  return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST_F(Boxes, HelpClicks) {
  std::vector<std::pair<int, int>> sounds;
  hud.help.sound = [&](int sample, int volume) { sounds.emplace_back(sample, volume); };
  auto text = boxText(20, 100);
  int calls = 0;
  text->done = [&] { ++calls; };
  const auto centre = showHelp(hud, std::move(text));
  ASSERT_EQ(hud.help.state, 4);
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{486, 127}}));
  EXPECT_EQ(hud.layout.rects[1].x, 213);
  EXPECT_EQ(hud.layout.rects[1].y, 40) << "the closed objective box takes no room";

  // With a done callback the text stays and the callback runs per click.
  const int outside[2] = {centre[0], 700};
  hud.layout.updateAndLayout(false, centre.data());
  hud.layout.updateAndLayout(false, centre.data());
  hud.layout.updateAndLayout(false, outside);
  hud.layout.updateAndLayout(true, centre.data());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hud.help.state, 4);
  EXPECT_GT(hud.help.current->ticksLeft, 1u);

  // Without one a click dismisses it.
  hud.help.current->done = nullptr;
  hud.layout.updateAndLayout(false, centre.data());
  EXPECT_EQ(hud.help.current->ticksLeft, 1u);
  EXPECT_TRUE(hud.help.clicked);
  hud.layout.updateAndLayout(false, nullptr);
  EXPECT_FALSE(hud.help.clicked) << "cleared by the next pass";
  EXPECT_EQ(hud.help.state, 5);
}

TEST_F(Boxes, HelpFramePiecesFollowTheText) {
  showHelp(hud, boxText(70, 100));
  HudText::HelpText& help = hud.help;
  ASSERT_TRUE(help.top && help.bottom && help.icon);
  EXPECT_EQ(help.middleInUse, 3);
  const int x = hud.layout.rects[1].x, y = hud.layout.rects[1].y;
  EXPECT_EQ(help.top->y, y + 16);
  EXPECT_EQ(help.middle[2]->y, y + 32 + 32);
  EXPECT_EQ(help.bottom->y, y + 16 * 3 + 32);
  EXPECT_TRUE(help.middle[2]->shown);
  EXPECT_FALSE(help.middle[3]->shown);
  EXPECT_EQ(help.icon->x, x + 571);
  EXPECT_EQ(help.icon->y, y + 40);
  EXPECT_EQ(help.top->scaleY, 256) << "fully faded on";
  EXPECT_EQ(help.top->priority, 1);
  EXPECT_EQ(help.top->trims, (std::array<int16_t, 4>{0, 4, 0, -4}));
  EXPECT_EQ(help.top->anchor, HudText::kAnchorCentred);
  EXPECT_FALSE(help.top->image) << "no sheet: no image";
  ASSERT_TRUE(help.textSprite);
  EXPECT_EQ(help.textSprite->priority, 1);
  EXPECT_EQ(help.textSprite->x, x + 12);
}

// ---- The text set -------------------------------------------------------------

// What the text set shows: the head sprite's place and whether it is listed.
bool listed(const SpritePtr& s) {
  const std::vector<SpritePtr>& list = HudText::Sprites(0);
  return s && std::find(list.begin(), list.end(), s) != list.end();
}

class TextSet : public HudSprites {
 protected:
  // Layout passes until the box has taken its first text.
  void takeText(const HudText::TextWithBox& box) {
    for (int pass = 0; pass < 60 && !box.current; ++pass) hud.layout.updateAndLayout(false, nullptr);
  }
  HudText::Hud hud;
};

// A busted text alone sits in the middle of the screen; a win/lose text
// arriving under it pushes it above the centre line, and the other way
// round. Both are measured at scale 1.5 and the scale is put back.
TEST_F(TextSet, BigTextsShareTheScreen) {
  hud.displayBustedWasted(u"BUSTED", 2, 125, true, true);
  ASSERT_EQ(hud.bustedWasted.count(), 1u);
  HudText::ScriptText& busted = *hud.bustedWasted.first();
  const int h = busted.height;
  EXPECT_EQ(h, 11) << "one row of font 2 at scale 1.5";
  EXPECT_EQ(busted.y, (768 - h) / 2);
  EXPECT_EQ(busted.x, (1024 - busted.width) / 2);
  EXPECT_EQ(GameText::Fonts().baseScale, 1.0f);
  ASSERT_TRUE(listed(busted.sprite));
  EXPECT_EQ(busted.sprite->y, busted.y);
  EXPECT_EQ(busted.sprite->anchor, HudText::kAnchorCentred);
  EXPECT_EQ(busted.sprite->style, 0);

  hud.displayWinLose(u"MISSION FAILED", 2, 200, true, true);
  HudText::ScriptText& lose = *hud.winLose.first();
  EXPECT_EQ(lose.y, 384);
  EXPECT_TRUE(lose.centred);
  EXPECT_EQ(busted.y, 384 - h);
  ASSERT_TRUE(listed(busted.sprite)) << "printed again at its new place";
  EXPECT_EQ(busted.sprite->y, 384 - h);
  EXPECT_EQ(lose.sprite->y, 384);

  // A new busted text goes above the line and moves the win/lose text's
  // top onto it.
  HudText::Hud other;
  other.displayWinLose(u"MISSION PASSED", 2, 200, true, true);
  EXPECT_EQ(other.winLose.first()->y, (768 - 11) / 2);
  other.displayBustedWasted(u"WASTED", 2, 125, true, true);
  EXPECT_EQ(other.winLose.first()->y, 384);
  EXPECT_EQ(other.bustedWasted.first()->y, 384 - 11);
}

// The objective queue is cleared on request; without fonts nothing else
// happens.
TEST_F(TextSet, WithoutFontsOnlyTheObjectivesClear) {
  hud.displayObjective(u"Go to the port", 300, true, false, false);
  takeText(hud.objective);
  ASSERT_TRUE(hud.objective.current);
  GameText::Fonts().loaded = false;
  hud.displayBustedWasted(u"BUSTED", 5, 125, true, true);
  GameText::Fonts().loaded = true;
  EXPECT_EQ(hud.bustedWasted.count(), 0u);
  EXPECT_EQ(hud.objective.current->ticksLeft, HudText::kExpired);
  EXPECT_EQ(GameText::Fonts().baseScale, 1.0f);
}

// Queued texts count down together; only the first is on screen; a text
// of 0 ticks stays until cleared; frozen counts nothing down.
TEST_F(TextSet, QueueTiming) {
  auto text = [](const char16_t* s, int ticks) {
    auto t = std::make_unique<HudText::ScriptText>();
    t->width = 1024;
    t->init(s, 10, 20, ticks, 2, false, false);
    return t;
  };
  HudText::ScriptTextQueue& q = hud.winLose;
  q.add(text(u"ONE", 3), false);
  q.add(text(u"TWO", 5), false);
  q.add(text(u"", 1), false);
  q.add(text(u"FOREVER", 0), false);
  EXPECT_TRUE(listed(q.texts[0]->sprite));
  EXPECT_FALSE(q.texts[1]->sprite) << "waits unprinted";

  q.update(true);
  EXPECT_EQ(q.texts[0]->ticksLeft, 3);
  q.update(false);  // the empty text runs out: nothing to print after it but FOREVER
  ASSERT_EQ(q.count(), 3u);
  EXPECT_TRUE(listed(q.texts[2]->sprite)) << "the text after an expired one is printed";
  q.update(false);
  q.update(false);  // ONE runs out; TWO has two ticks of its five left
  ASSERT_EQ(q.count(), 2u);
  EXPECT_EQ(q.texts[0]->text, u"TWO");
  EXPECT_TRUE(listed(q.texts[0]->sprite));
  EXPECT_EQ(q.texts[0]->ticksLeft, 2);
  q.update(false);
  q.update(false);
  ASSERT_EQ(q.count(), 1u);
  for (int t = 0; t < 70000; ++t) q.update(false);
  ASSERT_EQ(q.count(), 1u) << "0 ticks never expires";
  const SpritePtr forever = q.texts[0]->sprite;
  q.clear();
  EXPECT_EQ(q.count(), 0u);
  EXPECT_FALSE(listed(forever));

  // Urgent takes the screen from the first text, which stays queued.
  q.add(text(u"OLD", 50), false);
  const SpritePtr old = q.texts[0]->sprite;
  q.add(text(u"NEW", 2), true);
  EXPECT_EQ(q.texts[0]->text, u"NEW");
  EXPECT_FALSE(listed(old));
  q.update(false);
  q.update(false);
  ASSERT_EQ(q.count(), 1u);
  EXPECT_EQ(q.texts[0]->ticksLeft, 48);
  EXPECT_TRUE(listed(q.texts[0]->sprite)) << "shown again for what is left";
}

// The objective's layout follows the cutscene flag; help texts are found
// again instead of queued twice, urgent ones go first, and clearing keeps
// an equal text.
TEST_F(TextSet, ObjectivesAndHelp) {
  hud.displayObjective(u"Reach the car", 100, false, true, false);
  ASSERT_EQ(hud.objective.queue.size(), 1u);
  EXPECT_EQ(hud.objective.queue[0]->horizontal, 3);
  EXPECT_EQ(hud.objective.queue[0]->vertical, 4);
  EXPECT_GT(hud.objective.queue[0]->textHeight, 0);
  hud.displayObjective(u"Lose the police", 100, true, false, false);
  ASSERT_EQ(hud.objective.queue.size(), 1u);
  EXPECT_EQ(hud.objective.queue[0]->horizontal, 0);

  int first = 0, second = 0;
  hud.displayHelp(u"Press F", 100, false, false, [&] { ++first; });
  hud.displayHelp(u"Hold Space", 100, false, false, nullptr);
  takeText(hud.help);
  ASSERT_TRUE(hud.help.current);
  EXPECT_EQ(hud.currentHelp(), hud.help.current.get());
  hud.help.current->ticksLeft = 40;
  hud.help.current->icon = 5;
  hud.displayHelp(u"Press F", 300, false, false, [&] { ++second; });
  EXPECT_EQ(hud.help.queue.size(), 1u) << "no second copy";
  EXPECT_EQ(hud.help.current->ticksLeft, 300u);
  EXPECT_EQ(hud.help.current->ticks, 100u);
  EXPECT_EQ(hud.help.current->icon, 78);
  hud.help.current->done();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  hud.resetCurrentHelpTimer();
  EXPECT_EQ(hud.help.current->ticksLeft, 100u);

  hud.displayHelp(u"Swim", 100, true, false, nullptr);
  EXPECT_EQ(hud.help.queue.front()->text, u"Swim");
  EXPECT_EQ(hud.help.current->ticksLeft, HudText::kExpired) << "the shown one leaves at the next step";

  // Clearing with the shown text keeps it and drops the rest.
  hud.help.current->ticksLeft = 50;
  hud.displayHelp(u"Press F", 100, false, true, nullptr);
  EXPECT_TRUE(hud.help.queue.empty());
  EXPECT_EQ(hud.help.current->ticksLeft, 100u);
  EXPECT_FALSE(hud.help.current->keep);

  // Deleting expires the shown text, or drops the first queued one.
  hud.deleteCurrentHelp();
  EXPECT_EQ(hud.help.current->ticksLeft, HudText::kExpired);
  hud.help.current.reset();
  hud.displayHelp(u"A", 10, false, false, nullptr);
  hud.displayHelp(u"B", 10, false, false, nullptr);
  EXPECT_EQ(hud.currentHelp()->text, u"A");
  hud.deleteCurrentHelp();
  EXPECT_EQ(hud.currentHelp()->text, u"B");
  hud.clearHelp();
  EXPECT_EQ(hud.currentHelp(), nullptr);
}

}  // namespace
