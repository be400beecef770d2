// The UI font without a GL context: the WOFF2 reader and its refusals, face
// loading, measuring, the text decoding and case mapping, and where glyph
// bitmaps go in the atlas pages.
#include "engine/uifont.h"

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/woff2_pack.h"

using Bytes = std::vector<uint8_t>;
using UiFont::Woff2Result;
using woff2pack::tag;

namespace {

// Reference fonts are read from these system paths; readFile records a failure when one is
// missing, and the test then goes on with empty bytes.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kInterRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
constexpr int kQuick = 1;  // brotli quality where packing speed matters more than size

// Reads the whole file as raw bytes. A stream that failed to open yields no characters, so the
// result is empty rather than an exception.
Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Appends v most significant byte first, so 0x01020304 becomes 01 02 03 04. This is the byte order
// of both WOFF2 and sfnt headers.
void put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// Big-endian readers with no bounds check: callers must make sure that four or two bytes lie at p.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A WOFF2 file from hand-made directory bytes, for the refusal cases.
struct RawWoff2 {
  uint32_t signature = tag("wOF2");
  uint32_t flavor = tag("OTTO");
  // Written as the header's 16-bit table count, apart from the directory bytes, so a case can
  // claim more entries than the directory holds.
  int count = 0;
  Bytes directory;
  Bytes stream;  // already compressed
  int64_t compressedLength = -1;  // the stream's size unless set

  // Appends one directory entry: the flags byte, a 4-byte tag only when the low six bits are 63,
  // then the length as a variable-length base-128 number. The flag's top two bits carry the
  // transform version. Returns itself so that entries chain.
  RawWoff2& entry(uint8_t flags, uint32_t length, uint32_t explicitTag = 0) {
    directory.push_back(flags);
    if ((flags & 0x3F) == 0x3F) put32(directory, explicitTag);
    woff2pack::putBase128(directory, length);
    ++count;
    return *this;
  }
  // Appends hand-written directory bytes and counts them as the given number of entries, for
  // directories that end mid-entry or hold malformed lengths.
  RawWoff2& raw(Bytes bytes, int entries) {
    directory.insert(directory.end(), bytes.begin(), bytes.end());
    count += entries;
    return *this;
  }
  // Lays out the 48-byte WOFF2 header, then the directory, then the stream. Only the signature,
  // flavor, table count and compressed size are set; every other header field is zero.
  Bytes bytes() const {
    Bytes out;
    put32(out, signature);
    put32(out, flavor);
    put32(out, 0);
    out.push_back(uint8_t(count >> 8));
    out.push_back(uint8_t(count));
    // Zero-fills the bytes between the table count and offset 20, where the compressed-size field
    // goes.
    out.resize(20, 0);
    put32(out, uint32_t(compressedLength >= 0 ? compressedLength : int64_t(stream.size())));
    out.resize(48, 0);
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
  }
};

// cmap (3 bytes), glyf (5, null transform), loca (4, null transform) and an
// explicitly tagged table (2): a well-formed file of four tables.
RawWoff2 fourTables() {
  // Known-table indices 0, 10 and 11 name cmap, glyf and loca; 0xC0 sets transform version 3 on
  // glyf and loca. The 14-byte stream is the four tables' data back to back in directory order: 3
  // + 5 + 4 + 2.
  RawWoff2 w;
  w.entry(0, 3).entry(10 | 0xC0, 5).entry(11 | 0xC0, 4).entry(63, 2, tag("zzzz"));
  w.stream = woff2pack::compress({'c', 'm', 'p', 'g', 'l', 'y', 'f', 'X', 'l', 'o', 'c', 'a', 'z', 'z'});
  return w;
}

Woff2Result decode(const Bytes& file, Bytes& out) { return UiFont::woff2ToSfnt(file.data(), file.size(), out); }

// The checksums a font file's own table records carry, by tag.
std::map<uint32_t, uint32_t> recordChecksums(const Bytes& file) {
  std::map<uint32_t, uint32_t> sums;
  // An sfnt keeps its table count at offset 4 and 16-byte records from offset 12; each record
  // holds tag, checksum, offset and length, so the checksum sits 4 bytes after the tag.
  for (size_t i = 0, n = be16(&file[4]); i < n; ++i) sums[be32(&file[12 + 16 * i])] = be32(&file[16 + 16 * i]);
  return sums;
}

// The rebuilt sfnt holds exactly the original's tables, in tag order, on
// 4-byte boundaries with zero fill, and records whose checksums agree with
// those the font's makers wrote (head's differs by its adjustment field).
void expectSameFont(const Bytes& sfnt, const Bytes& original) {
  const auto want = woff2pack::readSfnt(original);
  ASSERT_TRUE(want) << want.error();
  const auto got = woff2pack::readSfnt(sfnt);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->flavor, want->flavor);
  const size_t n = want->tables.size();
  ASSERT_EQ(got->tables.size(), n);

