/*
 * Tests parse_manifest on both compiled binary manifests and plain text XML manifests. Binary
 * inputs are assembled from testkit's axml writers, plus local helpers that forge chunk headers,
 * string pools and UTF-16 string data with chosen fields, so each case damages one field at a
 * time. The binary tests cover both string encodings with long lengths, how attribute records map
 * to the package and version name, the walk over chunks to the first manifest element, the exact
 * error text for each kind of damage and which error wins when several apply, and a budget on
 * decoded strings. The text tests cover reading the root element's attributes and refusing XML
 * that is not plain, well-formed UTF-8. A fixture compiled by aapt is read, and when the recorded
 * tools match, it is rebuilt byte for byte.
 */
#include "apk/manifest.h"

#include <gtest/gtest.h>

#include <iostream>

#include "testkit/axml_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"
#include "testkit/zip_writer.h"

namespace dizoda {
namespace {

using testkit::AxmlRecord;
using testkit::Bytes;
using testkit::ByteWriter;
using testkit::kAxmlNone;
using testkit::to_bytes;
namespace text = manifest_text;
using namespace std::literals;

// The framework resources aapt needs to build the fixture; the rebuild test requires this path
// along with the tools.
const std::filesystem::path kFramework = "/usr/share/android-framework-res/framework-res.apk";

std::filesystem::path fixture_dir() { return testkit::source_dir() / "testkit/fixtures/manifest"; }

// The pool most cases share, and the records of a complete <manifest>.
enum : uint32_t { kManifest, kPackage, kVersionName, kNs, kPkgValue, kVersionValue, kOther };
// Order must follow the enum above, so kManifest names index 0 and kOther names index 6,
// "application"; records refer to strings by these constants.
const std::vector<std::string> kStrings = {"manifest", "package", "versionName", std::string(kAndroidNamespace),
                                           "com.x",    "1.0",     "application"};
Bytes pool() { return testkit::axml_string_pool(kStrings); }
// The package record has no namespace while versionName is in the Android namespace, as the
// namespace cases below require.
const std::vector<AxmlRecord> kRecords = {{.ns = kAxmlNone, .name = kPackage, .raw_value = kPkgValue},
                                          {.ns = kNs, .name = kVersionName, .raw_value = kVersionValue}};
Bytes manifest_element(const std::vector<AxmlRecord>& records = kRecords, testkit::AxmlElementLayout layout = {}) {
  return testkit::axml_start_element(kAxmlNone, kManifest, records, layout);
}

// A string pool chunk with chosen header fields, offsets and string data.
Bytes raw_pool(const std::vector<uint32_t>& offsets, const Bytes& data, uint32_t flags = 0,
               uint16_t header_size = 28, std::optional<uint32_t> count = std::nullopt) {
  // After the chunk header: string count, a style count of 0, flags, the start of string data and
  // a styles start of 0; string data begins right after the header and the offset table.
  ByteWriter rest;
  // The count defaults to the number of offsets but can be forced larger to make the offset table
  // run past the chunk.
  rest.u32(count.value_or(static_cast<uint32_t>(offsets.size()))).u32(0).u32(flags);
  rest.u32(static_cast<uint32_t>(header_size + 4 * offsets.size())).u32(0);
  // A header wider than 28 bytes is padded with zeros before the offset table, and the string data
  // start moves with it.
  if (header_size > 28) rest.zeros(header_size - 28);
  for (uint32_t o : offsets) rest.u32(o);
  rest.bytes(data);
  return testkit::axml_chunk(testkit::kAxmlStringPool, header_size, rest.data());
}

// Strings of a raw pool, each as its length fields and bytes.
Bytes utf16_data(std::initializer_list<std::u16string_view> strings) {
  ByteWriter w;
  for (auto s : strings) {
    // One 16-bit length unit and no terminator, so each string must be shorter than 0x8000 units.
    w.u16(static_cast<uint16_t>(s.size()));
    for (char16_t u : s) w.u16(u);
  }
  return w.take();
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A chunk or file header: type, header size, total size, then zero bytes to fill out a wider
// header.
Bytes header_with(uint16_t type, uint16_t header_size, uint32_t total, size_t padding = 0) {
  ByteWriter w;
  w.u16(type).u16(header_size).u32(total).zeros(padding);
  return w.take();
}

// Renders a success as its values and a failure as its text, so one string comparison checks
// either and shows it when wrong.
std::string describe(const std::expected<ManifestInfo, std::string>& r) {
  if (!r) return "error: " + r.error();
  return "package=" + r->package.value_or("<none>") + " version=" + r->version_name.value_or("<none>");
}

// The checked-in manifest compiled by aapt must read as the game's package and version name.
TEST(BinaryManifest, AaptFixtureReadsAsTheGame) {
  const Bytes bytes = testkit::read_file(fixture_dir() / "AndroidManifest.bin");
  auto info = parse_manifest(bytes);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->package, "com.brightforgegames.nhbzoq");
  EXPECT_EQ(info->version_name, "4.4.243");
}

// The checked-in bytes are what build.sh makes; aapt stamps the framework's
// version into them, so they match exactly only with the recorded packages.
TEST(BinaryManifest, AaptFixtureIsRebuiltFromItsSource) {
  TESTKIT_REQUIRE_TOOLS("aapt", "unzip", kFramework.string());
  testkit::TempDir out;
  // build.sh writes both the compiled manifest and tools.txt into the output directory.
  auto made = testkit::run({"sh", (fixture_dir() / "build.sh").string(), out.path().string()});
  ASSERT_TRUE(made.ok()) << made.out << made.err;
  const Bytes rebuilt = testkit::read_file(out / "AndroidManifest.bin");
  auto info = parse_manifest(rebuilt);
  ASSERT_TRUE(info) << info.error();
  // The values are checked before any skip, so a rebuild with other tool versions still has to
  // parse correctly.
  EXPECT_EQ(*info, (ManifestInfo{"com.brightforgegames.nhbzoq", "4.4.243"}));
  const std::string tools = testkit::read_text(out / "tools.txt");
  const std::string fixture_tools = testkit::read_text(fixture_dir() / "tools.txt");
  if (tools != fixture_tools) {
    // Said on standard output too: the brief test output hides skip reasons.
    const std::string note = "skipped the byte-for-byte comparison of the rebuilt manifest: made with\n" + tools +
                             "\nbut the fixture with\n" + fixture_tools + "\n";
    std::cout << note;
    GTEST_SKIP() << note;
  }
  // Reached only when the tool versions match, so a difference here means the fixture no longer
  // matches its source.
  EXPECT_EQ(rebuilt, testkit::read_file(fixture_dir() / "AndroidManifest.bin")) << "run build.sh and check in the result";
}

TEST(BinaryManifest, ReadsBothStringEncodingsWithLongAndNonAsciiStrings) {
  // Over 0x7FFF UTF-16 units and over 0x7F UTF-8 bytes need the two-part
  // length forms; a UTF-8 pool holds at most 0x7FFF bytes per string.
  const std::string mid_version = std::string(200, 'v') + "\xC3\xA9\xF0\x9F\x98\x80";  // é and an astral character
  for (bool utf8 : {false, true}) {
    // Each encoding is tried just past its short length form: 0x8001 units for UTF-16, and the
    // UTF-8 maximum of 0x7FFF bytes.
    const std::string long_package(utf8 ? 0x7FFF : 0x8001, 'p');
    for (const auto& [package, version] : {std::pair{std::string("com.example"), std::string("1.2")},
                                           std::pair{long_package, mid_version}}) {
      auto info = parse_manifest(testkit::binary_manifest(package, version, utf8));
      ASSERT_TRUE(info) << info.error();
      // EXPECT_TRUE instead of EXPECT_EQ keeps a string of tens of thousands of characters out of
      // the failure message.
      EXPECT_TRUE(info->package == package) << "utf8=" << utf8 << " package of " << package.size() << " bytes";
      EXPECT_EQ(info->version_name, version) << "utf8=" << utf8;
    }
  }
}

TEST(BinaryManifest, AttributeValuesAndTheirKeys) {
  struct Case {
    const char* what;
    std::vector<AxmlRecord> records;
    std::optional<std::string> package;
    std::optional<std::string> version;
  };
  // Integer types print as unsigned decimal, so 0xFFFFFFFF gives 4294967295; a string type without
  // a raw value reads the string its data indexes; a raw value wins over typed data; a namespace
  // must match exactly; of two records with one key the later is kept.
  const Case cases[] = {
      {"both values", kRecords, "com.x", "1.0"},
      {"no attributes", {}, std::nullopt, std::nullopt},
      {"integer typed version",
       {{.ns = kNs, .name = kVersionName, .type = testkit::kAxmlTypeIntDec, .data = 42}},
       std::nullopt,
       "42"},
      {"integer zero and the largest word",
       {{.ns = kAxmlNone, .name = kPackage, .type = 0x11, .data = 0},
        {.ns = kNs, .name = kVersionName, .type = 0x10, .data = 0xFFFFFFFF}},
       "0",
       "4294967295"},
      {"string type without raw value takes the data index",
       {{.ns = kNs, .name = kVersionName, .type = testkit::kAxmlTypeString, .data = kPkgValue}},
       std::nullopt,
       "com.x"},
      {"raw value wins over typed data",
       {{.ns = kNs, .name = kVersionName, .raw_value = kVersionValue, .type = 0x10, .data = 7}},
       std::nullopt,
       "1.0"},
      {"package in a namespace is not the package",
       {{.ns = kNs, .name = kPackage, .raw_value = kPkgValue}},
       std::nullopt,
       std::nullopt},
      {"versionName without namespace is not the version",
       {{.ns = kAxmlNone, .name = kVersionName, .raw_value = kVersionValue}},
       std::nullopt,
       std::nullopt},
      {"a later record with the same key replaces the earlier",
       {{.ns = kAxmlNone, .name = kPackage, .raw_value = kPkgValue},
        {.ns = kAxmlNone, .name = kPackage, .raw_value = kOther}},
       "application",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case shares the common pool and one manifest element that holds the case's records.
    auto info = parse_manifest(testkit::axml_file({pool(), manifest_element(c.records)}));
    ASSERT_TRUE(info) << c.what << ": " << info.error();
    EXPECT_EQ(info->package, c.package) << c.what;
    EXPECT_EQ(info->version_name, c.version) << c.what;
  }
}

TEST(BinaryManifest, WalksChunksToTheFirstManifestElement) {
  const Bytes other_element = testkit::axml_start_element(kAxmlNone, kOther, kRecords);
  // A chunk the walk has to step over by its declared size before reaching the pool.
  const Bytes unknown_chunk = testkit::axml_chunk(0x0180, 8, to_bytes("\x1b\x02\x01\x01"sv));
  // A start-element header with a header size below 8; it fails only if the walk reads it.
  const Bytes broken_chunk = header_with(0x0102, 4, 2);
  // A second pool whose first three strings are the names the element below uses, so the package
  // read is "second" only when this pool replaces the first.
  const Bytes second_pool = testkit::axml_string_pool({"manifest", "package", "second"});
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::string> package;
  };
  const Case cases[] = {
      {"other chunks and elements before it are skipped",
       testkit::axml_file({unknown_chunk, pool(), other_element, manifest_element()}),
       "com.x"},
      {"of two pools only the second counts",
       testkit::axml_file({pool(), second_pool,
                           testkit::axml_start_element(kAxmlNone, 0, {{.ns = kAxmlNone, .name = 1, .raw_value = 2}})}),
       "second"},
      {"damaged chunks after it are never read",
       testkit::axml_file({pool(), manifest_element(), broken_chunk, to_bytes("xyz"sv)}),
       "com.x"},
      {"a wider file header moves the first chunk",
       [] {
         // A 12-byte file header with 4 bytes of padding, so the first chunk starts at offset 12.
         Bytes b = cat({header_with(3, 12, 0, 4), pool(), manifest_element()});
         // The total size is patched in afterwards as the low two bytes of the size field, which
         // suffices while the file stays below 65536 bytes.
         b[4] = static_cast<uint8_t>(b.size());
         b[5] = static_cast<uint8_t>(b.size() >> 8);
         return b;
       }(),
       "com.x"},
  };
  for (const Case& c : cases) {
    auto info = parse_manifest(c.bytes);
    ASSERT_TRUE(info) << c.what << ": " << info.error();
    EXPECT_EQ(info->package, c.package) << c.what;
  }
}

// Every refusal, and for inputs with several faults the one that is reported.
TEST(BinaryManifest, DamagedInputGivesItsExactText) {
  const Bytes good_pool = pool();
  const Bytes element = manifest_element();
  auto file = [](std::initializer_list<Bytes> chunks) { return testkit::axml_file(chunks); };
  // A pool whose only string is "manifest", then the chosen broken string.
  auto pool_with = [](const Bytes& data, std::vector<uint32_t> offsets, uint32_t flags = 0) {
    return raw_pool(offsets, data, flags);
  };
  // UTF-16 pool data with "manifest" at offset 0; after is where the case's broken second string
  // begins, hence the offsets 0 and after.
  const Bytes manifest16 = utf16_data({u"manifest"});
  const uint32_t after = static_cast<uint32_t>(manifest16.size());
  auto with_second = [&](const Bytes& extra, uint32_t flags = 0) {
    return file({pool_with(cat({manifest16, extra}), {0, after}, flags), element});
  };
  // A UTF-8 "manifest" with its two length bytes in front; with_second8 sets flag 0x100 to mark
  // the pool as UTF-8.
  const Bytes manifest8 = cat({to_bytes("\x08\x08" "manifest"sv)});
  auto with_second8 = [&](const Bytes& extra) {
    return file({raw_pool({0, static_cast<uint32_t>(manifest8.size())}, cat({manifest8, extra}), 0x100), element});
  };
  // A raw value index of 99 lies beyond the seven shared strings.
  const Bytes bad_record_index = manifest_element({{.ns = kAxmlNone, .name = kPackage, .raw_value = 99}});

  struct Case {
    const char* what;
    Bytes bytes;
    std::string_view error;
  };
  // Input too short for a header is kMalformed before its type is judged; a pool chunk under 28
  // bytes is kMalformed even when its header size is also bad; strings are decoded in index order,
  // so the first bad string decides; in an element the attribute size is checked before any
  // record, and a bad index in an earlier record is reported before a later truncated one.
  const std::vector<Case> cases = {
      // form and file header
      {"empty", {}, text::kMalformed},
      {"white space only is binary and too short", to_bytes(" \t\r\n\f"sv), text::kMalformed},
      {"shorter than a header, wrong type too", to_bytes("\x07\x00\x08\x00\x07\x00\x00"sv), text::kMalformed},
      {"byte-order mark before text", to_bytes("\xEF\xBB\xBF<manifest package=\"a\"/>"sv), text::kBadHeader},
      {"wrong type", header_with(2, 8, 8), text::kBadHeader},
      {"header size below 8", header_with(3, 7, 8), text::kBadHeader},
      {"total size short of the buffer", cat({file({good_pool, element}), Bytes(4, 0)}), text::kBadHeader},
      {"total size past the buffer", header_with(3, 8, 9), text::kBadHeader},
      {"header only", header_with(3, 8, 8), text::kNoManifest},
      {"header size reaches the end", header_with(3, 16, 16, 8), text::kNoManifest},
      // chunks
      {"fewer than 8 bytes left for a chunk", file({good_pool, Bytes(7, 0)}), text::kMalformed},
      {"chunk header size below 8", file({header_with(0x0180, 7, 8)}), text::kBadChunk},
      {"chunk size below its header size", file({header_with(0x0180, 12, 10, 4)}), text::kBadChunk},
      {"chunk ends past the buffer", file({header_with(0x0180, 8, 12)}), text::kBadChunk},
      {"broken chunk header before the element", file({good_pool, header_with(1, 8, 4), element}), text::kBadChunk},
      {"no element", file({good_pool}), text::kNoManifest},
      {"only other elements", file({good_pool, testkit::axml_start_element(kAxmlNone, kOther, {})}),
       text::kNoManifest},
      // string pool
      {"pool chunk below 28 bytes wins over its header size",
       file({testkit::axml_chunk(1, 8, Bytes(16, 0)), element}), text::kMalformed},
      {"pool header size below 28", file({raw_pool({}, Bytes(8, 0), 0, 24), element}), text::kBadStringPool},
      {"offset table past the chunk", file({raw_pool({0}, {}, 0, 28, 3), element}), text::kBadStringPool},
      {"UTF-16 length field outside the chunk", file({raw_pool({0, 2}, to_bytes("\x00\x00\x00"sv), 0), element}),
       text::kMalformed},
      {"UTF-16 long length's second half outside",
       with_second(to_bytes("\x00\x80"sv)), text::kMalformed},
      {"UTF-16 text past the chunk", with_second(to_bytes("\x05\x00" "a\0b\0"sv)), text::kTruncatedString},
      {"UTF-16 long length past the chunk", with_second(to_bytes("\x00\x80\x01\x00"sv)), text::kTruncatedString},
      {"UTF-16 unpaired high surrogate", with_second(utf16_data({u"a\xD800"})), text::kMalformed},
      {"UTF-16 unpaired low surrogate", with_second(utf16_data({u"\xDC00"})), text::kMalformed},
      {"UTF-16 high surrogate before a letter", with_second(utf16_data({u"\xD800x"})), text::kMalformed},
      {"UTF-8 length byte outside the chunk", with_second8(to_bytes("\x81"sv)), text::kMalformed},
      {"UTF-8 two-byte length past the chunk", with_second8(to_bytes("\x01\x81\x00\x00"sv)), text::kTruncatedString},
      {"UTF-8 text past the chunk", with_second8(to_bytes("\x04\x04" "ab"sv)), text::kTruncatedString},
      {"UTF-8 overlong slash", with_second8(to_bytes("\x01\x02\xC0\xAF"sv)), text::kMalformed},
      {"UTF-8 encoded surrogate", with_second8(to_bytes("\x01\x03\xED\xA0\x80\x00"sv)), text::kMalformed},
      {"strings fail in index order: truncated first",
       file({raw_pool({0, 4}, to_bytes("\x10\x00" "a\0" "\x00\xD8"sv), 0), element}), text::kTruncatedString},
      {"strings fail in index order: malformed first",
       file({raw_pool({0, 4}, to_bytes("\x01\x00\x00\xD8" "\x10\x00"sv), 0), element}), text::kMalformed},
      {"pool after the element", file({element, good_pool}), text::kMalformed},
      // start element
      {"element too short for its fields",
       file({good_pool, testkit::axml_chunk(0x0102, 16, Bytes(8 + 13, 0))}), text::kMalformed},
      {"element name beyond the strings", file({good_pool, testkit::axml_start_element(kAxmlNone, 7, {})}),
       text::kMalformed},
      {"attribute size below 20", file({good_pool, manifest_element({}, {.attribute_size = 19})}),
       text::kBadAttributes},
      {"attribute size checked before any record",
       file({good_pool, manifest_element({}, {.attribute_start = 9000, .attribute_size = 16, .attribute_count = 1})}),
       text::kBadAttributes},
      {"record past the chunk", file({good_pool, manifest_element(kRecords, {.attribute_count = 3})}),
       text::kTruncatedAttribute},
      {"record start past the chunk",
       file({good_pool, manifest_element({}, {.attribute_start = 60000, .attribute_count = 1})}),
       text::kTruncatedAttribute},
      {"raw value index beyond the strings", file({good_pool, bad_record_index}), text::kMalformed},
      {"string data index beyond the strings",
       file({good_pool, manifest_element({{.ns = kAxmlNone, .name = kPackage, .type = 3, .data = 7}})}),
       text::kMalformed},
      {"namespace index beyond the strings",
       file({good_pool, manifest_element({{.ns = 7, .name = kPackage, .raw_value = kPkgValue}})}), text::kMalformed},
      {"name index beyond the strings",
       file({good_pool, manifest_element({{.ns = kAxmlNone, .name = 7, .raw_value = kPkgValue}})}), text::kMalformed},
      {"a bad record before a truncated one",
       file({good_pool, manifest_element({{.ns = kAxmlNone, .name = 7}}, {.attribute_count = 5})}), text::kMalformed},
  };
  for (const Case& c : cases) {
    // A parse that wrongly succeeds is shown with its package and version in the failure message.
    EXPECT_EQ(describe(parse_manifest(c.bytes)), "error: " + std::string(c.error)) << c.what;
  }
}

TEST(BinaryManifest, StringsSharingOneLongTextAreHeldToABudget) {
  // 30,000 offsets to one 30,000-unit string would decode to 900 MB.
  const size_t count = 30000;
  ByteWriter data;
  data.u16(static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) data.u16('x');
  // Every offset is 0, so all 30,000 entries share the one long string.
  const Bytes bytes = testkit::axml_file({raw_pool(std::vector<uint32_t>(count, 0), data.data()), manifest_element()});
  // The decoding budget makes this pool a bad string pool rather than a request for hundreds of
  // megabytes.
  EXPECT_EQ(describe(parse_manifest(bytes)), "error: " + std::string(text::kBadStringPool));

  // A pool of many distinct strings within the budget is fine.
  std::vector<std::string> strings = kStrings;
  // Twenty thousand short, distinct strings after the shared seven, so the shared indexes stay
  // valid.
  for (size_t i = 0; i < 20000; ++i) strings.push_back("s" + std::to_string(i));
  // The manifest element still resolves through the shared indexes, so the large pool is read
  // whole.
  auto info = parse_manifest(testkit::axml_file({testkit::axml_string_pool(strings, true), manifest_element()}));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->package, "com.x");
}

TEST(TextManifest, ReadsTheRootElementsAttributes) {
  struct Case {
    const char* what;
    std::string xml;
    std::optional<std::string> package;
    std::optional<std::string> version;
  };
  // Binds the android prefix to the Android namespace for the cases that need it.
  const std::string ns = "xmlns:android=\"" + std::string(kAndroidNamespace) + "\"";
  // The root element is read whatever its name; package counts with or without a prefix and the
  // first occurrence wins, while versionName counts only under a prefix bound to the Android
  // namespace; references are resolved, child elements are ignored, and a declared encoding does
  // not change how bytes are read.
  const Case cases[] = {
      {"declaration and both values",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<manifest " + ns +
           " package=\"com.x\" android:versionName=\"1.0\"><application/></manifest>",
       "com.x", "1.0"},
      {"blank lines before the root", "\n\n  \t\r\n<manifest " + ns + " package=\"p\" android:versionName=\"v\"/>",
       "p", "v"},
      {"a root of another name is read", "<other " + ns + " package=\"p\" android:versionName=\"v\"/>", "p", "v"},
      {"package with a prefix counts; the first one wins",
       "<manifest " + ns + " android:package=\"first\" package=\"second\"/>", "first", std::nullopt},
      {"versionName needs the Android namespace",
       "<manifest xmlns:a=\"urn:other\" a:versionName=\"1\" versionName=\"2\"/>", std::nullopt, std::nullopt},
      {"another prefix bound to the Android namespace",
       "<manifest xmlns:x=\"" + std::string(kAndroidNamespace) + "\" x:versionName=\"9\"/>", std::nullopt, "9"},
      {"references are resolved", "<manifest package=\"a&amp;b&#x41;&lt;\"/>", "a&bA<", std::nullopt},
      {"child elements are not read", "<manifest><uses-sdk package=\"child\"/></manifest>", std::nullopt,
       std::nullopt},
      {"a declared encoding does not change UTF-8 bytes",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><manifest package=\"\xC3\xA9\"/>", "\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) {
    auto info = parse_manifest(to_bytes(c.xml));
    ASSERT_TRUE(info) << c.what << ": " << info.error();
    EXPECT_EQ(info->package, c.package) << c.what;
    EXPECT_EQ(info->version_name, c.version) << c.what;
  }
}

TEST(TextManifest, RefusesWhatIsNotPlainWellFormedUtf8Xml) {
  // Each of these must be refused as malformed: an unclosed root, invalid or overlong UTF-8, a
  // document type, an entity it declares or one never declared, an unbound prefix, a declaration
  // after other text, and a second root element.
  const char* cases[] = {
      "<manifest package=\"p\">",                                     // not closed
      "<manifest package=\"\xFF\"/>",                                 // not UTF-8
      "<manifest package=\"\xC0\xAF\"/>",                             // overlong form
      "<!DOCTYPE manifest><manifest package=\"p\"/>",                 // document type
      "<!DOCTYPE m [<!ENTITY e \"x\">]><manifest package=\"&e;\"/>",  // entities need one
      "<manifest package=\"&undefined;\"/>",
      "<manifest a:package=\"p\"/>",  // unbound prefix
      "\n<?xml version=\"1.0\"?><manifest/>",  // declaration not at the start
      "<manifest/><second/>",
  };
  for (const char* xml : cases) {
    EXPECT_EQ(describe(parse_manifest(to_bytes(xml))), "error: " + std::string(text::kMalformed)) << xml;
  }
}

}  // namespace
}  // namespace dizoda
