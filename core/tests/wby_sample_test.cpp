// The readers together over a whole synthetic sibling APK.
#include <gtest/gtest.h>

#include "base/zip.h"
#include "testkit/tempdir.h"
#include "testkit/wby_sample.h"
#include "wby/wby_archive.h"
#include "wby/wby_characters.h"

namespace dizoda {
namespace {

using testkit::Bytes;

const CancelFlag kNoCancel{false};

// What take_characters gathers: definitions (model -> txd), each model's sector-padded bytes, the
// merged animation bank, each (txd, texture) pair's resolved path, and the file at each path.
struct Imported {
  CharacterDefs defs;
  std::map<std::string, Bytes> models;
  Bytes merged_bank;
  std::map<std::pair<std::string, std::string>, std::string> paths;  // (txd, texture) -> path
  std::map<std::string, Bytes> texture_files;                        // path -> bytes
};

// What the import takes out of the APK, step by step.
Imported take_characters(const WbyApk& apk) {
  Imported out;
  auto defs = read_character_defs(apk, kNoCancel);
  EXPECT_TRUE(defs) << defs.error().message();
  out.defs = *defs;
  auto img = read_img_directory(apk, kNoCancel);
  EXPECT_TRUE(img) << img.error().message();
  auto merged = merge_bike_banks(apk, *img, kNoCancel);
  EXPECT_TRUE(merged) << merged.error().message();
  out.merged_bank = *merged;
  auto mapping = read_texture_mapping(apk, kNoCancel);
  EXPECT_TRUE(mapping) << mapping.error().message();

  // Each model is read by the byte range the IMG directory gives for "<model>.dff". Its texture
  // names come from the model bytes, are resolved through the txd mapping, and are read from the
  // WAD under textures_etc.
  for (const auto& [model, txd] : out.defs) {
    const WadRange range = img->at(model + ".dff");
    auto bytes = read_apk_range(apk, range.offset, range.size, kNoCancel);
    EXPECT_TRUE(bytes);
    auto names = model_texture_names(*bytes);
    EXPECT_TRUE(names) << names.error().message();
    for (const std::string& texture : *names) {
      auto path = resolve_texture(*mapping, txd, texture);
      EXPECT_TRUE(path) << path.error().message();
      auto file = read_wad_file(apk, "textures_etc/" + *path + ".pvr", kNoCancel);
      EXPECT_TRUE(file) << file.error().message();
      out.paths[{txd, texture}] = *path;
      out.texture_files[*path] = *file;
    }
    // Moved only after its texture names have been read from it.
    out.models[model] = std::move(*bytes);
  }
  return out;
}

void expect_sample(const testkit::WbySample& sample, const Imported& got) {
  ASSERT_EQ(got.defs.size(), 14u);
  for (const testkit::WbyCharacter& c : sample.characters) {
    EXPECT_EQ(got.defs.at(c.model), c.txd);
    // Models come out of the archive in whole sectors: the file, then zeros.
    const Bytes& want = sample.img_files.at(c.model + ".dff");
    const Bytes& model = got.models.at(c.model);
    // Padded length, for example 3000 bytes -> (3000 + 2047) / 2048 * 2048 = 4096. Only the file's
    // own bytes are compared; the zero tail is checked by length alone.
    ASSERT_EQ(model.size(), (want.size() + 2047) / 2048 * 2048);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), model.begin()));
    for (const std::string& texture : c.textures) {
      const std::string path = "peds/" + texture;
      EXPECT_EQ(got.paths.at({c.txd, texture}), path);
      EXPECT_EQ(got.texture_files.at(path), testkit::wby_sample_texture(texture));
    }
  }
  Bytes bank = sample.ped_ifp;
  for (std::string_view name : kWbyBikeBanks) {
    const Bytes& file = sample.img_files.at(std::string(name));
    bank.insert(bank.end(), file.begin(), file.end() - 1);  // without the byte after the chunk
  }
  EXPECT_EQ(got.merged_bank, bank);
  // Only the first line is checked: its 14 characters name b_man1 with a txd of the same name.
  EXPECT_EQ(characters_list(got.defs).substr(0, 14), "b_man1,b_man1\n");
}

TEST(WbySample, ASiblingApkYieldsItsCharacters) {
  const testkit::WbySample sample = testkit::wby_sample();
  // Four bytes stand in the manifest's place, because open_apk_wad is given the WAD entry directly
  // and this path does not read the manifest.
  const Bytes manifest{3, 0, 8, 0};
  testkit::TempDir dir;
  const auto path = dir.write("wby.apk", testkit::wby_apk(sample.wad_bytes(kWadScrambleKey), manifest));

  auto archive = ZipArchive::open_file(path);
  ASSERT_TRUE(archive);
  const auto entry = archive->find("assets/data_main.wad");
  ASSERT_TRUE(entry);
  auto apk = open_apk_wad(std::move(*archive), *entry, kNoCancel);
  ASSERT_TRUE(apk) << apk.error().message();
  expect_sample(sample, take_characters(*apk));
}

// Counts what the readers ask of the WAD.
class CountingSource final : public WadSource {
 public:
  explicit CountingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  // Counts each request's size and keeps the largest. read is const in WadSource, so the counters
  // are mutable.
  std::expected<void, PortError> read(uint64_t offset, std::span<uint8_t> out) const override {
    total += out.size();
    largest = std::max<uint64_t>(largest, out.size());
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }
  mutable uint64_t total = 0;
  mutable uint64_t largest = 0;

 private:
  Bytes bytes_;
};

TEST(WbySample, ReadsOnlyTheRangesItNeeds) {
  const testkit::WbySample sample = testkit::wby_sample();
  testkit::WbyWadWriter wad = sample.wad();
  // An 8 MiB file the characters never need, making the WAD far larger than what they read.
  const Bytes radio(8 << 20, 0x55);
  wad.add("audio/radio.bin", radio);
  const Bytes stored = wad.build(kWadScrambleKey);

  auto source = std::make_unique<CountingSource>(stored);
  // Reference taken before the pointer is handed to open_wad, so the counts can be read
  // afterwards.
  const CountingSource& counts = *source;
  auto apk = open_wad(std::move(source), 0, kNoCancel);
  ASSERT_TRUE(apk);
  expect_sample(sample, take_characters(*apk));
  // No single read exceeds kWadReadPiece. All reads together stay under a sixteenth of the stored
  // WAD, and the 8 MiB filler alone puts that bound above 512 KiB, so the filler is never read
  // through.
  EXPECT_LE(counts.largest, kWadReadPiece);
  EXPECT_LT(counts.total, stored.size() / 16);
}

}  // namespace
}  // namespace dizoda
