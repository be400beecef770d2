// The Dizoda's commands driven through the host the way the page drives them:
// command names with JSON arguments, answers through the reply, the port's
// events through the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "arm64/game_elf.h"
#include "lib/dizoda_host.h"
#include "lib/apk_info.h"
#include "lib/port_job.h"
#include "testkit/apk_builder.h"
#include "testkit/axml_writer.h"
#include "testkit/png_writer.h"
#include "testkit/sample_bytes.h"
#include "testkit/nonregular_files.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/wby_sample.h"
#include "testkit/zip_writer.h"
#include "wby/wby_archive.h"

using namespace dizoda;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Upper bound on every wait in these tests: a wait that runs out throws or returns false instead
// of hanging the suite.
constexpr auto kPatience = 60s;

// The page's side of the events. A test may hold the port thread inside its
// next progress event, to act while the port is surely running.
class PageEvents final : public EventSink {
 public:
  // One emitted event, kept as the page would receive it: its name and its JSON payload.
  struct Event {
    std::string name;
    ordered_json payload;
  };

  // Runs on whatever thread sends the event, the port's thread for progress. It records the event
  // and wakes any waiter first. If a hold is armed and this is a matching progress event, it
  // disarms the hold, sets held_ and blocks until release clears it; the wait gives up the mutex,
  // so the test thread can meanwhile call count, release or wait_final.
  void emit(std::string_view name, const ordered_json& payload) override {
    std::unique_lock lock(mutex_);
    events_.push_back({std::string(name), payload});
    changed_.notify_all();
    // A non-progress event is never held, and an empty hold_stage_ matches every stage.
    if (hold_next_ && name == kProgressEventName && (hold_stage_.empty() || payload["stage"] == hold_stage_)) {
      hold_next_ = false;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
    }
  }

  // The next progress event, or the next one of `stage`.
  void hold_next_progress(std::string stage = {}) {
    // Tests arm the hold before start_port, so the first matching event cannot pass before the
    // hold is in place.
    std::lock_guard lock(mutex_);
    hold_next_ = true;
    hold_stage_ = std::move(stage);
  }
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    // False if no matching event arrived within kPatience; callers ASSERT on it.
    return changed_.wait_for(lock, kPatience, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    // Wakes the port thread blocked in emit; only one event is ever held at a time.
    held_ = false;
    changed_.notify_all();
  }

  // Every event up to the port's final one; the final one comes last.
  std::vector<Event> wait_final() {
    // The final event is the first whose name is not the progress name. It and everything before
    // it are returned and removed, so the next port's events start fresh. For example, with
    // progress, progress, finished and progress stored, final_index is 2: three events come back
    // and one stays.
    std::unique_lock lock(mutex_);
    bool ended = changed_.wait_for(lock, kPatience, [&] { return final_index().has_value(); });
    if (!ended) throw std::runtime_error("the port sent no final event");
    auto port = std::vector<Event>(events_.begin(), events_.begin() + *final_index() + 1);
    events_.erase(events_.begin(), events_.begin() + *final_index() + 1);
    return port;
  }

  size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  // A linear scan each time the condition is checked; the lists stay short.
  std::optional<size_t> final_index() const {
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].name != kProgressEventName) return i;
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  // Armed by hold_next_progress and cleared by the first matching progress event.
  bool hold_next_ = false;
  std::string hold_stage_;
  // True only while emit is blocked holding the port's thread.
  bool held_ = false;
};

// One command, answered inline or from another thread.
CommandResult call(CommandHost& host, std::string_view name, const json& args = json::object()) {
  // The reply captures a shared_ptr, so the promise outlives this frame even if the reply runs on
  // another thread after the wait has timed out and this function has thrown.
  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto result = answer->get_future();
  host.call(name, args, [answer](CommandResult r) { answer->set_value(std::move(r)); });
  if (result.wait_for(kPatience) != std::future_status::ready) throw std::runtime_error("no answer");
  return result.get();
}

// Makes any result comparable as one string: the error text for a refusal, or "answered " and the
// JSON for an unexpected success, so a table mismatch shows what came back.
std::string refusal(const CommandResult& result) { return result ? "answered " + result->dump() : result.error(); }

// The fixture library passes the build-id gate and the table extraction.
const testkit::Bytes& gamelib() {
  // Read once from the source tree and reused by every test that builds an APK.
  static const testkit::Bytes bytes = testkit::read_file(testkit::source_dir() / "testkit/fixtures/gamelib/libGame.so");
  return bytes;
}

