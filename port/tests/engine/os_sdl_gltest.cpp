// The platform layer with its real window: the context it makes, the start-up
// failures, SDL events through the input queues, relative mouse and focus,
// and controllers on SDL's virtual joysticks.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "engine/os_sdl.h"
#include "testkit/gl_env.h"
#include "testkit/subprocess.h"

namespace {

// Takes in whatever SDL queued on its own and empties every queue, so that a
// test sees only the events it pushes.
void drain() {
  for (int i = 0; i < 100 && !Host_PumpEvents(); ++i) {
  }
  while (Host_PopKey()) {
  }
  while (Host_PopWheel()) {
  }
  Host_PopText();
  Host_PopClicks();
  Host_PopMouseDelta(nullptr, nullptr);
}

std::vector<int> pop_keys() {
  std::vector<int> keys;
  for (int k; (k = Host_PopKey()) != 0;) keys.push_back(k);
  return keys;
}

std::vector<int> pop_wheel() {
  std::vector<int> steps;
  for (int s; (s = Host_PopWheel()) != 0;) steps.push_back(s);
  return steps;
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void push_key(SDL_Scancode code, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  push(e);
}

void push_text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  push(e);
}

void push_click(Uint8 button) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = button;
  e.button.state = SDL_PRESSED;
  push(e);
}

void push_wheel(int x, int y, Uint32 direction) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.x = x;
  e.wheel.y = y;
  e.wheel.direction = direction;
  push(e);
}

void push_window_event(Uint8 what, Uint32 window_id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.windowID = window_id;
  push(e);
}

void push_motion(int xrel, int yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  push(e);
}

void push_pad_button(SDL_JoystickID which, SDL_GameControllerButton button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = which;
  e.cbutton.button = button;
  e.cbutton.state = SDL_PRESSED;
  push(e);
}

SDL_Window* game_window() { return SDL_GL_GetCurrentWindow(); }

// ---------------------------------------------------------------------------

TEST(Window, HiddenCompatibilityContextThatDraws) {
  SDL_Window* win = game_window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(win) & SDL_WINDOW_HIDDEN);
  EXPECT_EQ(OS_ScreenGetWidth(), 1280);
  EXPECT_EQ(OS_ScreenGetHeight(), 720);
  EXPECT_FALSE(OS_ShowingSplashScreen());

  EXPECT_GE(epoxy_gl_version(), 33);
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << profile;
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);  // compatibility contexts still answer the old queries
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);

  // Headless also keeps sound off any real device.
  ASSERT_NE(std::getenv("SDL_AUDIODRIVER"), nullptr);
  EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
  EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

  glViewport(0, 0, OS_ScreenGetWidth(), OS_ScreenGetHeight());
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);  // a second colour in the top-left corner shows which way is up
  glScissor(0, OS_ScreenGetHeight() - 10, 20, 10);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  const testkit::Rgba blue{51, 102, 153, 255};
  const testkit::Rgba red{255, 0, 0, 255};
  EXPECT_PRED3(testkit::near, testkit::gl_read_pixel(640, 360), blue, 1);
  EXPECT_PRED3(testkit::near, testkit::gl_read_pixel(1279, 719), blue, 1);
  const testkit::GlImage corner = testkit::gl_read(0, 0, 21, 11);
  EXPECT_EQ(corner.at(0, 0), red);
  EXPECT_EQ(corner.at(19, 9), red);
  EXPECT_PRED3(testkit::near, corner.at(20, 0), blue, 1);
  EXPECT_PRED3(testkit::near, corner.at(0, 10), blue, 1);
  EXPECT_EQ(testkit::gl_errors(), "");
  OS_ScreenSwapBuffers();
}

// Starts this test binary again with no test selected: its environment then
// only opens (or fails to open) the window.
testkit::RunResult start_only(std::map<std::string, std::string> env) {
  testkit::RunOptions options;
  options.env = std::move(env);
  options.timeout = std::chrono::seconds(60);
  return testkit::run({"/proc/self/exe", "--gtest_filter=NoTestHasThisName"}, options);
}

