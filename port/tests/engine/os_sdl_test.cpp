// The platform layer's rules that need no display: the headless switch, the
// controller's axis, dead-zone and button rules, wheel steps, mouse scaling,
// sleep rounding, the injection hooks and the thread wrappers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <cmath>

#include "engine/os_sdl.h"

namespace {

// Only a missing value, an empty string or exactly "0" leaves headless off; the match is on the
// whole string, so "00", " 0" and even "false" turn it on.
TEST(Headless, SetWhenPresentNonEmptyAndNotZero) {
  struct Case {
    const char* value;
    bool headless;
  } cases[] = {
      {nullptr, false}, {"", false}, {"0", false},     {"00", true}, {"1", true},
      {"no", true},     {"false", true}, {" 0", true}, {"0 ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Host_HeadlessValue(c.value), c.headless) << (c.value ? c.value : "(unset)");
}

// Each call reads ZOQ_HEADLESS afresh, since changes made between calls are seen; the variable is
// unset at the end so later tests find it absent.
TEST(Headless, ReadsTheEnvironment) {
  setenv("ZOQ_HEADLESS", "0", 1);
  EXPECT_FALSE(Host_Headless());
  setenv("ZOQ_HEADLESS", "00", 1);
  EXPECT_TRUE(Host_Headless());
  unsetenv("ZOQ_HEADLESS");
  EXPECT_FALSE(Host_Headless());
}

// The negative half is divided by 32768 and the positive by 32767, so both extremes land exactly
// on -1 and +1, and -16384 gives -0.5.
TEST(PadAxes, NormaliseEachHalfByItsOwnRange) {
  EXPECT_FLOAT_EQ(Host_AxisValue(-32768), -1.0f);
  EXPECT_FLOAT_EQ(Host_AxisValue(32767), 1.0f);
  EXPECT_FLOAT_EQ(Host_AxisValue(0), 0.0f);
  EXPECT_FLOAT_EQ(Host_AxisValue(-16384), -0.5f);
}

// The dead zone is cut from the stick's length, not per axis. The remainder is rescaled over
// 0.24..1 and Y is negated. For 0.62: (0.62-0.24)/0.76 = 0.5. For (0.18, 0.18): length 0.2546,
// (0.2546-0.24)/0.76 = 0.0192, times 0.7071 per axis = 0.01355.
TEST(PadAxes, StickDeadZoneIsRadialAndFlipsY) {
  struct Case {
    float x, y, outX, outY;
  } cases[] = {
      {0.2f, 0.1f, 0, 0},           // inside the dead zone
      {0.24f, 0.0f, 0, 0},          // on its edge
      {0.0f, -1.0f, 0, 1},          // fully up reads +1
      {0.0f, 1.0f, 0, -1},          // fully down
      {1.0f, 0.0f, 1, 0},           // fully right
      {0.62f, 0.0f, 0.5f, 0},       // halfway between the edge and full
      {0.0f, 0.62f, 0, -0.5f},      // down, halfway
      {1.0f, -1.0f, 0.70710677f, 0.70710677f},  // corners are clamped to length 1
      {0.18f, 0.18f, 0.0135452f, -0.0135452f},  // each axis inside, the length outside
  };
  for (const auto& c : cases) {
    // Starting at 9 shows whether an output is left unwritten inside the dead zone.
    float x = 9, y = 9;
    Host_StickDeadZone(c.x, c.y, &x, &y);
    EXPECT_NEAR(x, c.outX, 1e-5) << c.x << ", " << c.y;
    EXPECT_NEAR(y, c.outY, 1e-5) << c.x << ", " << c.y;
  }
}

// Negative raw values read 0. Below 10% reads 0, and the rest is rescaled over 10..100%.
// 18022/32767 = 0.55 gives (0.55-0.1)/0.9 = 0.5, while 3276 is just under 0.1.
TEST(PadAxes, TriggerDeadZone) {
  struct Case {
    int16_t raw;
    float value;
  } cases[] = {
      {0, 0}, {-32768, 0}, {1638, 0},  // 5%
      {3276, 0},                       // just under 10%
      {18022, 0.5f},                   // 55%
      {32767, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(Host_TriggerValue(c.raw), c.value, 1e-4) << c.raw;
}

// Buttons with no game key, including SDL's invalid button, give scancode 0.
TEST(PadButtons, MapToTheGamesKeys) {
  struct Case {
    int button, scancode;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, 0},
      {SDL_CONTROLLER_BUTTON_B, SDL_SCANCODE_BACKSPACE},
      {SDL_CONTROLLER_BUTTON_X, SDL_SCANCODE_SPACE},
      {SDL_CONTROLLER_BUTTON_Y, SDL_SCANCODE_F},
      {SDL_CONTROLLER_BUTTON_BACK, SDL_SCANCODE_TAB},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},
      {SDL_CONTROLLER_BUTTON_START, SDL_SCANCODE_ESCAPE},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_SCANCODE_Z},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_SCANCODE_Q},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_SCANCODE_E},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_SCANCODE_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_SCANCODE_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_SCANCODE_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_SCANCODE_RIGHT},
      {SDL_CONTROLLER_BUTTON_MISC1, 0},
      {SDL_CONTROLLER_BUTTON_INVALID, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Host_PadButtonScancode(c.button), c.scancode) << c.button;
}

