// The hot-wiring minigame on the synthetic city's art: starting and its
// refusals, the screwdriver slide and its coasting, the key's turns and
// their one-way direction, the give-up button, the timer, a result that
// runs once (and not at all once its owner has gone), the window mapping,
// and frames of the panel under build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "story/hotwiring.h"
#include "testkit/data_folder.h"
#include "testkit/gl_env.h"
#include "testkit/minigame_art.h"
#include "testkit/sprite_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"

namespace {

using testkit::HotWiringArt;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kW = 1024;  // a 4:3 window: design space and window agree
constexpr int kH = 768;

testkit::Rgba rgb(const uint8_t (&c)[3]) { return {c[0], c[1], c[2], 255}; }

class HotWiringPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = testkit::synthetic_city_dir();
    opened_ = Assets_Open(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(opened_);
    hw.sound = [this](int sample, int volume) { sounds.push_back({sample, volume}); };
    hw.timeOut = [this] { ++timeOuts; };
  }

  bool start(bool timer = false) {
    return hw.start(dir_, 1, timer, [this](bool a, bool b) { results.push_back({a, b}); });
  }

  // One tick with the pointer at a design point.
  void tick(bool down, float x, float y) {
    hw.touch(down, int(std::lround(x)), int(std::lround(y)), kW, kH);
    hw.process(ticks++, hour);
  }
  void release() { tick(false, 0, 0); }

  // Drags the screwdriver from the line's start to its end in ten ticks
  // and lets go.
  void slideIn() {
    for (int k = 0; k <= 10; ++k) tick(true, 624 + 12.8f * k, 720 - 7.3f * k);
    release();
  }
  void waitForTheKey() {
    for (int i = 0; i < 30; ++i) release();
  }
  // The pointer held on a circle of radius 60 around the key, from angle
  // `from` to `to` (radians, clockwise on screen positive) in steps of at
  // most 0.2.
  void turn(float from, float to) {
    const int steps = int(std::ceil(std::fabs(to - from) / 0.2f));
    for (int i = 0; i <= steps; ++i) {
      const float a = from + (to - from) * float(i) / float(steps);
      tick(true, 840 + 60 * std::cos(a), 590 + 60 * std::sin(a));
    }
    release();
  }
  void playToTheEnd() {
    slideIn();
    waitForTheKey();
    turn(0, -2 * kPi - 0.4f);
    turn(0, 2 * kPi + 0.4f);
    turn(0, -2 * kPi - 0.4f);
  }

  int count(int sample) const {
    int n = 0;
    for (const auto& s : sounds) n += s.first == sample;
    return n;
  }

