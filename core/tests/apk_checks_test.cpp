/*
 * Tests the checks run on a game APK before conversion. check_manifest reads the package and
 * version. list_assets turns entries under assets/ into path parts, refusing unsafe names,
 * case-folded duplicates and missing game files. read_apk_entry reads one whole entry under a size
 * cap and checksum. Two functions word the game binary errors. Each test builds an APK in memory
 * with ApkBuilder, or with aapt. It opens the APK as a ZipArchive, runs one check and compares the
 * error's message text and PortError kind.
 */
#include "apk/apk_checks.h"

#include <random>

#include <gtest/gtest.h>

#include "testkit/apk_builder.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace dizoda {
namespace {

using testkit::ApkBuilder;
using testkit::Bytes;
using testkit::to_bytes;
using testkit::ZipEntrySpec;

// Tail of every manifest refusal; the test at the manifest cases builds "This APK is " +
// description + this text.
const std::string kNeedsGame = ". ZOQ-Native needs NHB: Lantern Quarter for Android, version 4.4.243.";
// Tail of the missing-files refusal, joined after the comma-separated list of missing names.
const std::string kMissingGameFiles =
    "). It needs to be the full NHB: Lantern Quarter APK, not a split or 'lite' one.";

// Throws instead of returning an error, so a malformed builder output stops the test rather than
// being read as a check result.
ZipArchive open(const Bytes& bytes) {
  auto zip = ZipArchive::open_memory(bytes);
  if (!zip) throw std::runtime_error(zip.error().description());
  return std::move(*zip);
}

// Collapses a result to "ok" or its error text, so case tables can hold success and failure in one
// string field.
template <class T>
std::string message(const std::expected<T, PortError>& result) {
  return result ? "ok" : result.error().message();
}

// Rejoins each asset's parts with "/" for comparison: parts {"sub", "folder", "file.bin"} give
// "sub/folder/file.bin", without the assets/ prefix.
std::vector<std::string> asset_paths(const std::vector<ApkAsset>& assets) {
  std::vector<std::string> out;
  for (const ApkAsset& a : assets) {
    std::string path;
    // The separator goes only between parts, so a joined path never starts with a slash.
    for (const std::string& part : a.parts) path += (path.empty() ? "" : "/") + part;
    out.push_back(path);
  }
  return out;
}

TEST(ApkChecks, TheSyntheticGameApkPasses) {
  const auto built = ApkBuilder::game().build();
  const ZipArchive apk = open(built.bytes);

  auto info = check_manifest(apk);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(*info, (ManifestInfo{"com.brightforgegames.nhbzoq", "4.4.243"}));

  auto assets = list_assets(apk);
  ASSERT_TRUE(assets) << assets.error().message();
  // The expected list follows the builder's entry order, so the nested asset is the last one
  // listed.
  EXPECT_EQ(asset_paths(*assets),
            (std::vector<std::string>{"game.pak", "rom.wad", "rom.toc", "sub/folder/file.bin"}));
  // back() is the nested asset because of that order.
  const ApkAsset& nested = assets->back();
  EXPECT_EQ(nested.parts, (std::vector<std::string>{"sub", "folder", "file.bin"}));
  // The index points back into the archive, whose stored name still carries the assets/ prefix.
  EXPECT_EQ(apk.entry(nested.index).name, "assets/sub/folder/file.bin");
  EXPECT_EQ(nested.size, 5000u);

  auto library = read_apk_entry(apk, kGameLibraryEntry);
  ASSERT_TRUE(library) << library.error().message();
  EXPECT_EQ(*library, to_bytes("\x7f" "ELF stand-in game library"));
}

// The same checks on an APK that the Android packaging tool made, with the
// checked-in manifest source compiled on the way.
TEST(ApkChecks, AnApkMadeByAaptPasses) {
  const std::filesystem::path framework = "/usr/share/android-framework-res/framework-res.apk";
  // The test is skipped when the tool or the framework resources are not installed.
  TESTKIT_REQUIRE_TOOLS("aapt", framework.string());
  testkit::TempDir dir;
  dir.write("assets/game.pak", std::string(3000, 'g'));
  // Upper-case ROM.WAD still counts as the required rom.wad, since required names are matched
  // without regard to letter case.
  dir.write("assets/ROM.WAD", "wad");
  dir.write("assets/rom.toc", "toc");
  dir.write("assets/fonts/ui.ttf", "font");
  testkit::RunOptions options{.cwd = dir.path()};
  auto made = testkit::run({"aapt", "package", "-f", "-M",
                            (testkit::source_dir() / "testkit/fixtures/manifest/AndroidManifest.xml").string(), "-A",
                            "assets", "-I", framework.string(), "-F", "game.apk"},
                           options);
  ASSERT_TRUE(made.ok()) << made.out << made.err;
  const ZipArchive apk = open(testkit::read_file(dir / "game.apk"));

  auto info = check_manifest(apk);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(*info, (ManifestInfo{"com.brightforgegames.nhbzoq", "4.4.243"}));
  auto assets = list_assets(apk);
  ASSERT_TRUE(assets) << assets.error().message();
  auto paths = asset_paths(*assets);
  // Sorted, because this test does not depend on the order in which the tool writes entries.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"ROM.WAD", "fonts/ui.ttf", "game.pak", "rom.toc"}));
  // The tool's APK has no native library, so reading it gives the missing-entry text.
  EXPECT_EQ(message(read_apk_entry(apk, kGameLibraryEntry)),
            "This APK has no lib/arm64-v8a/libGame.so. ZOQ-Native needs the arm64 build of NHB: Lantern Quarter for "
            "Android 4.4.243.");
}

// Only the manifest changes between cases. Without a package, the description ignores the version.
// With the game's exact package it shows the version verbatim, or "(unknown)" when there is none.
// Any other package, even one differing only in letter case, is named raw, with its version if
// present.
TEST(CheckManifest, OtherPackagesAndVersionsAreNamed) {
  struct Case {
    std::optional<std::string> package;
    std::optional<std::string> version;
    std::string description;
  };
  const Case cases[] = {
      {std::nullopt, "4.4.243", "an app without a package name"},
      {std::nullopt, std::nullopt, "an app without a package name"},
      {"com.brightforgegames.nhbzoq", "4.4.100", "NHB: Lantern Quarter version 4.4.100"},
      {"com.brightforgegames.nhbzoq", std::nullopt, "NHB: Lantern Quarter version (unknown)"},
      {"com.brightforgegames.nhbzoq", "4.4.243 ", "NHB: Lantern Quarter version 4.4.243 "},
      {"com.brightforgegames.nhbzoq", "", "NHB: Lantern Quarter version "},
      {"com.BrightForgeGames.nhbzoq", "4.4.243", "com.BrightForgeGames.nhbzoq 4.4.243"},
      {"com.example.other", std::nullopt, "com.example.other"},
      {"com.example.other", "1.0", "com.example.other 1.0"},
  };
  for (const Case& c : cases) {
    const ZipArchive apk = open(ApkBuilder::game().manifest_of(c.package, c.version).bytes());
    auto info = check_manifest(apk);
    ASSERT_FALSE(info) << c.description;
    // Every wrong package or version is Unsupported, not Invalid.
    EXPECT_TRUE(info.error().is<PortError::Unsupported>()) << c.description;
    EXPECT_EQ(info.error().message(), "This APK is " + c.description + kNeedsGame);
  }
}

TEST(CheckManifest, ManifestEntryFailures) {
  const std::string xml = "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" "
                          "package=\"com.brightforgegames.nhbzoq\" android:versionName=\"4.4.243\"/>";
  std::string padded = xml;
  padded.resize(size_t{1} << 20, ' ');  // exactly at the cap
  // Overwrites the builder's first entry and names it AndroidManifest.xml, so ZIP-level faults in
  // the spec land on the manifest itself.
  auto with_manifest_entry = [](ZipEntrySpec spec) {
    ApkBuilder apk = ApkBuilder::game();
    spec.name = "AndroidManifest.xml";
    apk.entries().front() = std::move(spec);
    return apk.bytes();
  };
  struct Case {
    const char* what;
    Bytes apk;
    std::string message;  // "ok" when the check passes
  };
  // The manifest name is matched in exact case: a lower-case entry counts as absent. Empty or
  // unparsable text gives the malformed-manifest text; a method the reader lacks is named by its
  // number, here 12.
  const Case cases[] = {
      {"text manifest", ApkBuilder::game().manifest(to_bytes(xml)).bytes(), "ok"},
      {"manifest of exactly 1 MiB", ApkBuilder::game().manifest(to_bytes(padded)).bytes(), "ok"},
      {"manifest one byte over 1 MiB", ApkBuilder::game().manifest(to_bytes(padded + " ")).bytes(),
       std::string(zip_text::kTooLarge)},
      {"no manifest", ApkBuilder::game().remove("AndroidManifest.xml").bytes(),
       "This file could not be opened as an APK (it has no AndroidManifest.xml)."},
      {"name differs in letter case",
       ApkBuilder::game().remove("AndroidManifest.xml").add({.name = "androidmanifest.xml", .data = {}}).bytes(),
       "This file could not be opened as an APK (it has no AndroidManifest.xml)."},
      {"unparsable manifest", ApkBuilder::game().manifest(to_bytes("garbage")).bytes(),
       "This file could not be opened as an APK (Malformed Android manifest.)."},
      {"empty manifest", ApkBuilder::game().manifest({}).bytes(),
       "This file could not be opened as an APK (Malformed Android manifest.)."},
      {"checksum mismatch", with_manifest_entry({.data = to_bytes(xml), .deflate = true, .crc = 1}),
       std::string(zip_text::kBadChecksum)},
      {"broken deflate data", with_manifest_entry({.data = to_bytes(xml), .deflate = true, .raw_data = Bytes(40, 0xFF)}),
       std::string(zip_text::kBadDeflate)},
      {"unknown compression", with_manifest_entry({.data = to_bytes(xml), .method = 12}),
       "This file could not be opened as an APK (compression method not supported: 12)."},
  };
  for (const Case& c : cases) {
    const ZipArchive apk = open(c.apk);
    auto info = check_manifest(apk);
    EXPECT_EQ(message(info), c.message) << c.what;
    // Only the checksum and size-cap failures are checked for the Io kind; the other refusals are
    // wrapped in the could-not-be-opened text.
    if (c.message.starts_with("Invalid checksum") || c.message == zip_text::kTooLarge) {
      EXPECT_TRUE(info.error().is<PortError::Io>()) << c.what;
    }
  }
}

TEST(ListAssets, UnsafeDuplicateAndMissingAssets) {
  struct Case {
    const char* what;
    std::vector<ZipEntrySpec> extra;  // after the game's own entries
    std::string message;
  };
  // Message prefixes; each refusal appends the entry's full stored name, prefix included.
  const std::string unsafe = "Unsafe APK asset path: ";
  const std::string duplicate = "Duplicate APK asset path: ";
  // Sets the UTF-8 flag so the name is folded as UTF-8 when duplicates are compared.
  auto file = [](std::string name) {
    return ZipEntrySpec{.name = std::move(name), .data = to_bytes("x"), .utf8_flag = true};
  };
  // Only the exact prefix "assets/" marks an asset; names outside it are never checked, and folder
  // entries are skipped. Inside it, the following are refused: an empty, "." or ".." part, a
  // trailing dot or space, a backslash, a colon, a NUL, or a symbolic-link mode. Duplicates are
  // compared after Unicode lower-casing, and the second name of a pair is the one reported.
  const std::vector<Case> cases = {
      {"folders are skipped", {ZipEntrySpec{.name = "assets/"}, ZipEntrySpec{.name = "assets/sub/"}}, "ok"},
      {"other letter case of the prefix is no asset", {file("Assets/game.pak"), file("Assets/../x")}, "ok"},
      {"unsafe names outside assets/ are ignored", {file("../x"), file("lib/../../y"), file("/abs")}, "ok"},
      {"NUL outside assets/ is ignored", {file(std::string("res/a\0b", 7))}, "ok"},
      {"parent step", {file("assets/a/../b")}, unsafe + "assets/a/../b"},
      {"empty part", {file("assets//x")}, unsafe + "assets//x"},
      {"absolute below the prefix", {file("assets//etc/passwd")}, unsafe + "assets//etc/passwd"},
      {"current folder", {file("assets/./x")}, unsafe + "assets/./x"},
      {"trailing parent", {file("assets/x/..")}, unsafe + "assets/x/.."},
      {"bare parent", {file("assets/..")}, unsafe + "assets/.."},
      {"trailing full stop", {file("assets/x.")}, unsafe + "assets/x."},
      {"trailing space", {file("assets/x ")}, unsafe + "assets/x "},
      {"trailing space in a folder", {file("assets/d /x")}, unsafe + "assets/d /x"},
      {"backslash", {file("assets/a\\b")}, unsafe + "assets/a\\b"},
      {"backslash parent", {file("assets/..\\..\\x")}, unsafe + "assets/..\\..\\x"},
      {"drive colon", {file("assets/c:x")}, unsafe + "assets/c:x"},
      {"NUL in the stored name", {file(std::string("assets/a\0.txt", 13))}, unsafe + std::string("assets/a\0.txt", 13)},
      {"NUL in a folder entry", {ZipEntrySpec{.name = std::string("assets/\0/", 9)}}, unsafe + std::string("assets/\0/", 9)},
      {"symbolic link", {ZipEntrySpec{.name = "assets/link", .data = to_bytes("/etc/passwd"),
                                      .external_attributes = 0120777u << 16}},
       unsafe + "assets/link"},
      {"first fault wins", {file("assets/a/../b"), file("assets/c:x")}, unsafe + "assets/a/../b"},
      {"duplicate in other letter case", {file("assets/a.bin"), file("assets/A.BIN")}, duplicate + "assets/A.BIN"},
      {"duplicate of a required file", {file("assets/GAME.pak")}, duplicate + "assets/GAME.pak"},
      {"exact duplicate", {file("assets/sub/folder/file.bin")}, duplicate + "assets/sub/folder/file.bin"},
      {"duplicate through Unicode lower case", {file("assets/\xC3\x84.bin"), file("assets/\xC3\xA4.bin")},
       duplicate + "assets/\xC3\xA4.bin"},
      {"Kelvin sign lowers to k", {file("assets/k"), file("assets/\xE2\x84\xAA")}, duplicate + "assets/\xE2\x84\xAA"},
      {"final sigma", {file("assets/\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), file("assets/\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82")},
       duplicate + "assets/\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"dotted capital I is not plain i", {file("assets/\xC4\xB0"), file("assets/i")}, "ok"},
      {"a folder and a file may share a name in other case", {file("assets/Sub"), file("assets/sub/x")}, "ok"},
  };
  // Extra entries come after the game's own, so a clash with a game asset reports the added entry.
  for (const Case& c : cases) {
    ApkBuilder builder = ApkBuilder::game();
    for (const ZipEntrySpec& e : c.extra) builder.add(e);
    const ZipArchive apk = open(builder.bytes());
    auto assets = list_assets(apk);
    EXPECT_EQ(message(assets), c.message) << c.what;
    if (!assets) {
      // Every path refusal is Invalid, unlike the Unsupported kind of the missing-files refusal.
      EXPECT_TRUE(assets.error().is<PortError::Invalid>()) << c.what;
    }
  }
}

TEST(ListAssets, RequiredGameFiles) {
  struct Case {
    std::vector<std::string> assets;
    std::string missing;  // empty: passes
  };
  // Missing names are listed in the fixed order game.pak, rom.wad, rom.toc. A required file must
  // sit directly under assets/ as a file, not a folder entry like "rom.toc/", in any letter case.
  const Case cases[] = {
      {{}, "game.pak, rom.wad, rom.toc"},
      {{"rom.wad"}, "game.pak, rom.toc"},
      {{"data/game.pak", "rom.wad", "rom.toc"}, "game.pak"},
      {{"GAME.PAK", "Rom.Wad", "ROM.toc"}, ""},
      {{"game.pak", "rom.wad", "rom.toc/"}, "rom.toc"},
  };
  for (const Case& c : cases) {
    ApkBuilder builder = ApkBuilder::game();
    // Removes all four game assets and adds an "Assets/game.pak" decoy; its prefix differs in
    // case, so it must not count.
    builder.remove("assets/game.pak").remove("assets/rom.wad").remove("assets/rom.toc");
    builder.remove("assets/sub/folder/file.bin").add({.name = "Assets/game.pak", .data = to_bytes("x")});
    for (const std::string& a : c.assets) builder.asset(a, "x");
    const ZipArchive apk = open(builder.bytes());
    auto assets = list_assets(apk);
    if (c.missing.empty()) {
      ASSERT_TRUE(assets) << assets.error().message();
      // The count equals the case's own assets, which shows that the decoy is not listed.
      EXPECT_EQ(assets->size(), c.assets.size());
    } else {
      ASSERT_FALSE(assets) << c.missing;
      EXPECT_TRUE(assets.error().is<PortError::Unsupported>());
      EXPECT_EQ(assets.error().message(), "This APK is missing game files (" + c.missing + kMissingGameFiles);
    }
  }
}

TEST(ListAssets, EveryLocalHeaderIsChecked) {
  // A damaged local header outside assets/ still refuses the APK, as soon as it is opened.
  testkit::TempDir dir;
  for (const char* name : {"res/raw/other.bin", "assets/x.bin"}) {
    ApkBuilder builder = ApkBuilder::game();
    builder.asset("placeholder", "x");
    auto built = builder.add({.name = name, .data = to_bytes("payload")}).build();
    // Breaks the signature of the last entry's local header while the central directory stays
    // intact. Only a check of every local header at open time can catch it.
    built.bytes[built.local_offsets.back()] = 'X';  // signature
    // The same text is expected for the res/ entry and the assets/ entry.
    auto apk = open_apk_file(dir.write("damaged.apk", built.bytes));
    EXPECT_EQ(message(apk), "This file could not be opened as an APK (invalid Zip archive: Invalid local file header).")
        << name;
  }
}

// Whatever bytes an entry name holds, an accepted asset's parts stay below
// the folder they are joined to.
TEST(ListAssets, NoAcceptedPathLeavesItsFolder) {
  // Pieces include separators, dot steps, a backslash, a colon, a NUL, a space and several
  // multi-byte sequences. "/" is listed twice so separators come up more often.
  const std::string alphabet[] = {"a", "B", "/", "/", ".", "..", "\\", ":", std::string(1, '\0'), " ", "\xC0\xAF",
                                  "\xE2\x80\xA8", "\xEF\xBC\x8F", "\xFF", "%2e", "~", "\xE2\x88\x95"};
  // A fixed seed keeps the 3000 rounds the same on every run.
  std::mt19937 random(1234);
  const std::filesystem::path base = "/srv/target/data";
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    // Every fourth name lacks the prefix, to check that such names never reach the asset list.
    std::string name = round % 4 == 0 ? "" : "assets/";
    // Each name gets 1 to 7 random pieces.
    const int length = 1 + static_cast<int>(random() % 7);
    for (int k = 0; k < length; ++k) name += alphabet[random() % std::size(alphabet)];
    ApkBuilder builder = ApkBuilder::game();
    builder.add({.name = name, .data = to_bytes("x"), .utf8_flag = random() % 2 == 0});
    const ZipArchive apk = open(builder.bytes());
    auto assets = list_assets(apk);
    // A refused APK passes this test; only accepted assets are checked.
    if (!assets) continue;
    for (const ApkAsset& asset : *assets) {
      std::filesystem::path joined = base;
      for (const std::string& part : asset.parts) {
        ASSERT_FALSE(part.empty() || part == "." || part == "..") << name;
        ASSERT_EQ(part.find_first_of(std::string_view("/\\:\0", 4)), std::string::npos) << name;
        joined /= part;
      }
      // After joining to base and normalizing, the path must stay strictly below base, never equal
      // to it or above it.
      const auto relative = joined.lexically_normal().lexically_relative(base);
      ASSERT_FALSE(relative.empty() || *relative.begin() == "..") << name;
      // The component count must be base's count plus the number of parts, so no accepted part
      // splits into more path components.
      ASSERT_EQ(std::distance(joined.begin(), joined.end()),
                std::distance(base.begin(), base.end()) + static_cast<ptrdiff_t>(asset.parts.size()))
          << name;
    }
    // More than four assets means the random name was accepted alongside the game's four.
    accepted += assets->size() > 4;
  }
  // Guards against a generator that only ever produces refused names and so checks nothing.
  EXPECT_GT(accepted, 100);  // the generator does reach accepted odd names
}

TEST(ReadApkEntry, ReadsWholeOrFailsWithItsText) {
  ApkBuilder builder = ApkBuilder::game();
  builder.add({.name = "res/bad_crc.png", .data = to_bytes("picture"), .crc = 7});
  // A deflated 2000-byte entry, to test the size cap on data that needs inflating.
  builder.add({.name = "res/big.png", .data = to_bytes(std::string(2000, 'b')), .deflate = true});
  const ZipArchive apk = open(builder.bytes());

  auto big = read_apk_entry(apk, "res/big.png");
  ASSERT_TRUE(big) << big.error().message();
  EXPECT_EQ(big->size(), 2000u);
  // A cap one byte under the entry's size fails with the size text.
  EXPECT_EQ(message(read_apk_entry(apk, "res/big.png", 1999)), zip_text::kTooLarge);
  EXPECT_EQ(message(read_apk_entry(apk, "res/bad_crc.png")), zip_text::kBadChecksum);
  // A checksum fault is Io, while a missing entry (below) is Unsupported.
  EXPECT_TRUE(read_apk_entry(apk, "res/bad_crc.png").error().is<PortError::Io>());
  auto missing = read_apk_entry(apk, "res/nothing.png");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<PortError::Unsupported>());
  EXPECT_EQ(missing.error().message(),
            "This APK has no res/nothing.png. ZOQ-Native needs the arm64 build of NHB: Lantern Quarter for Android "
            "4.4.243.");
}

TEST(GameLibraryErrors, BuildMismatchIsTheOnlyUnsupportedText) {
  struct Case {
    std::string text;
    std::string binary;    // binary_error's display text
    std::string mismatch;  // build_mismatch_error's
  };
  const std::string other_build = "This APK's game binary is a different build than the one ZOQ-Native supports.";
  const std::string says_version =
      "This APK says it is version 4.4.243, but its game binary is a different build than the one ZOQ-Native "
      "supports.";
  const std::string read = "The game binary in this APK could not be read: ";
  // Only text starting with "Unsupported ARM64 build ID", in exact case, gets the build-mismatch
  // wording. Anything else is shown after the could-not-be-read prefix, and empty text gives the
  // prefix alone.
  const Case cases[] = {
      {"Unsupported ARM64 build ID", other_build, says_version},
      {"Unsupported ARM64 build ID 0123abcd (expected 4567ef).", other_build, says_version},
      {"Unsupported ARM64", read + "Unsupported ARM64", read + "Unsupported ARM64"},
      {"unsupported ARM64 build ID", read + "unsupported ARM64 build ID", read + "unsupported ARM64 build ID"},
      {"Invalid ELF game binary.", read + "Invalid ELF game binary.", read + "Invalid ELF game binary."},
      {"", read, read},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binary_error(c.text).message(), c.binary) << c.text;
    EXPECT_EQ(build_mismatch_error(c.text).message(), c.mismatch) << c.text;
    // Unsupported comes only from that exact prefix; every other text is another kind.
    EXPECT_EQ(binary_error(c.text).is<PortError::Unsupported>(), c.text.starts_with("Unsupported ARM64 build ID"));
  }
}

}  // namespace
}  // namespace dizoda
