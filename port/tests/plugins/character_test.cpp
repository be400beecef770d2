// Character models without a display: the model file and the animation bank
// with every failure text reached by one broken check, ETC1 blocks and the
// texture container against values worked out by hand, and posing,
// attachment and bounds of the sample character.
#include "plugins/character.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testkit/character_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"

namespace {

using testkit::Bytes;
using testkit::CharacterFile;
using testkit::CharPack;
using Matrix = CharacterModel::Matrix;

// sqrt(0.5) is both the sine and the cosine of 45°, the y component of a quarter-turn quaternion
// about y and the factor of an eighth-turn rotation.
const float kS = std::sqrt(0.5f);

// Expects the parse to fail and returns its text; the empty default bank is accepted on its own
// and gives no clips.
std::string parseError(const Bytes& model, const Bytes& bank = {}) {
  CharacterModel m;
  std::string error;
  EXPECT_FALSE(m.parse(model, bank, &error));
  return error;
}

// Parses the sample model together with the sample bank and expects success.
CharacterModel sample() {
  CharacterModel m;
  std::string error;
  EXPECT_TRUE(m.parse(testkit::character_sample().bytes(), testkit::character_bank(testkit::character_sample_bank()),
                      &error))
      << error;
  return m;
}

// Most strip checks break the first batch of the first strip.
testkit::CharBatch& firstBatch(CharacterFile& f) { return f.strips[0].batches[0]; }

// The sample has three frames: a root with node id −1, hips with node id 0 at rest z 1, and a
// chest 0.5 above the hips, so the chest's inverse bind translates by −1.5.
TEST(CharacterModelFile, SampleParses) {
  const CharacterModel m = sample();
  ASSERT_EQ(m.frames().size(), 3u);
  EXPECT_EQ(m.frames()[0].nodeId, -1);
  EXPECT_EQ(m.frames()[1].nodeId, 0);
  EXPECT_EQ(m.frames()[2].parent, 1);
  // Matrices are column-major, so index 14 is the z translation.
  EXPECT_FLOAT_EQ(m.frames()[2].local[14], 0.5f);
  EXPECT_EQ(m.bones(), (std::vector<int>{1, 2}));
  ASSERT_EQ(m.inverseBinds().size(), 2u);
  EXPECT_FLOAT_EQ(m.inverseBinds()[1][14], -1.5f);
  EXPECT_FLOAT_EQ(m.inverseBinds()[1][15], 1);
  ASSERT_EQ(m.materials().size(), 1u);
  EXPECT_EQ(m.materials()[0].texture, "body");
  EXPECT_EQ(m.materials()[0].glTexture, 0u);
  EXPECT_FLOAT_EQ(m.lowestZ(), 0);

  // Six strip vertices make four triangles; odd ones swap their first two.
  ASSERT_EQ(m.meshes().size(), 1u);
  const auto& v = m.meshes()[0].vertices;
  // Strip vertices s0..s5 run (−0.25, 0), (0.25, 0), (−0.25, 1), (0.25, 1), (−0.25, 2), (0.25, 2);
  // triangle 1 is s2 s1 s3 and triangle 3 is s4 s3 s5, giving the twelve listed vertices.
  ASSERT_EQ(v.size(), 12u);
  const float want[12][2] = {{-0.25f, 0}, {0.25f, 0}, {-0.25f, 1}, {-0.25f, 1}, {0.25f, 0}, {0.25f, 1},
                             {-0.25f, 1}, {0.25f, 1}, {-0.25f, 2}, {-0.25f, 2}, {0.25f, 1}, {0.25f, 2}};
  for (int i = 0; i < 12; ++i) {
    EXPECT_FLOAT_EQ(v[i].position[0], want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].position[1], 0) << i;
    EXPECT_FLOAT_EQ(v[i].position[2], want[i][1]) << i;
  }
  // uv = byte / 255 × scale 0.5 × 2; normals byte / 127; one full weight.
  EXPECT_FLOAT_EQ(v[1].uv[0], 1);
  EXPECT_FLOAT_EQ(v[2].uv[1], 128.0f / 255.0f * 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(v[0].normal[1], -1);
  // Vertex 8 is the top-left corner s4, weighted fully on bone 1, the chest.
  EXPECT_FLOAT_EQ(v[8].weight[0], 1);
  EXPECT_EQ(v[8].bone[0], 1);

  // The bank: rotations conjugated, durations the last key times.
  ASSERT_EQ(m.clips().size(), 2u);
  EXPECT_EQ(m.clips()[0].name, "bend");
  EXPECT_FLOAT_EQ(m.clips()[0].duration, 1);
  EXPECT_FLOAT_EQ(m.clips()[0].tracks[0].keys[1].rotation[1], kS);
  EXPECT_FALSE(m.clips()[0].tracks[0].hasTranslation);
  // Only the second clip, rise, carries translations in its root track.
  EXPECT_TRUE(m.clips()[1].tracks[0].hasTranslation);
  EXPECT_FLOAT_EQ(m.clips()[1].duration, 2);
}

TEST(CharacterModelFile, DecodesWeightsNormalsAndTextureNames) {
  CharacterFile f = testkit::character_sample();
  // The third strip vertex, s2, is edited.
  auto& v = firstBatch(f).vertices[2];
  // Weights 0.5 and 0.25 + 0.25 on the two bones sum to 1 and stay; the
  // normal byte −64 gives −64/127.
  v.skin = {testkit::char_skin_word(0.5f, 1), testkit::char_skin_word(0.25f, 0), testkit::char_skin_word(0.25f, 0), 0};
  v.normal = {-64, 0, 127};
  // Mixed case, an underscore, a hyphen and a digit are all allowed; the name is stored
  // lowercased.
  f.textures = {"Body_Skin-2"};
  // Setting the colour bit exercises the colour stream as well.
  f.layout = 0x1F;  // colours too
  CharacterModel m;
  std::string error;
  ASSERT_TRUE(m.parse(f.bytes(), {}, &error)) << error;
  const auto& out = m.meshes()[0].vertices[2];
  EXPECT_FLOAT_EQ(out.weight[0], 0.5f);
  EXPECT_EQ(out.bone[0], 1);
  EXPECT_FLOAT_EQ(out.weight[1], 0.25f);
  EXPECT_FLOAT_EQ(out.normal[0], -64.0f / 127.0f);
  EXPECT_FLOAT_EQ(out.normal[2], 1);
  EXPECT_EQ(m.materials()[0].texture, "body_skin-2");
  // With an empty bank the model parses with no clips.
  EXPECT_TRUE(m.clips().empty());

  // Weights 0.5 and 0.495 (sum 0.995) are divided by their sum.
  v.skin = {testkit::char_skin_word(0.5f, 0), testkit::char_skin_word(0.495f, 1), 0, 0};
  ASSERT_TRUE(m.parse(f.bytes(), {}, &error)) << error;
  // The expected weight is the skin word with its low byte cleared, read as a float, so it is not
  // exactly 0.495.
  const float w1 = std::bit_cast<float>(testkit::char_skin_word(0.495f, 0) & 0xFFFFFF00u);
  // The sum 0.995 is accepted and normalised, whereas 0.5 + 0.4 = 0.9 in the check table is
  // refused.
  EXPECT_FLOAT_EQ(m.meshes()[0].vertices[2].weight[0], 0.5f / (0.5f + w1));
}

// One row per broken check of the model file.
struct ModelCase {
  const char* what;
  std::function<void(CharacterFile&)> breakIt;
  const char* text;
};

// Each row breaks one field of a fresh sample and expects exactly the text of the check it trips.
TEST(CharacterModelFile, EachCheckHasItsText) {
  testkit::CharBatch many;
  // 87 batches of 256 strip vertices give 87 × 254 × 3 = 66294 list vertices, over 65536; 86 would
  // give 65532.
  for (int i = 0; i < 256; ++i) many.vertices.push_back(testkit::char_vertex({0, 0, 0}, 0));
  // The row called NaN scale uses infinity, so the check covers any non-finite value; a zero
  // weight may name bone 63, but a non-zero one on bone 2 is refused.
  const ModelCase cases[] = {
      {"clump type", [](CharacterFile& f) { f.clumpType = 0x11; }, "missing character clump"},
      {"frame structure", [](CharacterFile& f) { f.frameStructType = 0x02; }, "missing frame structure"},
      {"no frames", [](CharacterFile& f) { f.frameCount = 0; }, "invalid skeleton size"},
      {"129 frames", [](CharacterFile& f) { f.frameCount = 129; }, "invalid skeleton size"},
      {"frame count past the data", [](CharacterFile& f) { f.frameCount = 4; }, "truncated character resource"},
      {"NaN frame", [](CharacterFile& f) { f.frames[1].values[4] = NAN; }, "non-finite character value"},
      {"own parent", [](CharacterFile& f) { f.frames[1].parent = 1; }, "invalid skeleton parent"},
      {"parent below -1", [](CharacterFile& f) { f.frames[1].parent = -2; }, "invalid skeleton parent"},
      {"an extension short", [](CharacterFile& f) { f.frameExtensions = 2; }, "missing frame extensions"},
      {"second hierarchy", [](CharacterFile& f) { f.frames[2].boneData[0].hierarchy = {{1, 0}}; },
       "invalid bone hierarchy"},
      {"two hierarchies in one extension",
       [](CharacterFile& f) { f.frames[1].boneData.push_back({0, {{0, 0}}}); }, "invalid bone hierarchy"},
      {"129 bones",
       [](CharacterFile& f) {
         f.frames[1].boneData[0].hierarchy.clear();
         for (int i = 0; i < 129; ++i) f.frames[1].boneData[0].hierarchy.push_back({0, i});
       },
       "invalid bone hierarchy"},
      {"bone index twice", [](CharacterFile& f) { f.frames[1].boneData[0].hierarchy[1][1] = 0; }, "invalid bone index"},
      {"bone index past count", [](CharacterFile& f) { f.frames[1].boneData[0].hierarchy[1][1] = 2; },
       "invalid bone index"},
      {"bone node absent", [](CharacterFile& f) { f.frames[1].boneData[0].hierarchy[1][0] = 7; },
       "bone missing from skeleton"},
      {"geometry type", [](CharacterFile& f) { f.geometryType = 0x10; }, "missing mobile geometry"},
      {"no strips", [](CharacterFile& f) { f.stripCount = 0; }, "invalid mobile geometry"},
      {"129 strips", [](CharacterFile& f) { f.stripCount = 129; }, "invalid mobile geometry"},
      {"block below its table", [](CharacterFile& f) { f.blockSize = 64 + 47; }, "invalid mobile geometry"},
      {"block past the chunk", [](CharacterFile& f) { f.blockSize = 0xFFFFF; }, "truncated character resource"},
      {"layout above 31", [](CharacterFile& f) { f.layout = 0x35; }, "unsupported character vertex layout"},
      {"layout without bit 2", [](CharacterFile& f) { f.layout = 0x13; }, "unsupported character vertex layout"},
      {"NaN scale", [](CharacterFile& f) { f.scale[2] = INFINITY; }, "non-finite character value"},
      {"NaN u scale", [](CharacterFile& f) { f.strips[0].uScale = NAN; }, "non-finite character value"},
      {"packet past the block", [](CharacterFile& f) { f.strips[0].packetOffset = 0xFFFFFFF0u; },
       "truncated character resource"},
      {"packet longer than the block", [](CharacterFile& f) { f.strips[0].packetUnits = 0xFFFF; },
       "truncated character resource"},
      {"strip header", [](CharacterFile& f) { firstBatch(f).header = 0x6C018001; }, "invalid character strip header"},
      {"2 vertices", [](CharacterFile& f) { firstBatch(f).count = 2; }, "invalid character strip size"},
      {"257 vertices", [](CharacterFile& f) { firstBatch(f).count = 257; }, "invalid character strip size"},
      {"position stream", [](CharacterFile& f) { firstBatch(f).positionStream[1] = 0x30000001; },
       "invalid position stream"},
      {"position unpack", [](CharacterFile& f) { firstBatch(f).positionUnpack = 0x79004000; },
       "invalid position unpack"},
      {"UV stream", [](CharacterFile& f) { firstBatch(f).uvStream[0] = 0; }, "invalid UV stream"},
      {"UV unpack", [](CharacterFile& f) { firstBatch(f).uvUnpack = 0x76000000; }, "invalid UV unpack"},
      {"colour unpack",
       [](CharacterFile& f) {
         // The colour unpack is only checked when the layout has the colour bit set.
         f.layout = 0x1F;
         firstBatch(f).colourUnpack = 0x6E000000;
       },
       "invalid colour unpack"},
      {"normal unpack", [](CharacterFile& f) { firstBatch(f).normalUnpack = 0x6B000000; }, "invalid normal unpack"},
      {"skin unpack", [](CharacterFile& f) { firstBatch(f).skinUnpack = 0x6D000000; }, "invalid skin unpack"},
      {"draw command", [](CharacterFile& f) { firstBatch(f).drawCommand = 0x14000007; },
       "invalid character draw command"},
      {"weight 1.02", [](CharacterFile& f) { firstBatch(f).vertices[0].skin[0] = testkit::char_skin_word(1.02f, 0); },
       "invalid bone weight"},
      {"negative weight",
       [](CharacterFile& f) { firstBatch(f).vertices[0].skin[1] = testkit::char_skin_word(-0.25f, 0); },
       "invalid bone weight"},
      {"NaN weight", [](CharacterFile& f) { firstBatch(f).vertices[0].skin[1] = 0x7FC00000; }, "invalid bone weight"},
      {"weights 0.5 and 0.4",
       [](CharacterFile& f) {
         firstBatch(f).vertices[0].skin = {testkit::char_skin_word(0.5f, 0), testkit::char_skin_word(0.4f, 1), 0, 0};
       },
       "invalid skin weight sum"},
      {"more than 65536 list vertices",
       [&many](CharacterFile& f) { f.strips[0].batches.assign(87, many); }, "character mesh too large"},
      {"material list type", [](CharacterFile& f) { f.materialListType = 0x07; }, "missing materials"},
      {"material structure", [](CharacterFile& f) { f.materialStructType = 0x03; }, "missing material structure"},
      {"129 materials", [](CharacterFile& f) { f.materialCount = 129; }, "too many materials"},
      {"material count past the list", [](CharacterFile& f) { f.materialCount = 2; }, "invalid material"},
      {"material type", [](CharacterFile& f) { f.materialType = 0x06; }, "invalid material"},
      {"no texture", [](CharacterFile& f) { f.textures = {""}; }, "unsafe or missing material texture"},
      {"texture with a dot", [](CharacterFile& f) { f.textures = {"body.pvr"}; }, "unsafe or missing material texture"},
      {"texture with a slash", [](CharacterFile& f) { f.textures = {"../body"}; }, "unsafe or missing material texture"},
      {"texture with a space", [](CharacterFile& f) { f.textures = {"bo dy"}; }, "unsafe or missing material texture"},
      {"skin extension type", [](CharacterFile& f) { f.skinExtensionType = 0x116; }, "missing skin extension"},
      {"palette of 3", [](CharacterFile& f) { f.skinHeader = 3; }, "unsupported skin palette"},
      {"palette bits 16-23", [](CharacterFile& f) { f.skinHeader = 0x10002; }, "unsupported skin palette"},
      {"NaN inverse bind", [](CharacterFile& f) { f.inverseBinds[1][13] = NAN; }, "non-finite character value"},
      {"material index 1", [](CharacterFile& f) { f.strips[0].material = 1; }, "invalid material index"},
      {"material index -1", [](CharacterFile& f) { f.strips[0].material = -1; }, "invalid material index"},
      {"vertex bone 2", [](CharacterFile& f) { firstBatch(f).vertices[3].skin[0] = testkit::char_skin_word(1, 2); },
       "invalid vertex bone"},
  };
  for (const ModelCase& c : cases) {
    // A fresh sample per row keeps the breaks from stacking up.
    CharacterFile f = testkit::character_sample();
    c.breakIt(f);
    EXPECT_EQ(parseError(f.bytes()), c.text) << c.what;
  }
}

TEST(CharacterModelFile, ClumpOrderEmptyFilesAndSizes) {
  // An empty model fails at the first read.
  EXPECT_EQ(parseError({}), "truncated character resource");
  // The atomic before the frame list: its skin is checked against no bones.
  CharacterFile f = testkit::character_sample();
  f.atomicFirst = true;
  // With the atomic read first, there are no bones yet, so the two-entry palette fails.
  EXPECT_EQ(parseError(f.bytes()), "unsupported skin palette");
  f.inverseBinds.clear();
  // Without inverse binds the skin passes, but the model lacks its parts at the end.
  EXPECT_EQ(parseError(f.bytes()), "incomplete character model");
  // A packet without batches is a mesh without vertices, which is complete.
  CharacterFile empty = testkit::character_sample();
  empty.strips[0].batches.clear();
  CharacterModel m;
  ASSERT_TRUE(m.parse(empty.bytes(), {}));
  EXPECT_TRUE(m.meshes()[0].vertices.empty());
  // An empty mesh leaves lowestZ at its marker value.
  EXPECT_FLOAT_EQ(m.lowestZ(), CharacterModel::kNoLowestZ);
  // A zero weight may name any bone.
  CharacterFile zero = testkit::character_sample();
  firstBatch(zero).vertices[0].skin[1] = testkit::char_skin_word(0, 63);
  EXPECT_TRUE(m.parse(zero.bytes(), {}));
  // The skin header's bits 8-15 and 24-31 carry nothing.
  CharacterFile palette = testkit::character_sample();
  // The low byte is a palette of 2; bits 16-23 must be zero, as the 0x10002 case shows.
  palette.skinHeader = 0xFF00FF02;
  EXPECT_TRUE(m.parse(palette.bytes(), {}));

  // Exactly 8 MiB passes the size check: an unknown chunk pads the clump.
  Bytes model = testkit::character_sample().bytes();
  // The 12 accounts for the filler chunk's own header of three u32 values: type, size and a zero.
  const size_t pad = CharacterModel::kMaxModelBytes - model.size() - 12;
  testkit::ByteWriter filler;
  filler.u32(0x99).u32(uint32_t(pad)).u32(0).zeros(pad);
  model.insert(model.end(), filler.data().begin(), filler.data().end());
  const uint32_t clumpSize = uint32_t(model.size() - 12);
  // The clump's size field at byte 4 is rewritten to cover the filler, so the clump still spans
  // the whole file.
  std::memcpy(&model[4], &clumpSize, 4);
  ASSERT_EQ(model.size(), CharacterModel::kMaxModelBytes);
  EXPECT_TRUE(m.parse(model, {}));
  model.push_back(0);
  // One byte past kMaxModelBytes is refused by the size check alone.
  EXPECT_EQ(parseError(model), "character resource too large");
  // The bank's size limit is checked before its contents, so zero bytes are enough.
  const Bytes bank(CharacterModel::kMaxBankBytes + 1, 0);
  EXPECT_EQ(parseError(testkit::character_sample().bytes(), bank), "character resource too large");
}

TEST(CharacterModelFile, FailureKeepsThePreviousModel) {
  CharacterModel m = sample();
  CharacterFile bad = testkit::character_sample();
  bad.textures = {"x y"};
  std::string error;
  // The failed parse must leave the earlier model's clips and materials in place.
  EXPECT_FALSE(m.parse(bad.bytes(), {}, &error));
  EXPECT_EQ(m.clips().size(), 2u);
  EXPECT_EQ(m.materials()[0].texture, "body");
  // A bank that fails takes the valid model with it.
  std::vector<CharPack> bank = testkit::character_sample_bank();
  bank[0].tag = "ANPX";
  // The model part is valid, but the bad bank fails the whole parse, and the earlier clips are
  // kept.
  EXPECT_FALSE(m.parse(testkit::character_sample().bytes(), testkit::character_bank(bank), &error));
  EXPECT_EQ(error, "unsupported animation bank");
  EXPECT_EQ(m.clips().size(), 2u);
}

struct BankCase {
  const char* what;
  std::function<void(std::vector<CharPack>&)> breakIt;
  const char* text;
};

TEST(CharacterBank, EachCheckHasItsText) {
  using P = std::vector<CharPack>;
  // Each row breaks one field of a fresh sample bank and expects exactly its text.
  const BankCase cases[] = {
      {"pack tag", [](P& p) { p[0].tag = "ANPX"; }, "unsupported animation bank"},
      {"info tag", [](P& p) { p[0].infoTag = "INFX"; }, "missing animation info"},
      {"1025 clips", [](P& p) { p[0].clipCount = 1025; }, "too many animations"},
      {"clip count past the pack", [](P& p) { p[0].clipCount = 3; }, "missing animation name"},
      {"name tag", [](P& p) { p[0].clips[1].nameTag = "NAMX"; }, "missing animation name"},
      {"group tag", [](P& p) { p[0].clips[0].groupTag = "DGAX"; }, "missing animation group"},
      {"129 tracks", [](P& p) { p[0].clips[0].trackCount = 129; }, "too many animation tracks"},
      {"track count past the group", [](P& p) { p[0].clips[0].trackCount = 2; }, "missing animation track"},
      {"track tag", [](P& p) { p[0].clips[0].tracks[0].cpanTag = "CPAX"; }, "missing animation track"},
      {"track header tag", [](P& p) { p[0].clips[0].tracks[0].animTag = "ANIX"; }, "missing animation track header"},
      {"track header of 40 bytes", [](P& p) { p[0].clips[0].tracks[0].animSize = 40; }, "truncated character resource"},
      {"65537 keys", [](P& p) { p[0].clips[0].tracks[0].keyCount = 65537; }, "too many animation keys"},
      {"key tag", [](P& p) { p[0].clips[0].tracks[0].keyTag = "KRX0"; }, "unsupported animation keys"},
      {"KRT0, 3 keys in 95 bytes",
       [](P& p) {
         // Repeating a key while giving a byte count of 95 makes the count disagree with three
         // keys.
         auto& t = p[0].clips[1].tracks[0];
         t.keys.push_back(t.keys.back());
         t.keyBytes = 95;
       },
       "invalid key stream"},
      {"more keys than the stream", [](P& p) { p[0].clips[0].tracks[0].keyCount = 3; }, "invalid key stream"},
      {"NaN rotation", [](P& p) { p[0].clips[0].tracks[0].keys[1].rotation[3] = NAN; }, "non-finite character value"},
      {"NaN translation", [](P& p) { p[0].clips[1].tracks[0].keys[0].translation[0] = INFINITY; },
       "non-finite character value"},
      {"NaN time", [](P& p) { p[0].clips[0].tracks[0].keys[1].time = NAN; }, "non-finite character value"},
      {"negative time", [](P& p) { p[0].clips[0].tracks[0].keys[0].time = -0.5f; }, "invalid animation time"},
      {"times 0, 0.5, 0.4",
       [](P& p) {
         // Times 0, 0.5, 0.4 decrease at the third key; equal times pass in the next test.
         auto& k = p[0].clips[0].tracks[0].keys;
         k[1].time = 0.5f;
         k.push_back(k[1]);
         k[2].time = 0.4f;
       },
       "invalid animation time"},
  };
  for (const BankCase& c : cases) {
    std::vector<CharPack> bank = testkit::character_sample_bank();
    c.breakIt(bank);
    EXPECT_EQ(parseError(testkit::character_sample().bytes(), testkit::character_bank(bank)), c.text) << c.what;
  }
  // A bank cut inside a section.
  Bytes cut = testkit::character_bank(testkit::character_sample_bank());
  // Cutting two bytes leaves the last section short.
  cut.resize(cut.size() - 2);
  EXPECT_EQ(parseError(testkit::character_sample().bytes(), cut), "truncated character resource");
}

CharacterModel withBank(const std::vector<CharPack>& bank) {
  CharacterModel m;
  std::string error;
  EXPECT_TRUE(m.parse(testkit::character_sample().bytes(), testkit::character_bank(bank), &error)) << error;
  return m;
}

// A second pack's clips follow the first pack's, so its two clips become clips 2 and 3.
TEST(CharacterBank, PacksNamesKeysAndLimits) {
  std::vector<CharPack> bank = testkit::character_sample_bank();
  bank.push_back(bank[0]);
  bank[1].clips[0].name = "walk";
  bank[1].clips[0].nameNul = false;  // the whole payload is the name
  // Trailing NULs are stripped from the name, giving "run".
  bank[1].clips[1].name = std::string("run\0\0\0", 6);
  // KRTS keys carry a scale that is not read; a track without keys stays.
  bank[1].clips[1].tracks[0].keyTag = "KRTS";
  // A track with no keys is kept with its node id.
  testkit::CharTrack empty;
  empty.nodeId = 5;
  bank[1].clips[1].tracks.push_back(empty);
  // Equal key times are allowed.
  auto& keys = bank[0].clips[0].tracks[0].keys;
  // Four keys with two equal times at 0.5 all load.
  keys = {{0, {0, 0, 0, 1}, {}}, {0.5f, {0, 0, 0, 1}, {}}, {0.5f, {0, 0, 0, 1}, {}}, {1, {0, 0, 0, 1}, {}}};
  const CharacterModel m = withBank(bank);
  ASSERT_EQ(m.clips().size(), 4u);
  EXPECT_EQ(m.clips()[2].name, "walk");
  EXPECT_EQ(m.clips()[3].name, "run");
  EXPECT_TRUE(m.clips()[3].tracks[0].hasTranslation);
  EXPECT_FLOAT_EQ(m.clips()[3].tracks[0].keys[1].translation[2], 1.5f);
  ASSERT_EQ(m.clips()[3].tracks.size(), 2u);
  EXPECT_TRUE(m.clips()[3].tracks[1].keys.empty());
  EXPECT_EQ(m.clips()[3].tracks[1].nodeId, 5);
  EXPECT_EQ(m.clips()[0].tracks[0].keys.size(), 4u);
  // Two clips of one name: the first is found.
  bank[1].clips[0].name = "bend";
  const CharacterModel again = withBank(bank);
  EXPECT_EQ(again.findClip("bend")->duration, 1);
  EXPECT_EQ(again.findClip("bend"), &again.clips()[0]);

  // 1024 clips over two packs load; one more fails.
  std::vector<CharPack> full(2);
  // 512 clips in each pack; the limit of 1024 counts clips over all packs.
  for (int i = 0; i < 1024; ++i) {
    testkit::CharClip c;
    c.name = "c" + std::to_string(i);
    full[i % 2].clips.push_back(c);
  }
  EXPECT_EQ(withBank(full).clips().size(), 1024u);
  full[1].clips.push_back(full[1].clips[0]);
  EXPECT_EQ(parseError(testkit::character_sample().bytes(), testkit::character_bank(full)), "too many animations");
}

// ---- Textures ---------------------------------------------------------------

struct Px {
  // x and y index a 4 by 4 block; alpha is always expected to be 255.
  int x, y;
  uint8_t r, g, b;
};

void expectPixels(const uint8_t rgba[64], std::initializer_list<Px> want, const char* what) {
  for (const Px& p : want) {
    // Pixels are row-major, four bytes each.
    const uint8_t* got = rgba + (p.y * 4 + p.x) * 4;
    EXPECT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}), (std::array<int, 4>{p.r, p.g, p.b, 255}))
        << what << " at " << p.x << "," << p.y;
  }
}

