#include "apk/convert.h"

#include <sys/mount.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apk/apk_checks.h"
#include "apk/launcher_icon.h"
#include "gamelib_fixture.h"
#include "tables/extract_tables.h"
#include "testkit/apk_builder.h"
#include "testkit/png_writer.h"
#include "testkit/sample_bytes.h"
#include "testkit/nonregular_files.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"
#include "testkit/zip_writer.h"

namespace dizoda {
namespace {

namespace fs = std::filesystem;
using testkit::ApkBuilder;
using testkit::Bytes;
using testkit::ZipEntrySpec;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Records every event the page would get; the clock moves a second per
// reading so that the reporter never holds one back.
class RecordingSink final : public EventSink {
 public:
  std::function<void(size_t index)> on_event;
  std::vector<nlohmann::ordered_json> events;

  void emit(std::string_view, const nlohmann::ordered_json& payload) override {
    events.push_back(payload);
    if (on_event) on_event(events.size() - 1);
  }
};

ProgressReporter::Clock ticking_clock() {
  return [now = std::chrono::steady_clock::time_point{}]() mutable { return now += std::chrono::seconds(1); };
}

nlohmann::ordered_json assets_event(uint64_t files_done, uint64_t files_total, uint64_t bytes_done,
                                    uint64_t bytes_total) {
  return progress_payload(ProgressEvent::Assets{files_done, files_total, bytes_done, bytes_total});
}

// The fixture library with one bit of its build id flipped.
Bytes other_build_library() {
  Bytes other = gamelib_bytes();
  Bytes id;
  for (size_t i = 0; i < SUPPORTED_BUILD_ID.size(); i += 2) {
    id.push_back(static_cast<uint8_t>(std::stoi(std::string(SUPPORTED_BUILD_ID.substr(i, 2)), nullptr, 16)));
  }
  auto at = std::search(other.begin(), other.end(), id.begin(), id.end());
  if (at == other.end()) throw std::runtime_error("the fixture library has no build id");
  at[19] ^= 1;
  return other;
}

std::vector<TableFile> fake_tables() {
  return {{"population_tables.bin", {'Z', 'O', 'Q', 'Z', 'O', 'N', 'E', '1', 1, 2}},
          {"render_tables.bin", {'Z', 'O', 'Q', 'R', 'E', 'N', 'D', '1'}},
          {"save_tables.bin", {'Z', 'O', 'Q', 'S', 'A', 'V', 'E', '1', 9}}};
}

// The game APK with assets that take several chunks, stored and deflated,
// an empty one, a non-ASCII name and a launcher picture.
ApkBuilder rich_apk() {
  ApkBuilder apk = ApkBuilder::game();
  apk.add({.name = "assets/big/stored.bin", .data = testkit::noise_bytes(2 * kMiB + 12345, 1)});
  apk.add({.name = "assets/empty.bin"});
  apk.add({.name = "assets/big/deflated.bin", .data = testkit::wordy_bytes(kMiB + 777, 2), .deflate = true});
  apk.add({.name = "assets/texte/\xc3\xa9t\xc3\xa9.txt", .data = testkit::to_bytes("summer"), .utf8_flag = true});
  apk.add({.name = std::string(kLauncherIconEntries[0]),
           .data = testkit::rgba_png(48, 48, testkit::noise_bytes(48 * 48 * 4, 3))});
  return apk;
}

struct ExpectedAsset {
  std::string path;  // below assets/
  Bytes data;
};

std::vector<ExpectedAsset> expected_assets(ApkBuilder& apk) {
  std::vector<ExpectedAsset> out;
  for (const ZipEntrySpec& e : apk.entries()) {
    if (e.name.starts_with("assets/") && !e.name.ends_with("/")) out.push_back({e.name.substr(7), e.data});
  }
  return out;
}

uint64_t total_size(const std::vector<ExpectedAsset>& assets) {
  uint64_t total = 0;
  for (const ExpectedAsset& a : assets) total += a.data.size();
  return total;
}

// The bytes of the assets that the test game's APK carries.
uint64_t game_assets_size() {
  ApkBuilder apk = ApkBuilder::game();
  return total_size(expected_assets(apk));
}

// The events the page sees for these assets after "tables".
std::vector<nlohmann::ordered_json> expected_asset_events(const std::vector<ExpectedAsset>& assets) {
  const uint64_t total = total_size(assets);
  std::vector<nlohmann::ordered_json> out;
  uint64_t done = 0;
  for (size_t i = 0; i < assets.size(); ++i) {
    const uint64_t end = done + assets[i].data.size();
    while (done < end) {
      done = std::min(end, done + kCopyBufferSize);
      out.push_back(assets_event(i, assets.size(), done, total));
    }
    out.push_back(assets_event(i + 1, assets.size(), done, total));
  }
  return out;
}

std::vector<std::string> setup_folders(const fs::path& parent) {
  std::vector<std::string> out;
  if (!fs::exists(parent)) return out;
  for (const auto& e : fs::directory_iterator(parent)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(kSetupFolderPrefix)) out.push_back(name);
  }
  return out;
}

class ConvertApk : public ::testing::Test {
 public:
  testkit::TempDir dir{"zoq-convert"};
  fs::path apk_path = dir / "game.apk";
  fs::path parent = dir / "work/NHBZOQ";
  fs::path data = parent / "data";
  RecordingSink sink;
  ProgressReporter reporter{sink, ticking_clock()};
  std::atomic<bool> cancel{false};
  ConvertStages stages{.extract_tables = [](std::span<const uint8_t>) { return fake_tables(); },
                       .available_space = {}};

