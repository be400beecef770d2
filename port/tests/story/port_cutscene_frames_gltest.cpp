// The first mission's port cutscene in the running game on the synthetic
// city, its camera over the lit centre block, the widescreen bars in and
// the comic page fading in over the quay: a frame drawn right after another
// (no tick between, as the capture harness's --ui draws them) and the next
// frame as the game runs look as the same frame drawn alone, the first of
// the process. The frames go to build/screenshots/.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/game.h"
#include "testkit/gl_city_game.h"
#include "testkit/gl_env.h"
#include "testkit/gl_mission_harness.h"

namespace {

// Above the south edge of the centre block, looking north and 30 degrees
// down at its lit ground, while the comic page (no picture shown) fades in
// over 200 frames: its last colour before the bars is white.
testkit::SeqFile portSequence() {
  testkit::SeqFile file = testkit::trigger_sequence("NewIntro2", {}, 600);
  const auto centre = testkit::SyntheticCity::blockCentre(0, 0);
  file.cameraKeys.push_back({.frame = 0,
                             .x = int32_t(centre[0] * 4096),
                             .y = int32_t((centre[1] - 70) * 4096),
                             .z = 25 * 4096,
                             .style = 1,
                             .heading = -0x4000,  // the camera's yaw 0
                             .pitch = -5461});
  file.layers = {{.layer = 0, .keys = {{.visible = 0, .frame = 0}}}};
  file.fades = {{{.frame = 0, .direction = 1, .duration = 200}}};
  return file;
}

// Where two frames differ by more than a rounding step: the count and the
// first such pixel.
std::string differences(const testkit::GlImage& got, const testkit::GlImage& alone) {
  int count = 0;
  std::ostringstream first;
  for (int y = 0; y < alone.height; ++y)
    for (int x = 0; x < alone.width; ++x) {
      if (testkit::near(got.at(x, y), alone.at(x, y), 2)) continue;
      if (count++ == 0) first << "; first at " << x << "," << y << ": " << got.at(x, y) << ", alone " << alone.at(x, y);
    }
  return count == 0 ? "" : std::to_string(count) + " pixels differ" + first.str();
}

TEST(PortCutsceneFrames, AFrameDrawnAfterAnotherLooksAsTheFrameDrawnAlone) {
  testkit::MissionHarness harness;
  harness.sequence("CSS_DOV_A01_NewIntro2.seq", portSequence());
  ASSERT_TRUE(harness.start());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(harness.startMission());
  // The opening's sequences are missing, so the mission goes on to the port
  // cutscene, the first to play.
  Game& game = harness.game();
  for (int i = 0; i < 300 && !game.sequence; ++i) harness.tick();
  // The blocks stream in around the camera, the bars come in and the
  // port's fade ends.
  harness.tick(70);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(game.sequence && game.cutsceneCamera.active);
  ASSERT_EQ(game.widescreen.amount, 1.0f);
  ASSERT_EQ(game.fade.alpha, 0.0f);
  ASSERT_TRUE(game.comic.visible && game.comic.fade > 0.2f && game.comic.fade < 0.5f) << game.comic.fade;

  const testkit::GlImage alone = testkit::game_frame("port_cutscene_alone.png");
  const testkit::Rgba ground = alone.at(alone.width / 2, alone.height / 2);
  ASSERT_TRUE(ground.r > 40 && ground.r > ground.g && ground.g > ground.b) << "not the lit ground: " << ground;

  const testkit::GlImage again = testkit::game_frame("port_cutscene_again.png");
  EXPECT_EQ(differences(again, alone), "") << "drawn again without a tick";
  harness.tick(1);
  const testkit::GlImage next = testkit::game_frame("port_cutscene_next.png");
  EXPECT_EQ(differences(next, alone), "") << "drawn after the next tick";
  EXPECT_EQ(testkit::gl_errors(), "");
}

}  // namespace