// Read as kRamp[y][x], each row shifts by one, so every index appears in every row and column.
const testkit::Etc1Indices kRamp = {{{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}}};

TEST(CharacterTexture, Etc1BlocksDecodeByHand) {
  uint8_t rgba[64];
  // Individual: colours 4-bit × 17: (255, 0, 136) and (17, 153, 51);
  // table 0 is ±2/±8, table 5 ±24/±80; index 0 +small, 1 +large, 2 −small,
  // 3 −large. Without flip the halves are columns 0-1 and 2-3.
  const auto individual = testkit::etc1_individual({15, 0, 8}, {1, 9, 3}, 0, 5, false, kRamp);
  ASSERT_TRUE(Character_DecodeEtc1(individual.data(), rgba));
  // With the 4-bit colours multiplied by 17, (0,0) gets index 0 (+2 → 255, 2, 138) and (3,0) index
  // 3 in table 5 (−80 → 0, 73, 0), each channel clamped to 0..255.
  expectPixels(rgba,
               {{0, 0, 255, 2, 138}, {1, 0, 255, 8, 144}, {2, 0, 0, 129, 27}, {3, 0, 0, 73, 0}, {0, 3, 247, 0, 128},
                {3, 1, 41, 177, 75}},
               "individual");
  // Flipped, the halves are rows 0-1 and 2-3.
  const auto flipped = testkit::etc1_individual({15, 0, 8}, {1, 9, 3}, 0, 5, true, kRamp);
  ASSERT_TRUE(Character_DecodeEtc1(flipped.data(), rgba));
  // (3,0) now lies in the first half with index 3 in table 0 (−8 → 247, 0, 128).
  expectPixels(rgba, {{3, 0, 247, 0, 128}, {0, 3, 0, 73, 0}, {1, 2, 0, 73, 0}}, "flipped");
  // The indices go column by column: a single one off the diagonal (x 1,
  // y 0: −large) lands where only that order puts it.
  testkit::Etc1Indices offDiagonal{};
  offDiagonal[0][1] = 3;
  const auto columns = testkit::etc1_individual({15, 0, 8}, {1, 9, 3}, 0, 5, false, offDiagonal);
  ASSERT_TRUE(Character_DecodeEtc1(columns.data(), rgba));
  // (1,0) gets −8 from table 0, while (0,1) keeps index 0's +2.
  expectPixels(rgba, {{1, 0, 247, 0, 128}, {0, 1, 255, 2, 138}}, "column order");

  // Differential: base (28, 4, 16) → (231, 33, 132); with (+3, −4, 0) the
  // second is (31, 0, 16) → (255, 0, 132). Tables 1 (±5/±17), 2 (±9/±29).
  const auto differential = testkit::etc1_differential({28, 4, 16}, {3, -4, 0}, 1, 2, false, kRamp);
  // 5-bit values expand as (v << 3) | (v >> 2): 28 → 231. (0,0) adds table 1's +5 → 236, 38, 137;
  // (2,0) subtracts table 2's 9 from the second colour → 246, 0, 123.
  ASSERT_TRUE(Character_DecodeEtc1(differential.data(), rgba));
  expectPixels(rgba, {{0, 0, 236, 38, 137}, {2, 0, 246, 0, 123}, {3, 1, 255, 9, 141}, {1, 1, 226, 28, 127}},
               "differential");

  // The second colour must stay within 0..31 in every channel.
  const struct {
    std::array<uint8_t, 3> base;
    std::array<int, 3> difference;
    bool ok;
  } limits[] = {{{31, 0, 0}, {1, 0, 0}, false}, {{28, 0, 0}, {3, 0, 0}, true}, {{2, 5, 5}, {0, -3, 0}, true},
                {{2, 5, 5}, {0, 0, -4}, true},  {{2, 5, 3}, {0, 0, -4}, false}, {{0, 31, 0}, {0, 1, 0}, false}};
  for (const auto& l : limits) {
    const auto block = testkit::etc1_differential(l.base, l.difference, 0, 0, false, {});
    EXPECT_EQ(Character_DecodeEtc1(block.data(), rgba), l.ok)
        << int(l.base[0]) << "," << int(l.base[1]) << "," << int(l.base[2]) << " + " << l.difference[0] << ","
        << l.difference[1] << "," << l.difference[2];
  }
}