  void write_apk(const ApkBuilder& apk) { testkit::write_file(apk_path, apk.bytes()); }

  std::expected<uint64_t, PortError> convert() { return convert_apk(apk_path, data, reporter, cancel, stages); }

  std::vector<std::string> stages_seen() const {
    std::vector<std::string> out;
    for (const auto& e : sink.events) {
      const std::string stage = e["stage"];
      if (out.empty() || out.back() != stage) out.push_back(stage);
    }
    return out;
  }

  // What every failure must leave: no data folder and no setup folder.
  void expect_nothing_left() {
    EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
    EXPECT_EQ(setup_folders(parent), std::vector<std::string>{});
  }
};

// The whole conversion with every real stage, on the fixture game library.
TEST_F(ConvertApk, MakesTheDataFolderWithEveryAssetTheTablesAndTheIcon) {
  ApkBuilder apk = rich_apk();
  apk.library(gamelib_bytes());
  write_apk(apk);
  const std::vector<ExpectedAsset> assets = expected_assets(apk);
  const auto tables = extract_tables(gamelib_bytes());
  ASSERT_TRUE(tables) << tables.error();
  ASSERT_EQ(tables->size(), 16u);
  stages = {};

  auto count = convert();
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, assets.size());

  std::set<fs::path> expected_files;
  for (const ExpectedAsset& a : assets) {
    const fs::path path = data / fs::path(a.path);
    expected_files.insert(path);
    EXPECT_EQ(testkit::read_file(path), a.data) << a.path;
  }
  for (const TableFile& t : *tables) {
    expected_files.insert(data / t.name);
    EXPECT_EQ(testkit::read_file(data / t.name), t.bytes) << t.name;
  }
  expected_files.insert(data / kIconFileName);
  std::set<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    if (e.is_regular_file()) files.insert(e.path());
  }
  EXPECT_EQ(files, expected_files);
  EXPECT_EQ(setup_folders(parent), std::vector<std::string>{});

  std::vector<nlohmann::ordered_json> expected = {progress_payload(ProgressEvent::Checking{}),
                                                  progress_payload(ProgressEvent::Tables{})};
  for (auto& e : expected_asset_events(assets)) expected.push_back(std::move(e));
  EXPECT_EQ(sink.events, expected);

  TESTKIT_REQUIRE_TOOLS("icotool");
  testkit::RunOptions options;
  options.timeout = std::chrono::seconds(30);
  const auto listed = testkit::run({"icotool", "-l", (data / kIconFileName).string()}, options);
  ASSERT_TRUE(listed.ok()) << listed.err;
  std::string expected_list;
  for (size_t i = 0; i < ICON_FRAME_SIZES.size(); ++i) {
    const std::string size = std::to_string(ICON_FRAME_SIZES[i]);
    expected_list += "--icon --index=" + std::to_string(i + 1) + " --width=" + size + " --height=" + size +
                     " --bit-depth=32 --palette-size=0\n";
  }
  EXPECT_EQ(listed.out, expected_list);
}

