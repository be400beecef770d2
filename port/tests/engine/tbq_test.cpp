#include "engine/tbq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/tbq_writer.h"

using testkit::tbq_bytes;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::u16string>;

namespace {

// Game text keeps its flag bits, colour codes and zero units as stored.
const Strings kTable = {u"Press START", u"", std::u16string(u"a\0b", 3), u"\xFF03red\xFF00", u"\x4041\x8041\xC041"};

Bytes with(Bytes b, std::initializer_list<uint8_t> extra) {
  b.insert(b.end(), extra);
  return b;
}

Bytes cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

Strings first(size_t n) { return Strings(kTable.begin(), kTable.begin() + n); }

}  // namespace

TEST(Tbq, ParsesStringsByIndex) {
  TbqFile tbq;
  ASSERT_TRUE(tbq.parse(tbq_bytes(kTable)));
  EXPECT_EQ(tbq.strings, kTable);
  EXPECT_EQ(tbq.strings[2].size(), 3u);

  // Loaded from the data folder by a host path whose case differs.
  testkit::DataFolder folder;
  testkit::add_tbq(folder, "e_main.tbq", {u"one", u"two"});
  folder.write();
  ASSERT_TRUE(tbq.load(folder.dir() + "/E_MAIN.TBQ"));
  EXPECT_EQ(tbq.strings, (Strings{u"one", u"two"}));

  // A missing file leaves the table as it was.
  EXPECT_FALSE(tbq.load(folder.dir() + "/e_none.tbq"));
  EXPECT_EQ(tbq.strings, (Strings{u"one", u"two"}));
}

// What a failed parse keeps: the records complete before the failing point.
TEST(Tbq, RefusesBadTables) {
  const Bytes good = tbq_bytes(kTable);
  Bytes bad_magic = good;
  bad_magic[5] = 'X';
  Bytes big_count = tbq_bytes({u"only"});
  big_count[6] = 0x60;  // 0xEA60 strings claimed, one stored
  big_count[7] = 0xEA;
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    Strings kept;
  };
  const size_t n = kTable.size();
  const Case cases[] = {
      {"empty table", tbq_bytes({}), true, {}},
      {"empty table with a trailing byte", with(tbq_bytes({}), {0}), false, {}},
      {"shorter than the header", Bytes{'D', 'S', '_', 'T', 'B', 'Q', 0}, false, {}},
      {"nothing at all", Bytes{}, false, {}},
      {"other magic", bad_magic, false, {}},
      {"last record cut short", cut(good, 1), false, first(n - 1)},
      {"last record without its units", cut(good, 2 * kTable.back().size()), false, first(n - 1)},
      {"length cut in half", cut(tbq_bytes({u"x", u""}), 1), false, {u"x"}},
      {"one byte too many", with(good, {0}), false, kTable},
      {"count beyond the records", big_count, false, {u"only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TbqFile tbq;
    tbq.strings = {u"stale"};
    EXPECT_EQ(tbq.parse(c.bytes), c.ok);
    EXPECT_EQ(tbq.strings, c.kept);
  }
}