TEST(CharacterTexture, ContainerKeepsPixelsInsideTheImage) {
  // 6 × 5 uses 2 × 2 blocks, row after row from the top.
  testkit::PvrFile f;
  f.width = 6;
  f.height = 5;
  const std::array<uint8_t, 3> colours[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  for (const auto& c : colours) {
    // All indices are 0, so every pixel is the 4-bit colour × 17 plus table 0's +2: (1, 2, 3) →
    // (19, 36, 53).
    const auto block = testkit::etc1_individual(c, c, 0, 0, false, {});
    f.blocks.insert(f.blocks.end(), block.begin(), block.end());
  }
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(Character_DecodePvr(f.bytes(), w, h, rgba));
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 5);
  ASSERT_EQ(rgba.size(), 6u * 5 * 4);
  auto at = [&](int x, int y) { return std::array<int, 4>{rgba[(y * 6 + x) * 4], rgba[(y * 6 + x) * 4 + 1],
                                                          rgba[(y * 6 + x) * 4 + 2], rgba[(y * 6 + x) * 4 + 3]}; };
  EXPECT_EQ(at(0, 0), (std::array<int, 4>{19, 36, 53, 255}));
  // x 4 falls in the second block, (4, 5, 6); y 4 falls in the lower block row.
  EXPECT_EQ(at(4, 0), (std::array<int, 4>{70, 87, 104, 255}));
  EXPECT_EQ(at(3, 4), (std::array<int, 4>{121, 138, 155, 255}));
  EXPECT_EQ(at(5, 4), (std::array<int, 4>{172, 189, 206, 255}));
}