TEST_F(ConvertApk, AnApkWithoutLauncherPictureGetsNoIcon) {
  ApkBuilder apk = ApkBuilder::game();
  apk.add({.name = std::string(kLauncherIconEntries[1]), .data = testkit::to_bytes("not a picture")});
  write_apk(apk);
  auto count = convert();
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, 4u);
  EXPECT_TRUE(fs::exists(data / "game.pak"));
  EXPECT_FALSE(fs::exists(data / kIconFileName));
}

// A data folder path given with a trailing separator names the same folder.
TEST_F(ConvertApk, ATrailingSeparatorNamesTheSameFolder) {
  write_apk(ApkBuilder::game());
  auto count = convert_apk(apk_path, data.string() + "/", reporter, cancel, stages);
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_TRUE(fs::is_regular_file(data / "rom.toc"));
  EXPECT_EQ(setup_folders(parent), std::vector<std::string>{});
}

TEST_F(ConvertApk, AnExistingTargetIsRefusedBeforeAnyProgress) {
  write_apk(ApkBuilder::game());
  for (const bool as_file : {false, true}) {
    SCOPED_TRACE(as_file ? "file" : "folder");
    fs::create_directories(parent);
    if (as_file) {
      testkit::write_file(data, testkit::to_bytes("x"));
    } else {
      fs::create_directory(data);
    }
    auto result = convert();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), data.string() + " already exists. Choose another folder or remove it first.");
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(setup_folders(parent), std::vector<std::string>{});
    fs::remove_all(data);
  }
}

// A target that appears while the conversion runs is never replaced: the
// final rename fails and the setup folder goes.
TEST_F(ConvertApk, ATargetThatAppearsMeanwhileIsKept) {
  write_apk(ApkBuilder::game());
  stages.extract_tables = [&](std::span<const uint8_t>) {
    fs::create_directory(data);
    return fake_tables();
  };
  auto result = convert();
  ASSERT_FALSE(result);
  ASSERT_TRUE(result.error().is<PortError::Io>());
  EXPECT_EQ(result.error().message(), "File exists (os error 17)");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(fs::is_empty(data));
  EXPECT_EQ(setup_folders(parent), std::vector<std::string>{});
}

// APKs that would unpack to many times their size: the central directory
// lists one block of asset data again and again.
constexpr int kCopies = 100;

const Bytes& copied_block() {
  static const Bytes block = testkit::noise_bytes(64 * 1024, 5);
  return block;
}

std::string copy_name(int i) { return "assets/copy" + std::to_string(i) + ".bin"; }

// Records under other names that all point at the block's local header.
void list_block_under_many_names(ApkBuilder& apk) {
  apk.add({.name = "assets/block.bin", .data = copied_block()});
  const uint64_t at = apk.build().local_offsets.back();
  for (int i = 0; i < kCopies; ++i) apk.add({.name = copy_name(i), .data = copied_block(), .central_only_at = at});
}

// Every name matches its local header: the first copy's data holds the
// local headers of all the others and then the block, and each other copy's
// data runs from its own header to the end of the block.
void chain_copies_into_block(ApkBuilder& apk) {
  Bytes chain;
  std::vector<std::pair<size_t, size_t>> headers;  // where each later copy's header and data begin in the chain
  for (int i = 1; i < kCopies; ++i) {
    const testkit::ZipOutput alone = testkit::ZipWriter().add({.name = copy_name(i), .raw_data = Bytes{}}).build();
    const size_t header = chain.size();
    chain.insert(chain.end(), alone.bytes.begin(), alone.bytes.begin() + alone.data_offsets[0]);
    headers.emplace_back(header, chain.size());
  }
  chain.insert(chain.end(), copied_block().begin(), copied_block().end());
  apk.add({.name = copy_name(0), .data = chain});
  const uint64_t start = apk.build().data_offsets.back();
  for (int i = 1; i < kCopies; ++i) {
    const auto [header, data] = headers[i - 1];
    apk.add(
        {.name = copy_name(i), .data = Bytes(chain.begin() + data, chain.end()), .central_only_at = start + header});
  }
}

