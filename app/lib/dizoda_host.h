// The Dizoda's commands behind the shell: the router that takes a command
// name and its JSON arguments, the shared `Porting` state, the port thread
// and the pool for the inspections.
//
//   play {exe} -> null                          "Could not start the game: ..."
//   start_port {apk, folder, withModkit, mods?, wbyApk?, shortcut} -> null, the work reports by events
//                                               "A port is already running."
//   free_folder {folder} -> text                cancel_port {} -> null
//   bundled_game {} -> bool                     bundled_mods {} -> [BundledMod]
//   inspect_apk {path} -> ApkInfo               (on the blocking pool)
//   inspect_wby_apk {path, version} -> 14       (on the blocking pool)
//                                               "Supported WBY version: 2.4.379." at once
// Quick commands answer before call() returns; the inspections answer from
// a pool worker. Names are matched exactly; any other name, and a missing or
// mistyped argument, is refused without running anything.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "lib/blocking_pool.h"
#include "lib/command_host.h"
#include "lib/payload.h"
#include "lib/porting.h"

namespace dizoda {

inline constexpr std::string_view kPortAlreadyRunning = "A port is already running.";
inline constexpr std::string_view kPortNotStarted = "Could not start the port: ";

struct HostOptions {
  std::span<const uint8_t> payload = embedded_payload();
  size_t inspect_threads = 2;
};

class DizodaHost final : public CommandHost {
 public:
  explicit DizodaHost(EventSink& events, HostOptions options = {});
  // Waits for a port thread that is still finishing.
  ~DizodaHost() override;

  void call(std::string_view name, const nlohmann::json& args, CommandReply reply) override;
  bool port_running() const override;
  void cancel_port() override;
  void wait_for_port() override;

 private:
  // Outlives the host for as long as a port thread holds it.
  struct Shared {
    Porting porting;
    std::mutex mutex;
    std::condition_variable port_ended;
    int port_threads = 0;
  };

  void play(const nlohmann::json& args, CommandReply& reply);
  void start_port(const nlohmann::json& args, CommandReply& reply);
  void free_folder(const nlohmann::json& args, CommandReply& reply);
  void cancel_port(const nlohmann::json& args, CommandReply& reply);
  void bundled_game(const nlohmann::json& args, CommandReply& reply);
  void bundled_mods(const nlohmann::json& args, CommandReply& reply);
  void inspect_apk(const nlohmann::json& args, CommandReply& reply);
  void inspect_wby_apk(const nlohmann::json& args, CommandReply& reply);

  CommandResult launch_port(PortRequest request);
  void run_blocking(CommandReply& reply, std::function<CommandResult()> work);

  using Handler = void (DizodaHost::*)(const nlohmann::json&, CommandReply&);
  struct Command {
    std::string_view name;
    Handler handler;
  };
  static const Command kCommands[];

  EventSink& events_;
  HostOptions options_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  BlockingPool pool_;
};

}  // namespace dizoda