// The game's APK as the port accepts it, with a launcher picture.
testkit::ApkBuilder game_apk() {
  auto apk = testkit::ApkBuilder::game().library(gamelib());
  // A 16 by 16 picture with every channel of every pixel set to the same byte.
  std::vector<uint8_t> rgba(16 * 16 * 4, 0x80);
  apk.add({.name = "res/mipmap-xxxhdpi-v4/ic_launcher.png", .data = testkit::rgba_png(16, 16, rgba)});
  return apk;
}

// 5,038 bytes in all; inspect_apk's byte total and the overflow cases below are built on it.
constexpr uint64_t kGameApkAssetBytes = 13 + 12 + 13 + 5000;  // ApkBuilder::game()'s four assets

// A complete, valid start_port argument set with the optional parts off; tests change single keys
// from here.
json port_args(const fs::path& apk, const fs::path& folder) {
  return {{"apk", apk.string()}, {"folder", folder.string()}, {"withModkit", true},
          {"mods", nullptr},     {"wbyApk", nullptr},         {"shortcut", false}};
}

// Sorted names directly inside a folder; for a missing folder the error_code overload of
// directory_iterator yields the end iterator, so the list is empty instead of an exception.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// page_ is declared before host_, so it is constructed first and destroyed last, outliving the
// host that emits into it.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { apk_ = dir_.write("in/nhb.apk", game_apk().bytes()); }

  testkit::TempDir dir_;
  fs::path apk_;
  PageEvents page_;
  DizodaHost host_{page_};
};

// --- the router ------------------------------------------------------------------

