#include "engine/pak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/pak_writer.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;
using testkit::PakWriter;
using testkit::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kPage = Pak::kPageSize;

std::string text_of(uint32_t index) { return "entry " + std::to_string(index); }

// What a read of a present entry gives: its bytes, then zeros to its pages.
Bytes padded(const std::string& text, uint32_t pages) {
  Bytes b(size_t(pages) * kPage, 0);
  std::copy(text.begin(), text.end(), b.begin());
  return b;
}

std::string write_pak(const TempDir& dir, const PakWriter& w, const std::string& name = "game.pak") {
  const fs::path path = dir / name;
  w.write(path);
  return path.string();
}

// Absent and empty entries, and where a reader may not go.
enum class Kind { Present, Empty, Absent, BeforeAbsent, Huge };

}  // namespace

// More entries than page 0 holds, a bank crossing, and every kind of entry:
// each entry comes back by its number, from either part of the page table.
TEST(Pak, ReadsEveryEntryOfALargeTableAcrossABank) {
  constexpr uint32_t kCount = 2100;
  constexpr uint32_t kCrossing = 1000;  // at page 0xFFF0 of bank 0, 0x20 pages
  PakWriter w;
  std::vector<Kind> kinds;
  std::vector<uint32_t> lengths;  // in pages, for present entries
  w.add_directory({{uint32_t(PakSlot::FontAtlases), 2050}});
  kinds.push_back(Kind::Present);
  lengths.push_back(1);
  for (uint32_t i = 1; i < kCount; ++i) {
    if (i == kCrossing - 1) {
      // Spans the gap up to the crossing entry: too large to read in a test.
      w.add(text_of(i));
      w.skip_to_page(0xFFF0);
      kinds.push_back(Kind::Huge);
      lengths.push_back(0);
    } else if (i == kCrossing) {
      w.add(text_of(i), 0x20);
      kinds.push_back(Kind::Present);
      lengths.push_back(0x20);
    } else if (i % 97 == 0) {
      w.add_absent();
      if (kinds.back() == Kind::Present || kinds.back() == Kind::Empty) kinds.back() = Kind::BeforeAbsent;
      kinds.push_back(Kind::Absent);
      lengths.push_back(0);
    } else if (i % 89 == 0) {
      w.add_empty();
      kinds.push_back(Kind::Empty);
      lengths.push_back(0);
    } else {
      const uint32_t pages = i == kCount - 1 ? 3 : 1 + i % 2;  // the last one's length comes from the end page
      w.add(text_of(i), pages);
      kinds.push_back(Kind::Present);
      lengths.push_back(pages);
    }
  }
  ASSERT_EQ(w.count(), kCount);
  ASSERT_EQ(w.bank_start(1), kCrossing + 1);
  ASSERT_GT(w.end_page(), Pak::kBankPages);

  TempDir dir;
  Pak pak;
  ASSERT_TRUE(pak.open(write_pak(dir, w)));
  EXPECT_EQ(pak.count, kCount);
  EXPECT_EQ(pak.bankStart1, kCrossing + 1);
  EXPECT_EQ(pak.bankStart2, kCount);
  EXPECT_EQ(pak.endPage, w.end_page());
  ASSERT_EQ(pak.pages.size(), kCount + 1);
  EXPECT_EQ(pak.pages.back(), uint16_t(w.end_page()));

  for (uint32_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    Bytes out = {42};
    uint32_t size = 99;
    switch (kinds[i]) {
      case Kind::Present: {
        if (i == 0) continue;  // the directory, checked below
        ASSERT_TRUE(pak.read(i, out));
        EXPECT_EQ(out, padded(text_of(i), lengths[i]));
        ASSERT_TRUE(pak.sizeBytes(i, &size));
        EXPECT_EQ(size, lengths[i] * kPage);
        EXPECT_EQ(pak.pageOf(i), w.start_page(i));
        break;
      }
      case Kind::Empty:
        EXPECT_FALSE(pak.read(i, out));
        EXPECT_EQ(out, Bytes{42});
        ASSERT_TRUE(pak.sizeBytes(i, &size));
        EXPECT_EQ(size, 0u);
        break;
      case Kind::Absent:
      case Kind::BeforeAbsent:  // its own start is valid, its successor's is not
        EXPECT_FALSE(pak.read(i, out));
        EXPECT_FALSE(pak.readPrefix(i, 16, out));
        EXPECT_FALSE(pak.sizeBytes(i, &size));
        EXPECT_EQ(out, Bytes{42});
        break;
      case Kind::Huge: {
        ASSERT_TRUE(pak.sizeBytes(i, &size));
        EXPECT_EQ(size, (0xFFF0 - w.start_page(i)) * kPage);
        ASSERT_TRUE(pak.readPrefix(i, 16, out));
        const Bytes head = padded(text_of(i), 1);
        EXPECT_EQ(out, Bytes(head.begin(), head.begin() + 16));
        break;
      }
    }
  }
  EXPECT_GT(std::count(kinds.begin(), kinds.end(), Kind::BeforeAbsent), 10);

  // The crossing entry: page 0xFFF0 of bank 0 up to page 0x0010 of bank 1.
  EXPECT_EQ(pak.pages[kCrossing], 0xFFF0);
  EXPECT_EQ(pak.pages[kCrossing + 1], 0x0010);
  EXPECT_EQ(pak.pageOf(kCrossing + 1), Pak::kBankPages + 0x10);
  uint32_t size = 0;
  ASSERT_TRUE(pak.sizeBytes(kCrossing, &size));
  EXPECT_EQ(size, 131072u);

  // Past the table: count itself and anything beyond.
  for (uint32_t i : {kCount, kCount + 1, 65536u, UINT32_MAX}) {
    Bytes out;
    EXPECT_FALSE(pak.read(i, out)) << i;
    EXPECT_FALSE(pak.sizeBytes(i, &size)) << i;
    EXPECT_EQ(pak.pageOf(i), 0u) << i;
  }

  // The directory names an entry of bank 1 from the continued table.
  ASSERT_EQ(kinds[2050], Kind::Present);
  Bytes named;
  ASSERT_TRUE(Pak_ReadDirectoryEntry(pak, PakSlot::FontAtlases, kPakDirectoryMinFonts, named));
  EXPECT_EQ(named, padded(text_of(2050), lengths[2050]));
}

