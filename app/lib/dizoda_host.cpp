/*
 * Routes the page's commands by exact name through the kCommands table to member handlers, each of
 * which checks its arguments and answers through reply once. Quick handlers answer inline, the two
 * inspections answer from a BlockingPool worker, and start_port starts a detached port thread that
 * reports through events. Port state sits in a shared Shared block: port_threads counts the live
 * port threads and port_ended wakes wait_for_port when it falls to zero.
 */
#include "lib/dizoda_host.h"

#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "lib/command_args.h"
#include "lib/apk_info.h"
#include "lib/port_job.h"
#include "lib/quick_commands.h"
#include "wby/wby_apk_check.h"

namespace dizoda {

namespace {

using nlohmann::ordered_json;

CommandResult refuse(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

const DizodaHost::Command DizodaHost::kCommands[] = {
    {"play", &DizodaHost::play},
    {"start_port", &DizodaHost::start_port},
    {"free_folder", &DizodaHost::free_folder},
    {"cancel_port", &DizodaHost::cancel_port},
    {"bundled_game", &DizodaHost::bundled_game},
    {"bundled_mods", &DizodaHost::bundled_mods},
    {"inspect_apk", &DizodaHost::inspect_apk},
    {"inspect_wby_apk", &DizodaHost::inspect_wby_apk},
};

DizodaHost::DizodaHost(EventSink& events, HostOptions options)
    : events_(events), options_(options), pool_(options.inspect_threads) {}

// Blocking here means a port thread that was handed events_ through PortApp has finished before
// the host goes.
DizodaHost::~DizodaHost() { wait_for_port(); }

void DizodaHost::call(std::string_view name, const nlohmann::json& args, CommandReply reply) {
  for (const Command& command : kCommands) {
    // The first match runs and returns, so the unknown-name refusal is reached only when no entry
    // matches.
    if (command.name == name) return (this->*command.handler)(args, reply);
  }
  reply(refuse("unknown command " + std::string(name)));
}

bool DizodaHost::port_running() const { return shared_->porting.running.load(); }

// This only stores true; when no port runs, the next launch_port resets the flag to false before
// its thread starts.
void DizodaHost::cancel_port() { shared_->porting.cancel->store(true); }

void DizodaHost::wait_for_port() {
  std::unique_lock lock(shared_->mutex);
  // The predicate wait cannot end early on a spurious wake, and it returns at once when no port
  // thread was ever started.
  shared_->port_ended.wait(lock, [&] { return shared_->port_threads == 0; });
}

// --- commands ------------------------------------------------------------------

void DizodaHost::play(const nlohmann::json& args, CommandReply& reply) {
  auto exe = text_arg("play", args, "exe");
  if (!exe) return reply(refuse(exe.error()));
  auto started = dizoda::play(*exe);
  reply(started ? CommandResult(nullptr) : refuse(started.error()));
}

void DizodaHost::start_port(const nlohmann::json& args, CommandReply& reply) {
  constexpr std::string_view kName = "start_port";
  auto apk = text_arg(kName, args, "apk");
  if (!apk) return reply(refuse(apk.error()));
  auto folder = text_arg(kName, args, "folder");
  if (!folder) return reply(refuse(folder.error()));
  auto with_modkit = required_bool_arg(kName, args, "withModkit");
  if (!with_modkit) return reply(refuse(with_modkit.error()));
  auto mods = optional_text_list_arg(kName, args, "mods");
  if (!mods) return reply(refuse(mods.error()));
  auto wby_apk = optional_text_arg(kName, args, "wbyApk");
  if (!wby_apk) return reply(refuse(wby_apk.error()));
  auto shortcut = required_bool_arg(kName, args, "shortcut");
  if (!shortcut) return reply(refuse(shortcut.error()));

  // Every argument is checked before launch_port, so a refusal never leaves a port half-started;
  // launch_port fills in cancel.
  reply(launch_port(PortRequest{.folder = std::move(*folder),
                                .apk = std::move(*apk),
                                .mods = std::move(*mods),
                                .wby_apk = std::move(*wby_apk),
                                .cancel = nullptr,
                                .with_modkit = *with_modkit,
                                .shortcut = *shortcut}));
}

CommandResult DizodaHost::launch_port(PortRequest request) {
  Porting& porting = shared_->porting;
  // The swap is what keeps to one port at a time, even for racing calls.
  if (porting.running.exchange(true)) return refuse(std::string(kPortAlreadyRunning));
  // The flag is cleared only after winning the swap, so a cancel meant for an earlier port does
  // not stop this one, and the request shares the very flag that cancel_port sets.
  porting.cancel->store(false);
  request.cancel = porting.cancel;
  {
    std::lock_guard lock(shared_->mutex);
    // The count rises before the thread exists, so a wait_for_port that comes in meanwhile cannot
    // miss a thread that is still starting.
    ++shared_->port_threads;
  }
  try {
    // The thread holds its own copy of the shared pointer, so Shared outlives the host while the
    // detached thread still runs; the decrement and notify happen under the mutex, so a waiter
    // checking the count cannot miss them.
    std::thread([shared = shared_, app = PortApp{events_, shared_->porting, options_.payload},
                 request = std::move(request)]() mutable {
      run_port_job(std::move(request), app);
      std::lock_guard lock(shared->mutex);
      --shared->port_threads;
      shared->port_ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    // No thread, no port: the next start must not find one running.
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->port_threads;
    }
    porting.running.store(false);
    return refuse(std::string(kPortNotStarted) + e.what());
  }
  return nullptr;
}

void DizodaHost::free_folder(const nlohmann::json& args, CommandReply& reply) {
  auto folder = text_arg("free_folder", args, "folder");
  if (!folder) return reply(refuse(folder.error()));
  reply(ordered_json(dizoda::free_folder(*folder)));
}

void DizodaHost::cancel_port(const nlohmann::json&, CommandReply& reply) {
  cancel_port();
  reply(nullptr);
}

void DizodaHost::bundled_game(const nlohmann::json&, CommandReply& reply) {
  reply(ordered_json(payload_has_game(options_.payload)));
}

void DizodaHost::bundled_mods(const nlohmann::json&, CommandReply& reply) {
  reply(bundled_mods_json(list_bundled_mods(options_.payload)));
}

void DizodaHost::inspect_apk(const nlohmann::json& args, CommandReply& reply) {
  auto path = text_arg("inspect_apk", args, "path");
  if (!path) return reply(refuse(path.error()));
  run_blocking(reply, [path = std::move(*path)]() -> CommandResult {
    auto info = inspect_apk_blocking(path);
    return info ? CommandResult(apk_info_json(*info)) : refuse(info.error());
  });
}

void DizodaHost::inspect_wby_apk(const nlohmann::json& args, CommandReply& reply) {
  constexpr std::string_view kName = "inspect_wby_apk";
  auto path = text_arg(kName, args, "path");
  if (!path) return reply(refuse(path.error()));
  auto version = text_arg(kName, args, "version");
  if (!version) return reply(refuse(version.error()));
  // A wrong version is refused before anything is scheduled.
  if (auto supported = check_wby_version(*version); !supported) return reply(refuse(supported.error()));
  run_blocking(reply, [path = std::move(*path)]() -> CommandResult {
    auto count = inspect_wby_apk_blocking(path);
    return count ? CommandResult(ordered_json(*count)) : refuse(count.error());
  });
}

// The answer comes from a pool worker; a fault inside the work is its refusal.
void DizodaHost::run_blocking(CommandReply& reply, std::function<CommandResult()> work) {
  // reply is copied into the job because the caller's reference ends when call returns; an
  // std::exception from the work becomes the single refusal.
  auto queued = pool_.submit([work = std::move(work), reply]() {
    try {
      reply(work());
    } catch (const std::exception& e) {
      reply(refuse(e.what()));
    }
  });
  // A job the pool refused was never queued, so this reply is the only one that call gets.
  if (!queued) reply(refuse(queued.error()));
}

}  // namespace dizoda