TEST_F(HostTest, RefusesUnknownNamesAndBadArgumentsWithoutRunningAnything) {
  const fs::path target = dir_ / "out/NHB";
  struct Case {
    const char* name;
    json args;
    std::string expected;
  };
  // Starts from a full valid argument set and applies one change, so each row breaks exactly one
  // field.
  auto start = [&](auto change) {
    json args = port_args(apk_, target);
    change(args);
    return args;
  };
  // Command names must match exactly: a capital letter or a trailing space already makes them
  // unknown.
  const Case cases[] = {
      {"Inspect_Apk", {{"path", apk_.string()}}, "unknown command Inspect_Apk"},
      {"start_port ", port_args(apk_, target), "unknown command start_port "},
      {"inspect_apk", json::object(), "invalid args `path` for command `inspect_apk`: expected a string"},
      {"play", {{"exe", 7}}, "invalid args `exe` for command `play`: expected a string"},
      {"free_folder", {{"folder", nullptr}}, "invalid args `folder` for command `free_folder`: expected a string"},
      {"start_port", start([](json& a) { a.erase("apk"); }),
       "invalid args `apk` for command `start_port`: expected a string"},
      {"start_port", start([](json& a) { a["withModkit"] = "yes"; }),
       "invalid args `withModkit` for command `start_port`: expected a boolean"},
      {"start_port", start([](json& a) { a.erase("shortcut"); }),
       "invalid args `shortcut` for command `start_port`: expected a boolean"},
      {"start_port", start([](json& a) { a["mods"] = json::array({"Enhancements", 1}); }),
       "invalid args `mods` for command `start_port`: expected a list of strings or null"},
      {"start_port", start([](json& a) { a["wbyApk"] = false; }),
       "invalid args `wbyApk` for command `start_port`: expected a string or null"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(call(host_, c.name, c.args)), c.expected) << c.name;
  // Nothing ran: no port, no output folder, no event.
  EXPECT_FALSE(host_.port_running());
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_EQ(page_.count(), 0u);
}

// --- inspect_apk ------------------------------------------------------------------

TEST_F(HostTest, InspectApkAnswersTheOrderedApkInfo) {
  // The name is not looked at: an APK called .zip is as good.
  const fs::path renamed = dir_.write("in/copy of nhb.zip", testkit::read_file(apk_));
  for (const fs::path& path : {apk_, renamed}) {
    auto info = call(host_, "inspect_apk", {{"path", path.string()}});
    ASSERT_TRUE(info) << info.error();
    ordered_json expected;
    expected["path"] = path.string();
    expected["fileName"] = path.filename().string();
    expected["version"] = "4.4.243";
    expected["files"] = 4;
    // The four assets' bytes plus the margin that InspectApkTotalStopsAtTheLargestSize also
    // counts.
    expected["bytes"] = kGameApkAssetBytes + 67108864;
    expected["suggestedFolder"] = (dir_ / "in/NHB Lantern Quarter PC").string();
    // Compared through dump, so the order of the keys counts as well as their values.
    EXPECT_EQ(info->dump(), expected.dump());
  }
}

// The sizes are the archive's word: a total past the largest size stays there
// instead of wrapping round to a few bytes.
TEST_F(HostTest, InspectApkTotalStopsAtTheLargestSize) {
  struct Case {
    const char* what;
    std::vector<uint64_t> declared;  // assets added to the game's four
  };
  const Case cases[] = {
      // Wrapped, the total would be 2,037 bytes.
      {"the margin carries the total past the top", {UINT64_MAX - 67108864 - kGameApkAssetBytes + 2038}},
      {"two assets past the top between them", {uint64_t{1} << 63, uint64_t{1} << 63}},
  };
  for (const Case& c : cases) {
    testkit::ApkBuilder apk = game_apk();
    for (size_t i = 0; i < c.declared.size(); ++i) {
      // Each asset holds one deflated byte but declares a huge size; ZIP64 records are needed to
      // carry sizes that large.
      apk.add({.name = "assets/huge" + std::to_string(i) + ".bin", .data = testkit::to_bytes("x"), .deflate = true,
               .declared_size = c.declared[i], .zip64 = true});
    }
    const fs::path path = dir_.write("in/huge.apk", apk.bytes());
    auto info = call(host_, "inspect_apk", {{"path", path.string()}});
    ASSERT_TRUE(info) << c.what << ": " << info.error();
    // The total saturates at the largest value instead of wrapping.
    EXPECT_EQ((*info)["bytes"].get<uint64_t>(), UINT64_MAX) << c.what;
  }
}

TEST_F(HostTest, InspectApkRefusals) {
  testkit::Bytes other_build = gamelib();
  const std::string id(SUPPORTED_BUILD_ID);
  testkit::Bytes id_bytes;
  // SUPPORTED_BUILD_ID is written as hex; each pair of digits becomes one byte, giving the id as
  // it is stored inside the library.
  for (size_t i = 0; i < id.size(); i += 2) id_bytes.push_back(uint8_t(std::stoi(id.substr(i, 2), nullptr, 16)));
  auto at = std::search(other_build.begin(), other_build.end(), id_bytes.begin(), id_bytes.end());
  ASSERT_NE(at, other_build.end());
  // One bit flipped 19 bytes after the id's start makes the copy a different build while the rest
  // of the library stays as before.
  at[19] ^= 1;

  struct Case {
    const char* what;
    fs::path path;
    std::string expected;
  };
  const Case cases[] = {
      {"a folder", dir_ / "in", "That is a folder. Drop the APK file itself."},
      {"a missing file", dir_ / "in/gone.apk", "No such file or directory (os error 2)"},
      {"a named pipe", testkit::make_fifo(dir_ / "in/pipe.apk"), "Not a regular file"},  // never opened: no hang
      {"a device", "/dev/zero", "Not a regular file"},
      {"not a ZIP archive", dir_.write("in/notes.apk", "just some notes"),
       "This file could not be opened as an APK (invalid Zip archive: Could not find EOCD)."},
      {"another version", dir_.write("in/old.apk", game_apk().manifest_of("com.brightforgegames.nhbzoq", "4.4.200").bytes()),
       "This APK is NHB: Lantern Quarter version 4.4.200. ZOQ-Native needs NHB: Lantern Quarter for Android, version "
       "4.4.243."},
      {"no game library", dir_.write("in/nolib.apk", game_apk().remove("lib/arm64-v8a/libGame.so").bytes()),
       "This APK has no lib/arm64-v8a/libGame.so. ZOQ-Native needs the arm64 build of NHB: Lantern Quarter for "
       "Android 4.4.243."},
      {"another build", dir_.write("in/other.apk", game_apk().library(other_build).bytes()),
       "This APK says it is version 4.4.243, but its game binary is a different build than the one ZOQ-Native "
       "supports."},
      {"an unreadable library", dir_.write("in/stand-in.apk", testkit::ApkBuilder::game().bytes()),
       "The game binary in this APK could not be read: "},
  };
  for (const Case& c : cases) {
    auto info = call(host_, "inspect_apk", {{"path", c.path.string()}});
    ASSERT_FALSE(info) << c.what;
    // A row ending in ": " fixes only the start of the message; the reason after it is not pinned
    // by the test.
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(info.error().starts_with(c.expected)) << c.what << ": " << info.error();
    } else {
      EXPECT_EQ(info.error(), c.expected) << c.what;
    }
  }
  EXPECT_FALSE(host_.port_running());
}

// Calls the function behind inspect_apk directly; the suggestion is the game's folder name placed
// in the APK's own folder.
TEST(InspectApkPaths, TheSuggestedFolderSitsBesideTheApk) {
  testkit::TempDir dir;
  const fs::path apk = dir.write("x.apk", game_apk().bytes());
  auto info = inspect_apk_blocking(apk.string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->file_name, "x.apk");
  EXPECT_EQ(info->suggested_folder, (dir / "NHB Lantern Quarter PC").string());

  // A bare relative name suggests the folder name alone.
  const fs::path old = fs::current_path();
  // With a bare relative name the parent is empty, so the suggestion is the folder name alone
  // rather than an absolute path.
  fs::current_path(dir.path());
  auto bare = inspect_apk_blocking("x.apk");
  fs::current_path(old);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->file_name, "x.apk");
  EXPECT_EQ(bare->suggested_folder, "NHB Lantern Quarter PC");
}