// An entry that crosses from each bank into the next (0 to 1, 1 to 2, 2 to
// 3) and the entry just after it, which its table value places in the new
// bank: every bank start of the header is used. The file is sparse.
TEST(Pak, CrossesEveryBankBoundary) {
  constexpr uint32_t kCrossingPages = 0x20;  // from 0x10 pages before the bank's start
  PakWriter w;
  w.add("zero");
  struct Boundary {
    uint32_t crossing, after;
  };
  std::vector<Boundary> boundaries;
  for (uint64_t bank = 1; bank <= 3; ++bank) {
    w.skip_to_page(bank * Pak::kBankPages - 0x10);
    const uint32_t crossing = w.add(text_of(100 + bank), kCrossingPages);
    boundaries.push_back({crossing, w.add(text_of(200 + bank))});
  }
  TempDir dir;
  Pak pak;
  ASSERT_TRUE(pak.open(write_pak(dir, w)));
  EXPECT_EQ(pak.bankStart1, boundaries[0].after);
  EXPECT_EQ(pak.bankStart2, boundaries[1].after);
  EXPECT_EQ(pak.bankStart3, boundaries[2].after);

  for (uint32_t bank = 1; bank <= 3; ++bank) {
    SCOPED_TRACE(bank);
    const auto [crossing, after] = boundaries[bank - 1];
    EXPECT_EQ(pak.bankOf(crossing), bank - 1);
    EXPECT_EQ(pak.bankOf(after), bank);
    EXPECT_EQ(pak.pageOf(crossing), bank * Pak::kBankPages - 0x10);
    EXPECT_EQ(pak.pageOf(after), bank * Pak::kBankPages + 0x10);
    uint32_t size = 0;
    ASSERT_TRUE(pak.sizeBytes(crossing, &size));
    EXPECT_EQ(size, kCrossingPages * kPage);
    Bytes out;
    ASSERT_TRUE(pak.read(crossing, out));
    EXPECT_EQ(out, padded(text_of(100 + bank), kCrossingPages));
    // Its padding runs up to the next crossing: only its head is read.
    ASSERT_TRUE(pak.readPrefix(after, 16, out));
    const Bytes head = padded(text_of(200 + bank), 1);
    EXPECT_EQ(out, Bytes(head.begin(), head.begin() + 16));
  }
}

