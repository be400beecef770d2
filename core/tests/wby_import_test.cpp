/*
 * Tests the import of the sibling game's character pack from start to finish. A synthetic APK is
 * built from a sample, and import_wby_characters writes into a folder under a temporary directory.
 * An ImportSink records each progress event and which files appeared since the event before.
 * expected_pack works out from the sample what must be written, so tests compare against it rather
 * than against fixed bytes. Further cases open and check APKs directly (entries, manifest size and
 * version, WAD storage and header, system errors, cancellation), then the page's inspection, which
 * counts characters without touching models or textures.
 */
#include "wby/wby_import.h"

#include <gtest/gtest.h>

#include <optional>

#include "apk/manifest.h"
#include "base/zip.h"
#include "testkit/axml_writer.h"
#include "testkit/nonregular_files.h"
#include "testkit/tempdir.h"
#include "testkit/wby_sample.h"
#include "testkit/zip_writer.h"
#include "wby/wby_characters.h"
#include "wby/wby_apk_check.h"

namespace dizoda {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::ZipEntrySpec;

// A flag that is never set, for calls whose cancellation is not under test.
const CancelFlag kNoCancel{false};

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Regular files below `dir`, as "/"-joined relative paths in byte order.
std::vector<std::string> files_below(const fs::path& dir) {
  std::vector<std::string> out;
  // A folder that does not exist yet gives an empty list, so the sink can take a snapshot before
  // the import has made anything.
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
  }
  // Sorted so the list compares equal to the keys of a std::map, which iterate in the same byte
  // order.
  std::sort(out.begin(), out.end());
  return out;
}

// Records the mod-assets events and, at each, which file has appeared in
// the output folder since the event before; can set the cancel flag after
// a given file, as another thread would.
class ImportSink final : public EventSink {
 public:
  explicit ImportSink(fs::path out) : out_(std::move(out)) {}

  // Each event must be a mod-assets progress event. Files present now but absent from the previous
  // snapshot are appended to written. With one event after each file, written therefore lists the
  // files in the order the import made them.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    EXPECT_EQ(event, kProgressEventName);
    EXPECT_EQ(payload["stage"], "mod-assets");
    const uint64_t done = payload["filesDone"];
    events.emplace_back(done, payload["filesTotal"].get<uint64_t>());
    const std::vector<std::string> now = files_below(out_);
    for (const std::string& file : now) {
      if (std::find(seen_.begin(), seen_.end(), file) == seen_.end()) written.push_back(file);
    }
    seen_ = now;
    // Setting the flag inside the callback stands for a cancel arriving right after file number
    // cancel_after. For example, 3 cancels once the third file exists.
    if (cancel_after && done == *cancel_after) cancel.store(true);
  }

  // (filesDone, filesTotal) of each event in arrival order, the start event first.
  std::vector<std::pair<uint64_t, uint64_t>> events;
  std::vector<std::string> written;  // in the order the files appeared
  std::optional<uint64_t> cancel_after;
  // The flag the import polls; emit can set it while the import runs.
  CancelFlag cancel{false};

 private:
  fs::path out_;
  std::vector<std::string> seen_;
};