TEST(CharacterTexture, ContainerRefusals) {
  struct Case {
    const char* what;
    std::function<void(testkit::PvrFile&)> change;
    bool ok;
  };
  // Width 2049 and height 4096 are refused, while 2048 by 1 passes; a single bad block fails the
  // whole image.
  const Case cases[] = {
      {"valid", [](testkit::PvrFile&) {}, true},
      {"header size 51", [](testkit::PvrFile& f) { f.headerSize = 51; }, false},
      {"magic", [](testkit::PvrFile& f) { f.magic = "PVR?"; }, false},
      {"format 0x35", [](testkit::PvrFile& f) { f.format = 0x35; }, false},
      {"height 4096", [](testkit::PvrFile& f) { f.height = 4096; }, false},
      {"width 0", [](testkit::PvrFile& f) { f.width = 0; }, false},
      {"width 2049", [](testkit::PvrFile& f) { f.width = 2049; }, false},
      {"one byte of data short", [](testkit::PvrFile& f) { f.blocks.pop_back(); }, false},
      {"2048 × 1", [](testkit::PvrFile& f) { f = testkit::pvr_solid(2048, 1, {1, 1, 1}); }, true},
      {"a bad differential block",
       [](testkit::PvrFile& f) {
         const auto b = testkit::etc1_differential({31, 0, 0}, {1, 0, 0}, 0, 0, false, {});
         // The bad block goes in before the last eight bytes, and the width of 8 makes two blocks
         // expected.
         f.blocks.insert(f.blocks.end() - 8, b.begin(), b.end());
         f.width = 8;
       },
       false},
  };
  for (const Case& c : cases) {
    testkit::PvrFile f = testkit::pvr_solid(4, 4, {3, 3, 3});
    c.change(f);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_EQ(Character_DecodePvr(f.bytes(), w, h, rgba), c.ok) << c.what;
  }
  const Bytes whole = testkit::pvr_solid(4, 4, {3, 3, 3}).bytes();
  // Files cut to any of these lengths fail, down to one byte short of the whole.
  for (size_t size : {0, 11, 12, 47, 48, 59}) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(Character_DecodePvr(std::span(whole).first(size), w, h, rgba)) << size;
  }
}