struct FailureCase {
  const char* name;
  std::function<void(ConvertApk&, ApkBuilder&)> arrange;
  size_t variant;  // PortError index
  std::string message;
  std::vector<std::string> stages;  // the stages the page saw
};

class ConvertFailure : public ConvertApk {
 public:
  void run_case(const FailureCase& c) {
    SCOPED_TRACE(c.name);
    ApkBuilder apk = ApkBuilder::game();
    c.arrange(*this, apk);
    // A case that points at another file has made it (or wants it missing).
    if (apk_path == dir / "game.apk") write_apk(apk);
    const std::vector<std::string> before = testkit::tree(dir.path());
    auto result = convert();
    ASSERT_FALSE(result) << "converted " << *result << " assets";
    EXPECT_EQ(result.error().index(), c.variant);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(stages_seen(), c.stages);
    expect_nothing_left();
    // The data folder's parents did not exist: those made for it go again.
    EXPECT_EQ(testkit::tree(dir.path()), before);
  }
};

constexpr size_t kOpenApk = 0, kUnsupported = 1, kReadBinary = 3, kNotEnoughSpace = 5, kIo = 8;
const std::vector<std::string> kChecking = {"checking"};
const std::vector<std::string> kUpToTables = {"checking", "tables"};
const std::vector<std::string> kUpToAssets = {"checking", "tables", "assets"};

TEST_F(ConvertFailure, EachFailureEndsWithItsErrorAndLeavesNothing) {
  const std::vector<FailureCase> cases = {
      {"missing APK file", [](ConvertApk& t, ApkBuilder&) { t.apk_path = t.dir / "nowhere.apk"; }, kIo,
       "No such file or directory (os error 2)", kChecking},
      // Anything but a regular file is refused before it is opened (a pipe would block the read).
      {"a named pipe", [](ConvertApk& t, ApkBuilder&) { t.apk_path = testkit::make_fifo(t.dir / "pipe.apk"); }, kIo,
       "Not a regular file", kChecking},
      {"a socket", [](ConvertApk& t, ApkBuilder&) { t.apk_path = testkit::make_socket(t.dir / "sock.apk"); }, kIo,
       "Not a regular file", kChecking},
      {"a device", [](ConvertApk& t, ApkBuilder&) { t.apk_path = "/dev/zero"; }, kIo, "Not a regular file", kChecking},
      {"a link to a pipe", [](ConvertApk& t, ApkBuilder&) {
         t.apk_path = t.dir / "link.apk";
         fs::create_symlink(testkit::make_fifo(t.dir / "pipe2.apk"), t.apk_path);
       },
       kIo, "Not a regular file", kChecking},
      {"a folder", [](ConvertApk& t, ApkBuilder&) { t.apk_path = t.dir.path(); }, kIo, "Is a directory (os error 21)",
       kChecking},
      {"not a ZIP archive", [](ConvertApk& t, ApkBuilder&) {
         t.apk_path = t.dir / "plain.apk";
         testkit::write_file(t.apk_path, testkit::to_bytes("PK no zip"));
       },
       kOpenApk, "This file could not be opened as an APK (invalid Zip archive: Could not find EOCD).", kChecking},
      {"one asset's data under many names", [](ConvertApk&, ApkBuilder& apk) { list_block_under_many_names(apk); },
       kOpenApk,
       "This file could not be opened as an APK (invalid Zip archive: Local file header name does not match the "
       "central directory).",
       kChecking},
      {"assets whose data run into one another", [](ConvertApk&, ApkBuilder& apk) { chain_copies_into_block(apk); },
       kOpenApk, "This file could not be opened as an APK (invalid Zip archive: Entry data overlaps another entry).",
       kChecking},
      {"another version",
       [](ConvertApk&, ApkBuilder& apk) { apk.manifest_of("com.brightforgegames.nhbzoq", "4.4.100"); }, kUnsupported,
       "This APK is NHB: Lantern Quarter version 4.4.100. ZOQ-Native needs NHB: Lantern Quarter for Android, "
       "version 4.4.243.",
       kChecking},
      {"no game library", [](ConvertApk&, ApkBuilder& apk) { apk.remove(kGameLibraryEntry); }, kUnsupported,
       "This APK has no lib/arm64-v8a/libGame.so. ZOQ-Native needs the arm64 build of NHB: Lantern Quarter for "
       "Android 4.4.243.",
       kUpToTables},
      {"library of another build",
       [](ConvertApk& t, ApkBuilder& apk) {
         t.stages.extract_tables = {};
         apk.library(other_build_library());
       },
       kUnsupported, "This APK's game binary is a different build than the one ZOQ-Native supports.", kUpToTables},
      {"library that is no game library",
       [](ConvertApk& t, ApkBuilder&) { t.stages.extract_tables = {}; }, kReadBinary,
       "The game binary in this APK could not be read: Expected a little-endian ARM64 libGame.so.", kUpToTables},
      {"a table writer fails",
       [](ConvertApk& t, ApkBuilder&) {
         t.stages.extract_tables = [](std::span<const uint8_t>) -> std::expected<std::vector<TableFile>, std::string> {
           return std::unexpected(std::string("No population zones found."));
         };
       },
       kReadBinary, "The game binary in this APK could not be read: No population zones found.", kUpToTables},
      {"parent folder cannot be made",
       [](ConvertApk& t, ApkBuilder&) {
         testkit::write_file(t.dir / "blocker", testkit::to_bytes("file"));
         t.parent = t.dir / "blocker/NHBZOQ";
         t.data = t.parent / "data";
       },
       kIo, "Not a directory (os error 20)", kChecking},
      {"asset fails its CRC check",
       [](ConvertApk&, ApkBuilder& apk) {
         apk.add({.name = "assets/late.bin", .data = testkit::wordy_bytes(100000, 4), .deflate = true, .crc = 0x1234});
       },
       kIo, "Invalid checksum", kUpToAssets},
      {"an asset path blocked by a file",
       [](ConvertApk&, ApkBuilder& apk) { apk.asset("game.pak/inner.bin", "x"); }, kIo,
       "Not a directory (os error 20)", kUpToAssets},
      {"a table file cannot be written",
       // A folder of that name is already there from the assets.
       [](ConvertApk&, ApkBuilder& apk) { apk.asset("render_tables.bin/x", "x"); },
       kIo, "Is a directory (os error 21)", kUpToAssets},
  };
  for (const FailureCase& c : cases) {
    sink.events.clear();
    stages.extract_tables = [](std::span<const uint8_t>) { return fake_tables(); };
    apk_path = dir / "game.apk";
    parent = dir / "work/NHBZOQ";
    data = parent / "data";
    run_case(c);
  }
}

