/*
 * Tests the ZIP reader against archives built by ZipWriter, by the zip command and by aapt. Every
 * parameterised case runs twice, once read from a file and once from memory. Good archives must
 * give each entry's name, data offset and bytes, both read whole and streamed in chunks. A table
 * of broken archives fixes for each where it fails (opening, opening the entry, or reading) and
 * with which text. Further cases refuse entries that share bytes or whose local header names them
 * differently, and check the whole-read cap and file errors.
 */
#include "base/zip.h"

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/port_error.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"
#include "testkit/zip_writer.h"

namespace dizoda {
namespace {

using testkit::Bytes;
using testkit::to_bytes;
using testkit::ZipWriter;

// Where ZipReaderTest reads an archive from; the parameter of every TEST_P here.
enum class From { File, Memory };

// The external tools run inside cwd, so names stored by "zip -r ." are relative to it. A run is
// stopped after 60 seconds.
testkit::RunOptions in_dir(const std::filesystem::path& cwd) {
  testkit::RunOptions options;
  options.cwd = cwd;
  options.timeout = std::chrono::seconds(60);
  return options;
}

std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads an entry through the stream in chunks of the given size, as the
// asset copy does; the error text when the read fails.
std::expected<std::string, std::string> stream(const ZipArchive& zip, size_t index, size_t chunk) {
  // Reads until read returns 0. The first failed read ends the loop with that error's text, and an
  // entry that cannot be opened gives its description instead.
  auto reader = zip.open_entry(index);
  if (!reader) return std::unexpected(reader.error().description());
  std::string out;
  std::vector<uint8_t> buf(chunk);
  for (;;) {
    auto n = reader->read(buf);
    if (!n) return std::unexpected(n.error().text());
    if (*n == 0) return out;
    out.append(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(*n));
  }
}

class ZipReaderTest : public ::testing::TestWithParam<From> {
 protected:
  // From::File writes the bytes to archive.zip first, so both sources read the same archive.
  std::expected<ZipArchive, ZipError> open(const Bytes& bytes) {
    if (GetParam() == From::Memory) return ZipArchive::open_memory(bytes);
    return ZipArchive::open_file(dir_.write("archive.zip", bytes));
  }
  std::expected<ZipArchive, ZipError> open(const std::filesystem::path& path) {
    if (GetParam() == From::Memory) return ZipArchive::open_memory(testkit::read_file(path));
    return ZipArchive::open_file(path);
  }
  // Every entry, read whole and streamed in odd-sized chunks, matches the file beside it.
  void expect_matches_files(const ZipArchive& zip, const std::filesystem::path& root) {
    // Folders are skipped. Each file is read whole under a 16 MiB cap and streamed in 4093-byte
    // chunks, an odd size so chunk edges fall at uneven places. Its declared size must match too.
    for (size_t i = 0; i < zip.size(); ++i) {
      const ZipEntry& e = zip.entry(i);
      if (e.is_dir()) continue;
      const std::string want = testkit::read_text(root / e.name);
      auto all = zip.read_all(i, 1 << 24);
      ASSERT_TRUE(all) << e.name << ": " << all.error().description();
      EXPECT_EQ(as_text(*all), want) << e.name;
      auto streamed = stream(zip, i, 4093);
      ASSERT_TRUE(streamed) << e.name << ": " << streamed.error();
      EXPECT_EQ(*streamed, want) << e.name;
      EXPECT_EQ(e.uncompressed_size, want.size());
    }
  }
  testkit::TempDir dir_;
};

// Names the two instances File and Memory in the test output.
INSTANTIATE_TEST_SUITE_P(Sources, ZipReaderTest, ::testing::Values(From::File, From::Memory),
                         [](const auto& info) { return info.param == From::File ? "File" : "Memory"; });

TEST_P(ZipReaderTest, ReadsEveryKindOfEntryTheWriterMakes) {
  const std::string big(300000, 'q');
  // 13 entries: stored and deflated data, a folder, a link, names with and without the UTF-8 flag,
  // a name with a NUL byte, path-like names, a duplicated name, and empty entries of both methods.
  const auto out = ZipWriter()
                       .stored("plain.txt", "hello")
                       .deflated("assets/big.txt", big)
                       .dir("assets/sub/")
                       .symlink("assets/link", "plain.txt")
                       .add({.name = "caf\xC3\xA9", .data = to_bytes("utf8"), .utf8_flag = true})
                       .add({.name = "\x80\xE1", .data = to_bytes("dos")})  // code page 437, no flag
                       .add({.name = std::string("nul\0byte", 8), .data = to_bytes("nul")})
                       .stored("../escape", "up")
                       .stored("/abs", "root")
                       .stored("dup", "first")
                       .deflated("dup", "second")
                       .stored("empty", "")
                       .deflated("empty.z", "")
                       .build();
  auto zip = open(out.bytes);
  ASSERT_TRUE(zip) << zip.error().description();
  ASSERT_EQ(zip->size(), 13u);

  // Expected names in directory order. The unflagged name is read as code page 437 and given in
  // UTF-8, and "../escape" and "/abs" come back as stored rather than refused.
  const std::vector<std::string> names = {"plain.txt", "assets/big.txt", "assets/sub/", "assets/link", "caf\xC3\xA9",
                                          "\xC3\x87\xC3\x9F", std::string("nul\0byte", 8), "../escape", "/abs",
                                          "dup", "dup", "empty", "empty.z"};
  // A folder reads as empty and a link as its target text.
  const std::vector<std::string> contents = {"hello", big, "", "plain.txt", "utf8", "dos", "nul", "up", "root",
                                             "first", "second", "", ""};
  for (size_t i = 0; i < zip->size(); ++i) {
    const ZipEntry& e = zip->entry(i);
    EXPECT_EQ(e.name, names[i]);
    // data_offset must agree with where the writer placed each entry's data.
    EXPECT_EQ(zip->data_offset(i), out.data_offsets[i]);
    auto all = zip->read_all(i, 1 << 20);
    ASSERT_TRUE(all) << e.name << ": " << all.error().description();
    EXPECT_EQ(as_text(*all), contents[i]);
    // Chunks of 1 and 7 bytes cross every boundary in the data; 65536 takes these small entries in
    // one call.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{65536}}) {
      auto streamed = stream(*zip, i, chunk);
      ASSERT_TRUE(streamed) << streamed.error();
      EXPECT_EQ(*streamed, contents[i]);
    }
  }
  // raw_name keeps the stored bytes of the unflagged name.
  EXPECT_EQ(zip->entry(5).raw_name, "\x80\xE1");
  EXPECT_TRUE(zip->entry(2).is_dir());
  EXPECT_TRUE(zip->entry(3).is_symlink());
  // The Unix mode sits in the high 16 bits: 0120000 marks a link and 0777 gives its permissions.
  EXPECT_EQ(zip->entry(3).external_attributes, 0120777u << 16);
  EXPECT_FALSE(zip->entry(0).is_symlink());
  EXPECT_EQ(zip->entry(1).method, kZipDeflated);
  // find gives the first of equal names, compares case-sensitively, and matches a name containing
  // a NUL byte in full.
  EXPECT_EQ(zip->find("dup"), 9u);  // the first of equal names
  EXPECT_EQ(zip->find("DUP"), std::nullopt);
  EXPECT_EQ(zip->find(std::string("nul\0byte", 8)), 6u);
  EXPECT_EQ(zip->open_entry("missing").error().description(), "specified file not found in archive");
}

TEST_P(ZipReaderTest, ReadsArchivesOfTheZipTool) {
  TESTKIT_REQUIRE_TOOLS("zip");
  testkit::TempDir src;
  src.write("top.txt", std::string(50000, 'a') + "end");
  src.write("nested/deeper/data.bin", std::string("\x00\x01\x02\xFF", 4));
  src.write("nested/empty.txt", "");
  // -r adds the folders as entries, giving two folder entries beside the three files. -0 in the
  // next run stores instead of deflating.
  auto made = testkit::run({"zip", "-q", "-r", (dir_ / "deflated.zip").string(), "."}, in_dir(src.path()));
  ASSERT_TRUE(made.ok()) << made.err;
  made = testkit::run({"zip", "-q", "-0", "-r", (dir_ / "stored.zip").string(), "."}, in_dir(src.path()));
  ASSERT_TRUE(made.ok()) << made.err;

  for (const char* name : {"deflated.zip", "stored.zip"}) {
    auto zip = open(dir_ / name);
    ASSERT_TRUE(zip) << zip.error().description();
    EXPECT_EQ(zip->size(), 5u);  // three files and two folders
    expect_matches_files(*zip, src.path());
  }

  // Writing into a pipe, zip gives the sizes in a data descriptor after the data.
  auto options = in_dir(dir_.path());
  options.stdin_text = std::string(20000, 'p');
  // "zip - -" reads its one entry from stdin and writes the archive to stdout, which cat takes
  // through a pipe. 0x0008 is general-purpose bit 3, the data-descriptor flag.
  made = testkit::run({"sh", "-c", "zip -q - - | cat > piped.zip"}, options);
  ASSERT_TRUE(made.ok()) << made.err;
  auto zip = open(dir_ / "piped.zip");
  ASSERT_TRUE(zip) << zip.error().description();
  ASSERT_EQ(zip->size(), 1u);
  EXPECT_NE(zip->entry(0).flags & 0x0008, 0);
  EXPECT_EQ(as_text(*zip->read_all(0, 1 << 20)), options.stdin_text);

  // A whole tree into a pipe: a descriptor lies between each entry's data and the next header.
  made = testkit::run({"sh", "-c", "zip -q -r - . | cat > '" + (dir_ / "piped_tree.zip").string() + "'"},
                      in_dir(src.path()));
  ASSERT_TRUE(made.ok()) << made.err;
  auto tree = open(dir_ / "piped_tree.zip");
  ASSERT_TRUE(tree) << tree.error().description();
  ASSERT_EQ(tree->size(), 5u);
  EXPECT_NE(tree->entry(0).flags & 0x0008, 0);
  expect_matches_files(*tree, src.path());
}

TEST_P(ZipReaderTest, ReadsAnApkMadeByAapt) {
  const std::filesystem::path framework = "/usr/share/android-framework-res/framework-res.apk";
  TESTKIT_REQUIRE_TOOLS("aapt", framework.string());
  testkit::TempDir src;
  src.write("AndroidManifest.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"com.example.zip\"\n"
            "    android:versionName=\"1.2.3\" android:versionCode=\"1\"><application android:label=\"t\"/></manifest>\n");
  std::string noise;
  // A linear congruential generator, taking the top byte of each step, gives bytes that do not
  // compress, so aapt stores game.pak.
  for (uint32_t x = 1; noise.size() < 100000;) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  src.write("assets/game.pak", noise);                 // does not compress: aapt stores it
  src.write("assets/pic.png", "not really a picture");  // stored by its extension
  src.write("assets/sub/text.txt", std::string(200000, 't'));
  src.write("lib/arm64-v8a/libGame.so", std::string(5000, '\0'));
  const auto apk = dir_ / "game.apk";
  // package compiles the manifest and packs the assets; add then appends the library as a further
  // entry.
  auto made = testkit::run({"aapt", "package", "-f", "-M", "AndroidManifest.xml", "-A", "assets", "-I",
                            framework.string(), "-F", apk.string()},
                           in_dir(src.path()));
  ASSERT_TRUE(made.ok()) << made.out << made.err;
  made = testkit::run({"aapt", "add", apk.string(), "lib/arm64-v8a/libGame.so"}, in_dir(src.path()));
  ASSERT_TRUE(made.ok()) << made.out << made.err;

  auto zip = open(apk);
  ASSERT_TRUE(zip) << zip.error().description();
  // The manifest, three assets and the library make five entries, with no folder entries.
  ASSERT_EQ(zip->size(), 5u);
  auto manifest = zip->find("AndroidManifest.xml");
  ASSERT_TRUE(manifest);
  auto bytes = zip->read_all(*manifest, 1 << 20);
  ASSERT_TRUE(bytes);
  // The compiled manifest has 0x03 at byte 0 and 0x08 at byte 2, not the source text, which is why
  // it is skipped in the byte comparison below.
  ASSERT_GE(bytes->size(), 4u);
  EXPECT_EQ((*bytes)[0], 0x03);  // compiled to binary XML
  EXPECT_EQ((*bytes)[2], 0x08);
  int stored = 0;
  for (size_t i = 0; i < zip->size(); ++i) {
    if (zip->entry(i).name == "AndroidManifest.xml") continue;
    stored += zip->entry(i).method == kZipStored;
    const std::string want = testkit::read_text(src.path() / zip->entry(i).name);
    EXPECT_EQ(as_text(*zip->read_all(i, 1 << 20)), want) << zip->entry(i).name;
    EXPECT_EQ(*stream(*zip, i, 65536), want);
  }
  // At least one entry is stored, so the stored path is exercised on an archive ZipWriter did not
  // make.
  EXPECT_GE(stored, 1);
  EXPECT_TRUE(zip->find("lib/arm64-v8a/libGame.so"));
}

TEST_P(ZipReaderTest, Zip64RecordsAndAFakeEndRecordInTheComment) {
  // The comment holds an end-record signature, which the reader must not take for the real end
  // record.
  const std::string fake_end = "PK\x05\x06 not the end";
  auto zip = open(ZipWriter()
                      .add({.name = "big", .data = to_bytes(std::string(70000, 'z')), .deflate = true, .zip64 = true})
                      .add({.name = "small", .data = to_bytes("s"), .zip64 = true})
                      .zip64_end()
                      .comment(fake_end)
                      .bytes());
  ASSERT_TRUE(zip) << zip.error().description();
  ASSERT_EQ(zip->size(), 2u);
  EXPECT_EQ(zip->comment(), fake_end);
  // The size comes from the ZIP64 extra field.
  EXPECT_EQ(zip->entry(0).uncompressed_size, 70000u);
  EXPECT_EQ(as_text(*zip->read_all(0, 1 << 20)), std::string(70000, 'z'));
  EXPECT_EQ(as_text(*zip->read_all(1, 1 << 20)), "s");
}

TEST_P(ZipReaderTest, StoredRangesAreReadInPlace) {
  auto zip = open(ZipWriter().stored("wad", "0123456789").deflated("packed", "0123456789").bytes());
  ASSERT_TRUE(zip);
  std::vector<uint8_t> buf(4);
  // read_stored fills the whole buffer starting at the given offset into a stored entry's data:
  // offset 3 with a 4-byte buffer gives bytes 3..6.
  ASSERT_TRUE(zip->read_stored(0, 3, buf));
  EXPECT_EQ(as_text(buf), "3456");
  // Offset 6 ends exactly at the entry's tenth byte and is allowed.
  ASSERT_TRUE(zip->read_stored(0, 6, buf));
  EXPECT_EQ(as_text(buf), "6789");
  // Offset 7 would need an eleventh byte. An offset near UINT64_MAX, where offset plus length
  // wraps around, is refused with the same text.
  EXPECT_EQ(zip->read_stored(0, 7, buf).error().description(), "Range lies outside the entry");
  EXPECT_EQ(zip->read_stored(0, UINT64_MAX - 1, buf).error().description(), "Range lies outside the entry");
  // Ranges are read in place only from stored entries.
  EXPECT_EQ(zip->read_stored(1, 0, buf).error().description(), "unsupported Zip archive: Entry is compressed");
}

// ---- Broken archives ----

enum class Stage { Open, OpenEntry, Read };

// One broken archive: how to build it, the stage where it must fail, and the text expected there.
struct BrokenCase {
  const char* what;
  std::function<Bytes()> make;
  Stage stage;
  std::string text;  // the reader's description
};

// Writes the given bytes over a copy of the archive from offset at onward; .at throws if the patch
// runs past the end.
Bytes patched(testkit::ZipOutput out, uint64_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.bytes.at(at++) = b;
  return out.bytes;
}

// Repetitive text, so its deflated form is much shorter than the data.
const Bytes kLine = to_bytes("a line of text that deflate can squeeze. a line of text that deflate can squeeze.");

std::vector<BrokenCase> broken_cases() {
  // The last entry is the one examined; its central header starts 47 bytes into the directory.
  const auto two = [] { return ZipWriter().stored("a", "alpha").deflated("b", "beta beta beta beta").build(); };
  // A central header's 46 fixed bytes plus the first entry's one-letter name.
  constexpr uint64_t kSecond = 46 + 1;
  // Wraps a single-entry spec in a builder, so each case makes fresh bytes when run.
  const auto one = [](testkit::ZipEntrySpec spec) { return [spec] { return ZipWriter().add(spec).bytes(); }; };
  Bytes cut = testkit::raw_deflate(kLine);
  // Keeps only the first half of kLine's raw deflate stream.
  cut.resize(cut.size() / 2);
  // The central header patches target byte 1 of the signature, the local header offset at 42, and
  // the compressed size at 20, the last two set far past the file's end. Bad methods, flags and
  // sizes fail only when the entry is opened; bad data fails only while reading.
  return {
      {"not a zip", [] { return to_bytes("just some text, not an archive at all"); }, Stage::Open,
       "invalid Zip archive: Could not find EOCD"},
      {"empty file", [] { return Bytes{}; }, Stage::Open, "invalid Zip archive: Could not find EOCD"},
      {"truncated file",
       [&] {
         Bytes b = two().bytes;
         // Cutting 10 bytes takes off the tail of the end record, so no complete end record is
         // found.
         b.resize(b.size() - 10);
         return b;
       },
       Stage::Open, "invalid Zip archive: Could not find EOCD"},
      {"second disk", [] { return ZipWriter().stored("a", "x").end_overrides({.disk = 1}).bytes(); }, Stage::Open,
       "unsupported Zip archive: Multi-disk ZIP files are not supported"},
      {"damaged central header", [&] { auto o = two(); return patched(o, o.cd_offset + kSecond + 1, {'X'}); },
       Stage::Open, "invalid Zip archive: Invalid Central Directory header"},
      {"directory past the end", [] { return ZipWriter().stored("a", "x").end_overrides({.cd_offset = 1u << 30}).bytes(); },
       Stage::Open, "invalid Zip archive: Invalid central directory size or offset"},
      {"more entries than the directory holds",
       [] { return ZipWriter().stored("a", "x").end_overrides({.entries = 1000}).bytes(); }, Stage::Open,
       "invalid Zip archive: Invalid central directory size or offset"},
      {"ZIP64 locator pointing at nothing",
       [] {
         auto o = ZipWriter().stored("a", "x").zip64_end().build();
         // The locator's eight-byte record offset starts 12 bytes before the end record. Putting
         // 0x40 into its fourth byte makes it 0x40000000, far past this small archive.
         return patched(o, o.eocd_offset - 12, {0, 0, 0, 0x40});
       },
       Stage::Open, "invalid Zip archive: Invalid ZIP64 end of central directory record"},
      {"ZIP64 extra field too short",
       [] {
         auto o = ZipWriter().add({.name = "a", .data = to_bytes("x"), .zip64 = true}).build();
         // 46 + 1 lands just past the central header and its name, on the extra field; + 2 reaches
         // the field's length, which is set to 8.
         return patched(o, o.cd_offset + 46 + 1 + 2, {8});  // the field holds one value of three
       },
       Stage::Open, "invalid Zip archive: Invalid ZIP64 extra field"},
      // Every local header is read and checked when the archive is opened.
      {"damaged local header", [&] { auto o = two(); return patched(o, o.local_offsets[1], {'X'}); }, Stage::Open,
       "invalid Zip archive: Invalid local file header"},
      {"local header past the end",
       [&] { auto o = two(); return patched(o, o.cd_offset + kSecond + 42, {0xF0, 0xFF, 0xFF, 0x7F}); }, Stage::Open,
       "invalid Zip archive: Invalid local file header"},
      {"data past the end", [&] { auto o = two(); return patched(o, o.cd_offset + kSecond + 20, {0xFF, 0xFF, 0xFF, 0x7F}); },
       Stage::Open, "invalid Zip archive: Entry data extends past the end of the archive"},
      {"unknown method", one({.name = "a", .data = to_bytes("x"), .method = 14}), Stage::OpenEntry,
       "compression method not supported: 14"},
      {"encrypted", one({.name = "a", .data = to_bytes("x"), .flags = 1}), Stage::OpenEntry,
       "unsupported Zip archive: Encrypted files are not supported"},
      {"2^63 bytes declared, deflated",
       one({.name = "a", .data = kLine, .deflate = true, .declared_size = 1ull << 63, .zip64 = true}),
       Stage::OpenEntry, "invalid Zip archive: Invalid entry size"},
      {"2^63 bytes declared, stored", one({.name = "a", .data = kLine, .declared_size = 1ull << 63, .zip64 = true}),
       Stage::OpenEntry, "invalid Zip archive: Invalid entry size"},
      {"stored sizes differ", one({.name = "a", .data = kLine, .declared_size = 3}), Stage::OpenEntry,
       "invalid Zip archive: Invalid entry size"},
      {"wrong CRC, stored", one({.name = "a", .data = kLine, .crc = 1}), Stage::Read, "Invalid checksum"},
      {"wrong CRC, deflated", one({.name = "a", .data = kLine, .deflate = true, .crc = 1}), Stage::Read,
       "Invalid checksum"},
      {"wrong CRC, empty entry", one({.name = "a", .crc = 1}), Stage::Read, "Invalid checksum"},
      {"broken deflate data", one({.name = "a", .data = kLine, .deflate = true, .raw_data = Bytes(40, 0xFF)}),
       Stage::Read, "Corrupt deflate stream"},
      {"deflate data cut short", one({.name = "a", .data = kLine, .deflate = true, .raw_data = cut}), Stage::Read,
       "Corrupt deflate stream"},
      {"inflates past its declared size",
       one({.name = "a", .data = Bytes(1 << 20, 0), .deflate = true, .declared_size = 10}), Stage::Read,
       "Entry data does not match its declared size"},
      {"inflates short of its declared size",
       one({.name = "a", .data = kLine, .deflate = true, .declared_size = kLine.size() + 1}), Stage::Read,
       "Entry data does not match its declared size"},
  };
}

TEST_P(ZipReaderTest, BrokenArchivesFailAtTheirStageWithTheirText) {
  for (const BrokenCase& c : broken_cases()) {
    SCOPED_TRACE(c.what);
    auto zip = open(c.make());
    // An opening failure also maps through PortError::from_zip into the APK sentence that wraps
    // the reader's text.
    if (c.stage == Stage::Open) {
      ASSERT_FALSE(zip);
      EXPECT_EQ(zip.error().description(), c.text);
      EXPECT_EQ(PortError::from_zip(zip.error()).message(), "This file could not be opened as an APK (" + c.text + ").");
      continue;
    }
    ASSERT_TRUE(zip) << zip.error().description();
    const size_t last = zip->size() - 1;
    // Opening succeeds, but open_entry and read_all on the last entry both fail with the same
    // text.
    if (c.stage == Stage::OpenEntry) {
      ASSERT_FALSE(zip->open_entry(last));
      EXPECT_EQ(zip->open_entry(last).error().description(), c.text);
      EXPECT_EQ(zip->read_all(last, 1 << 20).error().description(), c.text);
      continue;
    }
    // Bad data shows only while reading, as an I/O failure, before the end is reported.
    for (size_t chunk : {size_t{3}, size_t{1 << 16}}) {
      auto reader = zip->open_entry(last);
      ASSERT_TRUE(reader);
      std::vector<uint8_t> buf(chunk);
      uint64_t total = 0;
      std::expected<size_t, IoError> n;
      while ((n = reader->read(buf)) && *n > 0) total += *n;
      ASSERT_FALSE(n) << "the entry ended without an error";
      EXPECT_EQ(n.error().text(), c.text);
      // Whatever came out before the error never exceeds the declared size.
      EXPECT_LE(total, zip->entry(last).uncompressed_size);
      EXPECT_FALSE(reader->read(buf));  // the error stays
    }
    // Read whole, the same fault maps to an Io PortError carrying only the bare text.
    auto all = zip->read_all(last, 1 << 20);
    ASSERT_FALSE(all);
    const PortError e = PortError::from_zip(all.error());
    EXPECT_TRUE(e.is<PortError::Io>());
    EXPECT_EQ(e.message(), c.text);
  }
}

// Each entry's bytes, from its local header to the end of its data, belong
// to it alone, and its local header carries its name: a directory that lists
// one entry's data many times is refused, however the entries are named.
TEST_P(ZipReaderTest, EntriesThatShareBytesOrDisagreeWithTheirLocalNameAreRefused) {
  // "a" holds bytes 0..36 (its data from 31), "b" begins at 36.
  const auto two = [] { return ZipWriter().stored("a", "alpha").stored("b", "beta").build(); };
  // Adds a third central record with the given name, pointing at offset 0 where "a" already lies,
  // with no local header of its own.
  const auto with_copy = [](std::string name) {
    return ZipWriter().stored("a", "alpha").stored("b", "beta").add(
        {.name = std::move(name), .data = to_bytes("alpha"), .central_only_at = 0});
  };
  const auto deflated = [] { return ZipWriter().deflated("a", as_text(kLine)).stored("b", "beta").build(); };
  const auto o = two();
  const auto d = deflated();
  // A compressed size that carries "a"'s deflated data one byte past the start of "b"'s local
  // header.
  const uint32_t d_reach = static_cast<uint32_t>(d.local_offsets[1] - d.data_offsets[0] + 1);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string_view detail;
  };
  // Byte 30 of b's local header is its name and byte 26 its name length. cd_offset + 20 is a's
  // compressed size; for the stored case, 24 is its uncompressed size. Setting both to 6 instead
  // of 5 ends the data at 37, one byte into b at 36. Byte 28 of a's local header is its extra
  // length, and 1 moves the data to 32..37.
  const Case cases[] = {
      {"local name in another letter case", patched(o, o.local_offsets[1] + 30, {'B'}), zip_text::kLocalNameMismatch},
      {"local name a byte longer", patched(o, o.local_offsets[1] + 26, {2}), zip_text::kLocalNameMismatch},
      {"a second name for one entry's data", with_copy("c").bytes(), zip_text::kLocalNameMismatch},
      {"one entry listed twice, apart in the directory", with_copy("a").bytes(), zip_text::kOverlappingEntries},
      {"stored data running a byte into the next header", patched(o, o.cd_offset + 20, {6, 0, 0, 0, 6}),
       zip_text::kOverlappingEntries},
      {"a local extra field pushing the data into the next header", patched(o, o.local_offsets[0] + 28, {1}),
       zip_text::kOverlappingEntries},
      {"deflated data running a byte into the next header",
       patched(d, d.cd_offset + 20, {static_cast<uint8_t>(d_reach), static_cast<uint8_t>(d_reach >> 8), 0, 0}),
       zip_text::kOverlappingEntries},
  };
  for (const Case& c : cases) {
    auto zip = open(c.bytes);
    // Each name mismatch or shared byte fails the open with its own detail text.
    EXPECT_EQ(zip ? "opened" : zip.error().description(), "invalid Zip archive: " + std::string(c.detail)) << c.what;
  }

