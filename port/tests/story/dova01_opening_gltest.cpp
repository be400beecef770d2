// The opening of the first mission in the running game on the synthetic
// city: the start, the flight objects, the shared fade, the landing plane,
// the intro movie with its subtitles and the first placement. The flight
// and landing sequences are short trigger-only files; the port cutscene's
// file is absent, so the port ends on the next tick.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../engine/hud_font.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "story/dova01.h"
#include "testkit/gl_env.h"
#include "testkit/gl_mission_harness.h"
#include "testkit/movie_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;
// Frames of the landing sequence: the plane starts moving on the tick after
// callback 0; the sequence outlasts its 181 ticks.
constexpr int kPlaneFrame = 3;
constexpr int kLandingEnd = 200;

std::vector<std::u16string> subtitleTable() {
  std::vector<std::u16string> table(40);
  for (size_t i = 0; i < table.size(); ++i) table[i] = u"subtitle " + std::u16string(1, u'A' + char16_t(i % 26));
  table[21] = u"THE SECOND WINDOW";
  table[22].push_back(u'\0');  // padded as tables are
  return table;
}

// Short stand-ins for the opening's files, each with a camera that looks at
// what the mission puts up: the flight from behind the plane, the landing
// from the ground near where the plane comes down.
testkit::SeqFile flightSequence() {
  testkit::SeqFile file = testkit::trigger_sequence("NewIntro1", {}, 40);
  file.cameraKeys.push_back({.frame = 0, .x = 5782405, .y = 2837299 + 20 * 4096, .z = 57344, .style = 1,
                             .heading = int16_t(-32768), .pitch = 0});
  return file;
}
testkit::SeqFile landingSequence() {
  testkit::SeqFile file =
      testkit::trigger_sequence("PlaneLand", {{kPlaneFrame, 0}, {kPlaneFrame + 1, 1}}, kLandingEnd);
  file.cameraKeys.push_back({.frame = 0, .x = 7400000, .y = -1300000, .z = 20480, .style = 1,
                             .heading = 8192, .pitch = 1024});
  return file;
}

class Opening : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    harness_ = new testkit::MissionHarness();
    harness_->sequence("CSS_DOV_A01_NewIntro1.seq", flightSequence());
    harness_->sequence("CSS_DOV_A01_PlaneLand.seq", landingSequence());
    harness_->texts("e_cdva01.tbq", subtitleTable());
    const hud_font::Files font = hud_font::build();
    harness_->folder().wad_entry("IPhone_Hel_16x16.bin", font.table);
    harness_->folder().loose("iphone_hel_16x16.png", font.png);
    movie_ = testkit::missing_tools({"ffmpeg"}).empty();
    if (movie_) {
      harness_->folder().generated("zoq_iphone_intro.mp4", [](const std::filesystem::path& path) {
        testkit::MovieSpec spec;
        spec.shots = {{"navy", 0.5}};
        spec.soundSeconds = 0;
        testkit::write_movie(path, spec);
      });
    }
    saves_ = new testkit::TempDir("zoq-opening-saves");
    OS_SetDocumentsRoot(saves_->path().string());
    ready_ = harness_->start();
  }
  static void TearDownTestSuite() {
    TheGame().shutdown();
    OS_SetDocumentsRoot("saves");
    delete saves_;
    delete harness_;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_);
    game.playIntroMovie = false;
  }
  void TearDown() override { game.mission.reset(); }

  // Ticks until `done`; the ticks taken, or -1 past the limit.
  int tickUntil(const std::function<bool()>& done, int limit = 800) {
    for (int t = 1; t <= limit; ++t) {
      h.tick(1);
      if (done()) return t;
    }
    return -1;
  }
  DovA01& m() { return h.dova01(); }

  testkit::MissionHarness& h = *harness_;
  Game& game = TheGame();
  static inline testkit::MissionHarness* harness_ = nullptr;
  static inline testkit::TempDir* saves_ = nullptr;
  static inline bool ready_ = false;
  static inline bool movie_ = false;
};

TEST_F(Opening, StartFadesToBlackThenInitPutsUpTheFlight) {
  ASSERT_TRUE(h.startMission());
  h.tick(1);
  EXPECT_EQ(game.fade.level, ScreenFade::kBlack);
  EXPECT_EQ(game.scriptProp(1), nullptr);  // init has not run yet

  h.tick(1);
  const Game::ScriptProp* plane = game.scriptProp(1);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->model, 8);
  EXPECT_EQ(std::vector<int32_t>(plane->position, plane->position + 3), (std::vector<int32_t>{5782405, 2837299, 40960}));
  EXPECT_EQ(game.world.cycle.time >> 12, 12);  // noon
  EXPECT_EQ(game.player.pos[0], 7218995);
  EXPECT_EQ(game.player.pos[1], -272506);
  EXPECT_NE(m().clouds.get(), nullptr);
  EXPECT_EQ(game.contrails.size(), 2u);
  ASSERT_TRUE(game.cityEmitters.fountains.contains(-1));
  EXPECT_EQ(game.cityEmitters.fountains.at(-1).size(), 2u);
  ASSERT_NE(game.sequence, nullptr);
  EXPECT_TRUE(game.sequence->keepPage);
  EXPECT_EQ(game.fade.target, 0);  // fading in

  // The flight ends: everything of it goes before the landing is set up.
  ASSERT_GT(tickUntil([&] { return game.scriptProp(2) != nullptr; }), 0);
  EXPECT_EQ(m().clouds.get(), nullptr);
  EXPECT_TRUE(game.contrails.empty());
  EXPECT_FALSE(game.cityEmitters.fountains.contains(-1));
  EXPECT_EQ(game.player.pos[0], 7176888);
}