TEST_F(ConvertApk, TheSpaceGateNeedsTheAssetsPlus64MiB) {
  write_apk(ApkBuilder::game());
  const uint64_t need = game_assets_size() + 67108864;
  fs::path asked;
  struct Case {
    std::optional<uint64_t> free;
    bool passes;
  };
  for (const Case& c : {Case{need, true}, Case{need - 1, false}, Case{std::nullopt, true}, Case{0, false}}) {
    SCOPED_TRACE(c.free ? std::to_string(*c.free) : "unknown");
    sink.events.clear();
    stages.available_space = [&](const fs::path& folder) {
      asked = folder;
      return c.free;
    };
    auto result = convert();
    EXPECT_EQ(asked, parent);
    if (c.passes) {
      ASSERT_TRUE(result) << result.error().message();
      fs::remove_all(data);
    } else {
      ASSERT_FALSE(result);
      const auto* space = result.error().get<PortError::NotEnoughSpace>();
      ASSERT_NE(space, nullptr) << result.error().message();
      EXPECT_EQ(space->need, need);
      EXPECT_EQ(space->free, *c.free);
      EXPECT_EQ(stages_seen(), kChecking);
      expect_nothing_left();
    }
  }
}

// Declared sizes that add up past the top ask for the most space there is,
// at the gate, before the archive's data is read.
TEST_F(ConvertApk, DeclaredSizesPastTheTopNeedTheMostSpace) {
  const uint64_t total = game_assets_size();
  const struct {
    const char* what;
    std::vector<uint64_t> declared;  // assets added to the game's own
  } cases[] = {
      // Wrapped, the need would be 2,037 bytes.
      {"the margin carries the total past the top", {UINT64_MAX - 67108864 - total + 2038}},
      {"two assets past the top between them", {uint64_t{1} << 63, uint64_t{1} << 63}},
  };
  const uint64_t free = uint64_t{1} << 40;
  stages.available_space = [&](const fs::path&) { return std::optional<uint64_t>(free); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.events.clear();
    ApkBuilder apk = ApkBuilder::game();
    for (size_t i = 0; i < c.declared.size(); ++i) {
      apk.add({.name = "assets/huge" + std::to_string(i) + ".bin", .data = testkit::to_bytes("x"), .deflate = true,
               .declared_size = c.declared[i], .zip64 = true});
    }
    write_apk(apk);
    auto result = convert();
    ASSERT_FALSE(result);
    const auto* space = result.error().get<PortError::NotEnoughSpace>();
    ASSERT_NE(space, nullptr) << result.error().message();
    EXPECT_EQ(space->need, UINT64_MAX);
    EXPECT_EQ(space->free, free);
    EXPECT_EQ(stages_seen(), kChecking);
    expect_nothing_left();
  }
}

