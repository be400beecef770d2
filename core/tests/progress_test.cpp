#include "base/progress.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

namespace dizoda {
namespace {

using namespace std::chrono_literals;
using Ev = ProgressEvent;

struct RecordingSink : EventSink {
  // Every emit also checks the event name, so a wrong channel fails the test even when the payload
  // is right.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    EXPECT_EQ(event, "dizoda://progress");
    sent.push_back(payload.dump());
  }
  std::vector<std::string> sent;
};

struct ThrowingSink : EventSink {
  void emit(std::string_view, const nlohmann::ordered_json&) override { throw std::runtime_error("window gone"); }
};

// A clock that tests move by hand.
struct ManualClock {
  // Starting one hour past the epoch leaves room for the -5000 ms step without going before the
  // clock's zero.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  ProgressReporter::Clock fn() {
    // The lambda captures this, so the clock must outlive the reporter. In the tests the clock is
    // declared first, so it is destroyed after the reporter.
    return [this] { return now; };
  }
};

TEST(ProgressPayload, StageAndCountsOfEveryVariantInKeyOrder) {
  struct Case {
    ProgressEvent event;
    const char* json;
  };
  // Installing always reports bytes 1/1. ModAssets copies its file counts into the byte fields, so
  // {2, 7} gives bytes 2/7.
  const Case cases[] = {
      {Ev::Checking{}, R"({"stage":"checking","filesDone":0,"filesTotal":0,"bytesDone":0,"bytesTotal":0})"},
      {Ev::Tables{}, R"({"stage":"tables","filesDone":0,"filesTotal":0,"bytesDone":0,"bytesTotal":0})"},
      {Ev::Assets{3, 10, 4096, 1ull << 40},
       R"({"stage":"assets","filesDone":3,"filesTotal":10,"bytesDone":4096,"bytesTotal":1099511627776})"},
      {Ev::Installing{}, R"({"stage":"installing","filesDone":0,"filesTotal":0,"bytesDone":1,"bytesTotal":1})"},
      {Ev::ModAssets{2, 7}, R"({"stage":"mod-assets","filesDone":2,"filesTotal":7,"bytesDone":2,"bytesTotal":7})"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_payload(c.event).dump(), c.json);
}

// Each step moves the clock, then reports; `sent` lists the steps that reach the page.
struct Step {
  std::chrono::milliseconds advance;
  ProgressEvent event;
};
struct ThrottleCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<size_t> sent;
};

// Step times add up. In the second case the reports at 30 and 60 ms are dropped and the one at 90
// ms is sent, because it is at least 80 ms after the send at 0. In the third case 79 ms is dropped
// and 80 ms is sent.
TEST(ProgressReporter, ThrottlesOnlyIntermediateAssetReports) {
  const Ev::Assets going{0, 5, 1, 9};
  const ThrottleCase cases[] = {
      {"a first asset report goes out, one 10 ms later is dropped", {{0ms, going}, {10ms, going}}, {0}},
      {"dropped reports do not restart the window", {{0ms, going}, {30ms, going}, {30ms, going}, {30ms, going}},
       {0, 3}},
      {"the window is exactly 80 ms", {{0ms, Ev::Tables{}}, {79ms, going}, {1ms, going}}, {0, 2}},
      {"the report completing the last file goes out 1 ms later",
       {{0ms, Ev::Assets{0, 1, 5, 10}}, {1ms, Ev::Assets{1, 1, 10, 10}}}, {0, 1}},
      {"an asset report 20 ms after a stage change is dropped", {{0ms, Ev::Tables{}}, {20ms, going}}, {0}},
      {"other stages are never dropped",
       {{0ms, Ev::ModAssets{0, 0}}, {0ms, Ev::ModAssets{1, 2}}, {0ms, Ev::Checking{}}, {0ms, Ev::Installing{}},
        {0ms, Ev::Assets{0, 0, 0, 0}}},
       {0, 1, 2, 3, 4}},
      {"a clock reading earlier than the last event counts as no time", {{0ms, Ev::Checking{}}, {-5000ms, going}},
       {0}},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    RecordingSink sink;
    ProgressReporter reporter(sink, clock.fn());
    std::vector<std::string> want;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      clock.now += c.steps[i].advance;
      reporter.report(c.steps[i].event);
      // A step's payload is expected only when its index is listed in sent, so the order and count
      // of want match what should reach the sink.
      if (std::find(c.sent.begin(), c.sent.end(), i) != c.sent.end()) {
        want.push_back(progress_payload(c.steps[i].event).dump());
      }
    }
    EXPECT_EQ(sink.sent, want) << c.what;
  }
}

// The sink throws on every emit, so report must catch the failure itself.
TEST(ProgressReporter, SendFailureNeverReachesTheCaller) {
  ThrowingSink sink;
  ProgressReporter reporter(sink);
  EXPECT_NO_THROW(reporter.report(Ev::Checking{}));
}

}  // namespace
}  // namespace dizoda
