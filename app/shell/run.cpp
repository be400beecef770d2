/*
 * Starts the program and shuts it down. It builds the settings, reads the test hook from the
 * environment and initialises GTK, then runs the Shell with the host that the factory makes. When
 * the main loop returns, it waits for any port and destroys the host while the Shell, whose event
 * sink the host was given, still exists. The exit status comes from the test hook when there is
 * one, and from the application run otherwise.
 */
#include "run.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

#include <gtk/gtk.h>

#include "shell.h"
#include "test_hook.h"

namespace dizoda {

namespace {

// 8u << 20 = 8,388,608 bytes, 8 MiB.
constexpr size_t kStartupStack = 8u << 20;

int fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// The settings are built on a start-up thread with an 8 MiB stack, joined
// before the window opens.
std::expected<AppSettings, std::string> build_settings_on_startup_thread() {
  struct Job {
    // The result starts as an error, so a thread that somehow fails to set it is still reported.
    std::expected<AppSettings, std::string> result = std::unexpected(std::string("not built"));
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        // Exceptions are caught inside the thread function, because one escaping it would end the
        // process.
        try {
          j->result = build_settings();
        } catch (const std::exception& e) {
          j->result = std::unexpected(std::string(e.what()));
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // There is no thread to join when creation fails.
  if (rc != 0) return std::unexpected(std::string("unable to create thread with 8MiB stack"));
  pthread_join(thread, nullptr);
  if (!job.result) return std::unexpected("error while running the Dizoda: " + job.result.error());
  return job.result;
}

}  // namespace

int run(const HostFactory& make_host) {
  auto settings = build_settings_on_startup_thread();
  if (!settings) return fatal(settings.error());
  auto hook = TestHook::from_environment();
  if (!hook) return fatal("error while running the Dizoda: " + hook.error());
  if (!gtk_init_check(nullptr, nullptr)) return fatal("error while running the Dizoda: cannot open the display");

  // The raw pointer is taken before the hook moves into the Shell. It stays valid at the final
  // return, because the Shell lives until run returns.
  TestHook* test_hook = hook->get();
  Shell shell(std::move(*settings), std::move(*hook));
  std::unique_ptr<CommandHost> host = make_host(shell.events());
  int status = shell.run(*host);
  // A port past its last check still writes its shortcut and final event.
  host->wait_for_port();
  host.reset();
  if (test_hook) return test_hook->finish();
  return status;
}

}  // namespace dizoda