  // e becomes floor(log2 n). For n = 17: e = 4, searchRange 256, entrySelector 4, rangeShift 272 -
  // 256 = 16. For n = 4: e = 2 and rangeShift is 0.
  int e = 0;
  while ((2u << e) <= n) ++e;
  EXPECT_EQ(be16(&sfnt[6]), 16u << e);
  EXPECT_EQ(be16(&sfnt[8]), unsigned(e));
  EXPECT_EQ(be16(&sfnt[10]), 16 * n - (16u << e));

  std::map<uint32_t, Bytes> byTag;
  for (const auto& t : want->tables) byTag[t.tag] = t.data;
  const auto sums = recordChecksums(original);
  // Table data must start right after the header and the records, and each table must follow the
  // previous one's padded end.
  size_t offset = 12 + 16 * n;
  auto it = byTag.begin();
  // The map walks the tags in ascending order, and the rebuilt records must come in that same
  // order.
  for (size_t i = 0; i < n; ++i, ++it) {
    const uint8_t* rec = &sfnt[12 + 16 * i];
    ASSERT_EQ(be32(rec), it->first) << "records sorted by tag";
    EXPECT_EQ(be32(rec + 8), offset);
    EXPECT_EQ(got->tables[i].data, it->second);
    // Rounds the length up to a multiple of four, so a 5-byte table takes 8 bytes with 3 zero
    // bytes after it.
    const size_t padded = (it->second.size() + 3) & ~size_t(3);
    for (size_t k = it->second.size(); k < padded; ++k) EXPECT_EQ(sfnt[offset + k], 0);
    if (it->first != tag("head")) {
      EXPECT_EQ(be32(rec + 4), sums.at(it->first));
    }
    offset += padded;
  }
  // No bytes may follow the last padded table.
  EXPECT_EQ(sfnt.size(), offset);
}

}  // namespace

// ---------------------------------------------------------------------------
// WOFF2 reader

TEST(Woff2ToSfnt, RebuildsTrueTypeAndCffFonts) {
  // A TrueType font (glyf and loca with the null transform) packed here...
  const Bytes dejavu = readFile(kDejaVu);
  // Round trip: the system TrueType font is packed here at the quick quality and must decode back
  // to the same tables.
  const auto font = woff2pack::readSfnt(dejavu);
  ASSERT_TRUE(font) << font.error();
  Bytes sfnt;
  ASSERT_EQ(decode(woff2pack::encode(*font, kQuick), sfnt), Woff2Result::Ok);
  expectSameFont(sfnt, dejavu);

  // ...and the CFF face the game carries, packed at build time.
  ASSERT_EQ(UiFont::woff2ToSfnt(kUiFont_regular, kUiFont_regular_size, sfnt), Woff2Result::Ok);
  expectSameFont(sfnt, readFile(kInterRegular));
}

TEST(Woff2ToSfnt, KnownAndExplicitTags) {
  Bytes sfnt;
  // flavor comes from RawWoff2's default and must pass through unchanged. The explicitly tagged
  // table must come back under its own tag with its 2 bytes.
  ASSERT_EQ(decode(fourTables().bytes(), sfnt), Woff2Result::Ok);
  const auto got = woff2pack::readSfnt(sfnt);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tables.size(), 4u);
  EXPECT_EQ(got->flavor, tag("OTTO"));
  const std::pair<uint32_t, std::string> want[] = {
      {tag("cmap"), "cmp"}, {tag("glyf"), "glyfX"}, {tag("loca"), "loca"}, {tag("zzzz"), "zz"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got->tables[i].tag, want[i].first);
    EXPECT_EQ(std::string(got->tables[i].data.begin(), got->tables[i].data.end()), want[i].second);
  }
}

