// NHBZOQ as a whole program: what it does with its command line before it
// opens any window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace {

std::string game() { return (testkit::build_dir() / "port" / "NHBZOQ").string(); }

// No display at all: a run that tried to open the window would end with 1.
testkit::RunOptions withoutDisplay() {
  testkit::RunOptions o;
  o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  o.env = {{"SDL_VIDEODRIVER", "x11"}, {"ZOQ_HEADLESS", "1"}};
  o.timeout = std::chrono::seconds(30);
  return o;
}

TEST(NhbzoqCommandLine, BadOptionsExit4BeforeAnyWindow) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--frobnicate"}, "Unknown option: --frobnicate\n"},
      {{"--newgame", "--frames"}, "--frames requires 1 value(s)\n"},
      {{"--car", "1", "2"}, "--car requires 3 value(s)\n"},
      {{"--license", "--newgame"}, "Unknown option: --license\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> argv{game()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testkit::RunResult r = testkit::run(argv, withoutDisplay());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(NhbzoqCommandLine, LicenseAlone) {
  const testkit::RunResult r = testkit::run({game(), "--license"}, withoutDisplay());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("ZOQ-Native"), std::string::npos);
  EXPECT_NE(r.out.find("Licence"), std::string::npos);
  EXPECT_EQ(r.err, "");
  // The file it points at is at the root of the source, in the project's name.
  ASSERT_NE(r.out.find("the LICENSE file"), std::string::npos) << r.out;
  const std::filesystem::path licence = testkit::source_dir() / "LICENSE";
  ASSERT_TRUE(std::filesystem::is_regular_file(licence));
  const std::string text = testkit::read_text(licence);
  EXPECT_EQ(text.rfind("MIT License\n", 0), 0u);
  EXPECT_NE(text.find("Copyright (c) 2026 ZOQ-Native\n"), std::string::npos);
}

TEST(NhbzoqCommandLine, NoDisplayExits1) {
  const testkit::RunResult r = testkit::run({game(), "--newgame"}, withoutDisplay());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("SDL_Init"), std::string::npos) << r.err;
}

}  // namespace
