// Stands in for the Dizoda's commands until they are built: every command
// answers that it is not available yet, and no port ever runs.
// TEMPORARY: main.cpp uses it only until the real host exists.
#pragma once

#include "lib/command_host.h"

namespace dizoda {

class PlaceholderHost final : public CommandHost {
 public:
  void call(std::string_view name, const nlohmann::json&, CommandReply reply) override {
    reply(std::unexpected("The command " + std::string(name) + " is not available yet."));
  }
  bool port_running() const override { return false; }
  void cancel_port() override {}
  void wait_for_port() override {}
};

}  // namespace dizoda
