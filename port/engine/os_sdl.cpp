// The platform layer's window, GL context, input queues, polled input state
// and clock, all on SDL2. GL entry points come from libepoxy, which resolves
// them through the current context.
#include <epoxy/gl.h>

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/os_sdl.h"

namespace {

SDL_Window* g_win = nullptr;
SDL_GLContext g_gl = nullptr;
// Drawable size in pixels; these defaults hold until a window exists and read_drawable_size fills
// them.
int g_w = 1280;
int g_h = 720;
// Relative mouse mode is on only when both the request and the focus flag are set.
bool g_inputFocused = false;
bool g_relativeRequested = false;
// Relative motion summed in drawable pixels until Host_PopMouseDelta takes it.
float g_dx = 0.0f;
float g_dy = 0.0f;
// One bit per button pressed since the last Host_PopClicks: bit 0 left, bit 1 middle, bit 2 right.
uint32_t g_clicks = 0;
// Scancodes from key presses and mapped pad buttons, oldest first.
std::deque<int> g_keys;
// One entry of +1 or -1 per wheel notch.
std::deque<int> g_wheel;
std::string g_text;
SDL_GameController* g_pad = nullptr;
// Rebuilt on every Host_PumpEvents.
HostPad g_padState{};
// Test overrides follow. A negative g_testX or g_testHeld means the real mouse is read, and the
// two flags select the test pad and the test keys.
HostPad g_padTest{};
bool g_padTesting = false;
int g_testX = -1;
int g_testY = -1;
int g_testHeld = -1;
std::vector<int> g_testKeys;
bool g_keysTesting = false;
// Taken with the module's statics, so the clock counts from program start.
const std::chrono::steady_clock::time_point g_t0 = std::chrono::steady_clock::now();

// Measured on the normalised stick vector's length, so the zone is round.
constexpr float kStickDeadZone = 0.24f;
constexpr float kTriggerDeadZone = 0.1f;

// On high-DPI screens this can differ from the window size, so input coordinates are scaled
// between the two.
void read_drawable_size() {
  if (g_win) SDL_GL_GetDrawableSize(g_win, &g_w, &g_h);
}

void clear_mouse_delta() {
  g_dx = 0.0f;
  g_dy = 0.0f;
}

// Puts SDL's relative mode where the request and the focus want it.
// Returns whether it had to change.
bool apply_relative_mode() {
  // Losing focus releases the captured mouse, and regaining it captures the mouse again while the
  // request stands.
  const bool wanted = g_relativeRequested && g_inputFocused;
  if ((SDL_GetRelativeMouseMode() == SDL_TRUE) == wanted) return false;
  SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
  return true;
}

// Each notch is queued separately. For example, y = -3 unflipped queues three -1 steps.
void queue_wheel_steps(int y, bool flipped) {
  const int step = Host_WheelStep(y, flipped);
  // The magnitude is taken in 64 bits so that INT_MIN has one.
  const int64_t count = y < 0 ? -static_cast<int64_t>(y) : y;
  for (int64_t i = 0; i < count; ++i) g_wheel.push_back(step);
}

// Opens the first device SDL recognises as a game controller. If there is none, g_pad stays null
// and the pad reads as disconnected.
void open_first_controller() {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    g_pad = SDL_GameControllerOpen(i);
    if (g_pad) return;
  }
}

void close_controller() {
  if (g_pad) SDL_GameControllerClose(g_pad);
  g_pad = nullptr;
}

bool is_open_controller(SDL_JoystickID id) {
  return g_pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_pad)) == id;
}