// What an import of the sample must write, worked out from the sample itself.
std::map<std::string, Bytes> expected_pack(const testkit::WbySample& sample) {
  std::map<std::string, Bytes> out;
  // model -> txd. Kept in a map so characters.txt comes out sorted by model, one "model,txd" line
  // each.
  std::map<std::string, std::string> characters;
  for (const testkit::WbyCharacter& c : sample.characters) {
    characters[c.model] = c.txd;
    Bytes model = sample.img_files.at(c.model + ".dff");
    // For example, a 5000-byte model becomes (5000 + 2047) / 2048 * 2048 = 6144 bytes, and resize
    // fills the tail with zeros.
    model.resize((model.size() + 2047) / 2048 * 2048);  // the archive holds whole sectors
    out["models/" + c.model + ".dff"] = model;
    for (const std::string& texture : c.textures) {
      // Textures are keyed under their txd folder, so a texture that characters of one txd share
      // is a single key.
      out["textures/" + c.txd + "/" + texture + ".pvr"] = testkit::wby_sample_texture(texture);
    }
  }
  std::string list;
  for (const auto& [model, txd] : characters) list += model + "," + txd + "\n";
  out["characters.txt"] = text_bytes(list);
  // The bank is the sample's ped animations followed by each bike bank, in kWbyBikeBanks order.
  Bytes bank = sample.ped_ifp;
  for (std::string_view name : kWbyBikeBanks) {
    const Bytes& file = sample.img_files.at(std::string(name));
    bank.insert(bank.end(), file.begin(), file.end() - 1);  // the sample puts one stray byte after each chunk
  }
  out["ped.ifp"] = bank;
  // Two lines, package then version, matching what the open accepts.
  out["source.txt"] = text_bytes("com.brightforgegames.nhbwby\n2.4.379\n");
  return out;
}

// Bytes the whole pack takes. The limit tests show the import compares this figure with its limit:
// total - 1 is refused, total passes.
uint64_t total_size(const std::map<std::string, Bytes>& files) {
  uint64_t sum = 0;
  for (const auto& [key, bytes] : files) sum += bytes.size();
  return sum;
}

class WbyImport : public ::testing::Test {
 protected:
  // Builds the APK with the sample's WAD under kWadScrambleKey and writes it into the temporary
  // folder.
  fs::path write_apk(const testkit::WbySample& sample, std::string_view name = "wby.apk") {
    return dir_.write(fs::path(name), testkit::wby_sample_apk(sample, kWadScrambleKey));
  }
  // The folder does not exist before an import, so the import has to create it and its parents.
  fs::path out_dir() const { return dir_ / "NHBZOQ/mods/Enhancements/wby"; }

  std::expected<void, PortError> import(const fs::path& apk, ImportSink& sink,
                                        uint64_t limit = kMaxWbyImportBytes) {
    // The reporter emits through the sink, and the sink's own flag is the cancel flag, so emit can
    // cancel the running import.
    ProgressReporter reporter(sink);
    return import_wby_characters(apk, out_dir(), reporter, sink.cancel, limit);
  }

  testkit::TempDir dir_;
};

TEST_F(WbyImport, WritesTheCharacterPackInKeyOrderWithProgress) {
  const testkit::WbySample sample = testkit::wby_sample();
  const auto want = expected_pack(sample);
  ImportSink sink(out_dir());
  auto result = import(write_apk(sample), sink);
  ASSERT_TRUE(result) << result.error().message();

  // std::map iterates in byte order: characters.txt, models/, ped.ifp, source.txt, then textures/.
  // This is the order the import must write in.
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : want) keys.push_back(key);
  EXPECT_EQ(files_below(out_dir()), keys);
  for (const auto& [key, bytes] : want) EXPECT_EQ(testkit::read_file(out_dir() / key), bytes) << key;

  // {0, 0} first, then one event after each file, "characters.txt" first
  // and a texture last.
  const uint64_t n = want.size();
  // 45 keys: the character list, 14 models, the animation bank, the source note and 28 texture
  // files.
  ASSERT_EQ(n, 1 + 14 + 1 + 1 + 28u);
  ASSERT_EQ(sink.events.size(), n + 1);
  EXPECT_EQ(sink.events[0], std::make_pair(uint64_t{0}, uint64_t{0}));
  // Event i reports i files done of n, so the total is already known at the first file; only the
  // start event carries {0, 0}.
  for (uint64_t i = 1; i <= n; ++i) EXPECT_EQ(sink.events[i], std::make_pair(i, n));
  EXPECT_EQ(sink.written, keys);
  EXPECT_EQ(sink.written.front(), "characters.txt");
  EXPECT_TRUE(sink.written.back().starts_with("textures/"));
}