  void frame(const char* name, testkit::GlImage& image) {
    glClearColor(0.15f, 0.25f, 0.35f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    hw.render(1280, 720);
    image = testkit::gl_read(0, 0, 1280, 720);
    EXPECT_TRUE(testkit::save_png(image, testkit::screenshots_dir() / name));
    EXPECT_EQ(testkit::gl_errors(), "");
  }

  // A design point on the 1280 x 720 window (design x from -340 to 1024).
  static testkit::Rgba at(const testkit::GlImage& image, float x, float y) {
    return image.at(int((x + 340) * 1280 / 1364), int(y * 720 / 768));
  }

  HotWiring hw;
  std::vector<std::pair<int, int>> sounds;
  std::vector<std::pair<bool, bool>> results;
  int timeOuts = 0;
  unsigned ticks = 0;
  float hour = 12;
  static inline std::string dir_;
  static inline bool opened_ = false;
};

TEST_F(HotWiringPlay, StartsOnlyForLevelOneWithItsData) {
  EXPECT_FALSE(hw.start(dir_, 2, false, nullptr));
  EXPECT_FALSE(hw.start(dir_, 0, false, nullptr));
  EXPECT_FALSE(hw.active);

  // A data folder without the sprite sets, and one with too few sprites.
  testkit::DataFolder bare;
  bare.write();
  EXPECT_FALSE(hw.start(bare.dir(), 1, false, nullptr));
  testkit::DataFolder shortSet;
  const std::vector<testkit::SpriteRecord> ten(10);
  shortSet.wad_entry("SS_HotWire_Easy.bin", testkit::sprite_set(ten));
  shortSet.wad_entry("SS_AlwaysLoaded.bin", HotWiringArt::alwaysLoadedSprites());
  shortSet.write();
  EXPECT_FALSE(hw.start(shortSet.dir(), 1, false, nullptr));
  EXPECT_FALSE(hw.active);

  ASSERT_TRUE(start());
  EXPECT_TRUE(hw.active);
  EXPECT_EQ(hw.state, HotWiring::Slide);
  EXPECT_NEAR(hw.slide.max, 147.35f, 0.01f);
  EXPECT_EQ(hw.backgrounds[0], testkit::SyntheticCity::kHotWiringPanel);
  EXPECT_EQ(hw.backgrounds[1], testkit::SyntheticCity::kHotWiringBezel);
  EXPECT_EQ(hw.game.width, 512);
  EXPECT_EQ(hw.shared.width, 128);
  // A start that fails drops the result held before unheard.
  EXPECT_FALSE(hw.start(dir_, 3, false, nullptr));
  hw.finish(true, false);
  EXPECT_TRUE(results.empty());
}

TEST_F(HotWiringPlay, ScrewdriverFollowsTheLineCoastsAndGoesIn) {
  ASSERT_TRUE(start());
  // A press away from the band does nothing, even dragged along.
  tick(true, 624, 500);
  tick(true, 700, 456);
  EXPECT_EQ(hw.slide.value, 0);
  release();

  // Grab it, drag 40 units along the line in four ticks and let go.
  const float ux = 128 / 147.3533f, uy = -73 / 147.3533f;
  for (int k = 0; k <= 4; ++k) tick(true, 624 + 10 * k * ux, 720 + 10 * k * uy);
  const float held = hw.slide.value;
  const float v = hw.slideMomentum.velocity;
  EXPECT_NEAR(held, 40, 1.5f);
  EXPECT_EQ(hw.sprites[0].x, std::trunc(624 + held * ux - 84));
  EXPECT_EQ(hw.sprites[1].x, hw.sprites[0].x - 20);
  EXPECT_EQ(hw.sprites[1].y, hw.sprites[0].y - 20);
  EXPECT_EQ(hw.sprites[1].alpha, 0);  // the hint faded while dragging
  release();
  EXPECT_FLOAT_EQ(hw.slide.value, held + v);
  EXPECT_FLOAT_EQ(hw.slideMomentum.velocity, v * 0.8f);
  for (int i = 0; i < 60; ++i) release();
  EXPECT_NEAR(hw.slide.value, held + 5 * v, 0.01f);  // v / (1 − 0.8)
  EXPECT_EQ(hw.sprites[1].alpha, 1);
  EXPECT_EQ(hw.state, HotWiring::Slide);

  // Dragging to the end puts it in: within 3 units of (752, 647).
  for (int k = 0; k <= 12 && hw.state == HotWiring::Slide; ++k) tick(true, 624 + 12.8f * k, 720 - 7.3f * k);
  EXPECT_EQ(hw.state, HotWiring::Inserted);
  EXPECT_FALSE(hw.sprites[0].visible);
  EXPECT_FALSE(hw.sprites[1].visible);
  EXPECT_TRUE(hw.sprites[2].visible);
  EXPECT_TRUE(hw.sprites[6].visible);
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{747, 127}}));

  // The key comes on the 30th tick after.
  for (int i = 0; i < 29; ++i) release();
  EXPECT_EQ(hw.state, HotWiring::Inserted);
  release();
  EXPECT_EQ(hw.state, HotWiring::FirstTurn);
  EXPECT_TRUE(hw.sprites[4].visible);
  EXPECT_EQ(hw.key.min, -2 * kPi);
  EXPECT_EQ(hw.keyOneWay.mode, 2);
}