TEST(Window, StartUpLinesAndFailures) {
  const testkit::RunResult ok = start_only({});
  EXPECT_TRUE(ok.ok()) << ok.err;
  EXPECT_NE(ok.out.find("GL: "), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("Compatibility Profile"), std::string::npos) << ok.out;

  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string line;
  } cases[] = {
      {"no video", {{"SDL_VIDEODRIVER", "nosuchdriver"}}, "SDL_Init: "},
      {"no GL window", {{"SDL_VIDEODRIVER", "dummy"}}, "window: "},
      // Mesa refuses a 3.3 context outright when it offers less.
      {"old GL", {{"MESA_GL_VERSION_OVERRIDE", "3.0COMPAT"}}, "GL init failed\n"},
  };
  for (const auto& c : cases) {
    const testkit::RunResult r = start_only(c.env);
    EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.err;
    // Libraries that SDL loads may print their own lines first.
    EXPECT_TRUE(r.err.starts_with(c.line) || r.err.find("\n" + c.line) != std::string::npos)
        << c.name << "\n" << r.err;
    EXPECT_EQ(r.out.find("GL: "), std::string::npos) << c.name;
  }
}

TEST(Window, StartsWithoutSound) {
  // No audio driver at all is no device: the window still opens, silent.
  Audio_Shutdown();
  Host_Shutdown();
  setenv("ZOQ_HEADLESS", "0", 1);
  setenv("SDL_AUDIODRIVER", "none", 1);
  const bool opened = Host_Init("silent", 320, 200);
  const bool device = opened && Audio_Init();
  Host_Shutdown();

  setenv("ZOQ_HEADLESS", "1", 1);
  ASSERT_TRUE(Host_Init("test", 1280, 720));  // back to the window the other tests expect
  EXPECT_TRUE(opened);
  EXPECT_FALSE(device);
}

TEST(Window, NotHeadlessWhenZeroShowsTheWindowWithNormalAudio) {
  Host_Shutdown();
  setenv("ZOQ_HEADLESS", "0", 1);
  unsetenv("SDL_AUDIODRIVER");
  const bool opened = Host_Init("shown", 320, 200);
  const Uint32 flags = opened ? SDL_GetWindowFlags(game_window()) : 0;
  const char* audio_env = std::getenv("SDL_AUDIODRIVER");
  const char* audio = SDL_GetCurrentAudioDriver();
  const std::string audio_name = audio ? audio : "";
  Host_Shutdown();

  setenv("ZOQ_HEADLESS", "1", 1);
  ASSERT_TRUE(Host_Init("test", 1280, 720));  // back to the window the other tests expect
  ASSERT_TRUE(opened);
  EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
  EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
  EXPECT_EQ(audio_env, nullptr);
  EXPECT_NE(audio_name, "dummy");
}

TEST(Window, SizeChangeRereadsTheDrawableSize) {
  SDL_Window* win = game_window();
  drain();
  SDL_SetWindowSize(win, 640, 480);
  push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED, SDL_GetWindowID(win));
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_EQ(OS_ScreenGetWidth(), 640);
  EXPECT_EQ(OS_ScreenGetHeight(), 480);

  SDL_SetWindowSize(win, 1280, 720);
  push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 9999);  // from any window
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_EQ(OS_ScreenGetWidth(), 1280);
  EXPECT_EQ(OS_ScreenGetHeight(), 720);

  Host_SetTitle("renamed");
  EXPECT_STREQ(SDL_GetWindowTitle(win), "renamed");
}

// ---------------------------------------------------------------------------