TEST_F(WbyImport, ReplacesFilesOfAnEarlierImport) {
  const testkit::WbySample sample = testkit::wby_sample();
  // A 5000-byte leftover, longer than the new list, shows the file is replaced whole rather than
  // written over its start with a tail left behind.
  testkit::write_file(out_dir() / "characters.txt", text_bytes(std::string(5000, 'x')));
  ImportSink sink(out_dir());
  ASSERT_TRUE(import(write_apk(sample), sink));
  EXPECT_EQ(testkit::read_file(out_dir() / "characters.txt"), expected_pack(sample).at("characters.txt"));
}

TEST_F(WbyImport, TheLimitIsInclusiveAndNothingIsWrittenOverIt) {
  const testkit::WbySample sample = testkit::wby_sample();
  const fs::path apk = write_apk(sample);
  const uint64_t total = total_size(expected_pack(sample));

  ImportSink over(out_dir());
  // One byte under the pack's size is refused before any write: the folder is never created and
  // only the start event is sent.
  auto refused = import(apk, over, total - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "WBY import: character pack exceeds import limit");
  EXPECT_TRUE(refused.error().is<PortError::Unsupported>());
  EXPECT_FALSE(fs::exists(out_dir()));
  EXPECT_EQ(over.events.size(), 1u);

  ImportSink exact(out_dir());
  // The exact size passes, so the limit is inclusive, and all 45 files are written.
  auto written = import(apk, exact, total);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(files_below(out_dir()).size(), 45u);
}

// Many texture names can resolve to one large WAD file; the pack stops
// growing at the limit instead of reading them all first.
TEST_F(WbyImport, TheLimitHoldsWhileThePackIsGathered) {
  testkit::WbySample sample = testkit::wby_sample();
  sample.texture_mapping.erase(0, sample.texture_mapping.find('\n') + 1);  // player_body, textured last
  ImportSink sink(out_dir());
  // With player_body's mapping row gone, reaching its textures would fail with the missing-texture
  // error. Getting the limit error instead shows that the 4096-byte limit is checked while the
  // pack is gathered, before that last character is reached.
  auto result = import(write_apk(sample), sink, 4096);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "WBY import: character pack exceeds import limit");
  EXPECT_FALSE(fs::exists(out_dir()));
}

TEST_F(WbyImport, ACharacterWithoutModelFailsBeforeTexturesAndWrites) {
  testkit::WbySample sample = testkit::wby_sample();
  sample.img_files.erase("female02.dff");
  sample.texture_mapping = "no mapping row\n";  // would fail, were the texture pass reached
  ImportSink sink(out_dir());
  auto result = import(write_apk(sample), sink);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "WBY import: missing required character models");
  EXPECT_FALSE(fs::exists(out_dir()));
  // Only the start event arrives: the model check runs before the texture pass and before any file
  // is written.
  EXPECT_EQ(sink.events, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
}

TEST_F(WbyImport, AFailureOfTheReadersEndsTheImport) {
  struct Case {
    const char* name;
    void (*change)(testkit::WbySample&);
    std::string message;
  };
  // Each case starts from a fresh sample and breaks one reader's input. The import must report
  // that reader's message and leave no output folder.
  const Case cases[] = {
      {"unknown texture",
       [](testkit::WbySample& s) { s.texture_mapping.erase(0, s.texture_mapping.find('\n') + 1); },
       "WBY import: missing texture player_body"},
      {"missing texture file", [](testkit::WbySample& s) { s.wad_textures.erase("textures_etc/peds/cop_head.pvr"); },
       "WBY import: APK is missing textures_etc/peds/cop_head.pvr"},
      {"missing bike bank", [](testkit::WbySample& s) { s.img_files.erase("bikes.ifp"); },
       "WBY import: missing bike animations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WbySample sample = testkit::wby_sample();
    c.change(sample);
    ImportSink sink(out_dir());
    auto result = import(write_apk(sample), sink);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_FALSE(fs::exists(out_dir()));
  }
}

TEST_F(WbyImport, ACancelDuringTheWritesKeepsTheWrittenFilesAndStops) {
  const testkit::WbySample sample = testkit::wby_sample();
  ImportSink sink(out_dir());
  // The flag is set at the third file's event. Four events then arrive (the start and three
  // files), three files stay on disk, and the import returns Cancelled instead of going on.
  sink.cancel_after = 3;
  auto result = import(write_apk(sample), sink);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<PortError::Cancelled>());
  EXPECT_EQ(result.error().message(), "Cancelled.");
  EXPECT_EQ(sink.events.size(), 4u);
  EXPECT_EQ(files_below(out_dir()).size(), 3u);
  ASSERT_FALSE(sink.written.empty());
  EXPECT_EQ(sink.written.front(), "characters.txt");
}

