/*
 * Tests the WBY archive reader: range reads from a scrambled WAD, the name-hash index that
 * open_wad and load_wad_index build, the model archive directory read from a .dir and .img pair,
 * and opening a WAD stored inside an APK's ZIP. Each WbyApk here is backed by a TestSource, so a
 * test can count reads, see the largest piece asked for, or raise a cancel flag during a read.
 * raw_apk builds a WbyApk without loading an index, so range reads can be tested alone, while
 * open_bytes goes through open_wad at offset 0. The testkit writers produce the WAD, IMG and ZIP
 * bytes.
 */
#include "wby/wby_archive.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/zip.h"
#include "testkit/tempdir.h"
#include "testkit/wby_writer.h"
#include "testkit/zip_writer.h"

namespace dizoda {
namespace {

using testkit::Bytes;

// A flag that is never raised, passed wherever a test does not exercise cancellation.
const CancelFlag kNoCancel{false};

std::string message(const PortError& e) { return e.message(); }

// Copies the characters only, with no terminating NUL, so sizes match the text length.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A WAD of given stored bytes and, optionally, a declared size larger than
// the bytes: reads past the bytes fail, so a test sees whether the reader
// asked for them.
class TestSource final : public WadSource {
 public:
  // With declared set, size() reports more than the stored bytes, so a range can pass the
  // archive's bounds check and still fail at the source.
  explicit TestSource(Bytes bytes, std::optional<uint64_t> declared = std::nullopt)
      : bytes_(std::move(bytes)), declared_(declared) {}
  uint64_t size() const override { return declared_.value_or(bytes_.size()); }
  // Counts every call and records the largest request before checking bounds, so refused reads are
  // counted too.
  std::expected<void, PortError> read(uint64_t offset, std::span<uint8_t> out) const override {
    ++reads;
    if (cancel_on_read) cancel_on_read->store(true);
    largest_read = std::max<uint64_t>(largest_read, out.size());
    // Comparing offset first and then out.size() against the bytes left never adds offset and
    // size, so a huge offset cannot wrap the check.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
      return std::unexpected(PortError::Io{IoError::message("short read")});
    }
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }
  // Mutable because read() is const, yet the tests must observe each call.
  mutable int reads = 0;
  mutable uint64_t largest_read = 0;
  CancelFlag* cancel_on_read = nullptr;  // set by the first read, as by another thread

