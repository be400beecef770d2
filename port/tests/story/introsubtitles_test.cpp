// Which subtitle shows at a movie frame, and where its lines go. Without the
// HUD font the wrap leaves the text as it is and a line is size × 16 high.
#include "story/introsubtitles.h"

#include <gtest/gtest.h>

#include "engine/hud.h"

namespace {

TEST(IntroSubtitles, WindowsByFrameTheLaterWinningOverlaps) {
  struct Case {
    int frame;
    int entry;
  };
  const Case cases[] = {
      {0, -1},    {599, -1},  {600, 20},  {714, 20},  {715, 21},  {740, 21},  // 0 and 1 overlap: 1 wins
      {748, 21},  {863, 21},  {864, -1},  {954, -1},  {955, 22},  {1103, 22}, {1104, -1},
      {3000, 31}, {4170, 39}, {4318, 39}, {4319, -1}, {-5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(IntroSubtitles::entryAt(c.frame), c.entry) << c.frame;
}

TEST(IntroSubtitles, MoreLinesStartHigherByTheirHeight) {
  const IntroSubtitles::Layout one = IntroSubtitles::layout(u"one", 1024, 768);
  const IntroSubtitles::Layout three = IntroSubtitles::layout(u"one\ntwo\nthree", 1024, 768);
  EXPECT_EQ(one.lines, 1);
  EXPECT_EQ(three.lines, 3);
  EXPECT_FLOAT_EQ(one.scale, 1.25f);
  EXPECT_FLOAT_EQ(Hud_LineHeight(one.scale), 20.0f);
  EXPECT_FLOAT_EQ(one.y, 768.0f - 40.0f - 20.0f);
  EXPECT_FLOAT_EQ(one.y - three.y, 2 * Hud_LineHeight(one.scale));
  EXPECT_FLOAT_EQ(one.x, 0.15f * 1024);

  // A smaller window scales everything by its height over 768.
  const IntroSubtitles::Layout half = IntroSubtitles::layout(u"one", 640, 384);
  EXPECT_FLOAT_EQ(half.scale, 0.625f);
  EXPECT_FLOAT_EQ(half.shadowOffset, 1.0f);
  EXPECT_FLOAT_EQ(half.y, 384.0f - 20.0f - 10.0f);
}

TEST(IntroSubtitles, TheShadowLeavesOutUnitsAboveFDFF) {
  const IntroSubtitles::Layout l = IntroSubtitles::layout(u"a\uFDFFb\uFE00c\uFFFF", 1024, 768);
  EXPECT_EQ(l.text, u"a\uFDFFb\uFE00c\uFFFF");
  EXPECT_EQ(l.shadow, u"a\uFDFFbc");
}

}  // namespace
