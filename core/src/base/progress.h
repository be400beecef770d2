// Progress of a port, sent to the page as "dizoda://progress" events.
//   ProgressEvent{ProgressEvent::Checking{}} / Tables / Assets{files_done, files_total, bytes_done, bytes_total}
//     / Installing / ModAssets{done, total}
//   progress_payload(event) -> {"stage", "filesDone", "filesTotal", "bytesDone", "bytesTotal"} (ordered JSON)
//   EventSink: emit(event name, payload), implemented by the app to reach the page
//   ProgressReporter(sink, clock = steady clock): report(event) sends it, dropping intermediate asset
//     reports that come less than 80 ms after the last sent event
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace dizoda {

inline constexpr std::string_view kProgressEventName = "dizoda://progress";

struct ProgressEvent {
  struct Checking {};
  struct Tables {};
  struct Assets {
    uint64_t files_done = 0;
    uint64_t files_total = 0;
    uint64_t bytes_done = 0;
    uint64_t bytes_total = 0;
  };
  struct Installing {};
  struct ModAssets {
    uint64_t done = 0;
    uint64_t total = 0;
  };
  using Value = std::variant<Checking, Tables, Assets, Installing, ModAssets>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  ProgressEvent(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit, so each variant converts

  Value value;
};

nlohmann::ordered_json progress_payload(const ProgressEvent& event);

// Where events for the page go. May be called from any thread; failures
// are the sink's own business and never reach the sender.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

class ProgressReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kAssetInterval{80};

  // The last event counts as sent one second ago, so a first asset report goes through.
  explicit ProgressReporter(EventSink& sink, Clock clock = &std::chrono::steady_clock::now);

  // Used only from the port thread; never fails towards the caller.
  void report(const ProgressEvent& event);

 private:
  EventSink& sink_;
  Clock clock_;
  std::chrono::steady_clock::time_point last_sent_;
};

}  // namespace dizoda