TEST(Woff2ToSfnt, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    Bytes file;
    Woff2Result want;
  };
  // Builds the well-formed four-table file with one field changed, so each case breaks exactly one
  // thing.
  auto with = [](auto change) {
    RawWoff2 w = fourTables();
    change(w);
    return w.bytes();
  };
  // One byte short of the 48-byte header.
  Bytes short47 = fourTables().bytes();
  short47.resize(47);

  // Base-128 lengths: a first byte of 0x80 is a leading zero group; more than five bytes is
  // refused; 0x90 as the first of five bytes puts bits above bit 31. 0x8F FF FF FF 7F is
  // 0xFFFFFFFF, readable but too large, as is the pair 0x2000000 + 0x2000001 = 0x4000001. The four
  // tables need 14 bytes, so streams of 13 or 15 are refused.
  const Case cases[] = {
      {"47 bytes", short47, Woff2Result::TooShort},
      {"WOFF 1 signature", with([](RawWoff2& w) { w.signature = tag("wOFF"); }), Woff2Result::NotWoff2},
      {"font collection", with([](RawWoff2& w) { w.flavor = tag("ttcf"); }), Woff2Result::Collection},
      {"no tables", with([](RawWoff2& w) { w.count = 0; }), Woff2Result::NoTables},
      {"more entries than bytes", with([](RawWoff2& w) { w.count = 5, w.stream.clear(), w.compressedLength = 0; }),
       Woff2Result::DirectoryTruncated},
      {"explicit tag cut short", RawWoff2{}.raw({0x3F, 'z', 'z'}, 1).bytes(), Woff2Result::DirectoryTruncated},
      {"length cut short", RawWoff2{}.raw({0x00, 0x81}, 1).bytes(), Woff2Result::DirectoryTruncated},
      {"length with a leading zero group", RawWoff2{}.raw({0x00, 0x80, 0x01}, 1).bytes(), Woff2Result::BadLength},
      {"length of six bytes", RawWoff2{}.raw({0x00, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, 1).bytes(),
       Woff2Result::BadLength},
      {"length over 32 bits", RawWoff2{}.raw({0x00, 0x90, 0x80, 0x80, 0x80, 0x00}, 1).bytes(),
       Woff2Result::BadLength},
      {"transformed glyf", RawWoff2{}.entry(10, 4).bytes(), Woff2Result::Transformed},
      {"transformed loca", RawWoff2{}.entry(0, 3).entry(11 | 0x40, 4).bytes(), Woff2Result::Transformed},
      {"glyf named explicitly, transformed", RawWoff2{}.entry(63, 4, tag("glyf")).bytes(), Woff2Result::Transformed},
      {"hmtx with a transform", RawWoff2{}.entry(3 | 0x40, 4).bytes(), Woff2Result::Transformed},
      {"cmap with transform version 3", RawWoff2{}.entry(0xC0, 4).bytes(), Woff2Result::Transformed},
      {"stream past the end", with([](RawWoff2& w) { w.compressedLength = int64_t(w.stream.size()) + 1; }),
       Woff2Result::StreamTruncated},
      {"tables over 64 MiB", RawWoff2{}.entry(0, 0x2000000).entry(1, 0x2000001).bytes(), Woff2Result::TooLarge},
      {"largest length", RawWoff2{}.raw({0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 1).bytes(), Woff2Result::TooLarge},
      {"not brotli", with([](RawWoff2& w) { w.stream.assign(14, 0xFF); }), Woff2Result::BadStream},
      {"brotli cut short", with([](RawWoff2& w) { w.stream.pop_back(); }), Woff2Result::BadStream},
      {"stream shorter than the tables",
       with([&](RawWoff2& w) { w.stream = woff2pack::compress(Bytes(13, 'x')); }), Woff2Result::BadStream},
      {"stream longer than the tables",
       with([&](RawWoff2& w) { w.stream = woff2pack::compress(Bytes(15, 'x')); }), Woff2Result::BadStream},
      {"tables but no stream", RawWoff2{}.entry(0, 4).bytes(), Woff2Result::BadStream},
  };
  for (const Case& c : cases) {
    // Output starts as {1, 2, 3} so that any write made before a refusal shows up.
    Bytes out = {1, 2, 3};
    EXPECT_EQ(decode(c.file, out), c.want) << c.what;
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.what << ": output touched";
  }
  Bytes out;
  // A null pointer with a nonzero size is refused as too short instead of being read.
  EXPECT_EQ(UiFont::woff2ToSfnt(nullptr, 100, out), Woff2Result::TooShort);
}

TEST(Woff2ToSfnt, TakesTablesUpTo64MiB) {
  RawWoff2 w;
  // Two tables of exactly 0x4000000 bytes together, the largest total taken. Both lengths are
  // multiples of four, so the sfnt is 12 header bytes, two 16-byte records and the data with no
  // padding.
  w.entry(63, 0x4000000 - 4, tag("big ")).entry(0, 4);
  w.stream = woff2pack::compress(Bytes(0x4000000, 0), kQuick);
  Bytes sfnt;
  ASSERT_EQ(decode(w.bytes(), sfnt), Woff2Result::Ok);
  EXPECT_EQ(sfnt.size(), 12 + 2 * 16 + 0x4000000u);
}

// ---------------------------------------------------------------------------
// Faces and measuring

namespace {

// Face loading and measuring act on state kept across calls. TearDown reloads both faces so that a
// test which replaced or broke one leaves nothing behind for the next.
class UiFontFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    ASSERT_TRUE(UiFont::load(1, kUiFont_bold, kUiFont_bold_size));
  }
  void TearDown() override { SetUp(); }

  // The regular face's own metrics, straight from its tables.
  struct Metrics {
    Bytes sfnt;
    stbtt_fontinfo info{};
    float unitsPerEm = 0;
    // Unpacks the embedded regular face and reads unitsPerEm, a big-endian 16-bit value at byte 18
    // of the head table; info.head is that table's offset.
    Metrics() {
      EXPECT_EQ(UiFont::woff2ToSfnt(kUiFont_regular, kUiFont_regular_size, sfnt), Woff2Result::Ok);
      EXPECT_TRUE(stbtt_InitFont(&info, sfnt.data(), 0));
      unitsPerEm = float(be16(&sfnt[size_t(info.head) + 18]));
    }
    Metrics(const Metrics&) = delete;  // info points into sfnt
    // Advance width in unscaled font units for the glyph the cmap gives cp.
    float advance(uint32_t cp) {
      int adv = 0, lsb = 0;
      stbtt_GetGlyphHMetrics(&info, stbtt_FindGlyphIndex(&info, int(cp)), &adv, &lsb);
      return float(adv);
    }
  };

  // The embedded regular face with its tables changed, packed again.
  static Bytes alteredRegular(void (*change)(woff2pack::Font&)) {
    Bytes sfnt;
    EXPECT_EQ(UiFont::woff2ToSfnt(kUiFont_regular, kUiFont_regular_size, sfnt), Woff2Result::Ok);
    auto font = woff2pack::readSfnt(sfnt);
    EXPECT_TRUE(font);
    change(*font);
    return woff2pack::encode(*font, kQuick);
  }
};