// ---- Posing ------------------------------------------------------------------

struct Box {
  // duration starts at −1, so a test can see it was written.
  float min[3], max[3], duration = -1;
};

Box boundsOf(const CharacterModel& m, const char* clip, float time) {
  Box b;
  EXPECT_TRUE(m.bounds(clip, time, b.min, b.max, &b.duration)) << clip << " at " << time;
  return b;
}

void expectBox(const Box& b, std::array<float, 3> min, std::array<float, 3> max, const char* what) {
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(b.min[a], min[a], 1e-5f) << what << " min " << a;
    EXPECT_NEAR(b.max[a], max[a], 1e-5f) << what << " max " << a;
  }
}

TEST(CharacterPose, BoundsFollowTheClip) {
  const CharacterModel m = sample();
  // At rest the slab spans x −0.25..0.25 and z 0..2, with y 0 throughout.
  expectBox(boundsOf(m, "bend", 0), {-0.25f, 0, 0}, {0.25f, 0, 2}, "rest");
  // A quarter turn about y: the top row stands at x = 0.5, z 1.5 ∓ 0.25.
  const Box bent = boundsOf(m, "bend", 1);
  expectBox(bent, {-0.25f, 0, 0}, {0.5f, 0, 1.75f}, "bent");
  EXPECT_FLOAT_EQ(bent.duration, 1);
  // Halfway the blend is exactly an eighth turn: top corners (±0.25, 0.5)
  // turned by 45°.
  const float half = kS * 0.75f;
  expectBox(boundsOf(m, "bend", 0.5f), {-0.25f, 0, 0}, {half, 0, 1.5f + half}, "halfway");
  // Past the end without looping the last pose holds; bounds never loop.
  expectBox(boundsOf(m, "bend", 7.5f), {-0.25f, 0, 0}, {0.5f, 0, 1.75f}, "held");
  // A time before 0 gives the first pose.
  expectBox(boundsOf(m, "bend", -3), {-0.25f, 0, 0}, {0.25f, 0, 2}, "before");
  // The root track moves the model only up and down: (3, 4) is ignored.
  expectBox(boundsOf(m, "rise", 1), {-0.25f, 0, 0.25f}, {0.25f, 0, 2.25f}, "risen a quarter");
  Box b{};
  EXPECT_FALSE(m.bounds("Bend", 0, b.min, b.max));
  EXPECT_FALSE(m.bounds(nullptr, 0, b.min, b.max));
  // Wrong-case names, a null name and a NaN time are all refused.
  EXPECT_FALSE(m.bounds("bend", NAN, b.min, b.max));
}