TEST(Events, KeysTextClicksAndWheel) {
  drain();
  push_key(SDL_SCANCODE_A);
  push_key(SDL_SCANCODE_A, true);  // auto-repeat: no key press
  push_key(SDL_SCANCODE_BACKSPACE);
  push_key(SDL_SCANCODE_BACKSPACE, true);  // ...but every repeat deletes
  push_key(SDL_SCANCODE_BACKSPACE, true);
  push_text("h\xC3\xA9");
  push_text("!");
  push_click(SDL_BUTTON_LEFT);
  push_click(SDL_BUTTON_RIGHT);
  push_click(SDL_BUTTON_X1);  // not one of the three
  push_wheel(0, 3, SDL_MOUSEWHEEL_NORMAL);
  push_wheel(0, 3, SDL_MOUSEWHEEL_FLIPPED);
  push_wheel(0, -2, SDL_MOUSEWHEEL_NORMAL);
  push_wheel(0, -1, SDL_MOUSEWHEEL_FLIPPED);
  push_wheel(5, 0, SDL_MOUSEWHEEL_NORMAL);  // horizontal only: nothing
  ASSERT_TRUE(Host_PumpEvents());

  EXPECT_EQ(pop_keys(), (std::vector<int>{SDL_SCANCODE_A, SDL_SCANCODE_BACKSPACE}));
  EXPECT_EQ(Host_PopText(), "\b\b\bh\xC3\xA9!");
  EXPECT_EQ(Host_PopText(), "");
  EXPECT_EQ(Host_PopClicks(), 0b101u);
  EXPECT_EQ(Host_PopClicks(), 0u);
  EXPECT_EQ(pop_wheel(), (std::vector<int>{1, 1, 1, -1, -1, -1, -1, -1, 1}));

  push_click(SDL_BUTTON_MIDDLE);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_EQ(Host_PopClicks(), 0b010u);
}

TEST(Events, QueuesKeepWhatIsNotPopped) {
  drain();
  push_key(SDL_SCANCODE_1);
  ASSERT_TRUE(Host_PumpEvents());
  push_key(SDL_SCANCODE_2);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_EQ(pop_keys(), (std::vector<int>{SDL_SCANCODE_1, SDL_SCANCODE_2}));
}

TEST(Events, QuitStopsThePumpAndLeavesLaterEventsQueued) {
  drain();
  push_key(SDL_SCANCODE_X);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  push_key(SDL_SCANCODE_Y);
  push_text("later");

  EXPECT_FALSE(Host_PumpEvents());
  EXPECT_EQ(pop_keys(), (std::vector<int>{SDL_SCANCODE_X}));
  EXPECT_EQ(Host_PopText(), "");

  EXPECT_TRUE(Host_PumpEvents());
  EXPECT_EQ(pop_keys(), (std::vector<int>{SDL_SCANCODE_Y}));
  EXPECT_EQ(Host_PopText(), "later");
}

TEST(Events, InjectedMouseHandsBackToSdl) {
  drain();
  Host_TestMouse(1000, 700, 0, 0);
  int x = 0, y = 0;
  Host_GetMouse(&x, &y);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 700);

  Host_TestMouse(-1, 0, 0, 0);
  int sx = 0, sy = 0;
  SDL_GetMouseState(&sx, &sy);
  Host_GetMouse(&x, &y);
  EXPECT_EQ(x, sx);  // window and drawable are the same size here
  EXPECT_EQ(y, sy);

  Host_TestMouseHeld(0b010);
  EXPECT_TRUE(Host_MouseDown(1));
  Host_TestMouseHeld(-1);
  EXPECT_EQ(Host_MouseDown(0), (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0);
}

// ---------------------------------------------------------------------------

class RelativeMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display SDL falls back to its offscreen driver, which has no
    // relative mode at all.
    if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen") GTEST_SKIP() << "no relative mouse offscreen";
    drain();
    id = SDL_GetWindowID(game_window());
  }
  void TearDown() override {
    Host_SetRelativeMouse(false);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST, id);
    drain();
  }
  static void expect_delta(float want_x, float want_y) {
    float dx = -99, dy = -99;
    Host_PopMouseDelta(&dx, &dy);
    EXPECT_FLOAT_EQ(dx, want_x);
    EXPECT_FLOAT_EQ(dy, want_y);
  }
  Uint32 id = 0;
};