TEST_F(Opening, FadeOutAndFadeInFromClearAndFromBlack) {
  ASSERT_TRUE(h.startMission());
  m().cancelAll();
  for (bool black : {false, true}) {
    SCOPED_TRACE(black ? "from black" : "from clear");
    game.fade.level = black ? ScreenFade::kBlack : 0;
    game.fade.target = black ? 16 : 0;
    game.fade.step = 0;
    int now = 0, first = -1, second = -1, fadeIn = -1;
    m().fadeOutAndFadeIn([&] { first = now; }, [&] { second = now; }, 15);
    for (now = 1; now <= 60; ++now) {
      const int32_t stepBefore = game.fade.step;
      h.tick(1);
      if (second >= 0 && fadeIn < 0 && game.fade.target == 0 && game.fade.step != stepBefore) fadeIn = now;
    }
    EXPECT_EQ(first, black ? 0 : 16);
    EXPECT_EQ(second, first + 15);
    EXPECT_EQ(fadeIn, second + 15);
  }
}

TEST_F(Opening, ThePlaneComesDownAndTiltsTickByTick) {
  ASSERT_TRUE(h.startMission());
  ASSERT_GT(tickUntil([&] { return m().planeTicks > 0; }), 0);
  // Where the props stand after the move of t (planeTicks is then t + 1),
  // from start + t × step per axis.
  struct Case {
    int t;
    int32_t x, y, z;
  };
  const Case cases[] = {
      {0, 8540488, -293437, 327680},
      {1, 8534570, -299376, 325860},
      {100, 7948688, -887337, 145680},
      {179, 7481166, -1356518, 1900},
  };
  struct Roll {
    int n;  // planeTicks
    int32_t roll;
    int16_t tilt;
  };
  const Roll rolls[] = {{110, 0, 0}, {111, -1, 0}, {112, -1, -182}, {179, -35, -6188}, {180, -35, -6370}};
  for (int n = 1; n <= 180; ++n) {
    ASSERT_EQ(m().planeTicks, n);
    const Game::ScriptProp* plane = game.scriptProp(1);
    const Game::ScriptProp* shadow = game.scriptProp(2);
    ASSERT_NE(plane, nullptr) << n;
    ASSERT_NE(shadow, nullptr) << n;
    for (const Case& c : cases)
      if (c.t == n - 1) {
        EXPECT_EQ(plane->position[0], c.x) << c.t;
        EXPECT_EQ(plane->position[1], c.y) << c.t;
        EXPECT_EQ(plane->position[2], c.z) << c.t;
        EXPECT_EQ(shadow->position[0], c.x);
        EXPECT_EQ(shadow->position[1], c.y);
        EXPECT_EQ(shadow->position[2], 8192);
      }
    for (const Roll& r : rolls)
      if (r.n == n) {
        EXPECT_EQ(m().planeRoll, r.roll) << n;
        EXPECT_EQ(plane->tilt, r.tilt) << n;
      }
    if (n <= 110) { EXPECT_EQ(m().planeRoll, 0) << n; }
    EXPECT_FALSE(m().planeDone);
    h.tick(1);
  }
  // The move of t = 180 takes the plane away; the shadow stays until the
  // landing ends, and nothing moves again.
  EXPECT_EQ(m().planeTicks, 181);
  EXPECT_TRUE(m().planeDone);
  EXPECT_EQ(game.scriptProp(1), nullptr);
  EXPECT_NE(game.scriptProp(2), nullptr);
  h.tick(5);
  EXPECT_EQ(m().planeTicks, 181);
  ASSERT_GT(tickUntil([&] { return game.scriptProp(2) == nullptr; }), 0);
  EXPECT_EQ(m().planeSound, -1);
  // On black, the port cutscene waits 30 ticks.
  EXPECT_FALSE(m().sceneActive);
  EXPECT_EQ(tickUntil([&] { return m().sceneActive; }, 60), 30);
}