// Returns the first table with the tag. The exception on a missing tag ends the test with an
// error.
woff2pack::Table& table(woff2pack::Font& f, const char (&t)[5]) {
  for (auto& x : f.tables)
    if (x.tag == tag(t)) return x;
  throw std::runtime_error("no such table");
}

// Removes every table carrying the tag; a font without it stays unchanged.
void drop(woff2pack::Font& f, const char (&t)[5]) {
  std::erase_if(f.tables, [&](const woff2pack::Table& x) { return x.tag == tag(t); });
}

}  // namespace

// Each case first loads a valid face, then the refused one. The face must then be gone, not kept
// from before: ok() is false and nothing measures.
TEST_F(UiFontFaces, LoadRefusesUnusableFonts) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"not WOFF2", Bytes(100, 7)},
      {"transformed glyf", RawWoff2{}.entry(10, 4).bytes()},
      {"no hmtx", alteredRegular([](woff2pack::Font& f) { drop(f, "hmtx"); })},
      {"no CFF outlines", alteredRegular([](woff2pack::Font& f) { drop(f, "CFF "); })},
      {"glyf without loca", alteredRegular([](woff2pack::Font& f) {
         // glyf outlines with the CFF table removed and no loca beside them.
         drop(f, "CFF ");
         f.tables.push_back({tag("glyf"), Bytes(16, 0)});
       })},
      {"only a Macintosh cmap", alteredRegular([](woff2pack::Font& f) {
         // version 0, one record {platform 1, encoding 0, offset 12}, a
         // format-0 subtable of 262 bytes
         Bytes cmap = {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 1, 6, 0, 0};
         // A format-0 subtable is 262 bytes: 6 bytes of header and 256 one-byte glyph ids, left
         // zero here.
         cmap.resize(12 + 262, 0);
         table(f, "cmap").data = cmap;
       })},
      {"zero units per em", alteredRegular([](woff2pack::Font& f) {
         // Bytes 18 and 19 of head hold unitsPerEm, which is used as a divisor when scaling.
         table(f, "head").data[18] = 0;
         table(f, "head").data[19] = 0;
       })},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    EXPECT_FALSE(UiFont::load(0, c.file.data(), c.file.size())) << c.what;
    EXPECT_FALSE(UiFont::ok()) << c.what;
    EXPECT_EQ(UiFont::width(20, 0, 0, "Hi"), 0) << c.what << ": nothing measures without the face";
  }
}