TEST_F(RelativeMouse, FollowsRequestAndFocus) {
  push_window_event(SDL_WINDOWEVENT_FOCUS_LOST, id);
  ASSERT_TRUE(Host_PumpEvents());

  // Requested without focus: not in force, and motion is not counted.
  Host_SetRelativeMouse(true);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  push_motion(4, 4);
  ASSERT_TRUE(Host_PumpEvents());
  expect_delta(0, 0);

  // Focus from another window changes nothing.
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED, id + 100);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_FALSE(SDL_GetRelativeMouseMode());

  // (SDL drops motion still queued when the mode changes, so pump first.)
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED, id);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  push_motion(3, -2);
  push_motion(1, 0);
  ASSERT_TRUE(Host_PumpEvents());
  expect_delta(4, -2);
  expect_delta(0, 0);  // the pop cleared it

  // Losing focus turns it off and drops what was gathered.
  push_motion(5, 5);
  push_window_event(SDL_WINDOWEVENT_FOCUS_LOST, id);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  expect_delta(0, 0);

  // Regaining it turns it back on only while it is still requested.
  Host_SetRelativeMouse(false);
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED, id);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  Host_SetRelativeMouse(true);  // focused now, so at once
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
}

TEST_F(RelativeMouse, ChangingModeClearsTheDelta) {
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED, id);
  ASSERT_TRUE(Host_PumpEvents());
  Host_SetRelativeMouse(true);
  push_motion(7, 8);
  ASSERT_TRUE(Host_PumpEvents());

  Host_SetRelativeMouse(true);  // already in force: keeps the motion
  expect_delta(7, 8);

  push_motion(7, 8);
  ASSERT_TRUE(Host_PumpEvents());
  Host_SetRelativeMouse(false);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  expect_delta(0, 0);
}

// ---------------------------------------------------------------------------

// One of SDL's virtual joysticks with a game controller mapping, driven by
// setting its axes and buttons directly.
class VirtualPad {
 public:
  VirtualPad() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) return;
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    const std::string mapping = std::string(guid) +
                                ",Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                                "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,"
                                "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
                                "lefttrigger:a4,righttrigger:a5,";
    SDL_GameControllerAddMapping(mapping.c_str());  // in case this SDL brings none for virtual pads
    joy_ = SDL_JoystickOpen(index);
  }
  ~VirtualPad() { unplug(); }

  bool ok() const { return joy_ != nullptr; }
  SDL_JoystickID id() const { return SDL_JoystickInstanceID(joy_); }
  void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joy_, a, v); }
  // A virtual trigger spans the whole axis from rest at -32768; this takes
  // the controller's 0..32767 reading.
  void trigger(SDL_GameControllerAxis a, Sint16 v) { axis(a, static_cast<Sint16>(2 * v - 32767)); }
  void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy_, b, down); }

  void unplug() {
    if (!joy_) return;
    const SDL_JoystickID mine = id();
    SDL_JoystickClose(joy_);
    joy_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == mine) SDL_JoystickDetachVirtual(i);
  }

 private:
  SDL_Joystick* joy_ = nullptr;
};