  // The data starts where the local header's own lengths say, and entries
  // that touch without sharing a byte are apart.
  const auto padded = ZipWriter().add({.name = "a", .data = to_bytes("alpha"), .local_extra = Bytes(3, 0)})
                          .stored("b", "beta")
                          .build();
  auto zip = open(padded.bytes);
  ASSERT_TRUE(zip) << zip.error().description();
  // Three extra bytes in the local header move the data start, and the reader follows them.
  EXPECT_EQ(zip->data_offset(0), padded.data_offsets[0]);
  EXPECT_EQ(as_text(*zip->read_all(1, 100)), "beta");

  // The directory may list the entries in another order than their data.
  constexpr size_t kRecord = 46 + 1;  // a central header and its one-letter name
  // The two 47-byte records make up the whole directory.
  ASSERT_EQ(o.cd_size, 2 * kRecord);
  Bytes swapped = o.bytes;
  const auto cd = swapped.begin() + static_cast<ptrdiff_t>(o.cd_offset);
  // Swaps the two records, so b is listed first though its data comes second.
  std::rotate(cd, cd + kRecord, cd + 2 * kRecord);
  auto reordered = open(swapped);
  ASSERT_TRUE(reordered) << reordered.error().description();
  const std::pair<std::string, std::string> listed[] = {{"b", "beta"}, {"a", "alpha"}};
  for (size_t i = 0; i < std::size(listed); ++i) {
    EXPECT_EQ(reordered->entry(i).name, listed[i].first);
    auto all = reordered->read_all(i, 100);
    ASSERT_TRUE(all) << all.error().description();
    EXPECT_EQ(as_text(*all), listed[i].second);
  }
}