// --- inspect_wby_apk --------------------------------------------------------------

fs::path write_wby_apk(testkit::TempDir& dir, std::string_view name = "in/wby.apk") {
  // The sibling game's APK built from the sample, its data scrambled with kWadScrambleKey.
  return dir.write(fs::path(name), testkit::wby_sample_apk(testkit::wby_sample(), kWadScrambleKey));
}

TEST_F(HostTest, InspectWbyApkAnswersFourteenOrTheRefusal) {
  const fs::path wby = write_wby_apk(dir_);
  const testkit::WbySample sample = testkit::wby_sample();
  // The same data under a manifest that declares the previous version.
  const fs::path older = dir_.write("in/older.apk", testkit::wby_apk(sample.wad_bytes(kWadScrambleKey),
                                                                   testkit::binary_manifest(
                                                                       "com.brightforgegames.nhbwby", "2.4.378")));
  struct Case {
    const char* what;
    json args;
    std::string expected;  // empty: the answer 14
  };
  auto args = [](const fs::path& path, const char* version) {
    return json{{"path", path.string()}, {"version", version}};
  };
  // The version is checked before the file is opened, and a folder is reported by the operating
  // system here, not with inspect_apk's own message.
  const Case cases[] = {
      {"the sibling game", args(wby, "2.4.379"), ""},
      {"another version, even for a missing file", args(dir_ / "in/gone.apk", "2.4.378"),
       "Supported WBY version: 2.4.379."},
      {"a folder", args(dir_ / "in", "2.4.379"), "Is a directory (os error 21)"},
      {"a missing file", args(dir_ / "in/gone.apk", "2.4.379"), "No such file or directory (os error 2)"},
      {"the game's own APK", args(apk_, "2.4.379"), "WBY import: APK needs one manifest and a full data_main.wad"},
      {"another sibling version", args(older, "2.4.379"),
       "WBY import: This APK is com.brightforgegames.nhbwby 2.4.378. Enhancements needs Westbay Yarns for Android "
       "2.4.379."},
      {"no version", {{"path", wby.string()}},
       "invalid args `version` for command `inspect_wby_apk`: expected a string"},
      {"no path", {{"version", "2.4.379"}}, "invalid args `path` for command `inspect_wby_apk`: expected a string"},
  };
  for (const Case& c : cases) {
    auto answer = call(host_, "inspect_wby_apk", c.args);
    if (c.expected.empty()) {
      ASSERT_TRUE(answer) << c.what << ": " << answer.error();
      EXPECT_EQ(*answer, 14) << c.what;
    } else {
      EXPECT_EQ(refusal(answer), c.expected) << c.what;
    }
  }
  EXPECT_FALSE(host_.port_running());
}

// --- quick commands -------------------------------------------------------------

TEST_F(HostTest, FreeFolderAnswersTheFirstNameNotTaken) {
  // A free name comes back unchanged; once a folder or even a plain file takes it, " (n)" is tried
  // starting at 2, so two taken names give " (3)".
  const std::string x = (dir_ / "games/NHB").string();
  EXPECT_EQ(*call(host_, "free_folder", {{"folder", x}}), x);
  fs::create_directories(x);
  EXPECT_EQ(*call(host_, "free_folder", {{"folder", x}}), x + " (2)");
  dir_.write("games/NHB (2)", "a file takes the name too");
  EXPECT_EQ(*call(host_, "free_folder", {{"folder", x}}), x + " (3)");
}

TEST_F(HostTest, PlayStartsTheGameInItsOwnFolderWithoutWaiting) {
  auto missing = call(host_, "play", {{"exe", (dir_ / "nowhere/NHBZOQ.exe").string()}});
  EXPECT_EQ(refusal(missing), "Could not start the game: No such file or directory (os error 2)");

  // The stand-in game writes where it runs only once the test lets it, so
  // an answer before that shows that play did not wait for it.
  const fs::path folder = dir_ / "game dir";
  // The script polls for a file named go up to 200 times at 0.05 s, about 10 s at most, then
  // writes its working directory.
  const fs::path exe = dir_.write("game dir/NHBZOQ.exe",
                                  "#!/bin/sh\n"
                                  "for i in $(seq 200); do [ -e go ] && break; sleep 0.05; done\n"
                                  "pwd > started-in.txt\n");
  fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
  auto started = call(host_, "play", {{"exe", exe.string()}});
  ASSERT_TRUE(started) << started.error();
  // play answers null right after starting the process, not when the game ends.
  EXPECT_EQ(*started, nullptr);
  EXPECT_FALSE(fs::exists(folder / "started-in.txt"));
  dir_.write("game dir/go", "");
  std::string cwd;
  // Up to 500 polls of 20 ms, about 10 s, for the script's output.
  for (int i = 0; i < 500 && cwd.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    if (fs::exists(folder / "started-in.txt")) cwd = testkit::read_text(folder / "started-in.txt");
  }
  // pwd's output proves the game was started with its own folder as working directory.
  EXPECT_EQ(cwd, folder.string() + "\n");
}