TEST_F(WbyImport, ACancelBeforeTheCallOpensNothing) {
  ImportSink sink(out_dir());
  sink.cancel.store(true);
  // The APK does not exist, yet the error is Cancelled rather than a file error, so the flag is
  // checked before the path is opened.
  auto result = import(dir_ / "absent.apk", sink);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<PortError::Cancelled>());
  EXPECT_EQ(sink.events.size(), 1u);
  EXPECT_FALSE(fs::exists(out_dir()));
}

TEST_F(WbyImport, AnOutputFolderThatCannotBeMadeIsAnIoError) {
  // A regular file at the output path makes creating the folder fail. The Io error follows only
  // the start event.
  testkit::write_file(out_dir(), text_bytes("in the way"));
  ImportSink sink(out_dir());
  auto result = import(write_apk(testkit::wby_sample()), sink);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<PortError::Io>()) << result.error().message();
  EXPECT_EQ(sink.events.size(), 1u);
}

// ---- opening and checking the sibling APK ----

Bytes manifest_of(std::optional<std::string> package, std::optional<std::string> version) {
  return testkit::binary_manifest(std::move(package), std::move(version));
}

// A text manifest of the sibling game padded to exactly `size` bytes.
Bytes text_manifest(size_t size) {
  const std::string head =
      R"(<manifest xmlns:android="http://schemas.android.com/apk/res/android" )"
      R"(package="com.brightforgegames.nhbwby" android:versionName="2.4.379">)";
  const std::string tail = "</manifest>";
  // size must be at least the head and tail lengths together; spaces fill the rest. For example,
  // size 1 << 20 gives a manifest of exactly 1 MiB.
  return text_bytes(head + std::string(size - head.size() - tail.size(), ' ') + tail);
}

Bytes apk_of(std::vector<ZipEntrySpec> entries) {
  testkit::ZipWriter zip;
  for (ZipEntrySpec& e : entries) zip.add(std::move(e));
  return zip.bytes();
}

// Deflated unless false is passed; the size cases store the manifest.
ZipEntrySpec manifest_entry(Bytes bytes, bool deflate = true) {
  return {.name = "AndroidManifest.xml", .data = std::move(bytes), .deflate = deflate};
}
// Stored by default, since the open refuses a deflated data_main.wad.
ZipEntrySpec wad_entry(Bytes wad, std::string name = "assets/data_main.wad", bool deflate = false) {
  return {.name = std::move(name), .data = std::move(wad), .deflate = deflate};
}

// Folds success into the string "opened", so good and bad APKs share one table of expected texts.
std::string open_error(const fs::path& path, const CancelFlag& cancel = kNoCancel) {
  auto apk = open_wby_apk(path, cancel);
  return apk ? "opened" : apk.error().message();
}