TEST_P(ZipReaderTest, LargeEntryIsStreamedButNotReadWholeOverTheCap) {
  // 4 MiB of zeros deflate to under 10000 bytes. read_all refuses by the uncompressed size against
  // its 1 MiB cap, while streaming in 1 MiB chunks reads all of it.
  const Bytes zeros(4 << 20, 0);
  auto zip = open(ZipWriter().add({.name = "zeros", .data = zeros, .deflate = true}).bytes());
  ASSERT_TRUE(zip);
  EXPECT_LT(zip->entry(0).compressed_size, 10000u);
  EXPECT_EQ(zip->read_all(0, 1 << 20).error().description(), "Entry is too large to read into memory");
  auto streamed = stream(*zip, 0, 1 << 20);
  ASSERT_TRUE(streamed) << streamed.error();
  EXPECT_EQ(streamed->size(), zeros.size());
}

TEST(ZipFile, MissingFileAndFolderAreSystemErrors) {
  testkit::TempDir dir;
  // open_file passes on the system error's text and number, and the error is of kind Io.
  EXPECT_EQ(ZipArchive::open_file(dir / "none.apk").error().description(), "No such file or directory (os error 2)");
  EXPECT_EQ(ZipArchive::open_file(dir.path()).error().description(), "Is a directory (os error 21)");
  EXPECT_EQ(ZipArchive::open_file(dir / "none.apk").error().kind(), ZipError::Kind::Io);
}

TEST(ZipFile, FileThatShrinksAfterOpeningFailsWhileReading) {
  testkit::TempDir dir;
  const auto path = dir.write("a.zip", ZipWriter().stored("a", std::string(100000, 'a')).stored("b", "b").bytes());
  auto zip = ZipArchive::open_file(path);
  ASSERT_TRUE(zip);
  // The file is cut to 5000 bytes after opening, well inside a's 100000 bytes of data. The open
  // has already succeeded, so the stream runs into the end of the file.
  std::filesystem::resize_file(path, 5000);
  auto streamed = stream(*zip, 0, 65536);
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error(), "Unexpected end of file");
}

}  // namespace
}  // namespace dizoda
