/*
 * Tests the command-line parser and the start helpers around it. parse() builds a C-style argv
 * with a program name and hands it to Options_Parse, which fills an Options and returns Bad with
 * an error line, License, or Run. The tests then check how values are read and repeated, and which
 * options turn on scripted input. They also cover the fixed-point conversions for clock and
 * heading, when the intro plays inside the mission, and how the data, mods and saves folders are
 * chosen.
 */
#include "game/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

// argv[0] is a program name, as Options_Parse expects of a C argv; the c_str pointers stay valid
// because args lives until the call returns.
ParseResult parse(std::vector<std::string> args, Options& out) {
  args.insert(args.begin(), "NHBZOQ");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return Options_Parse(static_cast<int>(argv.size()), argv.data(), out);
}

// --license is refused beside any other option, before or after it, and a bare value is reported
// as an unknown option.
TEST(Options, BadCommandLines) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frames"}, "--frames requires 1 value(s)\n"},
      {{"--car", "1", "2"}, "--car requires 3 value(s)\n"},
      {{"--veh", "1", "2", "3"}, "--veh requires 4 value(s)\n"},
      {{"--hour", "6", "--frobnicate"}, "Unknown option: --frobnicate\n"},
      {{"6"}, "Unknown option: 6\n"},
      {{"--license", "--newgame"}, "Unknown option: --license\n"},
      {{"--newgame", "--license"}, "Unknown option: --license\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Options o;
    const ParseResult r = parse(c.args, o);
    EXPECT_EQ(r.outcome, ParseOutcome::Bad);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(Options, LicenseOnlyAlone) {
  Options o;
  EXPECT_EQ(parse({"--license"}, o).outcome, ParseOutcome::License);
  EXPECT_EQ(parse({}, o).outcome, ParseOutcome::Run);
}

// Each option takes the next words as its values whatever they look like, so --mods is swallowed
// by --data and stays off. Numbers come from their leading digits: "3 stars" is 3, "12x" is 12,
// "lots" is 0, and an hour of 25.5 is kept as given.
TEST(Options, ValuesArePositionalAndReadLikeTheCLibrary) {
  Options o;
  ASSERT_EQ(parse({"--data", "--mods", "--hour", "25.5", "--wanted", "3 stars", "--money", "lots", "--weather", "9",
                   "--frames", "12x"},
                  o)
                .outcome,
            ParseOutcome::Run);
  EXPECT_EQ(o.data, "--mods");  // a value may begin with "--"
  EXPECT_FALSE(o.mods);
  EXPECT_FLOAT_EQ(o.hour, 25.5f);
  EXPECT_EQ(o.wanted, 3);
  EXPECT_EQ(o.money, 0);  // not a number reads as 0
  EXPECT_EQ(o.weather, 9);
  EXPECT_EQ(o.frames, 12);
}

// -1 marks a start value as not given; frames defaults to 60.
TEST(Options, Defaults) {
  Options o;
  ASSERT_EQ(parse({}, o).outcome, ParseOutcome::Run);
  EXPECT_EQ(o.hour, -1);
  EXPECT_EQ(o.weather, -1);
  EXPECT_EQ(o.wanted, -1);
  EXPECT_EQ(o.money, -1);
  EXPECT_EQ(o.frames, 60);
  EXPECT_EQ(o.die, -1);
  EXPECT_EQ(o.teleportTick, -1);
  EXPECT_FALSE(o.scripted.pos);
  EXPECT_FALSE(o.scripted.scripted);
  EXPECT_EQ(o.scripted.scriptHandbrakeTick, -1);
  EXPECT_EQ(o.scripted.scriptBurnout[0], -1);
  EXPECT_EQ(o.scripted.scriptBurnout[1], -1);
}

// A repeated option overwrites, except --car, --veh and --enter.
TEST(Options, RepeatsOverwriteOrAccumulate) {
  Options o;
  ASSERT_EQ(parse({"--car", "1", "2", "90", "--weapon", "3,4", "--veh", "7", "-5.5", "6", "180", "--weapon", "5,,6,",
                   "--enter", "10,20", "--enter", "30", "--car", "8", "9", "0", "--mission", "a", "--mission", "b"},
                  o)
                .outcome,
            ParseOutcome::Run);
  // Traced: --car 1 2 90 has no model, so 0; --veh 7 -5.5 6 180 gives model 7; the second --car
  // adds x = 8. The later --weapon replaces the earlier and drops empty fields, while both --enter
  // lists join into 10, 20, 30.
  ASSERT_EQ(o.vehicles.size(), 3u);
  EXPECT_EQ(o.vehicles[0].model, 0);
  EXPECT_FLOAT_EQ(o.vehicles[0].heading, 90.0f);
  EXPECT_EQ(o.vehicles[1].model, 7);
  EXPECT_FLOAT_EQ(o.vehicles[1].x, -5.5f);
  EXPECT_FLOAT_EQ(o.vehicles[1].y, 6.0f);
  EXPECT_FLOAT_EQ(o.vehicles[1].heading, 180.0f);
  EXPECT_FLOAT_EQ(o.vehicles[2].x, 8.0f);
  EXPECT_EQ(o.weapons, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(o.scripted.scriptEnterTicks, (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(o.mission, "b");
}

TEST(Options, ScriptedInput) {
  const struct {
    std::vector<std::string> args;
    bool scripted;
    int burnout[2];
    int throwWindow[2];
  } cases[] = {
      {{"--burnout", "5:9"}, true, {5, 9}, {-1, -1}},
      {{"--burnout", "5"}, false, {5, -1}, {-1, -1}},  // both numbers or not scripted
      {{"--burnout", "x"}, false, {-1, -1}, {-1, -1}},
      {{"--throw", "40"}, true, {-1, -1}, {40, 41}},  // held during frame 40 only
      {{"--throw", "40:45"}, true, {-1, -1}, {40, 45}},
      {{"--fire", "3"}, true, {-1, -1}, {-1, -1}},
      {{"--state", "3", "--handbrake", "12"}, false, {-1, -1}, {-1, -1}},
  };
  // --burnout counts as scripted only with both numbers of a:b, a lone number fills just the
  // first; one --throw frame N becomes the window N to N + 1; --state with --handbrake leaves the
  // input unscripted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Options o;
    ASSERT_EQ(parse(c.args, o).outcome, ParseOutcome::Run);
    EXPECT_EQ(o.scripted.scripted, c.scripted);
    EXPECT_EQ(o.scripted.scriptBurnout[0], c.burnout[0]);
    EXPECT_EQ(o.scripted.scriptBurnout[1], c.burnout[1]);
    EXPECT_EQ(o.scripted.scriptThrow[0], c.throwWindow[0]);
    EXPECT_EQ(o.scripted.scriptThrow[1], c.throwWindow[1]);
  }

  Options o;
  ASSERT_EQ(parse({"--pos", "-12.7", "3", "--walk", "1", "2", "--drive", "1", "-1", "--teleport", "30:4.5:-2",
                   "--collision"},
                  o)
                .outcome,
            ParseOutcome::Run);
  ASSERT_TRUE(o.scripted.pos);
  EXPECT_EQ(Options_WorldToFixed(o.scripted.pos->first), -52019);  // -12.7 × 4096 toward zero
  EXPECT_TRUE(o.scripted.scripted);
  EXPECT_EQ(o.scripted.scriptDrive[1], -1);
  // --teleport reads tick:x:y, so 30:4.5:-2 gives tick 30 and y = −2.
  EXPECT_EQ(o.teleportTick, 30);
  EXPECT_FLOAT_EQ(o.teleport[1], -2.0f);
  EXPECT_TRUE(o.scripted.showDebugOverlay);
  EXPECT_TRUE(o.scripted.showCollision);
}

TEST(Options, StartValueConversions) {
  // The clock counts 4096 per hour and wraps at 24: 25.5 is 1.5 × 4096 = 6144, 6 is 24576, and
  // 0.0001 × 4096 truncates to 0.
  EXPECT_EQ(Options_ClockForHour(25.5f), 6144);  // 1:30 on the next day
  EXPECT_EQ(Options_ClockForHour(6.0f), 24576);
  EXPECT_EQ(Options_ClockForHour(0.0001f), 0);
  // A full turn is 65536, so 90° is 16384 and 360° wraps to 0.
  EXPECT_EQ(Options_HeadingAngle(90.0f), 16384);
  EXPECT_EQ(Options_HeadingAngle(-90.0f), -16384);
  EXPECT_EQ(Options_HeadingAngle(180.0f), -32768);  // 32768 wraps to 16 bits
  EXPECT_EQ(Options_HeadingAngle(360.0f), 0);
  EXPECT_EQ(Options_HeadingAngle(1.0f), 182);  // 182.04 truncated
}

TEST(Options, OnlyANormalStartOrAnAskedCaptureLetsTheMissionPlayTheIntro) {
  struct Case {
    std::vector<std::string> args;
    bool inMission;
  };
  // Without --shot the intro plays in the mission; with --shot, only when --play-movie and
  // --mission are both given.
  const Case cases[] = {
      {{}, true},
      {{"--newgame"}, true},
      {{"--shot", "a.bmp", "--newgame"}, false},
      {{"--shot", "a.bmp", "--play-movie"}, false},  // played alone before the first frame
      {{"--shot", "a.bmp", "--mission", "dova01"}, false},
      {{"--shot", "a.bmp", "--play-movie", "--mission", "dova01"}, true},
  };
  for (const Case& c : cases) {
    Options o;
    ASSERT_EQ(parse(c.args, o).outcome, ParseOutcome::Run);
    EXPECT_EQ(Options_IntroInMission(o), c.inMission) << testing::PrintToString(c.args);
  }
}

// The message ends at the folder path, with no newline after it.
TEST(Options, MissingFilesMessage) {
  EXPECT_EQ(Options_MissingFilesMessage("/games/nhb/data"),
            "Could not find the game files.\n\nPut the files from your own copy of NHB: Lantern Quarter in:\n"
            "/games/nhb/data");
}

// Runs the folder finding with the working directory at `cwd`.
Folders findIn(const fs::path& cwd, const Options& o, const std::string& base) {
  // The working directory is switched so a relative data folder is looked up from cwd, then put
  // back for the next call.
  const fs::path old = fs::current_path();
  fs::current_path(cwd);
  Folders f = Options_FindFolders(o, base);
  fs::current_path(old);
  return f;
}

// The data folder is picked in order: the option, the folder beside the executable when it holds
// game.pak, the working directory's data folder, then the one beside the executable anyway; saves
// stays beside the executable even when data and mods are given.
TEST(Options, Folders) {
  testkit::TempDir exe("zoq-exe");
  testkit::TempDir work("zoq-work");
  const std::string base = exe.path().string() + "/";
  Options none;

  // Next to the executable, with game.pak.
  exe.write("data/game.pak", "pak");
  work.write("data/readme", "x");
  Folders f = findIn(work.path(), none, base);
  EXPECT_EQ(f.data, base + "data");
  EXPECT_EQ(f.mods, base + "mods");
  EXPECT_EQ(f.saves, base + "saves");

  // Without game.pak there, the working directory's data folder.
  fs::remove(exe / "data/game.pak");
  EXPECT_EQ(findIn(work.path(), none, base).data, "data");

  // Neither: the one next to the executable anyway.
  testkit::TempDir empty("zoq-empty");
  EXPECT_EQ(findIn(empty.path(), none, base).data, base + "data");

  // The options win.
  Options given;
  given.data = "/elsewhere/data";
  given.mods = "/elsewhere/mods";
  f = findIn(work.path(), given, base);
  EXPECT_EQ(f.data, "/elsewhere/data");
  EXPECT_EQ(f.mods, "/elsewhere/mods");
  EXPECT_EQ(f.saves, base + "saves");

  // SDL may not know the executable's folder.
  EXPECT_EQ(findIn(empty.path(), none, "").data, "data");
}

}  // namespace