// Only indices 0 and 1 are accepted. A refused index must leave the loaded faces as they were.
TEST_F(UiFontFaces, OnlyFacesZeroAndOne) {
  EXPECT_FALSE(UiFont::load(2, kUiFont_regular, kUiFont_regular_size));
  EXPECT_FALSE(UiFont::load(-1, kUiFont_regular, kUiFont_regular_size));
  EXPECT_TRUE(UiFont::ok()) << "a bad index changes no face";
}

TEST_F(UiFontFaces, LoadsATrueTypeFace) {
  const Bytes dejavu = readFile(kDejaVu);
  const Bytes woff2 = woff2pack::encode(*woff2pack::readSfnt(dejavu), kQuick);
  const float inter = UiFont::width(20, 0, 0, "Hamburg");
  // A TrueType face packed into WOFF2 loads into slot 0 and measures differently from the embedded
  // CFF face.
  ASSERT_TRUE(UiFont::load(0, woff2.data(), woff2.size()));
  EXPECT_GT(UiFont::width(20, 0, 0, "Hamburg"), 0);
  EXPECT_NE(UiFont::width(20, 0, 0, "Hamburg"), inter);
}

// Null text, a size of zero or below, a NaN size and empty text all measure 0.
TEST_F(UiFontFaces, WidthGuards) {
  EXPECT_EQ(UiFont::width(20, 0, 0, nullptr), 0);
  EXPECT_EQ(UiFont::width(0, 0, 0, "Hi"), 0);
  EXPECT_EQ(UiFont::width(-3, 0, 0, "Hi"), 0);
  EXPECT_EQ(UiFont::width(std::nanf(""), 0, 0, "Hi"), 0);
  EXPECT_EQ(UiFont::width(20, 0, 0, ""), 0);
}

TEST_F(UiFontFaces, WidthFollowsTheFontsMetrics) {
  Metrics m;
  // Widths scale font units by size / unitsPerEm.
  const float size = 25, scale = size / m.unitsPerEm;
  EXPECT_FLOAT_EQ(UiFont::width(size, 0, 0, "H"), m.advance('H') * scale);
  // A space gets a tenth of the size on top of its advance.
  EXPECT_FLOAT_EQ(UiFont::width(size, 0, 0, " "), m.advance(' ') * scale + 0.1f * size);
  // A code point the font lacks takes glyph 0.
  int adv0 = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&m.info, 0, &adv0, &lsb);
  EXPECT_FLOAT_EQ(UiFont::width(size, 0, 0, "\xF4\x8F\xBF\xBD"), float(adv0) * scale);
  // Kerning pulls "AV" together.
  const float kern = float(stbtt_GetCodepointKernAdvance(&m.info, 'A', 'V'));
  // Without negative kerning for this pair, the next check would not show kerning being applied.
  ASSERT_LT(kern, 0);
  EXPECT_NEAR(UiFont::width(size, 0, 0, "AV"), (m.advance('A') + m.advance('V') + kern) * scale, 1e-3);
}