void poll_controller() {
  // Reset first, so an absent or detached pad reads as all zeros with connected false.
  g_padState = HostPad{};
  if (!g_pad || !SDL_GameControllerGetAttached(g_pad)) return;
  auto axis = [](SDL_GameControllerAxis a) { return Host_AxisValue(SDL_GameControllerGetAxis(g_pad, a)); };
  auto held = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(g_pad, b) != 0; };
  Host_StickDeadZone(axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_LEFTY), &g_padState.leftX,
                     &g_padState.leftY);
  Host_StickDeadZone(axis(SDL_CONTROLLER_AXIS_RIGHTX), axis(SDL_CONTROLLER_AXIS_RIGHTY), &g_padState.rightX,
                     &g_padState.rightY);
  g_padState.leftTrigger = Host_TriggerValue(SDL_GameControllerGetAxis(g_pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  g_padState.rightTrigger = Host_TriggerValue(SDL_GameControllerGetAxis(g_pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  g_padState.a = held(SDL_CONTROLLER_BUTTON_A);
  g_padState.b = held(SDL_CONTROLLER_BUTTON_B);
  g_padState.x = held(SDL_CONTROLLER_BUTTON_X);
  g_padState.y = held(SDL_CONTROLLER_BUTTON_Y);
  g_padState.leftShoulder = held(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  g_padState.rightShoulder = held(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  g_padState.connected = true;
}

void handle_window_event(const SDL_WindowEvent& e) {
  // A size change is accepted from any window, while focus changes count only for this one.
  if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    read_drawable_size();
    return;
  }
  if (!g_win || e.windowID != SDL_GetWindowID(g_win)) return;
  if (e.event != SDL_WINDOWEVENT_FOCUS_GAINED && e.event != SDL_WINDOWEVENT_FOCUS_LOST) return;
  g_inputFocused = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
  apply_relative_mode();
  // Motion from before the focus change is dropped.
  clear_mouse_delta();
}

void handle_motion(const SDL_MouseMotionEvent& e) {
  // Motion counts only in relative mode, and is scaled from window units to drawable pixels.
  if (!SDL_GetRelativeMouseMode()) return;
  int ww = 0, wh = 0;
  if (g_win) SDL_GetWindowSize(g_win, &ww, &wh);
  g_dx += Host_ScaleMotion(static_cast<float>(e.xrel), g_w, ww);
  g_dy += Host_ScaleMotion(static_cast<float>(e.yrel), g_h, wh);
}

// Handles one event; false for a quit request.
bool handle_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_KEYDOWN:
      // Auto-repeat does not queue keys again.
      if (!e.key.repeat) g_keys.push_back(e.key.keysym.scancode);
      // Text fields see Backspace as a character, once per repeat too.
      if (e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) g_text.push_back('\b');
      break;
    case SDL_TEXTINPUT:
      // strnlen keeps the copy within SDL's fixed text array.
      g_text.append(e.text.text, strnlen(e.text.text, sizeof e.text.text));
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Buttons 1..3 become bits 0..2. For example, the right button (3) sets bit 2, value 4.
      if (e.button.button >= SDL_BUTTON_LEFT && e.button.button <= SDL_BUTTON_RIGHT)
        g_clicks |= 1u << (e.button.button - 1);
      break;
    case SDL_MOUSEWHEEL:
      queue_wheel_steps(e.wheel.y, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
      break;
    case SDL_MOUSEMOTION:
      handle_motion(e.motion);
      break;
    case SDL_WINDOWEVENT:
      handle_window_event(e.window);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // Only one controller is open at a time, so a new device is taken only when none is.
      if (!g_pad) open_first_controller();
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // Only removal of the open controller matters; another connected one then takes its place.
      if (is_open_controller(e.cdevice.which)) {
        close_controller();
        open_first_controller();
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (is_open_controller(e.cbutton.which)) {
        const int scancode = Host_PadButtonScancode(e.cbutton.button);
        // Pad buttons join the keyboard queue. Zero means the button has no key.
        if (scancode) g_keys.push_back(scancode);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure rules.

bool Host_HeadlessValue(const char* value) { return value && value[0] != '\0' && std::strcmp(value, "0") != 0; }

// Headless when the variable is set to anything but an empty string or "0".
bool Host_Headless() { return Host_HeadlessValue(std::getenv("ZOQ_HEADLESS")); }

// The divisor differs by sign, so -32768 maps to -1 and 32767 maps to 1.
float Host_AxisValue(int16_t raw) { return raw < 0 ? raw / 32768.0f : raw / 32767.0f; }

void Host_StickDeadZone(float x, float y, float* outX, float* outY) {
  const float m = std::sqrt(x * x + y * y);
  if (m <= kStickDeadZone) {
    *outX = 0.0f;
    *outY = 0.0f;
    return;
  }
  // Rescales the length so the zone's edge gives 0 and full deflection gives 1, capped, while
  // keeping the direction. For example, (0.62, 0) gives (0.62 - 0.24) / 0.76 = 0.5. The y value is
  // negated, so pushing up gives a positive result.
  const float k = std::min((m - kStickDeadZone) / (1.0f - kStickDeadZone), 1.0f) / m;
  *outX = x * k;
  *outY = -y * k;
}

float Host_TriggerValue(int16_t raw) {
  // A raw 16384 gives t of about 0.5, so the result is (0.5 - 0.1) / 0.9, about 0.44.
  const float t = raw / 32767.0f;
  if (t < kTriggerDeadZone) return 0.0f;
  return std::min((t - kTriggerDeadZone) / (1.0f - kTriggerDeadZone), 1.0f);
}

// Only the sign of y matters; a flipped wheel inverts it.
int Host_WheelStep(int y, bool flipped) {
  const int s = flipped ? -1 : 1;
  if (y > 0) return s;
  if (y < 0) return -s;
  return 0;
}

int Host_PadButtonScancode(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_B: return SDL_SCANCODE_BACKSPACE;
    case SDL_CONTROLLER_BUTTON_X: return SDL_SCANCODE_SPACE;
    case SDL_CONTROLLER_BUTTON_Y: return SDL_SCANCODE_F;
    case SDL_CONTROLLER_BUTTON_BACK: return SDL_SCANCODE_TAB;
    case SDL_CONTROLLER_BUTTON_START: return SDL_SCANCODE_ESCAPE;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return SDL_SCANCODE_Z;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return SDL_SCANCODE_Q;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return SDL_SCANCODE_E;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDL_SCANCODE_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDL_SCANCODE_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDL_SCANCODE_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDL_SCANCODE_RIGHT;
    default: return 0;  // A, GUIDE, LEFTSTICK and the rest queue nothing
  }
}

int Host_ScaleToDrawable(int v, int drawable, int window) {
  if (window == 0) return v;
  // 64-bit product, so large coordinates cannot overflow before the divide.
  return static_cast<int>(static_cast<int64_t>(v) * drawable / window);
}

float Host_ScaleMotion(float v, int drawable, int window) {
  if (window == 0) return v;
  return v * static_cast<float>(drawable) / static_cast<float>(window);
}

int OS_SleepMilliseconds(int us) {
  if (us <= 0) return 0;
  // Rounds microseconds up to whole milliseconds: 1 gives 1, 1000 gives 1 and 1001 gives 2.
  return static_cast<int>((static_cast<int64_t>(us) + 999) / 1000);
}

// ---------------------------------------------------------------------------
// Window, GL context and frame.

bool Host_Init(const char* title, int width, int height) {
  const bool headless = Host_Headless();
  // Set before SDL_Init, so headless runs use the dummy audio driver and need no sound device.
  if (headless) setenv("SDL_AUDIODRIVER", "dummy", 1);

  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  // Sound on its own: without it there is no audio device and the game runs
  // silent.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) std::fprintf(stderr, "audio: %s\n", SDL_GetError());

  // Requests a 3.3 compatibility context with 24 depth bits and 8 stencil bits; the version check
  // below enforces what was actually granted.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // Headless runs still get a GL context, but the window is never shown.
  if (headless) flags |= SDL_WINDOW_HIDDEN;
  g_win = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!g_win) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return false;
  }
  // Focus events arrive only on change, so the initial state is read from the window flags.
  g_inputFocused = (SDL_GetWindowFlags(g_win) & SDL_WINDOW_INPUT_FOCUS) != 0;

  g_gl = SDL_GL_CreateContext(g_win);
  // epoxy resolves entry points through the context now current; a version
  // of 0 means it could reach no GL at all.
  const int version = g_gl ? epoxy_gl_version() : 0;
  if (version == 0) {
    std::fprintf(stderr, "GL init failed\n");
    return false;
  }
  auto gl_text = [](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
  };
  // epoxy reports the version as ten times major plus minor, so 33 means 3.3.
  if (version < 33) {
    std::fprintf(stderr, "OpenGL 3.3 compatibility is required; got %s | %s\n", gl_text(GL_VERSION),
                 gl_text(GL_RENDERER));
    return false;
  }

  // Swap interval 1 syncs buffer swaps to the display refresh.
  SDL_GL_SetSwapInterval(1);
  read_drawable_size();
  std::printf("GL: %s | %s\n", gl_text(GL_VERSION), gl_text(GL_RENDERER));
  return true;
}

bool Host_PumpEvents() {
  SDL_Event e;
  // Stops at a quit request, leaving later events in SDL's queue for the next call.
  while (SDL_PollEvent(&e)) {
    if (!handle_event(e)) return false;
  }
  poll_controller();
  return true;
}

namespace {

// Keeps the GL driver that the window loaded in memory until the process
// ends. Otherwise it is unloaded before the sanitizer build's leak check,
// which then cannot name it, and the suppression of the driver's own leaks
// (scripts/lsan.supp) does not apply. At exit this costs nothing.
void keep_gl_driver_loaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        // GL drivers are recognised only by "/dri/" in their loaded path.
        if (name.find("/dri/") != std::string::npos) static_cast<std::vector<std::string>*>(out)->push_back(name);
        return 0;
      },
      &drivers);
  // RTLD_NOLOAD takes a reference only to a library that is already loaded, and RTLD_NODELETE
  // keeps it from ever being unloaded.
  for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

void Host_Shutdown() {
  // This runs before the context and window are destroyed, while the driver is still loaded.
  keep_gl_driver_loaded();
  g_relativeRequested = false;
  if (SDL_GetRelativeMouseMode()) {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    clear_mouse_delta();
  }
  g_inputFocused = false;
  close_controller();
  g_padState = HostPad{};
  if (g_gl) SDL_GL_DeleteContext(g_gl);
  g_gl = nullptr;
  if (g_win) SDL_DestroyWindow(g_win);
  g_win = nullptr;
  SDL_Quit();
}

void Host_SetTitle(const char* title) {
  if (g_win) SDL_SetWindowTitle(g_win, title ? title : "");
}

int OS_ScreenGetWidth() { return g_w; }
int OS_ScreenGetHeight() { return g_h; }

void OS_ScreenSwapBuffers() {
  if (g_win) SDL_GL_SwapWindow(g_win);
}

bool OS_ShowingSplashScreen() { return false; }

// ---------------------------------------------------------------------------
// Input queues and polled state.

int Host_PopKey() {
  // Zero means the queue is empty; scancode 0 is SDL's unknown key, so it is never a real press.
  if (g_keys.empty()) return 0;
  const int key = g_keys.front();
  g_keys.pop_front();
  return key;
}

std::string Host_PopText() {
  std::string text;
  // The swap hands over the whole buffer and leaves it empty.
  text.swap(g_text);
  return text;
}

uint32_t Host_PopClicks() {
  const uint32_t clicks = g_clicks;
  g_clicks = 0;
  return clicks;
}

int Host_PopWheel() {
  if (g_wheel.empty()) return 0;
  const int step = g_wheel.front();
  g_wheel.pop_front();
  return step;
}

// Either pointer may be null; the delta is cleared in every case.
void Host_PopMouseDelta(float* dx, float* dy) {
  if (dx) *dx = g_dx;
  if (dy) *dy = g_dy;
  clear_mouse_delta();
}

bool Host_MouseDown(int bit) {
  if (bit < 0 || bit > 31) return false;
  // A test mask of 0 or more replaces the real buttons. It uses the same bit layout as SDL's mask
  // and g_clicks.
  const uint32_t mask = g_testHeld >= 0 ? static_cast<uint32_t>(g_testHeld) : SDL_GetMouseState(nullptr, nullptr);
  return (mask >> bit) & 1u;
}

bool Host_KeyDown(int scancode) {
  // Scancode 0 and values out of range are never down. While testing, the test list replaces the
  // keyboard entirely.
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return false;
  if (g_keysTesting) return std::find(g_testKeys.begin(), g_testKeys.end(), scancode) != g_testKeys.end();
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  return state && scancode < count && state[scancode] != 0;
}

void Host_GetMouse(int* x, int* y) {
  int mx = g_testX, my = g_testY;
  // Test coordinates are used as given, already in drawable pixels; real ones are scaled from
  // window units.
  if (g_testX < 0) {
    SDL_GetMouseState(&mx, &my);
    int ww = 0, wh = 0, dw = 0, dh = 0;
    if (g_win) {
      SDL_GetWindowSize(g_win, &ww, &wh);
      SDL_GL_GetDrawableSize(g_win, &dw, &dh);
    }
    mx = Host_ScaleToDrawable(mx, dw, ww);
    my = Host_ScaleToDrawable(my, dh, wh);
  }
  if (x) *x = mx;
  if (y) *y = my;
}

// While a test pad is set, the real controller state is ignored.
const HostPad* Host_Pad() { return g_padTesting ? &g_padTest : &g_padState; }

void Host_SetRelativeMouse(bool on) {
  g_relativeRequested = on;
  // The delta is cleared only when the mode actually changes, so the jump caused by switching is
  // not read as motion.
  if (apply_relative_mode()) clear_mouse_delta();
}

void Host_TestMouse(int x, int y, uint32_t clicks, int wheelSteps) {
  // Clicks add to any pending ones, and the test position holds until a negative x returns to the
  // real mouse.
  g_clicks |= clicks;
  g_testX = x;
  g_testY = y;
  queue_wheel_steps(wheelSteps, false);
}

void Host_TestMouseHeld(int mask) { g_testHeld = mask; }

void Host_TestKeysHeld(std::initializer_list<int> scancodes) {
  g_testKeys.assign(scancodes.begin(), scancodes.end());
  g_keysTesting = true;
}

void Host_TestKeysReleased() {
  g_testKeys.clear();
  g_keysTesting = false;
}

void Host_TestPad(const HostPad* pad) {
  if (pad) g_padTest = *pad;
  // A null pad ends pad testing, but the last test state stays stored.
  g_padTesting = pad != nullptr;
}

// ---------------------------------------------------------------------------
// Clock and threads.

double OS_TimeAccurate() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_t0);
  // Seconds since the module's statics were initialised.
  return static_cast<double>(ns.count()) / 1e9;
}

// Goes through 64 bits so the conversion to 32 bits wraps, after about 49.7 days, instead of
// overflowing.
uint32_t OS_TimeMS() { return static_cast<uint32_t>(static_cast<int64_t>(OS_TimeAccurate() * 1000.0)); }

void OS_ThreadSleep(int us) {
  const int ms = OS_SleepMilliseconds(us);
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
}

SDL_Thread* OS_ThreadLaunch(int (*fn)(void*), void* arg, const char* name) {
  // Threads without a name are given "OSThread".
  return SDL_CreateThread(fn, name ? name : "OSThread", arg);
}

int OS_ThreadWait(SDL_Thread* thread) {
  int status = 0;
  // Waits for the thread to end; the status is its function's return value, and the thread is
  // released afterwards.
  SDL_WaitThread(thread, &status);
  return status;
}

// Detached threads free themselves on exit, so they must not be waited on afterwards.
void OS_ThreadClose(SDL_Thread* thread) { SDL_DetachThread(thread); }

SDL_mutex* OS_MutexCreate() { return SDL_CreateMutex(); }
void OS_MutexDelete(SDL_mutex* mutex) { SDL_DestroyMutex(mutex); }
void OS_MutexObtain(SDL_mutex* mutex) { SDL_LockMutex(mutex); }
void OS_MutexRelease(SDL_mutex* mutex) { SDL_UnlockMutex(mutex); }

// Starts at zero, so the first wait blocks until a post.
SDL_semaphore* OS_SemaphoreCreate() { return SDL_CreateSemaphore(0); }
void OS_SemaphoreDelete(SDL_semaphore* sem) { SDL_DestroySemaphore(sem); }
void OS_SemaphorePost(SDL_semaphore* sem) { SDL_SemPost(sem); }
void OS_SemaphoreWait(SDL_semaphore* sem) { SDL_SemWait(sem); }
// True only when a count was taken without blocking.
bool OS_SemaphoreTryWait(SDL_semaphore* sem) { return SDL_SemTryWait(sem) == 0; }
