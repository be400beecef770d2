#include "base/progress.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace dizoda {
namespace {

using namespace std::chrono_literals;
using Ev = ProgressEvent;

struct RecordingSink : EventSink {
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
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  ProgressReporter::Clock fn() {
    return [this] { return now; };
  }
};

class ProgressTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RecordingSink sink;
  ProgressReporter reporter{sink, clock.fn()};
};

TEST(ProgressPayload, StageAndCountsOfEveryVariantInKeyOrder) {
  struct Case {
    ProgressEvent event;
    const char* json;
  };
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

TEST_F(ProgressTest, FirstAssetReportGoesThroughThenCloseOnesAreDropped) {
  reporter.report(Ev::Assets{0, 5, 100, 1000});
  clock.now += 10ms;
  reporter.report(Ev::Assets{0, 5, 200, 1000});
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_NE(sink.sent[0].find("\"bytesDone\":100"), std::string::npos);
}

TEST_F(ProgressTest, DroppedReportsDoNotRestartTheWindow) {
  reporter.report(Ev::Assets{0, 5, 1, 9});
  for (int i = 0; i < 3; ++i) {
    clock.now += 30ms;  // 30, 60, 90 ms after the sent one
    reporter.report(Ev::Assets{0, 5, 2, 9});
  }
  EXPECT_EQ(sink.sent.size(), 2u);
}

TEST_F(ProgressTest, WindowIsExactlyEightyMilliseconds) {
  reporter.report(Ev::Tables{});
  clock.now += 79ms;
  reporter.report(Ev::Assets{0, 2, 1, 9});
  clock.now += 1ms;
  reporter.report(Ev::Assets{0, 2, 2, 9});
  ASSERT_EQ(sink.sent.size(), 2u);
  EXPECT_NE(sink.sent[1].find("\"bytesDone\":2"), std::string::npos);
}

TEST_F(ProgressTest, CompletingReportIsSentRightAfterAnother) {
  reporter.report(Ev::Assets{0, 1, 5, 10});
  clock.now += 1ms;
  reporter.report(Ev::Assets{1, 1, 10, 10});
  EXPECT_EQ(sink.sent.size(), 2u);
}

TEST_F(ProgressTest, StageChangeRestartsTheWindow) {
  reporter.report(Ev::Tables{});
  clock.now += 20ms;
  reporter.report(Ev::Assets{0, 3, 1, 9});
  EXPECT_EQ(sink.sent.size(), 1u);
}

TEST_F(ProgressTest, OtherStagesAreNeverDropped) {
  for (uint64_t i = 0; i < 4; ++i) reporter.report(Ev::ModAssets{i, 3});
  reporter.report(Ev::Checking{});
  reporter.report(Ev::Installing{});
  EXPECT_EQ(sink.sent.size(), 6u);
  // A completed asset report with nothing to copy is no intermediate report.
  reporter.report(Ev::Assets{0, 0, 0, 0});
  EXPECT_EQ(sink.sent.size(), 7u);
}

TEST_F(ProgressTest, ClockGoingBackCountsAsNoTimePassed) {
  reporter.report(Ev::Checking{});
  clock.now -= 5s;
  reporter.report(Ev::Assets{0, 3, 1, 9});
  EXPECT_EQ(sink.sent.size(), 1u);
}

TEST(ProgressReporter, SendFailureNeverReachesTheCaller) {
  ThrowingSink sink;
  ProgressReporter reporter(sink);
  EXPECT_NO_THROW(reporter.report(Ev::Checking{}));
}

}  // namespace
}  // namespace dizoda