TEST_F(WbyImport, OpeningChecksEntriesManifestAndWad) {
  const Bytes wad = testkit::wby_sample().wad_bytes(kWadScrambleKey);
  const Bytes good = manifest_of("com.brightforgegames.nhbwby", "2.4.379");
  // Four bytes that parse_manifest rejects; the expected message is its own error text after the
  // prefix.
  const Bytes broken_manifest{3, 0, 8, 0};
  const std::string broken_text = parse_manifest(broken_manifest).error();
  testkit::WbyWadWriter bad_header = testkit::wby_sample().wad();
  // Header fields overwritten with values the open does not accept.
  bad_header.header("DAWX", 1, 1);
  // The one text for every case where the manifest or the WAD entry is absent, doubled or named in
  // another letter case.
  const std::string kEntries = "WBY import: APK needs one manifest and a full data_main.wad";
  // Appended after the package and version found. An absent field leaves an empty place, so a
  // missing package gives two spaces before the version.
  const std::string kWanted = ". Enhancements needs Westbay Yarns for Android 2.4.379.";

  struct Case {
    const char* name;
    Bytes apk;
    std::string message;
  };
  // The 1 MiB manifest limit is inclusive: 1 << 20 bytes opens, one byte more is refused. Another
  // version, a missing package or version, and the game's own manifest all fail with the same
  // version sentence.
  const Case cases[] = {
      {"sample", apk_of({manifest_entry(good), wad_entry(wad)}), "opened"},
      {"manifest of exactly 1 MiB", apk_of({manifest_entry(text_manifest(1 << 20), false), wad_entry(wad)}),
       "opened"},
      {"two manifests", apk_of({manifest_entry(good), manifest_entry(good), wad_entry(wad)}), kEntries},
      {"no manifest", apk_of({wad_entry(wad)}), kEntries},
      {"no wad", apk_of({manifest_entry(good)}), kEntries},
      {"two wads", apk_of({manifest_entry(good), wad_entry(wad), wad_entry(wad)}), kEntries},
      {"wad in other letter case", apk_of({manifest_entry(good), wad_entry(wad, "assets/Data_Main.wad")}), kEntries},
      {"manifest over 1 MiB", apk_of({manifest_entry(text_manifest((1 << 20) + 1), false), wad_entry(wad)}),
       "WBY import: manifest too large"},
      {"unreadable manifest", apk_of({manifest_entry(broken_manifest), wad_entry(wad)}), "WBY import: " + broken_text},
      {"other version", apk_of({manifest_entry(manifest_of("com.brightforgegames.nhbwby", "2.4.378")), wad_entry(wad)}),
       "WBY import: This APK is com.brightforgegames.nhbwby 2.4.378" + kWanted},
      {"no package", apk_of({manifest_entry(manifest_of(std::nullopt, "2.4.379")), wad_entry(wad)}),
       "WBY import: This APK is  2.4.379" + kWanted},
      {"no version", apk_of({manifest_entry(manifest_of("com.brightforgegames.nhbwby", std::nullopt)), wad_entry(wad)}),
       "WBY import: This APK is com.brightforgegames.nhbwby " + kWanted},
      {"the game itself", apk_of({manifest_entry(manifest_of("com.brightforgegames.nhbzoq", "4.4.243")), wad_entry(wad)}),
       "WBY import: This APK is com.brightforgegames.nhbzoq 4.4.243" + kWanted},
      {"deflated wad", apk_of({manifest_entry(good), wad_entry(wad, "assets/data_main.wad", true)}),
       "WBY import: data_main.wad must be stored without ZIP compression"},
      {"wad header", apk_of({manifest_entry(good), wad_entry(bad_header.build(kWadScrambleKey))}),
       "WBY import: unsupported WAD header"},
      {"not a zip", text_bytes("just some text, no archive"),
       PortError::from_zip(ZipError::invalid(std::string(zip_text::kNoEocd))).message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error(dir_.write("case.apk", c.apk)), c.message);
  }
}