TEST_F(HostTest, BundledGameAndModsComeFromThePayload) {
  EXPECT_EQ(*call(host_, "bundled_game"), true);
  auto mods = call(host_, "bundled_mods");
  ASSERT_TRUE(mods && mods->is_array() && !mods->empty());
  std::vector<std::string> keys;
  // Collecting the keys in order checks the order of the first mod's fields, not only their
  // presence.
  for (auto& [key, value] : (*mods)[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"folder", "name", "version", "author", "description", "code", "textures"}));

  // An empty ZIP as payload: no game and no mods.
  const testkit::Bytes empty = testkit::ZipWriter().bytes();
  DizodaHost bare(page_, HostOptions{.payload = empty});
  EXPECT_EQ(*call(bare, "bundled_game"), false);
  EXPECT_EQ(*call(bare, "bundled_mods"), ordered_json::array());
}

// --- start_port and the port job -------------------------------------------------

std::vector<std::string> stages(const std::vector<PageEvents::Event>& events) {
  // Repeated progress events of one stage collapse into one entry: checking, checking, tables
  // gives checking, tables; a stage that came back later would appear again.
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.name != kProgressEventName) continue;
    std::string stage = e.payload["stage"];
    if (out.empty() || out.back() != stage) out.push_back(stage);
  }
  return out;
}

