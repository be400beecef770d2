/*
 * Tests the character import: resource-name checks, reading the peds section of data/default.ide
 * into CharacterDefs, merging the ped animation bank with four bike banks, walking model chunks
 * for texture names, reading and resolving the texture mapping CSV, and formatting the characters
 * list. Each WAD is built in memory by the testkit writer and opened through open_wad over a
 * MemoryWadSource. error_of turns any result into "ok" or its message, so cases compare as
 * strings.
 */
#include "wby/wby_characters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "testkit/bytes.h"
#include "testkit/wby_writer.h"

namespace dizoda {
namespace {

using testkit::Bytes;

const CancelFlag kNoCancel{false};

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes the first buffer by value, appends the second and returns it, leaving the caller's bytes
// untouched.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Opens the built WAD at offset 0 with its index loaded; a failed open throws.
WbyApk wad_of(const testkit::WbyWadWriter& w) {
  auto apk = open_wad(std::make_unique<MemoryWadSource>(w.build(kWadScrambleKey)), 0, kNoCancel);
  // Thrown, a failed open fails the calling test instead of going on without an archive.
  if (!apk) throw std::runtime_error(apk.error().message());
  return std::move(*apk);
}

// "ok" on success, else the error's message, for any result type.
template <class T>
std::string error_of(const std::expected<T, PortError>& result) {
  return result ? "ok" : result.error().message();
}

// ---- names ----

TEST(WbyCharacters, ResourceNames) {
  // Names that only resemble reserved Windows device names, such as com0, con1 or com10, are
  // accepted.
  for (std::string_view name : {"cop", "b_man1", "x-y_9", "com0", "con1", "cons", "lpt", "comx", "com10"}) {
    EXPECT_TRUE(check_resource_name(name)) << name;
  }
  // Refused: empty, reserved device names, upper case, a dot, a space, non-ASCII bytes and an
  // embedded NUL, all with one message.
  for (std::string_view name : std::initializer_list<std::string_view>{"", "con", "prn", "aux", "nul", "com1", "lpt9", "Cop", "a.b", "a b", "caf\xC3\xA9",
                                std::string_view("a\0", 2)}) {
    auto r = check_resource_name(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message(), "WBY import: invalid character resource name");
  }
}

// ---- data/default.ide ----

std::expected<CharacterDefs, PortError> defs_of(std::string_view ide) {
  // Builds a WAD holding only data/default.ide with the given text and reads its definitions.
  return read_character_defs(wad_of(testkit::WbyWadWriter().add("data/default.ide", ide)), kNoCancel);
}

TEST(WbyCharacters, DefinitionsReadThePedsSection) {
  // Only lines between peds and end count: the objs row and the row after end are skipped, a
  // repeated peds header is harmless, and # starts a comment. A line without commas is passed
  // over, fields past the third are ignored, and a later row for the same model replaces an
  // earlier one, so male01 ends with m1b. stranger and null are dropped, player keeps its own name
  // whatever the row says, and the surrounding whitespace bytes, including the multi-byte ones,
  // are trimmed. The last line needs no newline.
  const std::string_view lower =
      "objs\n"
      "1, male03, outside\n"
      "end\n"
      "peds\n"
      "0, cop, cops, CIVMALE # the police\n"
      "# 1, male01, commented\n"
      "just words\n"
      "\n"
      "2, male01, m1, a, b\r\n"
      "3, male01, m1b\n"
      "4, stranger, strange\n"
      "5, player, someone\n"
      "6, null, not a name!\n"
      "end\n"
      "7, male02, after\n"
      "peds\n"
      "peds\n"
      "8 ,\t female01 \xC2\xA0,\xE3\x80\x80 fem \n"
      "9, b_wom1, bw";
  auto defs = defs_of(lower);
  ASSERT_TRUE(defs) << defs.error().message();
  const CharacterDefs expected{{"b_wom1", "bw"}, {"cop", "cops"},      {"female01", "fem"},
                               {"male01", "m1b"}, {"player", "player"}};
  EXPECT_EQ(*defs, expected);

  // Upper case reads the same.
  std::string upper(lower);
  // Upper-casing the whole text, section names included, must give the same definitions.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto upper_defs = defs_of(upper);
  ASSERT_TRUE(upper_defs) << upper_defs.error().message();
  EXPECT_EQ(*upper_defs, expected);

  // Only player, even without any section.
  EXPECT_EQ(*defs_of(""), (CharacterDefs{{"player", "player"}}));
}

TEST(WbyCharacters, DefinitionFailures) {
  struct Case {
    std::string_view ide;
    std::string_view error;
  };
  const Case cases[] = {
      {"peds\n1, cop\n", "WBY import: invalid character definition"},
      {"peds\n1, con, cops\n", "WBY import: invalid character resource name"},
      {"peds\n1, com1, cops\n", "WBY import: invalid character resource name"},
      {"peds\n1, cop, c.ps\n", "WBY import: invalid character resource name"},
      {"peds\n1, cop, c ps\n", "WBY import: invalid character resource name"},
      {"peds\n1, cop, \n", "WBY import: invalid character resource name"},
      {"peds\n1, cop, cops\n\xFF\n", "WBY import: invalid character definitions"},
      {"peds\n1, com0, cops\n2, conan, c\n", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(defs_of(c.ide)), c.error) << c.ide;

  auto missing = read_character_defs(wad_of(testkit::WbyWadWriter()), kNoCancel);
  EXPECT_EQ(error_of(missing), "WBY import: APK is missing data/default.ide");
}

// ---- bike banks ----

// A WAD with anim/ped.ifp and each bank as a file of its own; the model
// archive's map points at those files (so banks need not fill sectors).
struct BankWad {
  // The WAD holding anim/ped.ifp and the bank files.
  WbyApk apk;
  // The model archive's map from bank name to the WAD range of that bank's file.
  ImgDirectory img;
};

// Bank i is stored under kWbyBikeBanks[i], so at most as many banks as that list names may be
// given.
BankWad bank_wad(const std::vector<Bytes>& banks) {
  testkit::WbyWadWriter w;
  w.add("anim/ped.ifp", "PEDS");
  // Each bank is added under its own name, so the map below can point at its WAD range.
  for (size_t i = 0; i < banks.size(); ++i) w.add(kWbyBikeBanks[i], banks[i]);
  BankWad out{wad_of(w), {}};
  for (size_t i = 0; i < banks.size(); ++i) {
    out.img[std::string(kWbyBikeBanks[i])] = out.apk.index.at(wad_name_hash(kWbyBikeBanks[i]));
  }
  return out;
}

// Writes the ANPK magic and a u32 size, then filler bytes of value i up to length.
Bytes anpk(uint32_t size, size_t length) {
  testkit::ByteWriter w;
  w.str("ANPK").u32(size);
  for (size_t i = 8; i < length; ++i) w.u8(static_cast<uint8_t>(i));
  return w.take();
}

TEST(WbyCharacters, MergedBankIsPedBankThenFourBikeChunks) {
  const Bytes exact = anpk(0, 8);
  // The other banks: exact declares size 0, so its 8 header bytes are kept; other is a testkit
  // animation chunk kept whole; last's 8 + 8 = 16 fills it exactly.
  const Bytes padded = anpk(5, 20);  // 8 + 5 rounded up to 16; the rest is dropped
  const Bytes other = testkit::wby_anim_chunk(text_bytes("abc"));
  const Bytes last = anpk(8, 16);
  const BankWad wad = bank_wad({exact, padded, other, last});
  auto merged = merge_bike_banks(wad.apk, wad.img, kNoCancel);
  ASSERT_TRUE(merged) << merged.error().message();

  // The ped bank's bytes come first unchanged, then the four bike banks in kWbyBikeBanks order.
  Bytes expected = text_bytes("PEDS");
  expected.insert(expected.end(), exact.begin(), exact.end());
  expected.insert(expected.end(), padded.begin(), padded.begin() + 16);
  expected.insert(expected.end(), other.begin(), other.end());
  expected.insert(expected.end(), last.begin(), last.end());
  EXPECT_EQ(*merged, expected);
}

TEST(WbyCharacters, BikeBankFailures) {
  const Bytes good = anpk(0, 8);
  struct Case {
    const char* what;
    Bytes bank;
    std::string_view error;
  };
  const Case cases[] = {
      {"three bytes", text_bytes("ANP"), "WBY import: invalid bike animation bank"},
      {"wrong magic", text_bytes("ANPX\0\0\0\0"), "WBY import: invalid bike animation bank"},
      {"no size", text_bytes("ANPK\1\0"), "WBY import: truncated resource"},
      {"one byte short", anpk(5, 15), "WBY import: truncated bike animations"},
      {"size near 4 GiB", anpk(0xFFFFFFFF, 64), "WBY import: truncated bike animations"},
  };
  for (const Case& c : cases) {
    // The broken bank is the last one, after three good ones.
    const BankWad wad = bank_wad({good, good, good, c.bank});
    EXPECT_EQ(error_of(merge_bike_banks(wad.apk, wad.img, kNoCancel)), c.error) << c.what;
  }

  BankWad three = bank_wad({good, good, good});
  // Only three banks in the map: the fourth is missing.
  EXPECT_EQ(error_of(merge_bike_banks(three.apk, three.img, kNoCancel)), "WBY import: missing bike animations");
  WbyApk no_ped = wad_of(testkit::WbyWadWriter());
  // The WAD has no anim/ped.ifp, and that error is reported even though the fourth bank is also
  // missing from the map.
  EXPECT_EQ(error_of(merge_bike_banks(no_ped, three.img, kNoCancel)), "WBY import: APK is missing anim/ped.ifp");
}

// ---- models ----

std::string names_error(const Bytes& model) { return error_of(model_texture_names(model)); }

// A failure is recorded without stopping the test, and an empty set is returned so the caller's
// comparison still runs.
TextureNames names_of(const Bytes& model) {
  auto names = model_texture_names(model);
  EXPECT_TRUE(names) << names.error().message();
  return names ? *names : TextureNames{};
}

TEST(WbyCharacters, ChunkHeaders) {
  // A 12-byte header plus 4 bytes of content.
  const Bytes model = testkit::wby_chunk(0x10, Bytes(4, 0));
  auto chunk = read_chunk(model, 0, model.size());
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->type, 0x10u);
  EXPECT_EQ(chunk->content_start, 12u);
  EXPECT_EQ(chunk->content_end, 16u);

  // An end of 15 is inside the buffer but before the chunk's declared end, so the chunk is
  // invalid.
  EXPECT_EQ(error_of(read_chunk(model, 0, 15)), "WBY import: invalid model chunk");
  // From offset 5 only 11 bytes remain, less than a header; a start after the end, or an end past
  // the 16-byte buffer, is also truncated.
  EXPECT_EQ(error_of(read_chunk(model, 5, 16)), "WBY import: truncated model chunk");
  EXPECT_EQ(error_of(read_chunk(model, 4, 3)), "WBY import: truncated model chunk");
  EXPECT_EQ(error_of(read_chunk(model, 0, 17)), "WBY import: truncated model chunk");
}

TEST(WbyCharacters, ModelTextureNames) {
  using testkit::wby_chunk;
  // Two atomics share "skin"; a chunk that is no atomic is passed over.
  Bytes model = testkit::wby_clump_chunk({
      testkit::wby_atomic_chunk(testkit::wby_geometry_chunk(testkit::wby_material_list_chunk({"Skin", "", "eyes"}))),
      wby_chunk(0x1A, testkit::wby_texture_chunk("not_in_an_atomic")),
      testkit::wby_atomic_chunk(testkit::wby_geometry_chunk(testkit::wby_material_list_chunk({"skin"}), 0xABC)),
  });
  // Names are lower-cased, the empty name is dropped, "skin" from two atomics is kept once, and
  // the texture in the 0x1A chunk outside any atomic is not collected.
  EXPECT_EQ(names_of(model), (TextureNames{"eyes", "skin"}));
  EXPECT_EQ(names_of(testkit::wby_clump_chunk({})), TextureNames{});

  // Only a texture's first string counts; its text ends at the first NUL.
  Bytes name_bytes = text_bytes("MiXed");
  name_bytes.push_back(0);
  for (char c : std::string_view("more")) name_bytes.push_back(static_cast<uint8_t>(c));
  // The texture chunk's second string, "second", must not appear in the result.
  const Bytes texture =
      wby_chunk(6, {wby_chunk(1, Bytes(4, 0)), wby_chunk(2, name_bytes), testkit::wby_string_chunk("second")});
  const Bytes list = wby_chunk(8, {wby_chunk(7, {texture})});
  EXPECT_EQ(names_of(testkit::wby_clump_chunk({testkit::wby_atomic_chunk(testkit::wby_geometry_chunk(list))})),
            TextureNames{"mixed"});
}

TEST(WbyCharacters, DeeplyNestedMaterialsDoNotExhaustTheStack) {
  // 200,000 nested materials, then a texture.
  Bytes inner = testkit::wby_texture_chunk("deep");
  // 200,000 headers of type 7, 12 bytes each, and the texture chunk after them.
  const size_t depth = 200'000;
  Bytes nested(depth * 12 + inner.size());
  for (size_t i = 0; i < depth; ++i) {
    // Each header's size covers everything after it: for i = 0 that is the whole buffer minus 12,
    // and the innermost header's size equals the texture chunk's size.
    const uint32_t size = static_cast<uint32_t>(nested.size() - (i + 1) * 12);
    const uint32_t header[3] = {7, size, 0};
    std::memcpy(nested.data() + i * 12, header, 12);
  }
  std::copy(inner.begin(), inner.end(), nested.begin() + depth * 12);
  TextureNames names;
  // Collecting from the outermost chunk must reach the texture without one stack frame per nesting
  // level.
  ASSERT_TRUE(collect_texture_names(nested, 0, nested.size(), false, names));
  EXPECT_EQ(names, TextureNames{"deep"});
}

TEST(WbyCharacters, ModelFailures) {
  using testkit::wby_chunk;
  // Wraps the given content in a hand-built type 0x14 chunk inside a clump.
  const auto atomic_model = [](const Bytes& atomic_content) {
    return testkit::wby_clump_chunk({wby_chunk(0x14, atomic_content)});
  };
  // A 16-byte type 1 chunk, used as the atomic's first child.
  const Bytes head = wby_chunk(1, Bytes(16, 0));
  const Bytes good_list = testkit::wby_material_list_chunk({"a"});

  // A geometry whose distance to the material list leads to a texture chunk.
  testkit::ByteWriter wrong_list;
  // Sixteen zero bytes, a u32 of 20, then a texture chunk where the material list is expected.
  wrong_list.zeros(16).u32(20).bytes(testkit::wby_texture_chunk("a"));
  // A geometry at the model's very end, with less than 20 bytes of content.
  Bytes short_geometry = testkit::wby_clump_chunk({});
  // An atomic whose type 0x0F geometry holds only 8 bytes of content.
  const Bytes tail = wby_chunk(0x14, {head, wby_chunk(0x0F, Bytes(8, 0))});
  {
    // Patch the clump's size so the short atomic lies inside it.
    short_geometry.insert(short_geometry.end(), tail.begin(), tail.end());
    // The size field at bytes 4 to 7 covers everything after the clump's 12-byte header, now
    // including the appended atomic.
    const uint32_t size = static_cast<uint32_t>(short_geometry.size() - 12);
    std::memcpy(short_geometry.data() + 4, &size, 4);
  }
  Bytes bad_utf8_name = text_bytes("ab");
  bad_utf8_name.push_back(0);
  bad_utf8_name.push_back(0xC3);  // after the NUL, still checked

  struct Case {
    const char* what;
    Bytes model;
    std::string_view error;
  };
  const Case cases[] = {
      {"shorter than a header", Bytes(11, 0), "WBY import: truncated model chunk"},
      {"size past the model", Bytes{0x10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "WBY import: invalid model chunk"},
      {"atomic without geometry", atomic_model(Bytes(head)), "WBY import: truncated model chunk"},
      {"second child no geometry", atomic_model(cat(head, wby_chunk(0x0E, Bytes(20, 0)))),
       "WBY import: missing geometry"},
      {"list position is no list", atomic_model(cat(head, wby_chunk(0x0F, wrong_list.data()))),
       "WBY import: missing materials"},
      {"geometry too short", short_geometry, "WBY import: truncated resource"},
      {"texture name not UTF-8",
       testkit::wby_clump_chunk({testkit::wby_atomic_chunk(testkit::wby_geometry_chunk(
           wby_chunk(8, {wby_chunk(7, {wby_chunk(6, {wby_chunk(2, bad_utf8_name)})})})))}),
       "WBY import: invalid texture name"},
      {"texture name not a resource name", testkit::wby_model({{"a b"}}),
       "WBY import: invalid character resource name"},
      {"good", atomic_model(cat(head, testkit::wby_geometry_chunk(good_list))), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(names_error(c.model), c.error) << c.what;
}

// ---- texture mapping ----

std::expected<TextureMapping, PortError> mapping_of(std::string_view csv) {
  // Builds a WAD holding only the mapping CSV with the given text and reads it.
  return read_texture_mapping(wad_of(testkit::WbyWadWriter().add("master_texture_mapping_process.csv", csv)),
                              kNoCancel);
}

TEST(WbyCharacters, TextureMappingRows) {
  auto mapping = mapping_of(
      "peds/first,Cop,Skin,extra\r\n"
      "peds/second,cop,SKIN\n"
      "Peds/Eyes,male01,eyes\n"
      "peds/cr,cop,trail\r");
  ASSERT_TRUE(mapping) << mapping.error().message();
  // For cop the later of its two skin rows wins; a model without a row of its own gets the first
  // row for that texture, so male01 gets peds/first and cop gets Peds/Eyes.
  EXPECT_EQ(*resolve_texture(*mapping, "cop", "skin"), "peds/second");
  EXPECT_EQ(*resolve_texture(*mapping, "male01", "skin"), "peds/first");
  EXPECT_EQ(*resolve_texture(*mapping, "cop", "eyes"), "Peds/Eyes");  // kept as written
  // A last line ending in "\r" keeps it in its third field.
  EXPECT_EQ(error_of(resolve_texture(*mapping, "cop", "trail")), "WBY import: missing texture trail");
  // Only "\r\n" is stripped; a lone "\r" at the very end stays in the texture name.
  EXPECT_EQ(*resolve_texture(*mapping, "cop", "trail\r"), "peds/cr");

  // One row, or an empty file, is a valid mapping.
  EXPECT_TRUE(mapping_of("a/b,c,d\n"));
  EXPECT_TRUE(mapping_of(""));
}

TEST(WbyCharacters, TextureMappingFailures) {
  // A blank line between rows, or a row of two fields, is an invalid row; a byte that is not valid
  // UTF-8 rejects the whole file.
  EXPECT_EQ(error_of(mapping_of("a/b,c,d\n\na/b,c,e\n")), "WBY import: invalid texture mapping row");
  EXPECT_EQ(error_of(mapping_of("a/b,c\n")), "WBY import: invalid texture mapping row");
  EXPECT_EQ(error_of(mapping_of("a/b,c,\xE9\n")), "WBY import: invalid texture mapping");
  EXPECT_EQ(error_of(read_texture_mapping(wad_of(testkit::WbyWadWriter()), kNoCancel)),
            "WBY import: APK is missing master_texture_mapping_process.csv");

  // Every row loads; paths are checked only when resolve_texture is asked for one.
  auto mapping = mapping_of("flat,t,none\na/b/c,t,deep\npeds/con,t,dev\npeds/a.b,t,dot\n,t,empty\n");
  ASSERT_TRUE(mapping);
  // A path must have exactly two non-empty parts: "flat", "a/b/c" and the empty path fail as
  // paths, while "con" and "a.b" fail the resource-name check on the second part.
  EXPECT_EQ(error_of(resolve_texture(*mapping, "t", "none")), "WBY import: invalid texture path");
  EXPECT_EQ(error_of(resolve_texture(*mapping, "t", "deep")), "WBY import: invalid texture path");
  EXPECT_EQ(error_of(resolve_texture(*mapping, "t", "empty")), "WBY import: invalid texture path");
  EXPECT_EQ(error_of(resolve_texture(*mapping, "t", "dev")), "WBY import: invalid character resource name");
  EXPECT_EQ(error_of(resolve_texture(*mapping, "t", "dot")), "WBY import: invalid character resource name");
  EXPECT_EQ(error_of(resolve_texture(*mapping, "t", "gone")), "WBY import: missing texture gone");
}

TEST(WbyCharacters, CharactersList) {
  std::map<std::string, std::string> characters;
  // An empty map gives an empty string, not a lone newline.
  EXPECT_EQ(characters_list(characters), "");
  for (std::string_view model : kWbyCharacters) characters[std::string(model)] = "txd_" + std::string(model);
  const std::string list = characters_list(characters);
  // Fourteen lines of "model,txd", each ending in a newline, in the map's name order.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 14);
  EXPECT_TRUE(list.starts_with("b_man1,txd_b_man1\nb_wom1,txd_b_wom1\n"));
  EXPECT_TRUE(list.ends_with("shopper1,txd_shopper1\nworker1,txd_worker1\n"));
}

}  // namespace
}  // namespace dizoda
