// An event sink for running a port job in a test: keeps the last event that
// is not a progress report (the port's "finished" or "failed" with its payload).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/port_job.h"

class FinalEvent final : public dizoda::EventSink {
 public:
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    if (name != dizoda::kProgressEventName) last = std::string(name) + " " + payload.dump();
  }
  std::string last;
};