// The Desktop of a home folder made for the test, so that the shortcut lands there.
class DesktopHome {
 public:
  // XDG_CONFIG_HOME points at a folder that is never created, so no user-dirs file is found and
  // the Desktop folder is used.
  DesktopHome() {
    fs::create_directories(home_ / "Desktop");
    save("HOME", home_.path().string());
    save("XDG_CONFIG_HOME", (home_ / "config").string());
  }
  ~DesktopHome() {
    // Puts back each saved value or unsets a variable that had none.
    for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  fs::path desktop() const { return home_ / "Desktop"; }

 private:
  void save(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  testkit::TempDir home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(HostTest, StartPortInstallsTheGameDataAndMods) {
  DesktopHome home;
  const fs::path target = dir_ / "games/NHB";  // its parent does not exist yet
  json args = port_args(apk_, target);
  args["shortcut"] = true;
  // start_port answers null as soon as the port is under way; the outcome comes only as events.
  ASSERT_EQ(*call(host_, "start_port", args), nullptr);
  const auto events = page_.wait_final();
  EXPECT_FALSE(host_.port_running());

  EXPECT_EQ(stages(events), (std::vector<std::string>{"checking", "tables", "assets", "installing"}));
  const auto& done = events.back();
  ASSERT_EQ(done.name, kFinishedEventName) << done.payload.dump();
  ordered_json expected;
  expected["exe"] = (target / "NHBZOQ.exe").string();
  expected["folder"] = target.string();
  expected["shortcut"] = (home.desktop() / "NHB Lantern Quarter.desktop").string();
  EXPECT_EQ(done.payload.dump(), expected.dump());
  EXPECT_TRUE(fs::is_regular_file(home.desktop() / "NHB Lantern Quarter.desktop"));

  // The rename into place leaves no temporary sibling beside the target.
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"NHB"});  // no temporary folder left
  EXPECT_EQ(fs::status(target / "NHBZOQ.exe").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(testkit::read_text(target / "data/sub/folder/file.bin"), std::string(5000, 'f'));
  auto data = names_in(target / "data");
  // Sixteen .bin files are expected directly in data.
  EXPECT_EQ(std::count_if(data.begin(), data.end(), [](auto& n) { return n.ends_with(".bin"); }), 16);
  EXPECT_FALSE(fs::exists(target / "data/nhbzoq.ico"));  // stamped (or not) and removed
  for (const char* mod : {"mods/Enhancements/mod.ini", "mods/TrainerKit/mod.ini"})
    EXPECT_TRUE(fs::is_regular_file(target / mod)) << mod;
}

TEST_F(HostTest, OnePortAtATime) {
  // The first progress event will be held, keeping the port surely running while the second start
  // is tried.
  page_.hold_next_progress();
  ASSERT_EQ(*call(host_, "start_port", port_args(apk_, dir_ / "one")), nullptr);
  ASSERT_TRUE(page_.wait_until_held());
  EXPECT_TRUE(host_.port_running());
  EXPECT_EQ(refusal(call(host_, "start_port", port_args(apk_, dir_ / "two"))), "A port is already running.");
  page_.release();
  auto first = page_.wait_final();
  // The refused second start does not touch the running port, which still finishes.
  EXPECT_EQ(first.back().name, kFinishedEventName) << first.back().payload.dump();  // not cancelled by the refusal
  EXPECT_FALSE(fs::exists(dir_ / "two"));

  // `running` is cleared before the final event, so the page may go on at once.
  ASSERT_EQ(*call(host_, "start_port", port_args(apk_, dir_ / "two")), nullptr);
  EXPECT_EQ(page_.wait_final().back().name, kFinishedEventName);
}

TEST_F(HostTest, CancelPortEndsWithCancelledAndLeavesNothing) {
  // A cancel while no port runs does not hold back the next one.
  EXPECT_EQ(*call(host_, "cancel_port"), nullptr);
  const fs::path target = dir_ / "games/NHB";
  page_.hold_next_progress();
  ASSERT_EQ(*call(host_, "start_port", port_args(apk_, target)), nullptr);
  ASSERT_TRUE(page_.wait_until_held());
  EXPECT_EQ(*call(host_, "cancel_port"), nullptr);
  page_.release();
  const auto events = page_.wait_final();
  EXPECT_EQ(events.back().name, kFailedEventName);
  EXPECT_EQ(events.back().payload, "Cancelled.");
  EXPECT_FALSE(host_.port_running());
  // Not even the target folder remains after the cancel.
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{});
}

TEST_F(HostTest, PortRefusalsComeBeforeAnyFolderIsMade) {
  dir_.write("taken", "a file");
  fs::create_directory(dir_ / "empty");
  struct Case {
    const char* what;
    json args;
    std::string text;
  };
  // Builds the arguments for a target under dir_ and applies one change.
  auto args = [&](const char* folder, auto change) {
    json a = port_args(apk_, dir_ / folder);
    change(a);
    return a;
  };
  auto same = [](json&) {};
  const Case cases[] = {
      {"a target that is a file", args("taken", same),
       (dir_ / "taken").string() + " already exists. Choose another folder or remove it first."},
      {"an empty folder as target", args("empty", same),
       (dir_ / "empty").string() + " already exists. Choose another folder or remove it first."},
      {"a mod the payload lacks", args("new/NHB", [](json& a) { a["mods"] = {"Enhancements", "Nope"}; }),
       "Unknown premade mod selection."},
      {"a case-changed mod name", args("new/NHB", [](json& a) { a["mods"] = {"enhancements"}; }),
       "Unknown premade mod selection."},
      {"WBY without mods", args("new/NHB", [](json& a) {
         a["wbyApk"] = "/x/wby.apk";
         a["withModkit"] = false;
       }),
       "Select Enhancements to import WBY characters."},
      {"WBY without Enhancements", args("new/NHB", [](json& a) {
         a["wbyApk"] = "/x/wby.apk";
         a["mods"] = {"TrainerKit"};
       }),
       "Select Enhancements to import WBY characters."},
  };
  for (const Case& c : cases) {
    // Each refusal is still answered null; the failure arrives as the only event, before any
    // folder is made.
    ASSERT_EQ(*call(host_, "start_port", c.args), nullptr) << c.what;
    const auto events = page_.wait_final();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events.back().name, kFailedEventName) << c.what;
    EXPECT_EQ(events.back().payload, c.text) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "new")) << c.what;
  }

  // A payload holding only a mod library and no game.
  const testkit::Bytes no_game = testkit::ZipWriter().deflated("mods/Tweakboard.dll", "menu").bytes();
  DizodaHost bare(page_, HostOptions{.payload = no_game});
  ASSERT_EQ(*call(bare, "start_port", port_args(apk_, dir_ / "new/NHB")), nullptr);
  EXPECT_EQ(page_.wait_final().back().payload,
            "This copy of the Dizoda was built without the game. Download the Dizoda from the releases page, or "
            "build the game first (see README.md).");
  EXPECT_FALSE(fs::exists(dir_ / "new"));
}

