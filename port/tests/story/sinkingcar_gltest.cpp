// The sinking-car minigame on the synthetic city's art: the first draws and
// a shoulder-key hit checked against values worked by hand from the
// streams, the window hit rules, both ends with their timing and a result
// heard once, a refused start, and a frame under build/screenshots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "base/random.h"
#include "story/sinkingcar.h"
#include "testkit/data_folder.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"

namespace {

using Sound = std::pair<int, int>;

class SinkingCarPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = testkit::synthetic_city_dir();
    opened_ = Assets_Open(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(opened_);
    car.sound = [this](int sample, int volume) { sounds.push_back({sample, volume}); };
    car.fade = [this](bool black, int frames) { fades.push_back({black, frames}); };
    car.fadeRunning = [this] { return fading; };
    car.splash = [this] { ++splashes; };
    car.clock = [] { return 0u; };  // no breathing or gurgles: their draws stay out
  }

  bool start(int style = 0) {
    RandInit(0);
    return car.start(dir_, style, [this](bool escaped) { results.push_back(escaped); });
  }
  void tick() { car.process(ticks++); }
  // A click at a point of the window area, relative to the car.
  void hitWindow(int rx = 300, int ry = 180) {
    car.press(float((car.car[0] >> 12) + rx), float((car.car[1] >> 12) + ry), 1024, 768);
  }
  bool played(int sample) const {
    for (const Sound& s : sounds)
      if (s.first == sample) return true;
    return false;
  }

  static inline std::string dir_;
  static inline bool opened_ = false;
  SinkingCar car;
  unsigned ticks = 0;
  std::vector<Sound> sounds;
  std::vector<std::pair<bool, int>> fades;
  std::vector<bool> results;
  bool fading = false;
  int splashes = 0;
};

// From seed 0: Rand16NonCritical(4) = 2 (six cracks needed), then on the
// first shoulder key Rand32NonCritical gives x 200 + 0, y 600 + 20; the
// eight shards draw four values each (the first at (201, 622) with
// velocity (32318, 56316)); Rand16NonCritical(3) is not 0, so the first
// crack is big.
TEST_F(SinkingCarPlay, TheDrawsComeInTheirOrder) {
  ASSERT_TRUE(start());
  EXPECT_EQ(car.cracksNeeded, 6);
  EXPECT_EQ(car.hitsToCrack, 1);
  tick();
  EXPECT_EQ(car.phase, SinkingCar::Smashing);
  EXPECT_EQ(car.car[0], -39 * 4096);
  car.shoulder(0);
  ASSERT_EQ(car.crackList.size(), 1u);
  EXPECT_EQ(car.crackList[0].sprite, 1);
  EXPECT_EQ(car.crackList[0].x, 239);
  EXPECT_EQ(car.crackList[0].y, 232);
  EXPECT_EQ(car.crackList[0].rotation, 0xC000);
  EXPECT_EQ(car.bigCracks, 1);
  EXPECT_EQ(car.shards[0].x, 201);
  EXPECT_EQ(car.shards[0].y, 622);
  EXPECT_EQ(car.shards[0].vx, 32318);
  EXPECT_EQ(car.shards[0].vy, 56316);
  EXPECT_EQ(car.shards[7].x, 204);
  EXPECT_EQ(car.shards[7].vx, -62459);
  EXPECT_EQ(sounds, (std::vector<Sound>{{575, 127}}));
  EXPECT_EQ(car.areas[0].x, 200 * 4096);
  EXPECT_EQ(car.areas[0].y, 620 * 4096);
}

TEST_F(SinkingCarPlay, ShoulderKeysMustAlternateAndAShakeSwallowsHits) {
  ASSERT_TRUE(start());
  tick();
  car.shoulder(1);  // E
  EXPECT_EQ(car.crackList.size(), 1u);
  car.shoulder(1);  // E again: nothing, not even a draw
  EXPECT_EQ(car.shakeCount, 3);
  car.shoulder(0);  // Q while the car shakes: nothing more
  EXPECT_EQ(car.crackList.size(), 1u);
  EXPECT_EQ(sounds.size(), 1u);
  for (int i = 0; i < 3; ++i) tick();
  car.shoulder(1);
  EXPECT_EQ(car.crackList.size(), 2u);
  for (int i = 0; i < 3; ++i) tick();
  car.press(5, 5, 1024, 768);  // outside the window: the miss sound
  EXPECT_EQ(sounds.back(), (Sound{754, 127}));
  EXPECT_EQ(car.crackList.size(), 2u);
}