TEST_F(WbyImport, OpeningFailsWithTheSystemsTextAndChecksCancelFirst) {
  EXPECT_EQ(open_error(dir_ / "absent.apk"), "No such file or directory (os error 2)");
  EXPECT_EQ(open_error(dir_.path()), "Is a directory (os error 21)");
  // Refused before it is opened: a pipe would block the read.
  EXPECT_EQ(open_error(testkit::make_fifo(dir_ / "pipe.apk")), "Not a regular file");
  // Inspection applies the same regular-file check.
  EXPECT_EQ(inspect_wby_apk_blocking(dir_ / "pipe.apk").error(), "Not a regular file");
  // A character device is refused like the pipe.
  EXPECT_EQ(open_error("/dev/null"), "Not a regular file");
  const CancelFlag cancelled{true};
  // A valid APK with the flag already set still yields Cancelled.
  auto apk = open_wby_apk(write_apk(testkit::wby_sample()), cancelled);
  ASSERT_FALSE(apk);
  EXPECT_TRUE(apk.error().is<PortError::Cancelled>());
}

TEST_F(WbyImport, AnOpenedApkReadsItsWad) {
  const testkit::WbySample sample = testkit::wby_sample();
  auto apk = open_wby_apk(write_apk(sample), kNoCancel);
  ASSERT_TRUE(apk) << apk.error().message();
  // read_wad_file pulls one named file out of the opened APK's WAD.
  auto ide = read_wad_file(*apk, "data/default.ide", kNoCancel);
  ASSERT_TRUE(ide);
  EXPECT_EQ(*ide, text_bytes(sample.default_ide));
  // collect_wby_import gathers the whole pack in memory; it must equal the map expected_pack
  // builds.
  auto files = collect_wby_import(*apk, kNoCancel);
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(*files, expected_pack(sample));
  // drop_wby_apk takes the opened APK by value, so it is moved in.
  drop_wby_apk(std::move(*apk));
}

// ---- the page's check ----

TEST_F(WbyImport, InspectionAnswersTheCountOrTheRefusal) {
  testkit::WbySample sample = testkit::wby_sample();
  // A valid APK answers with its number of character definitions, 14 in the sample.
  EXPECT_EQ(inspect_wby_apk_blocking(write_apk(sample)), 14);

  // The inspection reads the definitions, not the models or textures.
  testkit::WbySample no_models = sample;
  no_models.img_files.erase("cop.dff");
  no_models.texture_mapping = "bad\n";
  // A missing model and a broken texture mapping still give 14, since only the definitions are
  // read.
  EXPECT_EQ(inspect_wby_apk_blocking(write_apk(no_models, "no_models.apk")), 14);

  // A peds line that the definition reader rejects makes inspection fail.
  sample.default_ide += "peds\n7, cop\n";
  EXPECT_EQ(inspect_wby_apk_blocking(write_apk(sample, "bad_ide.apk")).error(),
            "WBY import: invalid character definition");
  EXPECT_EQ(inspect_wby_apk_blocking(dir_.path()).error(), "Is a directory (os error 21)");
  // The game's own manifest without a WAD fails on the entry check, so that check comes before the
  // version check.
  EXPECT_EQ(inspect_wby_apk_blocking(dir_.write("game.apk", apk_of({manifest_entry(manifest_of(
                                                                       "com.brightforgegames.nhbzoq", "4.4.243"))})))
                .error(),
            "WBY import: APK needs one manifest and a full data_main.wad");
}

TEST(WbyInspect, OnlyTheSupportedVersionIsAccepted) {
  // The version must equal the single supported string exactly: a trailing space, a prefix, the
  // empty string and a neighbouring version all fail with the same text.
  EXPECT_TRUE(check_wby_version("2.4.379"));
  for (std::string_view version : {"2.4.378", "", "2.4.379 ", "v2.4.379"}) {
    EXPECT_EQ(check_wby_version(version).error(), "Supported WBY version: 2.4.379.") << version;
  }
}

}  // namespace
}  // namespace dizoda