TEST_F(HostTest, WithoutTheModkitTheSelectionIsNotCheckedAndNoModIsInstalled) {
  // A folder given with a trailing separator is the same folder.
  const std::string folder = (dir_ / "games/NHB").string() + "/";
  json args = port_args(apk_, folder);
  args["withModkit"] = false;
  args["mods"] = {"Nope"};
  ASSERT_EQ(*call(host_, "start_port", args), nullptr);
  const auto done = page_.wait_final().back();
  ASSERT_EQ(done.name, kFinishedEventName) << done.payload;
  // The folder is reported back exactly as given, trailing separator included.
  EXPECT_EQ(done.payload["exe"], folder + "NHBZOQ.exe");
  EXPECT_EQ(done.payload["folder"], folder);
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{"NHB"});
  // Without the modkit the mods folder is still made, but left empty.
  EXPECT_TRUE(fs::is_directory(dir_ / "games/NHB/mods"));
  EXPECT_EQ(names_in(dir_ / "games/NHB/mods"), std::vector<std::string>{});
}

TEST_F(HostTest, AFailedConversionLeavesNoTemporaryFolderAndNoParentItMade) {
  const fs::path broken = dir_.write("in/broken.apk", testkit::ApkBuilder::game().bytes());  // stand-in library
  fs::create_directory(dir_ / "games");
  // new and deeper do not exist and are made by the port; on failure they go again, while games,
  // already there, stays.
  ASSERT_EQ(*call(host_, "start_port", port_args(broken, dir_ / "games/new/deeper/NHB")), nullptr);
  const auto events = page_.wait_final();
  EXPECT_EQ(events.back().name, kFailedEventName);
  EXPECT_TRUE(events.back().payload.get<std::string>().starts_with("The game binary in this APK could not be read: "))
      << events.back().payload;
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{}) << "the folder that was there stays, empty";
}

TEST_F(HostTest, AnApkThatListsOneAssetsDataManyTimesIsRefusedAndLeavesNothing) {
  // Further central records, each under a name of its own, all point at one asset's local header.
  testkit::ApkBuilder apk = game_apk();
  const testkit::Bytes block = testkit::noise_bytes(64 * 1024, 5);
  apk.add({.name = "assets/block.bin", .data = block});
  // block.bin was added last, so its header is the last local offset.
  const uint64_t at = apk.build().local_offsets.back();
  for (int i = 0; i < 100; ++i) {
    apk.add({.name = "assets/copy" + std::to_string(i) + ".bin", .data = block, .central_only_at = at});
  }
  const fs::path copies = dir_.write("in/copies.apk", apk.bytes());
  fs::create_directory(dir_ / "games");
  ASSERT_EQ(*call(host_, "start_port", port_args(copies, dir_ / "games/NHB")), nullptr);
  const auto events = page_.wait_final();
  EXPECT_EQ(events.back().name, kFailedEventName);
  EXPECT_EQ(events.back().payload,
            "This file could not be opened as an APK (invalid Zip archive: Local file header name does not match the "
            "central directory).");
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{});
}

// --- the sibling game's characters ---------------------------------------------

TEST_F(HostTest, APortWithTheSiblingApkWritesTheCharacterPackIntoEnhancements) {
  const fs::path target = dir_ / "games/NHB";
  json args = port_args(apk_, target);
  args["mods"] = {"Enhancements"};
  args["wbyApk"] = write_wby_apk(dir_).string();
  ASSERT_EQ(*call(host_, "start_port", args), nullptr);
  const auto events = page_.wait_final();
  ASSERT_EQ(events.back().name, kFinishedEventName) << events.back().payload.dump();
  // The character import runs as a further stage after installing.
  EXPECT_EQ(stages(events), (std::vector<std::string>{"checking", "tables", "assets", "installing", "mod-assets"}));

  const fs::path wby = target / "mods/Enhancements/wby";
  EXPECT_EQ(names_in(wby), (std::vector<std::string>{"characters.txt", "models", "ped.ifp", "source.txt", "textures"}));
  EXPECT_EQ(names_in(wby / "models").size(), 14u);
  EXPECT_EQ(testkit::read_text(wby / "source.txt"), "com.brightforgegames.nhbwby\n2.4.379\n");
  EXPECT_TRUE(fs::is_regular_file(target / "mods/Enhancements/mod.ini"));
  EXPECT_FALSE(fs::exists(target / "mods/TrainerKit"));  // only the chosen mod

  // {0, 0} first, then one report per written file, every one sent.
  std::vector<std::pair<uint64_t, uint64_t>> counts;
  for (const auto& e : events) {
    if (e.name != kProgressEventName || e.payload["stage"] != "mod-assets") continue;
    counts.emplace_back(e.payload["filesDone"], e.payload["filesTotal"]);
    // For mod-assets the byte fields carry the file counts.
    EXPECT_EQ(e.payload["bytesDone"], e.payload["filesDone"]);
    EXPECT_EQ(e.payload["bytesTotal"], e.payload["filesTotal"]);
  }
  // The first report is {0, 0}, then (i, n) for each written file; with n = 3 the list is (0,0),
  // (1,3), (2,3), (3,3), and n must equal the regular files under wby.
  ASSERT_GE(counts.size(), 2u);
  EXPECT_EQ(counts.front(), std::make_pair(uint64_t{0}, uint64_t{0}));
  const uint64_t n = counts.back().second;
  ASSERT_EQ(counts.size(), n + 1);
  for (uint64_t i = 1; i <= n; ++i) EXPECT_EQ(counts[i], std::make_pair(i, n));
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(wby)) files += e.is_regular_file();
  EXPECT_EQ(files, n);
}

