// The game's platform layer: the window with its OpenGL context, the input
// queues and polled input state, the clock, and the host files under the
// resource (data) and documents (saves) roots. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// ---------------------------------------------------------------------------
// Window, GL context and frame.

// Creates the game window with an OpenGL 3.3 compatibility context (hidden,
// with the dummy audio driver, when ZOQ_HEADLESS is set). Prints one line to
// standard error and returns false on failure.
bool Host_Init(const char* title, int width, int height);
// Drains SDL's event queue into the input queues, then polls the controller.
// False as soon as a quit request is met; later events stay queued.
bool Host_PumpEvents();
void Host_Shutdown();
void Host_SetTitle(const char* title);
// A message that ends the start: on standard error always, and in an error
// box too unless the run is headless. While the box waits, a terminating
// signal ends the process, and the box with it.
void Host_ReportError(const char* title, const std::string& message);

int OS_ScreenGetWidth();   // drawable size in pixels
int OS_ScreenGetHeight();
void OS_ScreenSwapBuffers();
bool OS_ShowingSplashScreen();  // always false

// ---------------------------------------------------------------------------
// Input. The queues keep what is not popped; each pop is consuming.

// One game controller as polled: sticks after the radial dead zone in
// [-1, 1] (Y positive when pushed up), triggers after their dead zone in
// [0, 1], and the held buttons. All zero when none is attached.
struct HostPad {
  bool connected;
  float leftX, leftY;
  float rightX, rightY;
  float leftTrigger, rightTrigger;
  bool a, b, x, y;
  bool leftShoulder, rightShoulder;
};

int Host_PopKey();               // oldest SDL scancode, 0 when none
std::string Host_PopText();      // all UTF-8 text typed since the last pop ('\b' for Backspace)
uint32_t Host_PopClicks();       // buttons pressed since the last pop: bit 0 left, 1 middle, 2 right
int Host_PopWheel();             // oldest wheel step (+1 or -1), 0 when none
void Host_PopMouseDelta(float* dx, float* dy);  // relative motion in drawable pixels

bool Host_KeyDown(int scancode);   // the key (SDL scancode) is held now
bool Host_MouseDown(int bit);      // bit 0 left, 1 middle, 2 right
void Host_GetMouse(int* x, int* y);  // in drawable pixels
const HostPad* Host_Pad();
void Host_SetRelativeMouse(bool on);  // in force only while the window has focus

// Injection for the capture harness. A negative x (or mask) hands the mouse
// position (or buttons) back to SDL; a null pad hands the pad back.
void Host_TestMouse(int x, int y, uint32_t clicks, int wheelSteps);
void Host_TestMouseHeld(int mask);
void Host_TestPad(const HostPad* pad);
// Held keys for scripted runs and tests: exactly these keys count as held
// until Host_TestKeysReleased hands the keyboard back to SDL.
void Host_TestKeysHeld(std::initializer_list<int> scancodes);
void Host_TestKeysReleased();

// ---------------------------------------------------------------------------
// Clock and threads.

double OS_TimeAccurate();  // seconds since program start, steady clock
uint32_t OS_TimeMS();
void OS_ThreadSleep(int us);  // whole milliseconds, rounded up; nothing for us <= 0

struct SDL_Thread;
struct SDL_mutex;
struct SDL_semaphore;

// Thin wrappers over SDL's threads, mutexes and semaphores. A thread handle
// is gone after either OS_ThreadWait (joins, returns the thread's result) or
// OS_ThreadClose (detaches).
SDL_Thread* OS_ThreadLaunch(int (*fn)(void*), void* arg, const char* name = "OSThread");
int OS_ThreadWait(SDL_Thread* thread);
void OS_ThreadClose(SDL_Thread* thread);
SDL_mutex* OS_MutexCreate();
void OS_MutexDelete(SDL_mutex* mutex);
void OS_MutexObtain(SDL_mutex* mutex);
void OS_MutexRelease(SDL_mutex* mutex);
SDL_semaphore* OS_SemaphoreCreate();  // count 0
void OS_SemaphoreDelete(SDL_semaphore* sem);
void OS_SemaphorePost(SDL_semaphore* sem);
void OS_SemaphoreWait(SDL_semaphore* sem);
bool OS_SemaphoreTryWait(SDL_semaphore* sem);

