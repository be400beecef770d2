#include "base/progress.h"

namespace dizoda {

namespace {

struct Counts {
  const char* stage;
  uint64_t files_done, files_total, bytes_done, bytes_total;
};

Counts counts(const ProgressEvent::Value& v) {
  using E = ProgressEvent;
  if (std::holds_alternative<E::Checking>(v)) return {"checking", 0, 0, 0, 0};
  if (std::holds_alternative<E::Tables>(v)) return {"tables", 0, 0, 0, 0};
  if (const auto* a = std::get_if<E::Assets>(&v)) {
    return {"assets", a->files_done, a->files_total, a->bytes_done, a->bytes_total};
  }
  if (std::holds_alternative<E::Installing>(v)) return {"installing", 0, 0, 1, 1};
  const auto& m = std::get<E::ModAssets>(v);
  return {"mod-assets", m.done, m.total, m.done, m.total};
}

}  // namespace

nlohmann::ordered_json progress_payload(const ProgressEvent& event) {
  const Counts c = counts(event.value);
  nlohmann::ordered_json j;
  j["stage"] = c.stage;
  j["filesDone"] = c.files_done;
  j["filesTotal"] = c.files_total;
  j["bytesDone"] = c.bytes_done;
  j["bytesTotal"] = c.bytes_total;
  return j;
}

ProgressReporter::ProgressReporter(EventSink& sink, Clock clock)
    : sink_(sink), clock_(std::move(clock)), last_sent_(clock_() - std::chrono::seconds(1)) {}

void ProgressReporter::report(const ProgressEvent& event) {
  const auto now = clock_();
  // Only intermediate asset reports are throttled; stage changes, the
  // report that completes the last file and import reports always go out.
  const auto* assets = std::get_if<ProgressEvent::Assets>(&event.value);
  if (assets && assets->files_done < assets->files_total) {
    // A clock that reads earlier than the last event counts as no time passed.
    const auto elapsed = now > last_sent_ ? now - last_sent_ : std::chrono::steady_clock::duration::zero();
    if (elapsed < kAssetInterval) return;
  }
  last_sent_ = now;
  try {
    sink_.emit(kProgressEventName, progress_payload(event));
  } catch (...) {
    // A page that cannot be reached must not stop the port.
  }
}

}  // namespace dizoda