TEST_F(UiFontFaces, WidthOfLinesAndSpacing) {
  // a is the widest single line; every later expectation compares against it.
  const float a = UiFont::width(20, 0, 0, "AAAA"), v = UiFont::width(20, 0, 0, "V");
  // The widest line counts, and no kerning reaches across the break.
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, 0, "V\nAAAA"), a);
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, 0, "AAAA\nV"), a);
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, 0, "A\nV"), std::max(UiFont::width(20, 0, 0, "A"), v));
  // A stray continuation byte 0x8A is a line feed.
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, 0, "V\x8A" "AAAA"), a);
  // Spacing follows every glyph, the last one too.
  EXPECT_NEAR(UiFont::width(20, 0.25f, 0, "AAAA") - a, 4 * 20 * 0.25f, 1e-4);
}

TEST_F(UiFontFaces, BoldAndUpperCase) {
  const char* text = "Hamburg";
  // The bold face's glyphs must be wider than the regular ones at the same size.
  EXPECT_GT(UiFont::width(20, 0, UiFont::kBold, text), UiFont::width(20, 0, 0, text));
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, UiFont::kUpper, "h\xC3\xA9llo \xC3\xBF \xC3\xB7"),
                  UiFont::width(20, 0, 0, "H\xC3\x89LLO \xC5\xB8 \xC3\xB7"));
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, UiFont::kBold | UiFont::kUpper, "hamburg"),
                  UiFont::width(20, 0, UiFont::kBold, "HAMBURG"));

  // Without a usable bold face, bold requests use the regular one.
  const Bytes junk(64, 1);
  // A failed load of face 1 leaves face 0 usable, so bold text falls back to it and measures the
  // same as regular.
  EXPECT_FALSE(UiFont::load(1, junk.data(), junk.size()));
  EXPECT_TRUE(UiFont::ok());
  EXPECT_FLOAT_EQ(UiFont::width(20, 0, UiFont::kBold, text), UiFont::width(20, 0, 0, text));
}

// ---------------------------------------------------------------------------
// Text decoding and case mapping

TEST(UiFontText, DecodesUtf8Leniently) {
  struct Case {
    const char* text;
    uint32_t cp;
    int bytes;
  };
  const Case cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\x8A", 10, 1},        // stray continuation byte: its low 5 bits
      {"\xBF", 0x1F, 1},
      {"\xC3", 3, 1},         // lead byte at the end of the text
      {"\xC3" "A", 3, 1},     // lead byte without its continuation
      {"\xE2\x82" "A", 0x82, 2},  // unfinished three-byte sequence
      {"\xE9", 9, 1},
      {"\xFF\x80", 0x1C0, 2},
      {"\xC0\xAF", 0x2F, 2},  // overlong forms are not checked
      {"\xED\xA0\x80", 0xD800, 3},  // nor are surrogates
  };
  // nextCodePoint moves p past the bytes it consumed; both the value and the distance moved are
  // checked.
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(UiFont::nextCodePoint(p), c.cp) << c.text;
    EXPECT_EQ(p - c.text, c.bytes) << c.text;
  }
}

TEST(UiFontText, UpperCase) {
  // Pairs of input and expected result. Inputs that map to themselves are capitals, or characters
  // that lie inside a lowercase range but must stay unchanged, such as 0xF7 and 0xDF.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {'a', 'A'},     {'z', 'Z'},     {'{', '{'},     {'A', 'A'},     {0xE9, 0xC9},   {0xE0, 0xC0},
      {0xFE, 0xDE},   {0xF7, 0xF7},   {0xDF, 0xDF},   {0xFF, 0x178},  {0x101, 0x100}, {0x100, 0x100},
      {0x133, 0x132}, {0x131, 0x131}, {0x149, 0x149}, {0x17F, 0x17F}, {0x138, 0x138}, {0x178, 0x178},
      {0x3B1, 0x3B1},
      // Where the capitals sit on odd code points: Ĺ/ĺ ... Ň/ň and Ź/ź ... Ž/ž.
      {0x13A, 0x139}, {0x139, 0x139}, {0x142, 0x141}, {0x141, 0x141}, {0x148, 0x147},
      {0x17A, 0x179}, {0x179, 0x179}, {0x17E, 0x17D}, {0x17D, 0x17D}, {0x14B, 0x14A}, {0x14A, 0x14A},
  };
  // Both code points print in hex on failure.
  for (auto [in, out] : cases) EXPECT_EQ(UiFont::upperCase(in), out) << std::hex << "U+" << in;
}

