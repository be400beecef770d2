// Loading, observed through the recording doubles: the abort check before
// each loading step, what a closed window leaves unloaded, the held loading
// screen, and shutdown's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/data_folder.h"
#include "testkit/doubles/service_log.h"
#include "testkit/synthetic_city.h"
#include "testkit/tools.h"

namespace {

using Calls = std::vector<std::string>;
using testkit::Services;

bool called(const std::string& name) {
  const Calls& calls = Services().calls;
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

// Loading draws and loads textures: a hidden window on the virtual display.
class GameInit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    setenv("ZOQ_HEADLESS", "1", 1);
    windowOpen_ = Host_Init("init test", 320, 200);
    testkit::MinimalGameFolder().addTo(*folder_).write();
  }
  static void TearDownTestSuite() {
    if (windowOpen_) Host_Shutdown();
  }
  void SetUp() override {
    TESTKIT_REQUIRE_WINDOW(windowOpen_);
    Services().clear();
    TheGame().holdLoadingScreen = true;
  }

  // Game::init on the minimal folder; its standard error in `err`.
  bool init() {
    testing::internal::CaptureStderr();
    const bool ok = TheGame().init(folder_->dir(), folder_->dir() + "/mods");
    err = testing::internal::GetCapturedStderr();
    return ok;
  }

  std::string err;
  static inline bool windowOpen_ = false;
  static inline testkit::DataFolder* folder_ = new testkit::DataFolder;
};

TEST_F(GameInit, LoadsUnderTheScreenAndHoldsIt) {
  ASSERT_TRUE(init());
  EXPECT_FALSE(TheGame().loadAborted);
  const Calls& calls = Services().calls;
  EXPECT_EQ(calls.front(), "LoadingScreen::init");
  // Plug-ins last, then the screen held for its minimum time, then released.
  const Calls tail(calls.end() - 4, calls.end());
  EXPECT_EQ(tail, (Calls{"Plugins_Init", "LoadingScreen::present", "LoadingScreen::finish", "LoadingScreen::shutdown"}));
  EXPECT_NE(err.find("ped sprites not found\n"), std::string::npos) << err;
  EXPECT_EQ(TheGame().world.streamRadius, 1);
  EXPECT_EQ(TheGame().money, 0);
  EXPECT_NE(TheGame().bloodEmitter, nullptr);
  EXPECT_NE(TheGame().steamEmitter, nullptr);
  EXPECT_NE(TheGame().weather.rain.get(), nullptr);
}

TEST_F(GameInit, WithoutHoldingTheScreenLoadingEndsAfterThePlugins) {
  TheGame().holdLoadingScreen = false;
  ASSERT_TRUE(init());
  EXPECT_FALSE(called("LoadingScreen::finish"));
  EXPECT_EQ(Services().calls.back(), "LoadingScreen::shutdown");
}

// The window closes during the second frame of streaming the world: loading
// stops there, no later loader runs and the screen is still released.
TEST_F(GameInit, WindowClosedWhileStreamingStopsLoading) {
  Services().limits["LoadingScreen::present"] = 7;  // six steps before the streaming, then one block
  EXPECT_FALSE(init());
  EXPECT_TRUE(TheGame().loadAborted);
  EXPECT_NE(err.find("restart_tables.bin missing"), std::string::npos) << err;
  EXPECT_EQ(err.find("ai.bin"), std::string::npos) << err;
  EXPECT_FALSE(called("Sound::init"));
  EXPECT_FALSE(called("Radio::init"));
  EXPECT_EQ(Services().calls.back(), "LoadingScreen::shutdown");
}

// The radio's own progress finds the window closed: no radio line, and
// loading ends there.
TEST_F(GameInit, WindowClosedDuringTheRadioIsSilent) {
  Services().answers["Radio::progress"] = true;
  init();  // counts the frames up to the radio
  const long frames = std::count(Services().calls.begin(), Services().calls.end(), "LoadingScreen::present");
  const auto radio = std::find(Services().calls.begin(), Services().calls.end(), "Radio::init");
  const long beforeRadio = std::count(Services().calls.begin(), radio, "LoadingScreen::present");
  ASSERT_GT(frames, beforeRadio);

  Services().clear();
  Services().answers["Radio::progress"] = true;
  Services().limits["LoadingScreen::present"] = static_cast<int>(beforeRadio);
  EXPECT_FALSE(init());
  EXPECT_TRUE(TheGame().loadAborted);
  EXPECT_TRUE(called("Radio::init"));
  EXPECT_EQ(err.find("radio_tables.bin"), std::string::npos) << err;
  EXPECT_FALSE(called("Plugins_Init"));
}

TEST_F(GameInit, ShutdownOrder) {
  TheGame().shutdown();
  EXPECT_EQ(Services().calls, (Calls{"PauseScreen::shutdown", "WeaponHud_Shutdown", "Radio::shutdown",
                                     "Plugins_Shutdown"}));
}

}  // namespace
