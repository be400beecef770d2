/*
 * Runs a child program with posix_spawnp, wiring its standard input, output and error to pipes.
 * The pipes are pumped with poll until both output pipes close or the deadline passes, then the
 * child is reaped for its exit status, signal and peak memory. Helpers search PATH, read the
 * source and build directories from the environment, and wrap a command line in bash or setpriv.
 */
#include "testkit/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

// The current process environment, which is the base of the child's.
extern char** environ;

namespace testkit {
namespace {

// Both ends are close-on-exec, so only the dup2 copies reach the child. Closing an end sets it to
// -1, so later closes and the destructor skip it.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  ~Pipe() { close_all(); }
  void close_end(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
  void close_all() {
    close_end(0);
    close_end(1);
  }
};

// Starts from the current environment, removes the unset_env names, then applies env, so a name in
// both lists ends up set. The map sorts by name and keeps the last value of a repeated name.
std::vector<std::string> build_environment(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) vars.erase(name);
  for (const auto& [k, v] : options.env) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// The pointers point into strings, so strings must outlive the result and stay unmodified. The
// trailing null ends the list, as exec requires.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv_in, const RunOptions& options) {
  if (argv_in.empty()) throw std::invalid_argument("run: no program");
  Pipe in, out, err;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the read end of in becomes stdin, and the write ends of out and err become
  // stdout and stderr.
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Process group 0 puts the child in a new group whose id is its pid, so kill(-pid, …) at the
  // deadline reaches it and whatever it started in that group.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t empty;
  sigemptyset(&empty);
  // The child starts with no signals blocked, whatever the runner blocks.
  posix_spawnattr_setsigmask(&attr, &empty);
  // As from a terminal: a test runner started in the background may ignore
  // the interrupt, and the program would inherit that.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &interrupts);

  std::vector<std::string> args = argv_in;
  std::vector<std::string> envs = build_environment(options);
  auto argv = c_strings(args);
  auto envp = c_strings(envs);

  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + argv_in[0]);

  // The parent drops the child's ends, so a read sees end of file once the child and its
  // descendants have closed theirs.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);

  RunResult result;
  result.pid = pid;
  // Feed standard input without blocking on a program that does not read it.
  size_t fed = 0;
  // With no input, the write end closes at once so the child reads end of file. Otherwise the end
  // is made non-blocking so a partial write cannot stall the loop.
  if (options.stdin_text.empty()) in.close_end(1);
  else fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  std::optional<std::chrono::steady_clock::time_point> interruptAt;
  bool interrupted = false;
  std::array<char, 65536> buf;
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    const auto now = std::chrono::steady_clock::now();
    // The interrupt timer starts once interrupt_after_err appears in the stderr collected so far.
    // An empty text matches at once.
    if (options.interrupt_after && !interruptAt && result.err.find(options.interrupt_after_err) != std::string::npos)
      interruptAt = now + *options.interrupt_after;
    if (interruptAt && !interrupted && now >= *interruptAt) {
      kill(pid, options.interrupt_signal);
      interrupted = true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The wait is shortened to end just after the interrupt time. The extra millisecond covers the
    // truncation in duration_cast.
    if (interruptAt && !interrupted) {
      left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(*interruptAt - now) +
                                std::chrono::milliseconds(1));
    }
    // At the deadline the whole process group is killed and reading stops. Output not yet read is
    // dropped.
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    std::vector<pollfd> fds;
    if (out.fd[0] >= 0) fds.push_back({out.fd[0], POLLIN, 0});
    if (err.fd[0] >= 0) fds.push_back({err.fd[0], POLLIN, 0});
    if (in.fd[1] >= 0) fds.push_back({in.fd[1], POLLOUT, 0});
    // Each wait lasts at most a second, then the deadline and interrupt checks run again.
    int n = poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in.fd[1]) {
        ssize_t w = write(p.fd, options.stdin_text.data() + fed, options.stdin_text.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // A failed write, or writing the last byte, closes the write end and ends feeding.
        if (w < 0 || fed == options.stdin_text.size()) in.close_end(1);
        continue;
      }
      // A read of 0 or an error closes that output pipe. The loop ends when both are closed.
      ssize_t r = read(p.fd, buf.data(), buf.size());
      std::string& sink = p.fd == out.fd[0] ? result.out : result.err;
      if (r > 0) sink.append(buf.data(), static_cast<size_t>(r));
      else if (p.fd == out.fd[0]) out.close_end(0);
      else err.close_end(0);
    }
  }
  in.close_all();

  int status = 0;
  rusage usage{};
  // wait4 is retried on EINTR and also fills the child's resource usage. On Linux, ru_maxrss is in
  // kibibytes.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_kib = usage.ru_maxrss;
  // exit_code is set only on a normal exit and signal only on death by a signal.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Splits PATH on ':' and skips empty entries. For example, PATH "/bin::/usr/bin" checks only
// /bin/name and /usr/bin/name for execute access.
bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all(path);
  size_t start = 0;
  // Using <= lets the entry after the last colon be checked too.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

static std::filesystem::path env_dir(const char* name) {
  const char* v = std::getenv(name);
  // An unset or empty variable throws, naming the variable.
  if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set (run the tests through ctest)");
  return v;
}

std::filesystem::path source_dir() { return env_dir("ZOQ_SOURCE_DIR"); }
std::filesystem::path build_dir() { return env_dir("ZOQ_BUILD_DIR"); }

std::filesystem::path screenshots_dir() {
  // The directory is created on each call if it is missing.
  const auto dir = build_dir() / "screenshots";
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<std::string> with_file_size_limit(const std::vector<std::string>& argv, uint64_t max_bytes) {
  // An ignored SIGXFSZ stays ignored across exec, so the write fails instead.
  std::vector<std::string> out{"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(max_bytes / 1024) +
                                                 " && exec \"$@\"",
                               "bash"};
  // The bash ulimit counts 1024-byte blocks, rounded down, so 10000 bytes allows 9 blocks. The
  // extra "bash" becomes $0, which puts argv in "$@" for exec.
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

std::vector<std::string> without_file_privileges(const std::vector<std::string>& argv) {
  // Only root gets the wrapper; anyone else gets argv back unchanged.
  if (geteuid() != 0) return argv;
  // setpriv removes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the bounding set before running
  // argv.
  std::vector<std::string> out{"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

}  // namespace testkit
