// A port killed with SIGKILL cannot clean up: its export folder (with the
// conversion's setup folder inside) stays. The next port beside the same
// target sweeps it, but never the folder of a port that is still working.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apk/work_folders.h"
#include "lib/payload.h"
#include "lib/port_job.h"
#include "testkit/apk_builder.h"
#include "testkit/sample_bytes.h"
#include "testkit/nonregular_files.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

using namespace dizoda;
namespace fs = std::filesystem;

namespace {

// Tells the test through a pipe that the copy has begun ('A') or that the
// port ended first ('E'), and then stops the port where it is.
class StopAtTheCopy final : public EventSink {
 public:
  explicit StopAtTheCopy(int fd) : fd_(fd) {}
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    const bool copying = name == kProgressEventName && payload["stage"] == "assets";
    if (!copying && name == kProgressEventName) return;
    const char byte = copying ? 'A' : 'E';
    (void)::write(fd_, &byte, 1);
    if (copying) {
      for (;;) ::pause();
    }
  }

 private:
  int fd_;
};

class LastEvent final : public EventSink {
 public:
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    if (name != kProgressEventName) last = std::string(name) + " " + payload.dump();
  }
  std::string last;
};

PortRequest request_for(const fs::path& apk, const fs::path& target) {
  return PortRequest{.folder = target.string(), .apk = apk.string(), .mods = std::nullopt, .wby_apk = std::nullopt,
                     .cancel = std::make_shared<std::atomic<bool>>(false), .with_modkit = false, .shortcut = false};
}

std::vector<std::string> temporary_folders(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& path : testkit::tree(folder)) {
    const std::string name = fs::path(path).filename().string();
    if (name.starts_with(kExportFolderPrefix) || name.starts_with(".zoq-setup-")) found.push_back(path);
  }
  return found;
}

}  // namespace

TEST(PortLeftovers, APortKilledMidCopyLeavesNothingOnceThePortRunsAgain) {
  testkit::TempDir dir("zoq-killed");
  auto apk = testkit::ApkBuilder::game().library(
      testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so"));
  apk.add({.name = "assets/big.bin", .data = testkit::noise_bytes(3 << 20, 7)});
  const fs::path apk_path = dir.write("nhb.apk", apk.bytes());
  const fs::path games = dir / "games";
  const fs::path target = games / "NHB";

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    StopAtTheCopy events(ready[1]);
    Porting porting;
    run_port_job(request_for(apk_path, target), PortApp{events, porting, embedded_payload()});
    ::_exit(0);
  }
  ::close(ready[1]);
  pollfd wait{.fd = ready[0], .events = POLLIN, .revents = 0};
  char byte = 0;
  const bool told = ::poll(&wait, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(told && byte == 'A') << "the port did not reach the copy";
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::vector<std::string> left = temporary_folders(games);
  ASSERT_EQ(left.size(), 2u) << "the killed port's export folder with the setup folder inside";
  EXPECT_FALSE(fs::exists(target));

  // A port of another process that is still at work beside the target.
  auto working = LockedTempFolder::create(games, kExportFolderPrefix);
  ASSERT_TRUE(working);

  LastEvent events;
  Porting porting;
  run_port_job(request_for(apk_path, target), PortApp{events, porting, embedded_payload()});
  ASSERT_TRUE(events.last.starts_with(std::string(kFinishedEventName))) << events.last;
  EXPECT_EQ(temporary_folders(games), std::vector<std::string>{working->path().filename().string()})
      << "only the folder in use is left";
}