TEST_F(HostTest, AFailedOrCancelledSiblingImportEndsThePortWithoutATarget) {
  const fs::path target = dir_ / "games/NHB";
  json args = port_args(apk_, target);  // every payload mod, Enhancements among them

  // The game's APK is no sibling APK: the import's refusal ends the port.
  args["wbyApk"] = apk_.string();
  ASSERT_EQ(*call(host_, "start_port", args), nullptr);
  auto events = page_.wait_final();
  EXPECT_EQ(events.back().name, kFailedEventName);
  EXPECT_EQ(events.back().payload, "WBY import: APK needs one manifest and a full data_main.wad");
  const std::vector<std::string> seen = stages(events);
  ASSERT_FALSE(seen.empty());
  // The refusal comes during mod-assets, after the game was installed, yet the target is still
  // removed.
  EXPECT_EQ(seen.back(), "mod-assets");
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{});

  // A cancel seen by the import: "Cancelled.", and again nothing is left.
  args["wbyApk"] = write_wby_apk(dir_).string();
  // Holds inside the import itself, so the cancel is seen there and not in an earlier stage.
  page_.hold_next_progress("mod-assets");
  ASSERT_EQ(*call(host_, "start_port", args), nullptr);
  ASSERT_TRUE(page_.wait_until_held());
  EXPECT_EQ(*call(host_, "cancel_port"), nullptr);
  page_.release();
  events = page_.wait_final();
  EXPECT_EQ(events.back().payload, "Cancelled.");
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{});
  EXPECT_FALSE(host_.port_running());

  // A payload whose mods lack Enhancements cannot take the characters.
  const testkit::Bytes no_enhancements = testkit::ZipWriter()
                                             .deflated("NHBZOQ.exe", "game")
                                             .deflated("mods/TrainerKit/trainerkit.dll", "tk")
                                             .deflated("mods/TrainerKit/mod.ini", "name=Trainer Kit\n")
                                             .bytes();
  DizodaHost bare(page_, HostOptions{.payload = no_enhancements});
  ASSERT_EQ(*call(bare, "start_port", args), nullptr);
  events = page_.wait_final();
  EXPECT_EQ(events.back().payload, "This Dizoda has no bundled Enhancements mod.");
  EXPECT_EQ(names_in(dir_ / "games"), std::vector<std::string>{});
}

// --- closing during a port -------------------------------------------------------

// The shell's close handling, without a window: a close request during a port
// cancels it and keeps the window; a watcher polls every 50 ms and closes the
// window once the port has cleared `running`.
TEST_F(HostTest, ACloseDuringAPortWaitsUntilThePortHasStopped) {
  EXPECT_FALSE(host_.port_running());  // with no port the window closes at once

  const fs::path target = dir_ / "games/NHB";
  page_.hold_next_progress();
  ASSERT_EQ(*call(host_, "start_port", port_args(apk_, target)), nullptr);
  ASSERT_TRUE(page_.wait_until_held());

  ASSERT_TRUE(host_.port_running());  // the close is refused...
  host_.cancel_port();                // ...and the port asked to stop
  // The watcher stands for the shell's close handling: it polls port_running every 50 ms and
  // records the games folder at the moment it would close the window.
  std::atomic<bool> closed{false};
  std::vector<std::string> left_when_closed;
  std::thread watcher([&] {
    while (host_.port_running()) std::this_thread::sleep_for(50ms);
    left_when_closed = names_in(dir_ / "games");
    closed = true;
  });
  // Four polls' worth of time pass while the port is still held, so the watcher must not have
  // closed.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(closed);  // the port is still inside its progress event
  page_.release();
  watcher.join();
  EXPECT_EQ(left_when_closed, std::vector<std::string>{});  // cleaned up before `running` was cleared

  // Run before reading the events, as the process does before it ends, so the port's thread has
  // finished.
  host_.wait_for_port();  // what the process does before it ends
  const auto events = page_.wait_final();
  EXPECT_EQ(events.back().payload, "Cancelled.");
}

}  // namespace
