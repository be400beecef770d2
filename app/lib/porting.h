// The Dizoda's one shared state, and what start_port hands to the port thread.
//   Porting: `cancel` (shared with the running job) and `running` (one port at a time)
//   PortRequest: the page's start_port arguments plus a reference to the cancel flag
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dizoda {

struct Porting {
  // Set to ask the running port to stop; cleared only when a port is accepted.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  // True from the acceptance of a port until the job's last working step.
  std::atomic<bool> running{false};
};

struct PortRequest {
  std::string folder;  // the target install folder, as the page sent it
  std::string apk;
  std::optional<std::vector<std::string>> mods;  // absent: every premade mod
  std::optional<std::string> wby_apk;
  std::shared_ptr<const std::atomic<bool>> cancel;
  bool with_modkit = false;
  bool shortcut = false;
};

}  // namespace dizoda