// ---------------------------------------------------------------------------
// Atlas packing

TEST(UiFontAtlas, PlacesGlyphsInRowsAndPages) {
  using UiFont::AtlasPen;
  struct Case {
    const char* what;
    AtlasPen pen;
    int w, h;
    int x, y;
    bool newPage;
    AtlasPen after;
  };
  // A placed glyph moves the pen w + 1 to the right and a new row starts at y + rowHeight + 1, so
  // glyphs keep a one-texel gap. Extents end at 511 on each axis. Example: at 500, a width of 12
  // reaches 512, so the glyph starts a row at 0 + 20 + 1 = 21. At row 400 with height 50, the next
  // row would start at 451, and 451 + 100 > 511 opens a page.
  const Case cases[] = {
      {"first glyph opens a page", {0, 0, 0, false}, 10, 20, 0, 0, true, {11, 0, 20, true}},
      {"row holds x + w = 511", {500, 0, 20, true}, 11, 5, 500, 0, false, {512, 0, 20, true}},
      {"ending at 512 starts a row", {500, 0, 20, true}, 12, 5, 0, 21, false, {13, 21, 5, true}},
      {"page holds y + h = 511", {0, 411, 0, true}, 10, 100, 0, 411, false, {11, 411, 100, true}},
      {"new row past the bottom opens a page", {500, 400, 50, true}, 20, 100, 0, 0, true, {21, 0, 100, true}},
      {"tall glyph in the current row opens a page", {100, 300, 50, true}, 10, 250, 0, 0, true,
       {11, 0, 250, true}},
  };
  // Only x, y and rowHeight of the pen are compared after the call.
  for (const Case& c : cases) {
    AtlasPen pen = c.pen;
    const UiFont::AtlasSlot slot = UiFont::place(pen, c.w, c.h);
    EXPECT_EQ(slot.x, c.x) << c.what;
    EXPECT_EQ(slot.y, c.y) << c.what;
    EXPECT_EQ(slot.newPage, c.newPage) << c.what;
    EXPECT_EQ(pen.x, c.after.x) << c.what;
    EXPECT_EQ(pen.y, c.after.y) << c.what;
    EXPECT_EQ(pen.rowHeight, c.after.rowHeight) << c.what;
  }
}

TEST(UiFontAtlas, EveryBitmapStaysInsideItsPage) {
  // Mixed sizes, tall ones among short ones, as large text brings them.
  UiFont::AtlasPen pen;
  // A fixed seed makes the sequence and any failure reproducible on every run.
  uint32_t seed = 12345;
  auto next = [&seed](int lo, int hi) {
    // A linear congruential step. Shifting out the low 8 bits drops the bits that repeat with the
    // shortest periods.
    seed = seed * 1103515245u + 12345u;
    return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
  };
  struct Box {
    int x, y, w, h;
  };
  std::vector<std::vector<Box>> pages;
  for (int i = 0; i < 3000; ++i) {
    // Every seventh glyph is tall, up to 509 texels, which still fits a fresh page since 0 + 509
    // <= 511.
    const int w = next(1, 120), h = i % 7 == 0 ? next(200, 509) : next(1, 120);
    const UiFont::AtlasSlot s = UiFont::place(pen, w, h);
    // Glyphs are checked only against those on the newest page, since placement never returns to
    // an earlier page.
    if (s.newPage) pages.emplace_back();
    ASSERT_FALSE(pages.empty());
    ASSERT_LE(s.x + w, 511) << "glyph " << i;
    ASSERT_LE(s.y + h, 511) << "glyph " << i;
    // Two boxes are apart when one lies wholly to the left of, right of, above or below the other;
    // shared edges count as apart.
    for (const Box& b : pages.back())
      ASSERT_TRUE(s.x >= b.x + b.w || b.x >= s.x + w || s.y >= b.y + b.h || b.y >= s.y + h)
          << "glyph " << i << " overlaps another";
    pages.back().push_back({s.x, s.y, w, h});
  }
}