// ---------------------------------------------------------------------------
// The pure rules behind the input and window code, kept apart so that they
// can be checked without a display.

// ZOQ_HEADLESS counts as set when it exists, is non-empty and is not "0".
bool Host_HeadlessValue(const char* value);
bool Host_Headless();  // the rule applied to the environment

// Raw axis to [-1, 1]: negative values over 32768, the rest over 32767.
float Host_AxisValue(int16_t raw);
// Radial stick dead zone on normalised axes; *outY is flipped so that up is
// positive.
void Host_StickDeadZone(float x, float y, float* outX, float* outY);
// Raw trigger to [0, 1] after the trigger dead zone.
float Host_TriggerValue(int16_t raw);

// The sign of each wheel step for a vertical amount y (|y| steps; 0 when y
// is 0); a flipped wheel reverses it.
int Host_WheelStep(int y, bool flipped);
// Scancode that a controller button (SDL_GameControllerButton) queues, 0
// when the button queues nothing.
int Host_PadButtonScancode(int button);
// Window coordinate to drawable pixels (integer, truncating toward zero), and
// the same for relative motion in float; a zero window extent leaves the
// value unscaled.
int Host_ScaleToDrawable(int v, int drawable, int window);
float Host_ScaleMotion(float v, int drawable, int window);
// Milliseconds that OS_ThreadSleep(us) sleeps.
int OS_SleepMilliseconds(int us);

// ---------------------------------------------------------------------------
// Host files: a file is named by a root area and a relative name, resolved
// case-insensitively below that root. Status codes: 0 success; 1 open, write,
// flush or delete failed; 2 short read; 3 seek failed.

enum OSFileDataArea : int {
  OS_AREA_RESOURCE = 0,   // the resource root (the data folder)
  OS_AREA_DOCUMENTS = 1,  // the documents root (the saves folder)
};

enum OSFileAccessType : int {
  OS_ACCESS_READ = 0,
  OS_ACCESS_WRITE = 1,   // create or truncate
  OS_ACCESS_UPDATE = 2,  // read and write, created when missing
};

enum OSFileStatus : int {
  OS_FILE_OK = 0,
  OS_FILE_FAILED = 1,
  OS_FILE_SHORT_READ = 2,
  OS_FILE_SEEK_FAILED = 3,
};

void OS_SetResourceRoot(const std::string& path);
void OS_SetDocumentsRoot(const std::string& path);
const std::string& OS_ResourceRoot();
const std::string& OS_DocumentsRoot();

// Resolves `name` below `root`: backslashes count as '/', empty and "."
// components are skipped, and each component that does not exist as spelled
// is matched without ASCII case against the entries of its folder (the first
// in listing order wins). Components that match nothing are kept as spelled.
std::string OS_ResolvePath(const std::string& root, const std::string& name);

// On failure errno tells why the file did not open.
int OS_FileOpen(int area, void** handle, const char* name, int access);
// OS_FILE_SHORT_READ when the file ends first; OS_FILE_FAILED when the
// system reports an error, which errno names.
int OS_FileRead(void* handle, void* buf, int n);
int OS_FileWrite(void* handle, const void* data, int n);
int OS_FileSetPosition(void* handle, int offset);
int OS_FileGetPosition(void* handle);
int OS_FileSize(void* handle);
int OS_FileFlush(void* handle);
int OS_FileClose(void* handle);
int OS_FileDelete(int area, const char* name);
// Writes n bytes as the whole file `name` below the documents root through
// the temporary file name + ".tmp", synced and renamed over the old file, so
// that a crash or a failure leaves the old file or the new one, never a torn
// one. 0 on success; 1 when anything failed (the temporary is removed),
// with the reason in the system's words in *why when given.
int OS_FileReplace(const char* name, const void* data, int n, std::string* why = nullptr);