// How many table values page 0 holds decides whether the end page is read.
TEST(Pak, TableContinuesAtTheEndPage) {
  struct Case {
    uint32_t count;
    int64_t end_page_shift;  // added to the written end page
    int64_t file_shift;      // bytes added to (or cut from) the file's end
    bool opens;
  };
  const Case cases[] = {
      {2036, 0, 0, true},
      {2036, 1000, 0, true},  // no second read: a bad end page does not matter
      {2037, 0, 0, true},
      {2037, 0, -1, false},  // the one continued value cut short
      {2037, 1, 0, false},   // the continuation would start past the file
      {3000, 0, 0, true},
      {65536, 0, 0, true},
      {65536, 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.end_page_shift << " " << c.file_shift);
    PakWriter w;
    w.add("first");
    for (uint32_t i = 1; i + 1 < c.count; ++i) w.add_empty();
    w.add("last");
    if (c.end_page_shift) w.header_u32(20, uint32_t(w.end_page() + c.end_page_shift));
    TempDir dir;
    const std::string path = write_pak(dir, w);
    fs::resize_file(path, uint64_t(int64_t(fs::file_size(path)) + c.file_shift));

    Pak pak;
    ASSERT_EQ(pak.open(path), c.opens);
    Bytes out;
    const bool last_reads = c.opens && c.end_page_shift == 0;
    EXPECT_EQ(pak.read(c.count - 1, out), last_reads);
    if (last_reads) {
      EXPECT_EQ(out, padded("last", 1));
    }
    if (!c.opens) {
      // The header fields stay; no entry can be looked up.
      EXPECT_EQ(pak.count, c.count);
      EXPECT_TRUE(pak.pages.empty());
    }
  }
}