 private:
  Bytes bytes_;
  std::optional<uint64_t> declared_;
};

// A WbyApk over the stored bytes without loading the index.
WbyApk raw_apk(std::unique_ptr<TestSource> source) {
  // wad_size is taken before the move, because source is empty afterwards; the index stays empty.
  WbyApk apk;
  apk.wad_size = source->size();
  apk.file = std::move(source);
  return apk;
}

WbyApk raw_apk(Bytes stored, std::optional<uint64_t> declared = std::nullopt) {
  return raw_apk(std::make_unique<TestSource>(std::move(stored), declared));
}

// The static_cast holds only because every apk passed here was made by raw_apk from a TestSource.
const TestSource& source_of(const WbyApk& apk) { return static_cast<const TestSource&>(*apk.file); }

// Copies the stored bytes into a fresh TestSource and opens it at WAD offset 0, loading the index.
std::expected<WbyApk, PortError> open_bytes(const Bytes& stored) {
  return open_wad(std::make_unique<TestSource>(stored), 0, kNoCancel);
}

// Folds success and failure into one string, so a single EXPECT_EQ checks both the outcome and the
// exact message.
std::string open_error(const testkit::WbyWadWriter& wad) {
  auto apk = open_bytes(wad.build(kWadScrambleKey));
  return apk ? "opened" : message(apk.error());
}

TEST(WbyArchive, NameHashIsTheUninvertedCrcOfTheLowerCasedName) {
  EXPECT_EQ(wad_name_hash(""), 0xFFFFFFFFu);
  // The upper-case spelling must give the same value, since names are lower-cased before hashing.
  EXPECT_EQ(wad_name_hash("abc"), 0xCADBBE3Du);
  EXPECT_EQ(wad_name_hash("ABC"), 0xCADBBE3Du);
  // Bytes of 0x80 and above are not folded: 0xC4 and 0xE4 stay apart.
  EXPECT_NE(wad_name_hash("\xC4"), wad_name_hash("\xE4"));
  // Each name, including mixed case and high bytes, must match the testkit's own implementation of
  // the hash.
  for (std::string_view name : {"models/nhb3.dir", "Textures_ETC/Peds/Cop_Body.pvr", "\xC4\xFF x"}) {
    EXPECT_EQ(wad_name_hash(name), testkit::wby_name_hash(name)) << name;
  }
}

TEST(WbyArchive, RangeReadsUnscrambleByAbsolutePosition) {
  // 300,001 bytes is not a whole number of 64 KiB pieces: 4 full pieces of 65,536 cover 262,144
  // bytes and a fifth piece reads the last 37,857.
  Bytes plain(300'001);
  // The pattern shifts every 512 bytes, so a piece read or unscrambled at the wrong position would
  // not match by chance.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  const WbyApk apk = raw_apk(testkit::WbyWadWriter::scrambled(plain, kWadScrambleKey));

  auto whole = read_apk_range(apk, 0, plain.size(), kNoCancel);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, plain);
  // Read in 64 KiB pieces into one buffer.
  EXPECT_EQ(source_of(apk).largest_read, kWadReadPiece);
  // Five reads for the five pieces traced above; no piece is read twice.
  EXPECT_EQ(source_of(apk).reads, 5);

  // Split at an odd position: the second half starts with the odd key byte.
  auto head = read_apk_range(apk, 0, 70'001, kNoCancel);
  auto tail = read_apk_range(apk, 70'001, plain.size() - 70'001, kNoCancel);
  ASSERT_TRUE(head && tail);
  // The joined halves equal the plain bytes only if each read unscrambled its bytes by absolute
  // WAD position rather than from the start of its own range.
  head->insert(head->end(), tail->begin(), tail->end());
  EXPECT_EQ(*head, plain);
}

TEST(WbyArchive, RangeBoundsAndCap) {
  // The WAD is 10 bytes longer than the cap, so a cap-sized read at offset 3 fits inside the
  // archive and only the length decides the next case.
  const WbyApk apk = raw_apk(Bytes(kMaxWadRange + 10, 0));
  const std::string outside = "WBY import: resource outside archive or too large";

  // Exactly kMaxWadRange is allowed; one byte more is refused.
  EXPECT_TRUE(read_apk_range(apk, 3, kMaxWadRange, kNoCancel));
  auto too_long = read_apk_range(apk, 0, kMaxWadRange + 1, kNoCancel);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(message(too_long.error()), outside);
  // An oversize read is reported as Unsupported, not as an I/O failure.
  EXPECT_TRUE(too_long.error().is<PortError::Unsupported>());

  EXPECT_TRUE(read_apk_range(apk, apk.wad_size - 4, 4, kNoCancel));
  // The last 4 bytes read fine; asking for 5 runs one byte past the end.
  auto past_end = read_apk_range(apk, apk.wad_size - 4, 5, kNoCancel);
  ASSERT_FALSE(past_end);
  EXPECT_EQ(message(past_end.error()), outside);
  // Offset UINT64_MAX with length 1 would wrap to 0 if the two were added; the expected error
  // shows the bound check does not wrap.
  auto far_past = read_apk_range(apk, UINT64_MAX, 1, kNoCancel);
  ASSERT_FALSE(far_past);
  EXPECT_EQ(message(far_past.error()), outside);

  // Length 0 at the very end reads nothing and does not look at the flag.
  const CancelFlag cancelled{true};
  auto empty = read_apk_range(apk, apk.wad_size, 0, cancelled);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(WbyArchive, RangeReadCancelAndIoFailures) {
  const CancelFlag cancelled{true};
  // 100 stored bytes but a declared size of 200: the range 50..150 passes the archive bound yet
  // the source cannot serve it.
  const WbyApk apk = raw_apk(Bytes(100, 0), 200);
  auto cancel = read_apk_range(apk, 0, 10, cancelled);
  ASSERT_FALSE(cancel);
  EXPECT_EQ(message(cancel.error()), "Cancelled.");
  // A flag raised beforehand is seen before any source read.
  EXPECT_EQ(source_of(apk).reads, 0);

  // A cancel that comes while a piece is read stops before the next piece.
  CancelFlag during{false};
  // Three full pieces; the first read raises the flag, so the check before the second piece stops
  // the loop and exactly one read happens.
  auto source = std::make_unique<TestSource>(Bytes(3 * kWadReadPiece, 0));
  source->cancel_on_read = &during;
  const WbyApk big = raw_apk(std::move(source));
  auto stopped = read_apk_range(big, 0, 3 * kWadReadPiece, during);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().is<PortError::Cancelled>());
  EXPECT_EQ(source_of(big).reads, 1);

  // The source's failure comes back unchanged.
  auto io = read_apk_range(apk, 50, 100, kNoCancel);
  ASSERT_FALSE(io);
  EXPECT_TRUE(io.error().is<PortError::Io>());
  EXPECT_EQ(message(io.error()), "short read");
}

TEST(WbyArchive, IndexRecordsFiles) {
  testkit::WbyWadWriter w;
  // Three directory entries are written as well, yet the index holds only the two files.
  w.add("data/default.ide", "peds\n").add("Anim/PED.ifp", "ANPK").directory_entries(3);
  auto apk = open_bytes(w.build(kWadScrambleKey));
  ASSERT_TRUE(apk) << message(apk.error());
  ASSERT_EQ(apk->index.size(), 2u);
  // The first file starts at the data start; the second follows 5 bytes later, since "peds\n" is 5
  // bytes.
  const uint64_t data = w.data_start();
  EXPECT_EQ(apk->index.at(wad_name_hash("data/default.ide")), (WadRange{data, 5}));
  // The index is keyed by the hash of the lower-cased name, so a file added as "Anim/PED.ifp" is
  // found under "anim/ped.ifp".
  EXPECT_EQ(apk->index.at(wad_name_hash("anim/ped.ifp")), (WadRange{data + 5, 4}));

  // read_wad_file folds the requested name too, so any spelling of the case finds the file.
  auto file = read_wad_file(*apk, "ANIM/ped.IFP", kNoCancel);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, text_bytes("ANPK"));
  auto missing = read_wad_file(*apk, "Data/Missing.ide", kNoCancel);
  ASSERT_FALSE(missing);
  // The message keeps the name as the caller spelled it.
  EXPECT_EQ(message(missing.error()), "WBY import: APK is missing Data/Missing.ide");

  // A wrong key garbles the header.
  EXPECT_FALSE(open_bytes(w.build({0, 0})));
}

TEST(WbyArchive, IndexHeaderAndCountLimits) {
  const std::string header = "WBY import: unsupported WAD header";
  // Each call changes one of the three header values written by default; every variant is refused
  // with the same message.
  EXPECT_EQ(open_error(testkit::WbyWadWriter().header("DAWK", 1, 1)), header);
  EXPECT_EQ(open_error(testkit::WbyWadWriter().header("DAWL", 2, 1)), header);
  EXPECT_EQ(open_error(testkit::WbyWadWriter().header("DAWL", 1, 0)), header);

  // 65,536 directory entries still open; a count of 65,537, for directories or for files, is
  // refused before any table is read.
  EXPECT_EQ(open_error(testkit::WbyWadWriter().directory_entries(65536)), "opened");
  EXPECT_EQ(open_error(testkit::WbyWadWriter().directory_count(65537)), "WBY import: invalid directory count");
  EXPECT_EQ(open_error(testkit::WbyWadWriter().file_count(65537)), "WBY import: invalid file count");

  testkit::WbyWadWriter full;
  // Hashes 0 to 65,535 are all distinct, so the full index keeps every record.
  for (uint32_t i = 0; i < 65536; ++i) full.add_record({.hash = i});
  auto apk = open_bytes(full.build(kWadScrambleKey));
  ASSERT_TRUE(apk) << message(apk.error());
  EXPECT_EQ(apk->index.size(), 65536u);

  // Tables that run past the WAD's end.
  const std::string outside = "WBY import: resource outside archive or too large";
  Bytes whole = testkit::WbyWadWriter().add("a", "x").build(kWadScrambleKey);
  // Cuts at 11 bytes, at 2,050 bytes and at 2,103 bytes, one byte short of the 2,104-byte
  // single-record WAD; each leaves a table running past the end.
  EXPECT_EQ(message(open_bytes(Bytes(whole.begin(), whole.begin() + 11)).error()), outside);
  EXPECT_EQ(message(open_bytes(Bytes(whole.begin(), whole.begin() + 2050)).error()), outside);
  EXPECT_EQ(message(open_bytes(Bytes(whole.begin(), whole.begin() + 2056 + 47)).error()), outside);
  // A file count of 1 with no record written leaves the file table short.
  EXPECT_EQ(open_error(testkit::WbyWadWriter().file_count(1)), outside);
}

TEST(WbyArchive, IndexRejectsBadRecords) {
  struct Case {
    const char* what;
    testkit::WbyWadRecord record;
  };
  // The WAD of one record is 2056 + 48 = 2104 bytes long.
  const Case cases[] = {
      {"offset past the end", {.hash = 1, .offset = 2105}},
      {"size past the end", {.hash = 1, .offset = 2000, .size = 105, .size_again = 105}},
      {"huge size", {.hash = 1, .offset = 8, .size = UINT64_MAX, .size_again = UINT64_MAX}},
      {"second size differs", {.hash = 1, .offset = 0, .size = 4, .size_again = 5}},
      {"non-zero tail", {.hash = 1, .offset = 0, .size = 4, .size_again = 4, .zero = 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open_error(testkit::WbyWadWriter().add_record(c.record)),
              "WBY import: invalid or unsupported archive entry")
        << c.what;
  }
  // Offset 2104 with size 0 lies exactly at the end and is accepted, as is 4 + 2100 = 2104 on the
  // next line.
  EXPECT_EQ(open_error(testkit::WbyWadWriter().add_record({.hash = 1, .offset = 2104})), "opened");
  EXPECT_EQ(open_error(testkit::WbyWadWriter().add_record({.hash = 1, .offset = 4, .size = 2100, .size_again = 2100})),
            "opened");
  // Equal ranges do not make a repeated hash acceptable.
  EXPECT_EQ(open_error(testkit::WbyWadWriter().add_record({.hash = 7}).add_record({.hash = 7})),
            "WBY import: invalid or unsupported archive entry");
}

TEST(WbyArchive, CraftedSizesFailWithoutReadingOrAllocating) {
  // A WAD that declares 1 TiB: records may point far into it, but a read
  // over 32 MiB is refused before anything is allocated or read.
  testkit::WbyWadWriter w;
  // Offset 1 GiB and size 512 GiB both fit inside the declared 1 TiB, so the index accepts the
  // record, though the stored bytes hold only the tables.
  w.add_record({.hash = wad_name_hash("huge"), .offset = 1ull << 30, .size = 1ull << 39, .size_again = 1ull << 39});
  WbyApk apk = raw_apk(w.build(kWadScrambleKey), 1ull << 40);
  // The index load reads only the tables, which lie within the stored bytes.
  ASSERT_TRUE(load_wad_index(apk, kNoCancel));
  // Reads are counted here so the check below shows that refusing the huge file made no further
  // source read.
  const int reads = source_of(apk).reads;
  auto huge = read_wad_file(apk, "huge", kNoCancel);
  ASSERT_FALSE(huge);
  EXPECT_EQ(message(huge.error()), "WBY import: resource outside archive or too large");
  EXPECT_EQ(source_of(apk).reads, reads);
}

// A WAD with the model archive's table and the archive itself.
WbyApk img_apk(const testkit::WbyImgWriter& img, bool with_img = true) {
  // "other" comes first so the archive does not sit at the start of the file data, and the .img is
  // added in upper case to show the lookup folds case.
  testkit::WbyWadWriter w;
  w.add("other", "0123456").add("models/nhb3.dir", img.dir());
  if (with_img) w.add("MODELS/NHB3.IMG", img.img());
  auto apk = open_bytes(w.build(kWadScrambleKey));
  // Thrown, a failed open fails the calling test instead of going on without an archive.
  if (!apk) throw std::runtime_error(message(apk.error()));
  return std::move(*apk);
}

// Returns "read" on success, in the same style as open_error.
std::string img_error(const testkit::WbyImgWriter& img) {
  auto dir = read_img_directory(img_apk(img), kNoCancel);
  return dir ? "read" : message(dir.error());
}

TEST(WbyArchive, ImgDirectoryMapsLowerCaseNamesToWadRanges) {
  testkit::WbyImgWriter img;
  // 3,000 bytes take two sectors in the directory, so entry sizes are whole sectors, not the bytes
  // written.
  const Bytes model(3000, 0x41);
  img.add("PLAYER.DFF", model).add("biked.ifp", text_bytes("ANPK"));
  img.add_entry("exactly_twenty_four_byte", 0, 3);  // fills the field, no NUL; ends at the archive's end
  const WbyApk apk = img_apk(img);
  auto dir = read_img_directory(apk, kNoCancel);
  ASSERT_TRUE(dir) << message(dir.error());
  ASSERT_EQ(dir->size(), 3u);

  const WadRange archive = apk.index.at(wad_name_hash("models/nhb3.img"));
  // Directory offsets come back as WAD offsets: the first entry starts at the archive's own
  // offset.
  EXPECT_EQ(dir->at("player.dff"), (WadRange{archive.offset, 2 * testkit::kWbySector}));
  // biked.ifp follows at sector 2, right after the model's two sectors.
  EXPECT_EQ(dir->at("biked.ifp"), (WadRange{archive.offset + 2 * testkit::kWbySector, testkit::kWbySector}));
  // A name filling all 24 bytes of the field, with no NUL, is read whole.
  EXPECT_EQ(dir->at("exactly_twenty_four_byte").size, 3 * testkit::kWbySector);

  const WadRange player = dir->at("player.dff");
  auto bytes = read_apk_range(apk, player.offset, player.size, kNoCancel);
  ASSERT_TRUE(bytes);
  // Only the model's 3,000 bytes are compared; the rest of the range is sector padding.
  EXPECT_TRUE(std::equal(model.begin(), model.end(), bytes->begin()));

  // A directory with no entries reads as an empty map, not as a failure.
  EXPECT_EQ(img_error(testkit::WbyImgWriter()), "read");
}

TEST(WbyArchive, ImgDirectoryFailures) {
  const std::string bad_entry = "WBY import: invalid or duplicate IMG entry";
  const Bytes one_sector(1, 0);
  struct Case {
    const char* what;
    testkit::WbyImgWriter img;
    std::string error;
  };
  std::vector<Case> cases;
  // The names collide after lower-casing, so the second entry is a duplicate.
  cases.push_back({"names differ in case only", testkit::WbyImgWriter().add("cop.dff", one_sector).add("COP.dff", one_sector),
                   bad_entry});
  // The archive holds one sector, from "a"; "b" at sector 0 with two sectors ends one sector past
  // it.
  cases.push_back({"one sector past the end", testkit::WbyImgWriter().add("a", one_sector).add_entry("b", 0, 2), bad_entry});
  // Sector 2 lies past a one-sector archive even with a count of 0.
  cases.push_back({"start past the end", testkit::WbyImgWriter().add("a", one_sector).add_entry("b", 2, 0), bad_entry});
  cases.push_back({"huge sector count", testkit::WbyImgWriter().add("a", one_sector).add_entry("b", 0, 0xFFFFFFFF),
                   bad_entry});
  // Bytes after the NUL in the name field are still checked as UTF-8.
  cases.push_back({"bad UTF-8 after the NUL", testkit::WbyImgWriter().add_entry(std::string("a\0\xFF", 3), 0, 0),
                   "WBY import: invalid IMG filename"});
  for (const Case& c : cases) EXPECT_EQ(img_error(c.img), c.error) << c.what;

  // The table must be whole entries.
  testkit::WbyWadWriter w;
  // A 33-byte table is not a whole number of entries, so it is refused even though the .img
  // exists.
  w.add("models/nhb3.dir", Bytes(33, 0)).add("models/nhb3.img", Bytes());
  auto apk = open_bytes(w.build(kWadScrambleKey));
  ASSERT_TRUE(apk);
  EXPECT_EQ(message(read_img_directory(*apk, kNoCancel).error()), "WBY import: invalid IMG directory");

  // Without the .img file the message uses the short name, while a missing .dir below names the
  // full path.
  auto no_img = read_img_directory(img_apk(testkit::WbyImgWriter(), false), kNoCancel);
  ASSERT_FALSE(no_img);
  EXPECT_EQ(message(no_img.error()), "WBY import: missing nhb3.img");

  testkit::WbyWadWriter no_dir;
  no_dir.add("models/nhb3.img", Bytes());
  auto apk2 = open_bytes(no_dir.build(kWadScrambleKey));
  ASSERT_TRUE(apk2);
  EXPECT_EQ(message(read_img_directory(*apk2, kNoCancel).error()), "WBY import: APK is missing models/nhb3.dir");
}

TEST(WbyArchive, OpensTheStoredWadInsideAnApk) {
  testkit::WbyWadWriter w;
  w.add("data/default.ide", "peds\nend\n");
  const Bytes wad = w.build(kWadScrambleKey);
  testkit::ZipWriter zip;
  // The deflated manifest comes first, so the WAD is ZIP entry 1.
  zip.add({.name = "AndroidManifest.xml", .data = text_bytes("manifest"), .deflate = true});
  // Three bytes of local extra field move the data past where the local header and name alone
  // would end; wad_offset must follow the real data start.
  zip.add({.name = "assets/data_main.wad", .data = wad, .local_extra = Bytes(3, 0)});
  const testkit::ZipOutput out = zip.build();
  testkit::TempDir dir;
  const auto path = dir.write("wby.apk", out.bytes);

  auto archive = ZipArchive::open_file(path);
  ASSERT_TRUE(archive);
  auto apk = open_apk_wad(std::move(*archive), 1, kNoCancel);
  ASSERT_TRUE(apk) << message(apk.error());
  EXPECT_EQ(apk->wad_offset, out.data_offsets[1]);
  EXPECT_EQ(apk->wad_size, wad.size());
  auto ide = read_wad_file(*apk, "data/default.ide", kNoCancel);
  ASSERT_TRUE(ide);
  EXPECT_EQ(*ide, text_bytes("peds\nend\n"));

  // A deflated WAD cannot be read in place.
  testkit::ZipWriter deflated;
  // The same WAD, deflated, is refused because it cannot be read in place.
  deflated.add({.name = "assets/data_main.wad", .data = wad, .deflate = true});
  auto zipped = ZipArchive::open_memory(deflated.bytes());
  ASSERT_TRUE(zipped);
  auto refused = open_apk_wad(std::move(*zipped), 0, kNoCancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "WBY import: data_main.wad must be stored without ZIP compression");

  // The index load sees the cancel flag.
  auto again = ZipArchive::open_file(path);
  ASSERT_TRUE(again);
  const CancelFlag cancelled{true};
  // The flag is raised before the call, and the index load reports Cancelled instead of returning
  // an archive.
  auto cancel = open_apk_wad(std::move(*again), 1, cancelled);
  ASSERT_FALSE(cancel);
  EXPECT_TRUE(cancel.error().is<PortError::Cancelled>());
}

}  // namespace
}  // namespace dizoda
