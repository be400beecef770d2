// The error box of a failed start. SDL shows it from a process of its own
// (forked, or a dialog program it starts), which would outlive the game if a
// signal ended only the game: the box would stay on the screen with nothing
// behind it. Here a terminating signal takes the box's process down first.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "engine/os_sdl.h"

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// "/proc/<pid>/task/<tid>/children" of the thread that shows the box: the
// processes it starts for the box are its children. Set before the handler
// can run, so that the handler only reads it.
char g_childrenFile[64];

// Runs in the signal handler: async-signal-safe calls only.
void killChildren() {
  const int fd = open(g_childrenFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[4096];
  ssize_t n = 0;
  ssize_t got;
  while (n < static_cast<ssize_t>(sizeof buf) && (got = read(fd, buf + n, sizeof buf - n)) > 0) n += got;
  close(fd);
  // Each id is followed by a space; one cut off by a full buffer is not a
  // child's id, so only ids that end within the buffer are taken.
  pid_t pid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] >= '0' && buf[i] <= '9') {
      pid = pid * 10 + (buf[i] - '0');
    } else {
      if (pid > 0) kill(pid, SIGKILL);
      pid = 0;
    }
  }
}

// Installed with SA_RESETHAND: the signal is blocked while this runs and
// has its default action again, so raising it ends the process on return.
void endWithTheBox(int sig) {
  killChildren();
  raise(sig);
}

// SDL turns SIGTERM and SIGINT into a quit event that nobody reads while the
// box waits; these take their place.
void endOnSignalWithTheBox() {
  std::snprintf(g_childrenFile, sizeof g_childrenFile, "/proc/%d/task/%d/children", static_cast<int>(getpid()),
                static_cast<int>(gettid()));
  struct sigaction action {};
  action.sa_handler = endWithTheBox;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaction(sig, &action, nullptr);
}

}  // namespace

void Host_ReportError(const char* title, const std::string& message) {
  const bool box = !Host_Headless();
  // Before the message goes out: whoever reads it may answer with a signal.
  if (box) endOnSignalWithTheBox();
  std::fprintf(stderr, "%s\n", message.c_str());
  if (box) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message.c_str(), nullptr);
}