// Only the sign of the wheel delta counts. Flipping inverts it, and INT_MIN still yields -1.
TEST(Wheel, StepSignFollowsDirection) {
  struct Case {
    int y;
    bool flipped;
    int step;
  } cases[] = {
      {3, false, 1}, {3, true, -1}, {-2, false, -1}, {-2, true, 1}, {0, false, 0}, {0, true, 0}, {INT_MIN, false, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Host_WheelStep(c.y, c.flipped), c.step) << c.y << " " << c.flipped;
}

// The result is value times drawable over window, truncated toward zero. 2000000*4000 exceeds 32
// bits before the division, so the product must be wider. A zero window extent returns the value
// unchanged.
TEST(MouseScale, WindowToDrawablePixels) {
  EXPECT_EQ(Host_ScaleToDrawable(100, 2560, 1280), 200);  // high-DPI: twice the window
  EXPECT_EQ(Host_ScaleToDrawable(7, 3, 2), 10);           // truncates
  EXPECT_EQ(Host_ScaleToDrawable(-7, 3, 2), -10);         // toward zero
  EXPECT_EQ(Host_ScaleToDrawable(55, 640, 0), 55);        // zero extent: unscaled
  EXPECT_EQ(Host_ScaleToDrawable(2000000, 4000, 2000), 4000000);  // no 32-bit overflow on the way

  EXPECT_FLOAT_EQ(Host_ScaleMotion(3.0f, 2560, 1280), 6.0f);
  EXPECT_FLOAT_EQ(Host_ScaleMotion(-1.0f, 3, 2), -1.5f);
  EXPECT_FLOAT_EQ(Host_ScaleMotion(5.0f, 720, 0), 5.0f);
}

// Microseconds are rounded up to whole milliseconds and negatives become 0. 16667 gives 17, and
// INT_MAX gives 2147484 without overflow.
TEST(Sleep, RoundsUpToWholeMilliseconds) {
  struct Case {
    int us, ms;
  } cases[] = {
      {INT_MIN, 0}, {-5, 0}, {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {16667, 17}, {INT_MAX, 2147484},
  };
  for (const auto& c : cases) EXPECT_EQ(OS_SleepMilliseconds(c.us), c.ms) << c.us;
  // Zero or negative sleeps return without touching SDL, which is never initialised here.
  OS_ThreadSleep(0);  // returns at once, SDL not started
  OS_ThreadSleep(-1);
}

// This relies on no earlier test leaving input queued.
TEST(Queues, EmptyPopsReturnNothing) {
  EXPECT_EQ(Host_PopKey(), 0);
  EXPECT_EQ(Host_PopWheel(), 0);
  EXPECT_EQ(Host_PopText(), "");
  EXPECT_EQ(Host_PopClicks(), 0u);
  float dx = 7, dy = 7;
  Host_PopMouseDelta(&dx, &dy);
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
}

// Positions overwrite, click masks are ORed, and each wheel delta is queued as unit steps. So -3
// and then 2 pop as three -1s, two +1s, then 0.
TEST(Injection, MouseClicksAndWheel) {
  Host_TestMouse(10, 20, 0b001, -3);
  Host_TestMouse(11, 21, 0b100, 2);
  int x = 0, y = 0;
  Host_GetMouse(&x, &y);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 21);
  EXPECT_EQ(Host_PopClicks(), 0b101u);  // ORed together, then cleared
  EXPECT_EQ(Host_PopClicks(), 0u);
  for (int want : {-1, -1, -1, 1, 1, 0}) EXPECT_EQ(Host_PopWheel(), want);

  Host_TestMouseHeld(0b101);
  EXPECT_TRUE(Host_MouseDown(0));
  EXPECT_FALSE(Host_MouseDown(1));
  EXPECT_TRUE(Host_MouseDown(2));
  // Indices outside the mask's bits read false.
  EXPECT_FALSE(Host_MouseDown(-1));  // outside the mask, never a bad shift
  EXPECT_FALSE(Host_MouseDown(40));
  // These calls reset the injected mouse state so it does not carry into later tests.
  Host_TestMouseHeld(-1);
  Host_TestMouse(-1, -1, 0, 0);
  Host_PopClicks();
}

// Injection copies the pad. Clearing it with null makes Host_Pad hand back the same polled struct
// as before.
TEST(Injection, PadOverridesThePolledStateUntilCleared) {
  const HostPad* polled = Host_Pad();
  EXPECT_FALSE(polled->connected);  // never polled: all zero

  HostPad pad{};
  pad.connected = true;
  pad.leftY = 0.5f;
  pad.a = true;
  Host_TestPad(&pad);
  pad.leftY = -1.0f;  // the module keeps its own copy
  EXPECT_TRUE(Host_Pad()->connected);
  EXPECT_EQ(Host_Pad()->leftY, 0.5f);
  EXPECT_TRUE(Host_Pad()->a);

  Host_TestPad(nullptr);
  EXPECT_EQ(Host_Pad(), polled);
  EXPECT_FALSE(Host_Pad()->connected);
}

// These are SDL's scancodes for W, left shift and space. An injected set fully replaces the
// keyboard until released, and out-of-range codes read false.
TEST(Injection, HeldKeysReplaceTheKeyboardUntilReleased) {
  constexpr int kW = 26, kLeftShift = 225, kSpace = 44;
  EXPECT_FALSE(Host_KeyDown(kW));  // no window: nothing held
  Host_TestKeysHeld({kW, kLeftShift});
  EXPECT_TRUE(Host_KeyDown(kW));
  EXPECT_TRUE(Host_KeyDown(kLeftShift));
  EXPECT_FALSE(Host_KeyDown(kSpace));
  EXPECT_FALSE(Host_KeyDown(0));
  EXPECT_FALSE(Host_KeyDown(100000));
  Host_TestKeysHeld({kSpace});  // a new set replaces the old one
  EXPECT_FALSE(Host_KeyDown(kW));
  EXPECT_TRUE(Host_KeyDown(kSpace));
  Host_TestKeysReleased();
  EXPECT_FALSE(Host_KeyDown(kSpace));
}

// OS_TimeMS is at least the earlier accurate time in whole milliseconds, so both clocks share a
// start.
TEST(Clock, CountsFromProgramStartAndNeverGoesBack) {
  const double a = OS_TimeAccurate();
  const double b = OS_TimeAccurate();
  EXPECT_GT(a, 0.0);
  EXPECT_GE(b, a);
  EXPECT_GE(OS_TimeMS(), static_cast<uint32_t>(a * 1000.0));
}

// Posting lets the main thread see the worker ran, and returning 7 checks that OS_ThreadWait
// passes the exit code through.
int worker(void* arg) {
  auto* sem = static_cast<SDL_semaphore*>(arg);
  OS_SemaphorePost(sem);
  return 7;
}

// The semaphore starts at 0. The worker's single post is consumed by the wait, so the next
// try-wait fails until another post. Mutexes can be taken twice by one thread and need two
// releases.
TEST(Threads, WrappersRunJoinAndSignal) {
  SDL_semaphore* sem = OS_SemaphoreCreate();
  ASSERT_NE(sem, nullptr);
  EXPECT_FALSE(OS_SemaphoreTryWait(sem));  // created with count 0

  SDL_Thread* t = OS_ThreadLaunch(worker, sem);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(SDL_GetThreadName(t), "OSThread");
  OS_SemaphoreWait(sem);
  EXPECT_EQ(OS_ThreadWait(t), 7);
  EXPECT_FALSE(OS_SemaphoreTryWait(sem));
  OS_SemaphorePost(sem);
  EXPECT_TRUE(OS_SemaphoreTryWait(sem));
  OS_SemaphoreDelete(sem);

  SDL_mutex* m = OS_MutexCreate();
  ASSERT_NE(m, nullptr);
  OS_MutexObtain(m);
  OS_MutexObtain(m);  // SDL's mutexes are recursive
  OS_MutexRelease(m);
  OS_MutexRelease(m);
  OS_MutexDelete(m);
}

}  // namespace