TEST(CharacterPose, LoopingAndHolding) {
  const CharacterModel m = sample();
  std::vector<Matrix> skin, frames;
  // "rise" lasts 2 s: at 5 s looped it is at 1 s, held it is at 2 s.
  ASSERT_TRUE(m.pose("rise", 5, true, skin, &frames));
  // Hips at rest z 1 plus a 0.25 lift; the skin matrix, global times inverse bind, keeps only the
  // 0.25.
  EXPECT_NEAR(frames[1][14], 1.25f, 1e-6f);
  EXPECT_FLOAT_EQ(frames[1][12], 0);
  EXPECT_NEAR(skin[0][14], 0.25f, 1e-6f);
  ASSERT_TRUE(m.pose("rise", 5, false, skin, &frames));
  // Held at the end of the 2 s clip, the lift is 0.5.
  EXPECT_NEAR(frames[1][14], 1.5f, 1e-6f);
  // The chest follows the hips: global = hips × chest's own.
  EXPECT_NEAR(frames[2][14], 2.0f, 1e-6f);
}

TEST(CharacterPose, DegenerateRotationFailsThePose) {
  std::vector<CharPack> bank = testkit::character_sample_bank();
  // All-zero rotations cannot be turned into a rotation, so the pose fails.
  for (auto& k : bank[0].clips[0].tracks[0].keys) k.rotation = {0, 0, 0, 0};
  const CharacterModel m = withBank(bank);
  std::vector<Matrix> skin;
  EXPECT_FALSE(m.pose("bend", 0.5f, false, skin));
  // A track whose node id no frame carries is ignored.
  bank[0].clips[0].tracks[0].nodeId = 9;
  // With the track on node 9, which no frame has, the pose succeeds with the track unused.
  EXPECT_TRUE(withBank(bank).pose("bend", 0.5f, false, skin));
}