TEST_F(HotWiringPlay, KeyTurnsCounterClockwiseBackAndAgain) {
  ASSERT_TRUE(start());
  slideIn();
  waitForTheKey();
  ASSERT_EQ(hw.state, HotWiring::FirstTurn);

  // Clockwise is ignored in the first turn.
  turn(0, kPi);
  EXPECT_EQ(hw.key.value, 0);
  EXPECT_EQ(hw.state, HotWiring::FirstTurn);

  // Nearly a quarter turn counter-clockwise turns the key's sprite with it.
  turn(0, -kPi / 2 + 0.1f);
  EXPECT_NEAR(hw.key.value, -kPi / 2 + 0.1f, 0.02f);
  EXPECT_NEAR(hw.sprites[4].angle, 65536 * (kPi / 2 - 0.1f) / (2 * kPi), 200);
  EXPECT_EQ(count(557), 1);  // into the first quarter
  turn(-kPi / 2, -2 * kPi - 0.4f);
  EXPECT_EQ(count(557), 4);  // into each quarter: -1 to -4
  EXPECT_EQ(hw.state, HotWiring::TurnBack);
  EXPECT_FALSE(hw.sprites[4].visible);
  EXPECT_TRUE(hw.sprites[5].visible);
  EXPECT_EQ(hw.keyOneWay.mode, 0);

  // Back: only clockwise counts.
  turn(0, -kPi);
  EXPECT_EQ(hw.key.value, -2 * kPi);
  turn(0, 2 * kPi + 0.4f);
  EXPECT_EQ(hw.state, HotWiring::LastTurn);
  const int back = count(557) - 4;
  EXPECT_GE(back, 3);  // -3 to -1, and 0 unless the turn ended a hair short of it
  EXPECT_LE(back, 4);
  EXPECT_TRUE(hw.sprites[4].visible);
  EXPECT_FALSE(hw.sprites[5].visible);

  turn(0, -2 * kPi - 0.4f);
  EXPECT_EQ(hw.state, HotWiring::Done);
  EXPECT_TRUE(hw.timerStopped);
  EXPECT_FALSE(hw.sprites[2].visible);
  EXPECT_FALSE(hw.sprites[3].visible);
  EXPECT_EQ(count(401), 1);
  // Down through -2 to -4 again, and -1 when the turn back had left it.
  EXPECT_EQ(count(557), 4 + 2 * back);
  // The tick after the last turn reports success, once.
  EXPECT_FALSE(hw.active);
  EXPECT_EQ(results, (std::vector<std::pair<bool, bool>>{{true, false}}));
  release();
  hw.finish(true, false);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(HotWiringPlay, NightLightsOnlyAtNight) {
  const struct {
    float hour;
    bool lights;
  } cases[] = {{19.9f, false}, {20.0f, true}, {6.9f, true}, {7.0f, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(start());
    hour = c.hour;
    playToTheEnd();
    EXPECT_EQ(hw.state, HotWiring::Done) << c.hour;
    EXPECT_EQ(bool(hw.sprites[7].visible), c.lights) << c.hour;
  }
}

TEST_F(HotWiringPlay, GiveUpButtonEdgesAndMapping) {
  ASSERT_TRUE(start());
  hw.click(746, 488, kW, kH);
  hw.click(700, 530, kW, kH);
  hw.click(700, 445, kW, kH);
  EXPECT_TRUE(hw.active);
  hw.click(662, 446, kW, kH);
  EXPECT_FALSE(hw.active);
  EXPECT_EQ(results, (std::vector<std::pair<bool, bool>>{{false, true}}));
  hw.click(700, 488, kW, kH);  // finished: ignored
  EXPECT_EQ(results.size(), 1u);

  // 1280 x 720: the design space spans x from -340 to 1024; a narrower
  // window than 4:3 starts right of 0.
  const struct {
    int x, y, w, h;
    float ax, ay;
  } cases[] = {{0, 0, 1280, 720, -340, 0},     {1280, 720, 1280, 720, 1024, 768}, {640, 360, 1280, 720, 342, 384},
               {512, 384, 1024, 768, 512, 384}, {0, 0, 960, 768, 64, 0},          {0, 0, 1281, 720, -342, 0}};
  for (const auto& c : cases) {
    float ax = 0, ay = 0;
    hw.toApp(c.x, c.y, c.w, c.h, ax, ay);
    EXPECT_FLOAT_EQ(ax, c.ax) << c.w << "x" << c.h << " " << c.x;
    EXPECT_FLOAT_EQ(ay, c.ay) << c.w << "x" << c.h << " " << c.y;
  }
}

TEST_F(HotWiringPlay, TimerRunsOutOnThe300thTick) {
  ASSERT_TRUE(start(true));
  for (int i = 0; i < 299; ++i) release();
  EXPECT_TRUE(hw.active);
  EXPECT_EQ(hw.timerCount, 299);
  EXPECT_EQ(timeOuts, 0);
  release();
  EXPECT_EQ(timeOuts, 1);
  EXPECT_FALSE(hw.active);
  EXPECT_EQ(results, (std::vector<std::pair<bool, bool>>{{true, false}}));
  release();
  EXPECT_EQ(timeOuts, 1);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(HotWiringPlay, StopAndAGoneOwnerDropTheResult) {
  ASSERT_TRUE(start());
  hw.stop();
  EXPECT_FALSE(hw.active);
  hw.finish(true, false);
  EXPECT_TRUE(results.empty());

  // A result bound to its owner's token runs while the token lives.
  for (bool ownerGone : {false, true}) {
    auto token = std::make_shared<int>(0);
    int heard = 0;
    ASSERT_TRUE(hw.start(dir_, 1, false, HotWiring::Result([&heard](bool, bool) { ++heard; }, token)));
    if (ownerGone) token.reset();
    hw.click(700, 488, kW, kH);
    EXPECT_EQ(heard, ownerGone ? 0 : 1) << ownerGone;
  }
}

TEST_F(HotWiringPlay, DrawsThePanelAnchoredRight) {
  ASSERT_TRUE(start(true));
  for (int i = 0; i < 5; ++i) release();  // the give-up button fades in
  testkit::GlImage image;
  frame("hotwiring_start.png", image);
  EXPECT_TRUE(testkit::near(at(image, 700, 440), rgb(HotWiringArt::kPanel), 2));
  EXPECT_TRUE(testkit::near(at(image, 704, 470), rgb(HotWiringArt::kButton), 2));
  EXPECT_TRUE(testkit::near(at(image, 608, 600), rgb(HotWiringArt::kBezel), 2));  // drawn over the panel
  EXPECT_TRUE(testkit::near(at(image, 530, 600), {38, 64, 89, 255}, 2));            // left of the panel: clear
  EXPECT_TRUE(testkit::near(at(image, 570, 670), rgb(HotWiringArt::kHandle), 2));   // the screwdriver's handle
  EXPECT_TRUE(testkit::near(at(image, 710, 735), rgb(HotWiringArt::kTimerFrame), 2));

  slideIn();
  waitForTheKey();
  turn(0, -kPi / 2 + 0.1f);  // nearly a quarter counter-clockwise: the blade points down
  frame("hotwiring_key.png", image);
  EXPECT_TRUE(testkit::near(at(image, 838, 630), rgb(HotWiringArt::kKey), 2));
  EXPECT_FALSE(testkit::near(at(image, 800, 590), rgb(HotWiringArt::kKey), 2));
  // The timer's fill has grown from its left end.
  EXPECT_TRUE(testkit::near(at(image, 926, 738), rgb(HotWiringArt::kTimerFill), 2));
}

}  // namespace