TEST(Controller, ReadsThroughTheDeadZonesAndIgnoresASecondOne) {
  // The hidden window never has focus, and SDL holds back joystick input
  // from unfocused programs unless told otherwise.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  drain();
  ASSERT_FALSE(Host_Pad()->connected);

  VirtualPad first;
  ASSERT_TRUE(first.ok()) << SDL_GetError();
  // SDL takes the first report of an axis as its resting value, so the
  // controller is plugged in before anything moves.
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_TRUE(Host_Pad()->connected);
  first.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
  first.axis(SDL_CONTROLLER_AXIS_RIGHTX, 6553);   // (0.2, 0.1): inside the dead zone
  first.axis(SDL_CONTROLLER_AXIS_RIGHTY, 3277);
  first.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1638);  // 5%
  first.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  first.button(SDL_CONTROLLER_BUTTON_A, true);
  first.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  ASSERT_TRUE(Host_PumpEvents());

  const HostPad* pad = Host_Pad();
  ASSERT_TRUE(pad->connected);
  EXPECT_FLOAT_EQ(pad->leftX, 0.0f);
  EXPECT_FLOAT_EQ(pad->leftY, 1.0f);
  EXPECT_FLOAT_EQ(pad->rightX, 0.0f);
  EXPECT_FLOAT_EQ(pad->rightY, 0.0f);
  EXPECT_FLOAT_EQ(pad->leftTrigger, 0.0f);
  EXPECT_FLOAT_EQ(pad->rightTrigger, 1.0f);
  EXPECT_TRUE(pad->a);
  EXPECT_FALSE(pad->b);
  EXPECT_TRUE(pad->rightShoulder);
  EXPECT_FALSE(pad->leftShoulder);

  VirtualPad second;
  ASSERT_TRUE(second.ok()) << SDL_GetError();
  drain();
  second.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  second.button(SDL_CONTROLLER_BUTTON_B, true);
  drain();
  EXPECT_FLOAT_EQ(Host_Pad()->leftY, 1.0f);  // still the first one
  EXPECT_FLOAT_EQ(Host_Pad()->leftX, 0.0f);
  EXPECT_FALSE(Host_Pad()->b);

  // Buttons of the open controller arrive as keys; the other's are ignored.
  push_pad_button(first.id(), SDL_CONTROLLER_BUTTON_Y);
  push_pad_button(first.id(), SDL_CONTROLLER_BUTTON_A);  // maps to nothing
  push_pad_button(second.id(), SDL_CONTROLLER_BUTTON_X);
  push_pad_button(first.id(), SDL_CONTROLLER_BUTTON_B);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_EQ(pop_keys(), (std::vector<int>{SDL_SCANCODE_F, SDL_SCANCODE_BACKSPACE}));
  EXPECT_EQ(Host_PopText(), "");  // B is no text Backspace

  // Pulling the open one switches to the first one still there.
  first.unplug();
  ASSERT_TRUE(Host_PumpEvents());
  ASSERT_TRUE(Host_Pad()->connected);
  EXPECT_FLOAT_EQ(Host_Pad()->leftX, 1.0f);
  EXPECT_FLOAT_EQ(Host_Pad()->leftY, 0.0f);
  EXPECT_TRUE(Host_Pad()->b);
  push_pad_button(second.id(), SDL_CONTROLLER_BUTTON_X);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_EQ(pop_keys(), (std::vector<int>{SDL_SCANCODE_SPACE}));

  second.unplug();
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_FALSE(Host_Pad()->connected);
  EXPECT_FLOAT_EQ(Host_Pad()->leftX, 0.0f);

  // Plugged in again while none is open: taken.
  VirtualPad third;
  ASSERT_TRUE(third.ok());
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_TRUE(Host_Pad()->connected);
}

TEST(Controller, InjectedPadWinsOverTheRealOne) {
  drain();
  HostPad injected{};
  injected.connected = true;
  injected.rightTrigger = 0.25f;
  Host_TestPad(&injected);
  EXPECT_FLOAT_EQ(Host_Pad()->rightTrigger, 0.25f);
  ASSERT_TRUE(Host_PumpEvents());
  EXPECT_FLOAT_EQ(Host_Pad()->rightTrigger, 0.25f);
  Host_TestPad(nullptr);
  EXPECT_FALSE(Host_Pad()->connected);
}

}  // namespace