TEST(Pak, RefusesBadHeaders) {
  struct Case {
    const char* what;
    uint32_t count;
    int64_t file_shift;
  };
  const Case cases[] = {
      {"no entries", 0, 0},
      {"too many entries", 65537, 0},
      {"page 0 cut short", 1, -int64_t(kPage) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PakWriter w;
    w.add("only");
    w.header_u32(16, c.count);
    TempDir dir;
    const std::string path = write_pak(dir, w);
    fs::resize_file(path, uint64_t(int64_t(fs::file_size(path)) + c.file_shift));
    Pak pak;
    EXPECT_FALSE(pak.open(path));
    Bytes out;
    for (uint32_t i : {0u, 1u, 65536u}) EXPECT_FALSE(pak.read(i, out));
  }
  Pak pak;
  EXPECT_FALSE(pak.open("/nonexistent/game.pak"));
  EXPECT_FALSE(pak.file.isOpen());
}

// Lookups are bounded by the table actually loaded, whatever count says: a
// failed open keeps count from the header, and a reopen that fails forgets
// the old table instead of applying it to the new file.
TEST(Pak, LookupsStayInsideTheLoadedTable) {
  PakWriter big;
  big.add("a");
  big.add("b");
  big.add("c");
  for (int i = 0; i < 2996; ++i) big.add_empty();
  big.add("d");
  PakWriter cut = big;
  TempDir dir;
  const std::string good = write_pak(dir, big, "good.pak");
  const std::string bad = write_pak(dir, cut, "bad.pak");
  fs::resize_file(bad, fs::file_size(bad) - 2);

  Pak pak;
  ASSERT_TRUE(pak.open(good));
  Bytes out;
  ASSERT_TRUE(pak.read(2999, out));
  ASSERT_FALSE(pak.open(bad));
  EXPECT_EQ(pak.count, 3000u);
  out = {1};
  uint32_t size = 7;
  for (uint32_t i : {0u, 1u, 2035u, 2036u, 2999u, 3000u, 65535u}) {
    EXPECT_FALSE(pak.read(i, out)) << i;
    EXPECT_FALSE(pak.readPrefix(i, 4, out)) << i;
    EXPECT_FALSE(pak.sizeBytes(i, &size)) << i;
    EXPECT_EQ(pak.pageOf(i), 0u) << i;
  }
  EXPECT_EQ(out, Bytes{1});
  EXPECT_EQ(size, 7u);
  uint32_t entry = 0;
  EXPECT_FALSE(Pak_DirectoryEntry(pak, PakSlot::UiSprites, kPakDirectoryMin, &entry));

  // A count larger than the table it came with.
  ASSERT_TRUE(pak.open(good));
  pak.pages.resize(3);
  EXPECT_TRUE(pak.read(1, out));
  EXPECT_FALSE(pak.read(2, out));
  EXPECT_FALSE(pak.read(2500, out));
}

// The file's end bounds every read: an entry that runs past it is refused
// before anything is allocated, while its head may still be read.
TEST(Pak, EntriesPastTheEndOfTheFile) {
  PakWriter w;
  w.add("zero");
  w.add("one", 2);
  w.add("two");
  w.header_u32(20, 0xFFFE);  // the last entry now ends far past the file
  TempDir dir;
  const std::string path = write_pak(dir, w);
  Pak pak;
  ASSERT_TRUE(pak.open(path));
  Bytes out = {9};
  EXPECT_FALSE(pak.read(2, out));
  EXPECT_EQ(out, Bytes{9});
  uint32_t size = 0;
  ASSERT_TRUE(pak.sizeBytes(2, &size));
  EXPECT_EQ(size, (0xFFFEu - 4) * kPage);
  ASSERT_TRUE(pak.readPrefix(2, 3, out));
  EXPECT_EQ(out, (Bytes{'t', 'w', 'o'}));
  ASSERT_TRUE(pak.readPrefix(1, 100000, out));
  EXPECT_EQ(out, padded("one", 2));
  ASSERT_TRUE(pak.readPrefix(1, 0, out));
  EXPECT_TRUE(out.empty());

  // Cut inside entry 1's padding: it no longer reads whole.
  fs::resize_file(path, 2 * kPage + 10);
  ASSERT_TRUE(pak.open(path));
  EXPECT_FALSE(pak.read(1, out));
  ASSERT_TRUE(pak.read(0, out));
  EXPECT_EQ(out, padded("zero", 1));
}

// Modules find their resources through the directory in entry 0.
TEST(PakDirectory, ResolvesNamedSlots) {
  PakWriter w;
  w.add_directory({{uint32_t(PakSlot::FontAtlases), 3},
                   {uint32_t(PakSlot::EffectSprites), 4},
                   {uint32_t(PakSlot::Radar), 5},
                   {uint32_t(PakSlot::UiSprites), 2}});
  w.add("world grid");
  w.add_absent();  // the UI sprite table is missing
  w.add("font atlases");
  w.add("effect sprites");
  w.add("radar");
  testkit::DataFolder folder;
  testkit::add_pak(folder, w);
  folder.write();

  Pak pak;
  ASSERT_TRUE(pak.open(folder.dir() + "/GAME.PAK"));  // the data folder's names ignore case
  struct Case {
    PakSlot slot;
    uint32_t min;
    bool ok;
    uint32_t entry;
    const char* text;
  };
  const Case cases[] = {
      {PakSlot::FontAtlases, kPakDirectoryMinFonts, true, 3, "font atlases"},
      {PakSlot::EffectSprites, kPakDirectoryMin, true, 4, "effect sprites"},
      {PakSlot::Radar, kPakDirectoryMin, true, 5, "radar"},
      {PakSlot::UiSprites, kPakDirectoryMin, true, 2, nullptr},  // named, but absent
      {PakSlot::ComicsA, kPakDirectoryMinComics, true, 0, nullptr},  // 0 names the directory itself
      {PakSlot::Radar, kPage + 1, false, 0, nullptr},               // longer than the directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(uint32_t(c.slot));
    uint32_t entry = 99;
    ASSERT_EQ(Pak_DirectoryEntry(pak, c.slot, c.min, &entry), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(entry, c.entry);
    Bytes out;
    if (c.text) {
      ASSERT_TRUE(Pak_ReadDirectoryEntry(pak, c.slot, c.min, out));
      EXPECT_EQ(out, padded(c.text, 1));
    } else if (c.entry == 2) {
      EXPECT_FALSE(Pak_ReadDirectoryEntry(pak, c.slot, c.min, out));
    }
  }

  // Without a readable entry 0 there is no directory.
  PakWriter none;
  none.add_empty();
  none.add("one");
  TempDir dir;
  ASSERT_TRUE(pak.open(write_pak(dir, none)));
  uint32_t entry = 0;
  EXPECT_FALSE(Pak_DirectoryEntry(pak, PakSlot::FontAtlases, kPakDirectoryMinFonts, &entry));
}
