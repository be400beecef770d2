/*
 * Tests stamping an icon file into a Windows executable built with the MinGW tools. Each case
 * builds a fixture executable and stamps the six-frame icon converted from a generated launcher
 * picture. It then checks three ways: the library's resource reader must show the old table plus
 * exactly the expected icon and group entries, wrestool must list and extract the same bytes, and
 * objdump must still read headers, sections and symbols. Further tests cover the PE checksum,
 * stamping twice, edge icon files, and failures, which must leave their targets byte for byte
 * unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

#include "apk/launcher_icon.h"
#include "base/le.h"
#include "lib/exe_icon.h"
#include "lib/pe_image.h"
#include "lib/pe_resources.h"
#include "testkit/pe_fixture.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

using namespace dizoda;
using testkit::Bytes;
using testkit::IcoImage;

namespace {

constexpr const char* kObjdump = "x86_64-w64-mingw32-objdump";

#define REQUIRE_TOOLS() TESTKIT_REQUIRE_TOOLS(testkit::kMingwGcc, testkit::kMingwWindres, kObjdump, "wrestool")

// This helper and resources_of turn a parse error into an exception, so a broken file stops the
// test with the error text.
pe::PeImage parse(const std::filesystem::path& exe) {
  auto image = pe::PeImage::parse(testkit::read_file(exe));
  if (!image) throw std::runtime_error(image.error());
  return std::move(*image);
}

ResourceTable resources_of(const std::filesystem::path& exe) {
  auto table = read_resources(parse(exe));
  if (!table) throw std::runtime_error(table.error());
  return std::move(*table);
}

// The resources that stamping `images` must add to or replace in `before`.
ResourceTable expected_after(ResourceTable before, const std::vector<IcoImage>& images) {
  // Lays out the group resource: a 6-byte header of reserved 0, type 1 and image count, then one
  // 14-byte entry per image, ending with the icon id i + 1.
  testkit::ByteWriter group;
  group.u16(0).u16(1).u16(uint16_t(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IcoImage& img = images[i];
    group.u8(img.width).u8(img.height).u8(img.colours).u8(0).u16(img.planes).u16(img.bits);
    group.u32(uint32_t(img.data.size())).u16(uint16_t(i + 1));
    // Icon ids run from 1 in the file's image order, all under US English. An id already in the
    // old table is overwritten, which is how a replaced icon is expected.
    before[{kRtIcon, uint32_t(i + 1), uint32_t(kLangEnUs)}] = {0, img.data};
  }
  before[{kRtGroupIcon, uint32_t(1), uint32_t(kLangEnUs)}] = {0, group.take()};
  return before;
}

// "--type=3 --name=1 --language=1033 [type=icon offset=0x... size=100]" -> {"3/1/1033", size}
std::map<std::string, uint64_t> wrestool_list(const std::filesystem::path& exe) {
  auto r = testkit::run({"wrestool", "-l", exe.string()});
  EXPECT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.err, "");
  std::map<std::string, uint64_t> out;
  // Each listed line becomes a "type/name/language" key mapped to its size. If a key repeats, the
  // last size read is kept.
  std::regex line(R"(--type=(\S+) --name=(\S+) --language=(\d+) \[.*size=(\d+)\])");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it) {
    out[(*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[3].str()] = std::stoull((*it)[4].str());
  }
  return out;
}

Bytes wrestool_raw(const std::filesystem::path& exe, const std::string& type, const std::string& name) {
  auto r = testkit::run({"wrestool", "-x", "--raw", "--type=" + type, "--name=" + name, exe.string()});
  EXPECT_TRUE(r.ok()) << r.err;
  return Bytes(r.out.begin(), r.out.end());
}

void expect_objdump_reads(const std::filesystem::path& exe, const std::string& flags) {
  auto r = testkit::run({kObjdump, flags, exe.string()});
  EXPECT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.err, "") << flags;
  // "orrupt" matches both "Corrupt" and "corrupt", so either spelling of a corruption warning
  // fails the check.
  EXPECT_EQ(r.out.find("orrupt"), std::string::npos) << r.out;
}

// The six-frame icon file that the conversion makes of a launcher picture.
Bytes launcher_ico() {
  RgbaImage picture{64, 64, {}};
  // The channels differ from pixel to pixel, so the scaled frames are not uniform. Since i % 64 is
  // the column, alpha falls from 255 to 192 across each row.
  for (uint32_t i = 0; i < 64 * 64; ++i) {
    picture.pixels.insert(picture.pixels.end(), {uint8_t(i * 3), uint8_t(i >> 4), 200, uint8_t(255 - i % 64)});
  }
  auto ico = icon_from_picture(picture);
  if (!ico) throw std::runtime_error("no icon file");
  return *ico;
}

}  // namespace

TEST(PeChecksum, MatchesTheLinkersChecksum) {
  REQUIRE_TOOLS();
  testkit::TempDir dir;
  Bytes file = testkit::read_file(testkit::build_pe_fixture(dir.path()));
  // e_lfanew at 0x3C locates the PE signature. After its 4 bytes and the 20-byte file header, the
  // checksum sits 64 bytes into the optional header.
  uint32_t lfanew = le32(file, 0x3C);
  size_t field = lfanew + 4 + 20 + 64;
  uint32_t stored = le32(file, field);
  ASSERT_NE(stored, 0u);
  // The stored field is zeroed first, so the computed sum cannot depend on the value it must
  // reproduce.
  put_le32(file, field, 0);
  EXPECT_EQ(pe::pe_checksum(file), stored);
}

TEST(StampExeIcon, WritesTheIconIntoEveryLayoutAndKeepsTheRest) {
  REQUIRE_TOOLS();
  struct Case {
    const char* what;
    testkit::PeFixtureOptions options;
  };
  const Case cases[] = {
      {"resource section between others, symbol table after the sections", {}},
      {"resource section last", {.stripped = true}},
      {"no resources at all", {.resources = false}},
      {"an icon already there", {.icon = true}},
      {"an icon already there, resource section last", {.icon = true, .stripped = true}},
  };
  const Bytes ico = launcher_ico();
  const auto images = testkit::read_ico(ico);
  // Six frames are what the id loop and the 90-byte group below assume.
  ASSERT_EQ(images.size(), 6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    auto exe = testkit::build_pe_fixture(dir.path(), c.options);
    const pe::PeImage before = parse(exe);
    const ResourceTable old_resources = resources_of(exe);

    auto stamped = stamp_exe_icon(exe, ico);
    ASSERT_TRUE(stamped) << stamped.error();

    EXPECT_EQ(resources_of(exe), expected_after(old_resources, images));
    auto listed = wrestool_list(exe);
    for (int id = 1; id <= 6; ++id) {
      EXPECT_EQ(listed["3/" + std::to_string(id) + "/1033"], images[id - 1].data.size()) << id;
      EXPECT_EQ(wrestool_raw(exe, "3", std::to_string(id)), images[id - 1].data);
    }
    // The group's 90 bytes are a 6-byte header plus six 14-byte entries.
    EXPECT_EQ(listed["14/1/1033"], 90u);
    // wrestool puts the group and its icons back together into the same
    // icon file (and, for windres's own icons too, writes as many bytes
    // again as the group has after it).
    auto rebuilt_path = dir / "rebuilt.ico";
    ASSERT_TRUE(testkit::run({"wrestool", "-x", "--type=14", "--name=1", "-o", rebuilt_path.string(), exe.string()}).ok());
    Bytes rebuilt = testkit::read_file(rebuilt_path);
    ASSERT_EQ(rebuilt.size(), ico.size() + 90);
    EXPECT_TRUE(std::equal(ico.begin(), ico.end(), rebuilt.begin()));
    if (c.options.resources) {
      EXPECT_TRUE(listed.contains("16/1/1033"));  // version
      EXPECT_TRUE(listed.contains("24/1/1033"));  // manifest
      EXPECT_TRUE(listed.contains("10/2/1031"));  // German RCDATA
      EXPECT_TRUE(listed.contains("10/'FIXTURE'/1033"));
    }
    if (c.options.icon) {
      // Six icons and a group make seven entries. Two of them, icon 1 and the group, already
      // existed, so five are new.
      EXPECT_EQ(listed.size(), old_resources.size() + 5);  // icon 1 and the group replaced
    }

    // Still a valid image: headers, sections, resources, and for the
    // unstripped file the moved symbol table with its long section names.
    expect_objdump_reads(exe, "-p");
    expect_objdump_reads(exe, "-h");
    if (!c.options.stripped) {
      auto syms = testkit::run({kObjdump, "-t", exe.string()});
      EXPECT_NE(syms.out.find(" main\n"), std::string::npos);
      EXPECT_NE(testkit::run({kObjdump, "-h", exe.string()}).out.find(".debug_info"), std::string::npos);
    }
    // Code and data sections are where they were, unchanged.
    const pe::PeImage after = parse(exe);
    ASSERT_GE(after.sections().size(), before.sections().size());
    const uint32_t old_rsrc = before.directory(pe::kDirResource).rva;
    for (size_t i = 0; i < before.sections().size(); ++i) {
      const pe::Section& s = before.sections()[i];
      // The old resource section is skipped because stamping may rewrite it. Every other section
      // must keep its index, address, raw size and bytes.
      if (s.virtual_address == old_rsrc) continue;
      EXPECT_EQ(after.sections()[i].virtual_address, s.virtual_address);
      EXPECT_EQ(after.rva_bytes(s.virtual_address, s.raw_size).value_or(std::span<const uint8_t>{}).size(),
                s.raw_size);
      auto a = after.rva_bytes(s.virtual_address, s.raw_size), b = before.rva_bytes(s.virtual_address, s.raw_size);
      if (a && b) {
        EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end())) << i;
      }
    }
  }
}

TEST(StampExeIcon, StampingAgainReusesTheResourceSection) {
  REQUIRE_TOOLS();
  testkit::TempDir dir;
  auto exe = testkit::build_pe_fixture(dir.path());
  const Bytes ico = launcher_ico();
  ASSERT_TRUE(stamp_exe_icon(exe, ico));
  const Bytes first = testkit::read_file(exe);
  ASSERT_TRUE(stamp_exe_icon(exe, ico));
  // Stamping the same icon twice gives identical bytes, so the second stamp neither grows the file
  // nor adds a section.
  EXPECT_EQ(testkit::read_file(exe), first);
}

TEST(StampExeIcon, EdgeIcons) {
  REQUIRE_TOOLS();
  testkit::TempDir dir;
  auto original = testkit::build_pe_fixture(dir.path(), {.stripped = true});
  auto stamped = [&](const Bytes& ico) {
    auto exe = dir / "copy.exe";
    std::filesystem::copy_file(original, exe, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(stamp_exe_icon(exe, ico));
    return resources_of(exe);
  };
  const ResourceKey group{kRtGroupIcon, uint32_t(1), uint32_t(kLangEnUs)};

  // No images: an empty group.
  auto none = stamped(testkit::build_ico({}));
  // The group is only the header: reserved 0, type 1, count 0.
  EXPECT_EQ(none.at(group).bytes, (Bytes{0, 0, 1, 0, 0, 0}));
  EXPECT_FALSE(none.contains({kRtIcon, uint32_t(1), uint32_t(kLangEnUs)}));

  // A cursor file is stamped like an icon, and the reserved byte becomes 0.
  IcoImage odd{.width = 7, .height = 9, .colours = 4, .reserved = 0x77, .planes = 3, .bits = 5, .data = {1, 2, 3}};
  auto cursor = stamped(testkit::build_ico({odd}, 2));
  // Traced: reserved 0,0; type 1,0; count 1,0; width 7, height 9, colours 4; reserved 0 in place
  // of 0x77; planes 3,0; bits 5,0; size 3,0,0,0; id 1,0. The file's type 2 is not kept, since the
  // group says 1.
  EXPECT_EQ(cursor.at(group).bytes, (Bytes{0, 0, 1, 0, 1, 0, 7, 9, 4, 0, 3, 0, 5, 0, 3, 0, 0, 0, 1, 0}));
  EXPECT_EQ(cursor.at({kRtIcon, uint32_t(1), uint32_t(kLangEnUs)}).bytes, odd.data);
}

TEST(StampExeIcon, FailuresLeaveTheExecutableUnchanged) {
  REQUIRE_TOOLS();
  testkit::TempDir dir;
  auto exe = testkit::build_pe_fixture(dir.path(), {.stripped = true});
  const Bytes good = launcher_ico();
  Bytes past_end = good;
  past_end.pop_back();  // the last image now ends one byte after the file
  Bytes missing_entry = testkit::build_ico({IcoImage{.data = {1}}});
  // Byte 4 is the low byte of the ICO header's entry count. Claiming 3 puts entries two and three
  // past the data.
  missing_entry[4] = 3;  // three entries claimed, one present
  auto text_file = dir.write("notes.exe", "MZ but nothing else of a PE file");
  auto elf_copy = dir / "elf.exe";
  std::filesystem::copy_file("/bin/true", elf_copy);
  // Copies of the executable with one field of the resource directory
  // changed; `edit` gets the directory's bytes up to its section's end.
  const pe::PeImage image = parse(exe);
  // Offsets in the edits below are relative to the directory root, and root_size bounds what the
  // reader may use.
  const auto root = image.rva_to_section_end(image.directory(pe::kDirResource).rva);
  ASSERT_TRUE(root);
  const size_t root_at = size_t(root->data() - image.bytes().data());
  const uint32_t root_size = uint32_t(root->size());
  auto corrupted = [&](const std::string& name, const std::function<void(std::span<uint8_t>)>& edit) {
    Bytes bytes = testkit::read_file(exe);
    edit(std::span<uint8_t>(bytes).subspan(root_at, root_size));
    return dir.write(name, bytes);
  };
  // The first entry of each level: type, name, language.
  constexpr size_t kFirstEntry = 16;
  // An entry's second dword holds its target offset, with the high bit marking a subdirectory; the
  // mask leaves the offset. Each directory starts with a 16-byte header, so its first entry sits
  // at offset + 16.
  auto subdirectory = [](std::span<const uint8_t> d, size_t entry) { return le32(d, entry + 4) & 0x7FFFFFFF; };
  auto language_entry = [&](std::span<const uint8_t> d) {
    // Follows the first type entry to its name directory, then that directory's first entry to the
    // language directory, and returns where the first language entry lies.
    return subdirectory(d, subdirectory(d, kFirstEntry) + kFirstEntry) + kFirstEntry;
  };
  // Far more entries claimed than the section holds.
  auto too_many = corrupted("too_many.exe", [](std::span<uint8_t> d) { put_le16(d, 14, 0xFFFF); });
  // A one-unit name whose text fits the section but whose length prefix
  // puts its end two bytes past it.
  auto long_name = corrupted("long_name.exe", [&](std::span<uint8_t> d) {
    // The length prefix takes the last two bytes, so its one UTF-16 unit would occupy root_size to
    // root_size + 2.
    put_le16(d, root_size - 2, 1);
    // The high bit makes the first type entry a named one, pointing at that string.
    put_le32(d, kFirstEntry, 0x80000000 | (root_size - 2));
  });
  auto cut_data_entry = corrupted("cut_data_entry.exe", [&](std::span<uint8_t> d) {
    // Starting 8 bytes before the end, the data entry overruns the section by 8.
    put_le32(d, language_entry(d) + 4, root_size - 8);  // 16 bytes needed
  });
  auto cut_subdirectory = corrupted("cut_subdirectory.exe", [&](std::span<uint8_t> d) {
    // The subdirectory's 16-byte header would start 8 bytes before the end.
    put_le32(d, kFirstEntry + 4, 0x80000000 | (root_size - 8));
  });
  auto fourth_level = corrupted("fourth_level.exe", [&](std::span<uint8_t> d) {
    const size_t entry = language_entry(d);
    // The high bit turns the language entry into a pointer to a directory, a fourth level.
    put_le32(d, entry + 4, le32(d, entry + 4) | 0x80000000);
  });

  struct Case {
    const char* what;
    std::filesystem::path target;
    Bytes ico;
    std::string error;  // a prefix of the error text
  };
  const Case cases[] = {
      {"five bytes of icon data", exe, Bytes{0, 0, 1, 0, 1}, "not an .ico file"},
      {"last image one byte past the end", exe, past_end, "not an .ico file"},
      {"entry outside the data", exe, missing_entry, "not an .ico file"},
      {"short icon data is checked before the executable", text_file, Bytes{0, 0, 1, 0, 1}, "not an .ico file"},
      {"not a PE file", text_file, good, "not a PE executable"},
      {"an ELF executable", elf_copy, good, "not a PE executable"},
      {"more entries than the section holds", too_many, good, "invalid resources: resource directory outside"},
      {"a name past the section by its length prefix", long_name, good,
       "invalid resources: resource name outside the directory"},
      {"a data entry past the section", cut_data_entry, good, "invalid resources: resource entry outside"},
      {"a subdirectory past the section", cut_subdirectory, good, "invalid resources: resource directory outside"},
      {"a fourth level of directories", fourth_level, good, "invalid resources: resource directory has the wrong depth"},
      {"no such file", dir / "missing.exe", good, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Existence is recorded first, so the missing file must stay missing and every other target
    // must keep its exact bytes.
    const bool exists = std::filesystem::exists(c.target);
    const Bytes before = exists ? testkit::read_file(c.target) : Bytes{};
    auto result = stamp_exe_icon(c.target, c.ico);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    EXPECT_EQ(std::filesystem::exists(c.target), exists);
    if (exists) {
      EXPECT_EQ(testkit::read_file(c.target), before);
    }
  }
  // No temporary file was left beside the executables.
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  // A leftover such as "copy.exe.tmp" contains ".exe." and would fail here.
  for (const auto& n : names) EXPECT_EQ(n.find(".exe."), std::string::npos) << n;
}