TEST_F(Opening, ANewGameStartsTheMissionAndReachesTheFirstPlacement) {
  ASSERT_TRUE(h.mission() == nullptr);
  game.newGameOrLoad();
  ASSERT_NE(h.mission(), nullptr);
  ASSERT_GT(tickUntil([&] { return game.player.pos[0] == -1207255; }), 0);
  EXPECT_EQ(game.player.pos[1], 128778);
  EXPECT_NEAR(game.player.heading(), 24570, 8);
  EXPECT_FALSE(game.cutsceneCamera.active);

  Vehicle* car = game.vehicleById(m().missionCar);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->model, 5);
  EXPECT_EQ(car->pos[0], -1154170);
  EXPECT_EQ(car->pos[1], -264192);
  EXPECT_EQ(car->playerUsed, 1);
  EXPECT_EQ(car->locked, 1);
  EXPECT_EQ(car->lockKind, 1);

  // Again with the car still there: no second one.
  const auto missionCars = [&] { return std::ranges::count(game.vehicles, 5, &Vehicle::model); };
  const auto before = missionCars();
  const uint32_t id = m().missionCar;
  m().doneIntro();
  EXPECT_EQ(missionCars(), before);
  EXPECT_EQ(m().missionCar, id);
}

// Renders the game, draws the subtitle of a movie time over it and keeps the
// frame; the white pixels in the subtitle band.
int subtitleFrame(DovA01& mission, double seconds, const std::string& name) {
  TheGame().render(kW, kH);
  mission.drawSubtitle(seconds, kW, kH);
  EXPECT_TRUE(testkit::save_screenshot(name));
  const testkit::GlImage band = testkit::gl_read(0, kH / 2, kW, kH / 2);
  int white = 0;
  for (int y = 0; y < band.height; ++y)
    for (int x = 0; x < band.width; ++x)
      if (testkit::near(band.at(x, y), testkit::Rgba{255, 255, 255, 255}, 8)) ++white;
  return white;
}

TEST_F(Opening, SubtitlesComeFromTheirTableByMovieTime) {
  ASSERT_TRUE(h.startMission());
  EXPECT_TRUE(m().subtitles.empty());
  const int none = subtitleFrame(m(), 599 / 30.0, "dova01_subtitle_599.png");
  EXPECT_EQ(m().subtitles.size(), 40u);  // loaded on the first movie frame
  EXPECT_EQ(subtitleFrame(m(), 4319 / 30.0, "dova01_subtitle_4319.png"), none);
  EXPECT_GT(subtitleFrame(m(), 740 / 30.0, "dova01_subtitle_740.png"), none);
}

TEST_F(Opening, ATableThatFailsToLoadGivesNoSubtitles) {
  const std::filesystem::path file = h.folder().path() / "e_cdva01.tbq";
  testkit::Bytes cut = testkit::tbq_bytes(subtitleTable());
  cut.resize(cut.size() - 3);  // the last string runs past the end
  testkit::write_file(file, cut);
  ASSERT_TRUE(h.startMission());
  const int drawn = subtitleFrame(m(), 740 / 30.0, "dova01_subtitle_cut_table.png");
  testkit::write_file(file, testkit::tbq_bytes(subtitleTable()));
  EXPECT_EQ(m().subtitles, std::vector<std::u16string>{u""});  // tried once, kept as nothing
  EXPECT_EQ(drawn, 0);
}

TEST_F(Opening, ANormalStartPlaysTheIntroMovieWithinTheMission) {
  TESTKIT_REQUIRE_TOOLS("ffmpeg");
  ASSERT_TRUE(h.startMission());
  m().cancelAll();
  game.playIntroMovie = true;
  m().startIntro();  // returns when the half-second movie is over
  EXPECT_EQ(m().subtitles.size(), 40u);  // the subtitle callback ran
  EXPECT_FALSE(game.quitRequest);
  ASSERT_GT(tickUntil([&] { return game.player.pos[0] == -1207255; }, 40), 0);

  // The window closed during the movie: the game is asked to quit.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  m().startIntro();
  EXPECT_TRUE(game.quitRequest);
  game.quitRequest = false;
}

// The opening as the game's own capture harness runs it on the city: every
// frame kept under build/screenshots/dova01_opening/ for looking at.
TEST_F(Opening, TheCaptureHarnessRunsTheOpening) {
  const std::filesystem::path frames = testkit::screenshots_dir() / "dova01_opening";
  std::filesystem::remove_all(frames);
  std::filesystem::create_directories(frames);
  testkit::TempDir out("zoq-opening-capture");
  testkit::RunOptions o;
  o.env = {{"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(240);
  const int kFrames = 420;
  const testkit::RunResult r =
      testkit::run({(testkit::build_dir() / "port" / "NHBZOQ").string(), "--data", h.folder().dir(), "--mission",
                    "dova01", "--frames", std::to_string(kFrames), "--capture", frames.string(), "--shot",
                    (out / "last.bmp").string()},
                   o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (int f : {0, 1, 30, 60, 150, kFrames - 1}) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.jpg", f);
    EXPECT_TRUE(std::filesystem::exists(frames / name)) << f;
  }
}

}  // namespace
