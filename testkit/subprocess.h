// Runs a program to its end (or to a timeout) and captures what it printed.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct RunOptions {
  std::filesystem::path cwd{};               // empty: the test's own
  std::map<std::string, std::string> env{};  // added to (or replacing in) the test's environment
  std::vector<std::string> unset_env{};      // removed from it
  std::string stdin_text{};                  // fed to the program, then closed
  std::chrono::milliseconds timeout{60000};  // killed (with its process group) when over
  // When set, the program gets `interrupt_signal` (SIGINT: a program on SDL
  // sees it as its window being closed) this long after its standard error
  // first held `interrupt_after_err` (from the start when that is empty).
  std::optional<std::chrono::milliseconds> interrupt_after{};
  std::string interrupt_after_err{};
  int interrupt_signal = SIGINT;
};

struct RunResult {
  int exit_code = -1;  // the exit status, or -1 when killed by a signal
  int signal = 0;      // the signal that ended it, if any
  int pid = 0;         // its process id, which is also its process group's
  bool timed_out = false;
  long peak_kib = 0;   // its largest resident size (or a waited-for child's), in KiB
  std::string out;
  std::string err;
  bool ok() const { return exit_code == 0 && !timed_out; }
};

// argv[0] is looked up in PATH when it has no slash. Throws when the program
// cannot be started at all.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Whether a program is on PATH (used to skip tests whose real tool is absent).
bool have_program(const std::string& name);

// The command line that runs argv with no file allowed to grow past
// max_bytes (rounded down to whole KiB): its writes beyond fail with "File
// too large", as on a full disk, instead of the process being killed.
std::vector<std::string> with_file_size_limit(const std::vector<std::string>& argv, uint64_t max_bytes);
// The command line that runs argv without the right to read files whose mode
// forbids it, even as root (which drops the capabilities that pass over
// file modes).
std::vector<std::string> without_file_privileges(const std::vector<std::string>& argv);

// Folders the build passes to tests through the environment.
std::filesystem::path source_dir();
std::filesystem::path build_dir();
// The folder under the build where tests save the frames and plots they
// draw, created when missing.
std::filesystem::path screenshots_dir();

}  // namespace testkit