// Whether event k (of a whole run) is the report of a finished file: the
// chunk reports of a file count the files before it, its last report counts it too.
bool is_file_event(const std::vector<nlohmann::ordered_json>& events, size_t k) {
  if (events[k]["stage"] != "assets") return false;
  const uint64_t before = events[k - 1]["stage"] == "assets" ? events[k - 1]["filesDone"].get<uint64_t>() : 0;
  return events[k]["filesDone"].get<uint64_t>() == before + 1;
}

// Sets the cancel flag while event `at` is reported and checks that the
// conversion stops at its very next cancel point (after the next chunk, or
// before the next asset) and that nothing is left on disk. Only a cancel
// that the asset loop can no longer see lets the conversion finish.
TEST_F(ConvertApk, ACancelIsSeenAtTheNextCancelPoint) {
  write_apk(rich_apk());
  ASSERT_TRUE(convert());
  const std::vector<nlohmann::ordered_json> whole = sink.events;
  fs::remove_all(data);

  for (size_t at = 0; at < whole.size(); ++at) {
    SCOPED_TRACE("cancel at event " + std::to_string(at) + ": " + whole[at].dump());
    // The report of a finished file is no cancel point: a cancel set at the
    // file's last chunk is seen after that report.
    const bool last_chunk =
        at >= 2 && at + 1 < whole.size() && !is_file_event(whole, at) && is_file_event(whole, at + 1);
    const size_t seen_after = last_chunk ? at + 1 : at;
    sink.events.clear();
    cancel = false;
    sink.on_event = [&](size_t index) {
      if (index == at) cancel = true;
    };
    auto result = convert();
    if (seen_after + 1 == whole.size()) {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_TRUE(fs::is_directory(data));
      EXPECT_EQ(setup_folders(parent), std::vector<std::string>{});
      fs::remove_all(data);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Cancelled.");
    EXPECT_TRUE(result.error().is<PortError::Cancelled>());
    EXPECT_EQ(sink.events.size(), std::max<size_t>(seen_after + 1, 2));
    expect_nothing_left();
  }
}

TEST_F(ConvertApk, ACancelBeforeTheStartStopsBeforeTheFirstAsset) {
  write_apk(ApkBuilder::game());
  cancel = true;
  auto result = convert();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<PortError::Cancelled>());
  EXPECT_EQ(stages_seen(), kUpToTables);
  expect_nothing_left();
}

// A real small volume: the gate measures it, and when the gate cannot tell,
// the full disk is an I/O error that leaves nothing behind. Needs the right
// to mount, so it is skipped elsewhere.
class SmallVolume {
 public:
  explicit SmallVolume(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(ConvertApk, AFullDiskFailsAndLeavesNothing) {
  SmallVolume volume(dir / "small");
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  write_apk(rich_apk());
  parent = dir / "small/NHBZOQ";
  data = parent / "data";

  stages.available_space = {};
  auto gated = convert();
  ASSERT_FALSE(gated);
  const auto* space = gated.error().get<PortError::NotEnoughSpace>();
  ASSERT_NE(space, nullptr) << gated.error().message();
  EXPECT_LE(space->free, 1024u * 1024u);
  expect_nothing_left();

  stages.available_space = [](const fs::path&) { return std::nullopt; };
  auto full = convert();
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(), "No space left on device (os error 28)");
  expect_nothing_left();
}

}  // namespace
}  // namespace dizoda