TEST(CharacterPose, AttachmentPlacesThePointOnThePosition) {
  const CharacterModel m = sample();
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float position[3] = {10, 20, 30};
  Matrix out{};
  // Node -1: the lowest rest point (0, 0, 0) lands on the position.
  ASSERT_TRUE(m.attachmentTransform("bend", 0, false, 2, -1, identity, position, out));
  // With scale 2, the identity basis and a rest point at the origin, the matrix is 2 on the
  // diagonal and the position as its translation.
  EXPECT_EQ(out, (Matrix{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}));
  // The chest frame stands at z 1.5 (2 when risen fully), scaled by 2.
  ASSERT_TRUE(m.attachmentTransform("rise", 2, false, 2, 1, identity, position, out));
  // The chest's z of 2 is scaled to 4, and the model is shifted down so that point sits at z 30.
  EXPECT_FLOAT_EQ(out[14], 30 - 2 * 2.0f);
  // A half turn about z: basis (-1,0,0), (0,-1,0), (0,0,1).
  const float turned[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  ASSERT_TRUE(m.attachmentTransform("bend", 0, false, 1, 1, turned, position, out));
  EXPECT_FLOAT_EQ(out[0], -1);
  // A half turn about z flips x and keeps z, so the chest's 1.5 still comes off z.
  EXPECT_FLOAT_EQ(out[14], 30 - 1.5f);

  struct Refusal {
    const char* what;
    float scale;
    int32_t node;
    std::array<float, 9> rotation;
    std::array<float, 3> position;
    bool ok;
  };
  const std::array<float, 9> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Squared lengths of 1.005 pass and 1.02 fail; scale must be above 0 and at most 8; positions up
  // to 32768 pass and 40000 fails.
  const Refusal rows[] = {
      {"square length 1.005", 1, -1, {std::sqrt(1.005f), 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, true},
      {"square length 1.02", 1, -1, {std::sqrt(1.02f), 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, false},
      {"skewed", 1, -1, {1, 0.02f, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, false},
      {"value beyond 2", 1, -1, {2.5f, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, false},
      {"scale 8", 8, -1, I, {0, 0, 0}, true},
      {"scale 8.5", 8.5f, -1, I, {0, 0, 0}, false},
      {"scale 0", 0, -1, I, {0, 0, 0}, false},
      {"position 32768", 1, -1, I, {32768, 0, 0}, true},
      {"position 40000", 1, -1, I, {0, 40000, 0}, false},
      {"NaN position", 1, -1, I, {0, 0, NAN}, false},
      {"unknown node", 1, 7, I, {0, 0, 0}, false},
      {"hips node", 1, 0, I, {0, 0, 0}, true},
  };
  for (const Refusal& r : rows)
    EXPECT_EQ(m.attachmentTransform("bend", 0, false, r.scale, r.node, r.rotation.data(), r.position.data(), out), r.ok)
        << r.what;
  // A null rotation and an unknown clip are refused.
  EXPECT_FALSE(m.attachmentTransform("bend", 0, false, 1, -1, nullptr, position, out));
  EXPECT_FALSE(m.attachmentTransform("nope", 0, false, 1, -1, identity, position, out));
}

TEST(CharacterPose, BoundsOfAModelWithoutVerticesFail) {
  CharacterFile f = testkit::character_sample();
  f.strips[0].batches.clear();
  CharacterModel m;
  ASSERT_TRUE(m.parse(f.bytes(), testkit::character_bank(testkit::character_sample_bank())));
  // Seeded with 7, so the check can see that the failed call wrote nothing.
  float lo[3] = {7, 7, 7}, hi[3] = {7, 7, 7};
  EXPECT_FALSE(m.bounds("bend", 0, lo, hi));
  EXPECT_EQ(lo[0], 7);
}

// The fuzz targets' seeds are the writer's sample files, byte for byte, and
// every one of them loads.
TEST(CharacterSamples, SeedCorporaAreTheWritersOutput) {
  // Each seed file must match the writer's bytes exactly and must load.
  const auto corpus = testkit::source_dir() / "port/fuzz/corpus";
  for (const auto& [name, bytes] : testkit::character_model_samples()) {
    EXPECT_EQ(testkit::read_file(corpus / "character_model_fuzz" / name), bytes) << name;
    EXPECT_TRUE(CharacterModel().parse(bytes, {})) << name;
  }
  for (const auto& [name, bytes] : testkit::character_bank_samples()) {
    EXPECT_EQ(testkit::read_file(corpus / "character_bank_fuzz" / name), bytes) << name;
    // Bank seeds are parsed alongside the sample model.
    EXPECT_TRUE(CharacterModel().parse(testkit::character_sample().bytes(), bytes)) << name;
  }
  for (const auto& [name, bytes] : testkit::character_texture_samples()) {
    EXPECT_EQ(testkit::read_file(corpus / "character_texture_fuzz" / name), bytes) << name;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(Character_DecodePvr(bytes, w, h, rgba)) << name;
  }
}

}  // namespace