TEST_F(SinkingCarPlay, FourCracksNeededBreakTheWindowAndTheCarIsLeftOnce) {
  ASSERT_TRUE(start());
  car.cracksNeeded = 4;
  tick();
  for (int hit = 0; hit < 4; ++hit) {
    EXPECT_EQ(car.phase, SinkingCar::Smashing);
    hitWindow();
    for (int i = 0; i < 3; ++i) tick();
    fading = true;
  }
  ASSERT_EQ(car.crackList.size(), 4u);
  EXPECT_EQ(car.crackList[2].sprite, 1);  // n + 2 = needed
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), Sound{578, 127}), 1);  // the last crack's
  EXPECT_EQ(fades.back(), (std::pair<bool, int>{true, 2}));
  EXPECT_EQ(car.phase, SinkingCar::Broken);
  fading = false;
  tick();
  EXPECT_EQ(car.phase, SinkingCar::Escaped);
  EXPECT_EQ(splashes, 1);
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_TRUE(results.empty());
  tick();
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_FALSE(car.active);
  tick();
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(SinkingCarPlay, WithoutAHitTheWaterWinsOnTime) {
  ASSERT_TRUE(start(3));
  while (!played(555) && ticks < 1000) tick();
  EXPECT_EQ(ticks - 1, 428u);
  EXPECT_EQ(car.water, 3852);
  while (car.phase != SinkingCar::Drowned && ticks < 1000) tick();
  EXPECT_EQ(ticks - 1, 456u);
  EXPECT_EQ(car.water, 4104);
  EXPECT_EQ(fades, (std::vector<std::pair<bool, int>>{{true, 20}}));
  fading = true;  // the drowned result does not wait for the fade
  while (results.empty() && ticks < 1000) tick();
  EXPECT_EQ(ticks - 1, 456u + 21u);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), Sound{555, 127}), 1);
}

TEST_F(SinkingCarPlay, ARefusedStartHoldsTheResultUnheardAndStopDropsIt) {
  EXPECT_FALSE(car.start("/nonexistent-zoq-data", 0, [this](bool e) { results.push_back(e); }));
  EXPECT_FALSE(car.active);
  EXPECT_TRUE(car.holdsResult());
  car.stop();
  EXPECT_FALSE(car.holdsResult());
  ASSERT_TRUE(start(7));  // clamped to style 3
  EXPECT_EQ(car.style, 3);
  car.stop();
  for (int i = 0; i < 500; ++i) tick();
  EXPECT_TRUE(results.empty());
}

TEST_F(SinkingCarPlay, TheFrameShowsTheCracksThroughTheWindow) {
  ASSERT_TRUE(start());
  tick();
  hitWindow(300, 180);
  for (int i = 0; i < 3; ++i) tick();
  hitWindow(250, 280);
  tick();
  const int w = OS_ScreenGetWidth(), h = OS_ScreenGetHeight();
  glViewport(0, 0, w, h);
  glClearColor(0.1f, 0.1f, 0.1f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  car.render(w, h);
  const testkit::GlImage image = testkit::gl_read_screen();
  const auto dir = testkit::screenshots_dir();
  EXPECT_TRUE(testkit::save_png(image, dir / "sinkingcar.png"));
  EXPECT_EQ(testkit::gl_errors(), "");
  // The door is drawn over the car's corner, the water over the bottom.
  const int cx = (car.car[0] >> 12) + 60, cy = (car.car[1] >> 12) + 20;  // above the water line
  const testkit::Rgba door = image.at(cx * w / 1024, cy * h / 768);
  EXPECT_GT(door.r, door.b);
  const testkit::Rgba top = image.at(w / 2, 10);
  EXPECT_TRUE(testkit::near(top, {26, 26, 26, 255}, 2)) << top;
}

}  // namespace
