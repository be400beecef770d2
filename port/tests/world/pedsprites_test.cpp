// Pedestrian sprite tables and stepping, on tables built by the test kit,
// and the light the sprites are drawn under.
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/ped_sprites_writer.h"
#include "testkit/timecycle_writer.h"
#include "world/pedsprites.h"
#include "world/timecycle.h"

namespace {

using testkit::PedAnimationRecord;

enum : int { kLoop4 = 0, kOneShot4 = 1, kBackward = 2, kEmpty = 3, kSecondModel = 300 };

PedSprites sprites() {
  PedSprites s;
  s.animTable = testkit::ped_anim_table({
      {kLoop4, PedAnimationRecord::simple(4, 128, false)},
      {kOneShot4, PedAnimationRecord::simple(4, 128, true)},
      {kBackward, PedAnimationRecord::simple(4, -512, false)},
      {kSecondModel, PedAnimationRecord::simple(6, 64, true, {.texture = 1, .width = 16, .height = 16})},
  });
  s.palettes = testkit::ped_palettes({{testkit::rgb555(31, 0, 16), testkit::rgb555(1, 2, 3)}});
  return s;
}

TEST(PedSprites, RecordQueries) {
  const PedSprites s = sprites();
  const struct {
    int n, frames, rate;
    bool oneShot;
  } cases[] = {
      {kLoop4, 4, 128, false},  {kOneShot4, 4, 128, true}, {kBackward, 4, -512, false},
      {kEmpty, 0, 0, false},    {kSecondModel, 6, 64, true}, {549, 0, 0, false},
      {550, 0, 0, false},       {-1, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(s.numFrames(c.n), c.frames);
    EXPECT_EQ(s.rate(c.n), c.rate);
    EXPECT_EQ(s.oneShot(c.n), c.oneShot);
  }
  EXPECT_EQ(s.animData(550), nullptr);
  EXPECT_NE(s.animData(kEmpty), nullptr);  // the shared empty record
}

// A table cut short: the record of a slot that points past the end, or
// whose first 8 bytes run past it, does not exist.
TEST(PedSprites, TruncatedTableHasNoRecords) {
  PedSprites s = sprites();
  // The last record (animation 300, one layer record per frame after its
  // header) keeps its header when the layers are cut off.
  s.animTable.resize(s.animTable.size() - 12);
  EXPECT_EQ(s.numFrames(kSecondModel), 6);
  s.animTable.resize(s.animTable.size() - 68);  // and loses it here
  EXPECT_EQ(s.animData(kSecondModel), nullptr);
  EXPECT_EQ(s.numFrames(kLoop4), 4);
  s.animTable.resize(3);  // only slot 0 is readable
  EXPECT_EQ(s.animData(kLoop4), nullptr);
  EXPECT_EQ(s.animData(1), nullptr);
  PedSprites empty;
  EXPECT_EQ(empty.numFrames(0), 0);
  EXPECT_EQ(empty.advance(0, 500, 256), 0);
}

// The layers of a frame are there only when the whole frame is: a table cut
// inside the last frame keeps the frames before it.
TEST(PedSprites, ATableCutInsideTheLastFrameHasNoLastFrame) {
  PedSprites s = sprites();
  const uint8_t* whole = nullptr;
  int layers = 0;
  whole = s.frameLayers(kSecondModel, 5 << 8, layers);  // animation 300 ends the table
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(layers, 1);
  EXPECT_EQ(whole + PedSprites::kLayerBytes, s.animTable.data() + s.animTable.size());
  for (size_t cut : {size_t(1), size_t(11)}) {
    SCOPED_TRACE(cut);
    PedSprites c = sprites();
    c.animTable.resize(c.animTable.size() - cut);
    layers = 7;
    EXPECT_EQ(c.frameLayers(kSecondModel, 5 << 8, layers), nullptr);
    EXPECT_EQ(layers, 0);
    EXPECT_EQ(c.frameLayers(kSecondModel, 9 << 8, layers), nullptr) << "past the end is the last frame";
    EXPECT_NE(c.frameLayers(kSecondModel, 4 << 8, layers), nullptr);
    EXPECT_EQ(layers, 1);
  }
}

TEST(PedSprites, AdvanceAppliesTheEndRule) {
  const PedSprites s = sprites();
  const struct {
    int n, from, speed, want;
  } cases[] = {
      {kOneShot4, 998, 256, 768},  // past the end: holds the last frame
      {kLoop4, 998, 256, 102},     // wraps
      {kLoop4, 100, 512, 356},     // twice the rate
      {kLoop4, 100, 3, 101},       // (128 × 3) >> 8
      {kBackward, 300, 256, 0},    // runs backward and stops at 0
      {kBackward, 900, 128, 644},
      {kEmpty, 300, 256, 0},
      {550, 300, 256, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " from " << c.from);
    EXPECT_EQ(s.advance(c.n, c.from, c.speed), c.want);
  }
}

TEST(PedSprites, AdvanceOneFrameAndFinishFrame) {
  const PedSprites s = sprites();
  EXPECT_EQ(s.advanceOneFrame(kLoop4, 640), 768);  // 2.5 frames gives 3.0
  EXPECT_EQ(s.advanceOneFrame(kLoop4, 800), 0);    // the last frame wraps
  EXPECT_EQ(s.advanceOneFrame(kOneShot4, 800), 768);
  EXPECT_EQ(s.finishFrame(kLoop4, 1100), 76);
  EXPECT_EQ(s.finishFrame(kOneShot4, 5000), 768);
  EXPECT_EQ(s.finishFrame(kLoop4, -5), 0);
  EXPECT_EQ(s.finishFrame(kLoop4, 700), 700);
}

TEST(PedSprites, AdvanceOneShotFinishesWhenTheFrameCountIsReached) {
  const PedSprites s = sprites();
  int p = 768;
  EXPECT_FALSE(s.advanceOneShot(kOneShot4, p, 255));  // 768 + 127 = 895 < 1024
  EXPECT_EQ(p, 895);
  EXPECT_FALSE(s.advanceOneShot(kOneShot4, p, 256));  // 1023
  EXPECT_EQ(p, 1023);
  EXPECT_TRUE(s.advanceOneShot(kOneShot4, p, 2));  // 1024: finished, back on the last frame
  EXPECT_EQ(p, 768);
  int q = 123;
  EXPECT_TRUE(s.advanceOneShot(kEmpty, q, 256));
  EXPECT_EQ(q, 123);
}

// A one-shot that its rate in the data cannot carry forward ends on its
// first step, on its last frame, and its record is named in one line however
// often it plays. A positive rate keeps its pace: at speed 8 a step is
// (rate × 8) >> 8, so 4 frames (1024) take 1024 / 4 = 256 steps at rate 128
// and 114 at rate 300 (9 a step: 113 × 9 = 1017, 114 × 9 = 1026).
TEST(PedSprites, AOneShotEndsWhateverItsRate) {
  const struct {
    int16_t rate;
    int steps;
    const char* line;
  } cases[] = {
      {0, 1, "game.pak: ped animation 5 has rate 0: played once, it ends at once\n"},
      {-256, 1, "game.pak: ped animation 5 has rate -256: played once, it ends at once\n"},
      {128, 256, ""},
      {300, 114, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    PedSprites s;
    s.animTable = testkit::ped_anim_table({{5, PedAnimationRecord::simple(4, c.rate, true)}});
    int steps = 0;
    testing::internal::CaptureStderr();
    for (int played = 0; played < 3; ++played) {
      int p = 0;
      steps = 1;
      while (!s.advanceOneShot(5, p, 8) && steps < 10000) ++steps;
      EXPECT_EQ(p, 768);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(PedSprites, PaletteColours) {
  const PedSprites s = sprites();
  EXPECT_EQ(s.paletteColour(0, 0), 0x8000F8u);  // (248, 0, 128)
  EXPECT_EQ(s.paletteColour(0, 1), 0x181008u);
  EXPECT_EQ(s.paletteColour(0, 2), 0u);         // inside the palette, colour 0
  EXPECT_EQ(s.paletteColour(1, 0), 0xF8F8F8u);  // past the end
  EXPECT_EQ(s.paletteColour(-1, 0), 0xF8F8F8u);
}

TimeCycle cycleAt(int32_t time) {
  TimeCycle tc;
  testkit::TimecycleValues v;
  for (int h = 0; h < 24; ++h) {
    v[{0, TimeCycle::kAmbientColour, h}] = 20;
    v[{0, TimeCycle::kAmbientColour + 1, h}] = 10;
    v[{0, TimeCycle::kAmbientColour + 2, h}] = 5;
    v[{0, TimeCycle::kSunZenith, h}] = 32;
  }
  const testkit::Bytes bytes = testkit::timecycle_dat(v);
  EXPECT_TRUE(tc.load(bytes));
  tc.time = time;
  tc.evaluate();
  return tc;
}

TEST(PedLight, DaylightRisesAndFalls) {
  const struct {
    int32_t time;
    bool enabled;
    float daylight;
  } cases[] = {
      {0x6FFF, false, 0},   {0x7000, true, 0},    {0x7800, true, 0.5f}, {0x8000, true, 1},
      {0x13000, true, 1},   {0x13800, true, 0.5f}, {0x13FFF, true, 1 / 4096.0f}, {0x14000, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const PedLight l = PedLight::fromTimeCycle(cycleAt(c.time));
    EXPECT_EQ(l.enabled, c.enabled);
    EXPECT_FLOAT_EQ(l.daylight, c.daylight);
    EXPECT_EQ(l.ambient[0], 160);  // the cycle's colour 13 at every hour
    EXPECT_EQ(l.ambient[1], 80);
    EXPECT_EQ(l.ambient[2], 40);
    EXPECT_EQ(l.ambient[3], 255);
  }
}

TEST(PedLight, CornerColourBlendsTowardTheAmbient) {
  PedLight l;
  l.enabled = true;
  l.daylight = 1;
  l.sun[0] = 1, l.sun[1] = 0, l.sun[2] = 0;
  l.ambient[0] = 200, l.ambient[1] = 0, l.ambient[2] = 100;
  const float centre[3] = {10, 10, 0};
  const uint32_t colour = 0x326410;  // (16, 100, 50)
  uint8_t out[4];

  // A far corner toward the sun: normalised, s = 4096, full weight.
  const float east[3] = {13, 10, 0};
  l.cornerColour(east, centre, colour, out);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 100);
  EXPECT_EQ(out[3], 255);

  // A near corner (0.25 units) is not normalised: s = 1024, a quarter.
  const float near[3] = {10.25f, 10, 0};
  l.cornerColour(near, centre, colour, out);
  EXPECT_EQ(out[0], 62);
  EXPECT_EQ(out[1], 75);
  EXPECT_EQ(out[2], 62);

  // Away from the sun, by night, or at half daylight.
  const float west[3] = {7, 10, 0};
  l.cornerColour(west, centre, colour, out);
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[2], 50);
  l.daylight = 0.5f;
  l.cornerColour(east, centre, colour, out);
  EXPECT_EQ(out[0], 16 + 92);
  l.enabled = false;
  l.cornerColour(east, centre, colour, out);
  EXPECT_EQ(out[0], 16);
}

}  // namespace
