/*
 * Checks how sequence files are read and loaded. The testkit writer builds the bytes, and
 * Sequence::parse turns them into camera keys, triggers, background, sprite and text tracks, skip
 * lists and fade lists, which are compared field by field. A local parse wrapper captures stderr
 * on every call, so each test can check that nothing was printed or that the single "truncated"
 * line was. Crafted byte strings are cut, grown or given patched header counts to probe the
 * acceptance rule. Further tests cover the fade list made up when a file has none, reparsing into
 * an already filled object, the 16-byte name field, and loading by entry name through GameFs.
 */
#include "story/sequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gamefs.h"
#include "testkit/data_folder.h"
#include "testkit/sequence_writer.h"

using testkit::Bytes;
using testkit::SeqFile;

namespace {

// One of everything, fade list included, so that every section is present.
SeqFile fullFile() {
  // Distinct and negative values (heading -5, pitch -1, x -1024, y -0x2000) make a field read at
  // the wrong offset or read as unsigned fail its check in ReadsEverySection.
  SeqFile f;
  f.name = "CSS_Test";
  f.cameraKeys = {{.frame = 0, .x = 0x1000, .y = -0x2000, .z = 3, .style = 1, .kind = 1, .heading = -5, .pitch = 0x100},
                  {.frame = 100, .x = 7, .y = 8, .z = 9, .style = 3, .kind = 0, .heading = 0x4000, .pitch = -1}};
  f.triggers = {{5, 27}, {60, 3}};
  f.layers = {{.layer = 2,
               .keys = {{.image = 4, .x = -1024, .y = 2048, .visible = 1, .easing = 3, .frame = 10, .left = 64, .right = 32},
                        {.image = 5, .frame = 200}}}};
  f.sprites = {{.sprite = 7, .marker = 1, .keys = {{.x = 512, .y = 256, .easing = 2, .frame = 12, .opacity = 128, .opacityEasing = 0}}}};
  f.texts = {{{.row = 3, .wholeText = 1, .shown = 1, .alignment = 2, .frame = 20}}};
  f.skips = {{{.frame = 30, .skippable = 1, .kind = 2, .cameraCatchUp = 1, .triggerCatchUp = 0}}};
  f.fades = {{{.frame = 0, .direction = 1, .duration = 40}}};
  return f;
}

// Returns parse's own result unchanged; the captured stderr text is handed back only when err is
// given, and is dropped otherwise so the test output stays quiet.
bool parse(Sequence& s, const Bytes& bytes, std::string* err = nullptr) {
  testing::internal::CaptureStderr();
  const bool ok = s.parse(bytes, "CSS_Test.seq");
  const std::string printed = testing::internal::GetCapturedStderr();
  if (err) *err = printed;
  return ok;
}

// Writes v over four bytes at offset at, in host byte order, through memcpy so the offset need not
// be aligned; at + 4 must not pass the end of b.
void patch32(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Every field lands where the reader takes it from.
TEST(Sequence, ReadsEverySection) {
  Sequence s;
  ASSERT_TRUE(parse(s, testkit::sequence_bytes(fullFile())));
  EXPECT_EQ(s.fileName, "CSS_Test.seq");
  EXPECT_EQ(s.name, "CSS_Test");
  ASSERT_EQ(s.cameraKeys.size(), 2u);
  const Sequence::CameraKey& c = s.cameraKeys[0];
  EXPECT_EQ(c.position[0], 0x1000);
  EXPECT_EQ(c.position[1], -0x2000);
  EXPECT_EQ(c.position[2], 3);
  EXPECT_EQ(c.style, 1);
  EXPECT_EQ(c.kind, 1);
  EXPECT_EQ(c.heading, -5);
  EXPECT_EQ(c.pitch, 0x100);
  EXPECT_EQ(s.cameraKeys[1].frame, 100);
  EXPECT_EQ(s.cameraKeys[1].pitch, -1);
  ASSERT_EQ(s.triggers.size(), 2u);
  EXPECT_EQ(s.triggers[1].frame, 60);
  EXPECT_EQ(s.triggers[1].callback, 3);

  ASSERT_EQ(s.bgTracks.size(), 1u);
  ASSERT_EQ(s.bgTracks[0].keys.size(), 2u);
  const Sequence::BgKey& l = s.bgTracks[0].keys[0];
  EXPECT_EQ(s.bgTracks[0].layer, 2);
  EXPECT_EQ(l.image, 4);
  EXPECT_EQ(l.x, -1024);
  EXPECT_EQ(l.y, 2048);
  EXPECT_EQ(l.easing, 3);
  EXPECT_EQ(l.frame, 10);
  EXPECT_EQ(l.left, 64);
  EXPECT_EQ(l.right, 32);
  EXPECT_EQ(s.bgTracks[0].keys[1].visible, 1);

  ASSERT_EQ(s.spriteTracks.size(), 1u);
  const Sequence::SpriteTrack& sp = s.spriteTracks[0];
  EXPECT_EQ(sp.sprite, 7);
  EXPECT_EQ(sp.marker, 1);
  ASSERT_EQ(sp.keys.size(), 1u);
  EXPECT_EQ(sp.keys[0].x, 512);
  EXPECT_EQ(sp.keys[0].y, 256);
  EXPECT_EQ(sp.keys[0].easing, 2);
  EXPECT_EQ(sp.keys[0].frame, 12);
  EXPECT_EQ(sp.keys[0].opacity, 128);
  EXPECT_EQ(sp.keys[0].opacityEasing, 0);

  ASSERT_EQ(s.textTracks.size(), 1u);
  // at(0) rather than [0], so a text track parsed with no keys fails the test instead of reading
  // out of range.
  const Sequence::TextKey& t = s.textTracks[0].keys.at(0);
  EXPECT_EQ(t.row, 3);
  EXPECT_EQ(t.wholeText, 1);
  EXPECT_EQ(t.alignment, 2);
  EXPECT_EQ(t.frame, 20);

  ASSERT_EQ(s.skipLists.size(), 1u);
  const Sequence::SkipKey& k = s.skipLists[0].at(0);
  EXPECT_EQ(k.frame, 30);
  EXPECT_EQ(k.kind, 2);
  EXPECT_EQ(k.cameraCatchUp, 1);
  EXPECT_EQ(k.triggerCatchUp, 0);

  // The file's own fade list, no default one.
  ASSERT_EQ(s.fadeLists.size(), 1u);
  ASSERT_EQ(s.fadeLists[0].size(), 1u);
  EXPECT_EQ(s.fadeLists[0][0].direction, 1);
  EXPECT_EQ(s.fadeLists[0][0].duration, 40);
}

// Without a fade list the pictures fade in from their first frame and out
// from their last; a lone sprite key counts only for the first.
TEST(Sequence, DefaultFade) {
  const struct {
    const char* what;
    std::vector<SeqFile::Layer> layers;
    std::vector<SeqFile::Sprite> sprites;
    int32_t first, last;
  } cases[] = {
      {"layer keys 10..200", {{.keys = {{.frame = 10}, {.frame = 50}, {.frame = 200}}}}, {}, 10, 200},
      {"lone sprite key only", {}, {{.keys = {{.frame = 7}}}}, 7, 0},
      {"lone sprite key before the layers", {{.keys = {{.frame = 10}, {.frame = 90}}}}, {{.keys = {{.frame = 300}}}}, 10, 90},
      {"two sprite keys", {{.keys = {{.frame = 10}, {.frame = 90}}}}, {{.keys = {{.frame = 4}, {.frame = 120}}}}, 4, 120},
      {"empty layer track beside a sprite", {{.layer = 1, .keys = {}}}, {{.keys = {{.frame = 40}, {.frame = 60}}}}, 40, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeqFile f;
    f.layers = c.layers;
    f.sprites = c.sprites;
    Sequence s;
    ASSERT_TRUE(parse(s, testkit::sequence_bytes(f)));
    ASSERT_EQ(s.fadeLists.size(), 1u);
    const std::vector<Sequence::FadeKey>& k = s.fadeLists[0];
    ASSERT_EQ(k.size(), 3u);
    // The made-up list always has three keys: {0, 0, 0} first, then a 30-frame fade in at the
    // first picture frame and a 30-frame fade out at the last.
    EXPECT_EQ(k[0].frame, 0);
    EXPECT_EQ(k[0].direction, 0);
    EXPECT_EQ(k[0].duration, 0);
    EXPECT_EQ(k[1].frame, c.first);
    EXPECT_EQ(k[1].direction, 1);
    EXPECT_EQ(k[1].duration, 30);
    EXPECT_EQ(k[2].frame, c.last);
    EXPECT_EQ(k[2].direction, 0);
    EXPECT_EQ(k[2].duration, 30);
  }

  // No picture key at all: no fade list is made up.
  SeqFile f;
  f.layers = {{.layer = 0, .keys = {}}};
  f.cameraKeys = {{.frame = 0}};
  Sequence s;
  ASSERT_TRUE(parse(s, testkit::sequence_bytes(f)));
  EXPECT_TRUE(s.fadeLists.empty());
  EXPECT_EQ(s.bgTracks.size(), 1u);
}

// Crafted files, one fault (or one tolerated oddity) per row: a file is
// accepted exactly when everything its counts announce lies inside it.
TEST(Sequence, AcceptsOrRefuses) {
  const Bytes full = testkit::sequence_bytes(fullFile());
  // The fade list is the last section fullFile writes, so this is the offset of its only key;
  // cutting there keeps the list's count but drops the key.
  const size_t fadeKeyAt = full.size() - SeqFile::kFadeKey;
  SeqFile threeKeys;
  threeKeys.layers = {{.keys = {{.frame = 1}, {.frame = 2}, {.frame = 3}}}};
  const Bytes layers = testkit::sequence_bytes(threeKeys);
  // Offset of the third key: the file header, then the track's 8 header bytes, then two layer
  // keys. Cutting half a key past it leaves 2.5 keys.
  const size_t thirdKey = SeqFile::kHeader + 8 + 2 * SeqFile::kLayerKey;

  auto cut = [](Bytes b, size_t size) {
    b.resize(size);
    return b;
  };
  // Overwrites header count i through SeqFile::countAt. The cases show index 0 announcing camera
  // keys and index 6 announcing fade lists.
  auto count = [](Bytes b, int i, int32_t v) {
    patch32(b, SeqFile::countAt(i), v);
    return b;
  };
  // Appends n bytes of 0xEE. The "bytes after the last section" case shows such trailing bytes are
  // accepted.
  auto grow = [](Bytes b, size_t n) {
    b.insert(b.end(), n, 0xEE);
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
    bool ok;
    bool message;
  } cases[] = {
      {"the whole file", full, true, false},
      {"bytes after the last section", grow(full, 5), true, false},
      {"47 bytes", cut(full, 47), false, false},
      {"empty", {}, false, false},
      {"48 bytes, all counts 0", testkit::sequence_bytes({}), true, false},
      {"negative counts mean absent", count(count(testkit::sequence_bytes({}), 0, -3), 6, INT32_MIN), true, false},
      {"header only but a camera key announced", count(testkit::sequence_bytes({}), 0, 1), false, true},
      {"camera key cut in its pitch", cut(full, SeqFile::kHeader + SeqFile::kCameraKey - 1), false, true},
      {"layer track holding 2.5 of 3 keys", cut(layers, thirdKey + SeqFile::kLayerKey / 2), false, true},
      {"layer track missing its last panel byte", cut(layers, layers.size() - 1), false, true},
      {"layer track header cut after its number", cut(layers, SeqFile::kHeader + 4), false, true},
      {"huge key count in a small file", count(layers, 2, 0x7FFFFFFF), false, true},
      {"fade key without its padding", cut(full, full.size() - 2), false, true},
      {"fade list count without keys", cut(full, fadeKeyAt), false, true},
      {"fade list announced, none present", count(testkit::sequence_bytes({}), 6, 1), false, true},
  };
  // Each row checks both the verdict and stderr. Only the rows flagged with message print
  // "truncated"; a file shorter than the header, empty or 47 bytes, fails with nothing printed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence s;
    std::string err;
    EXPECT_EQ(parse(s, c.bytes, &err), c.ok);
    EXPECT_EQ(err, c.message ? "sequence CSS_Test.seq: truncated\n" : "");
  }
}

// A file too short for its header changes nothing; an empty one is a
// sequence without tracks.
TEST(Sequence, HeaderEdges) {
  Sequence s;
  ASSERT_TRUE(parse(s, testkit::sequence_bytes(fullFile())));
  // One byte short of the 48-byte header: the parse fails, and the checks below show the object
  // keeps what the earlier parse gave it.
  Bytes shortFile(47, 0);
  EXPECT_FALSE(parse(s, shortFile));
  EXPECT_EQ(s.name, "CSS_Test");
  EXPECT_EQ(s.cameraKeys.size(), 2u);

  // Reparsing the same object with an all-counts-zero file leaves every list empty, so a
  // successful parse replaces the earlier contents rather than adding to them.
  ASSERT_TRUE(parse(s, testkit::sequence_bytes({})));
  EXPECT_TRUE(s.cameraKeys.empty() && s.triggers.empty() && s.bgTracks.empty() && s.spriteTracks.empty() &&
              s.textTracks.empty() && s.skipLists.empty() && s.fadeLists.empty());

  // Sixteen name bytes: the last one never counts.
  SeqFile f;
  // Sixteen letters fill the name field; the parsed name keeps only the first fifteen.
  f.name = "ABCDEFGHIJKLMNOP";
  ASSERT_TRUE(parse(s, testkit::sequence_bytes(f)));
  EXPECT_EQ(s.name, "ABCDEFGHIJKLMNO");
}

// Loading goes through the game's files and refuses names that reach
// outside them.
TEST(Sequence, Load) {
  testkit::DataFolder folder;
  folder.wad_entry("CSS_Test.seq", testkit::sequence_bytes(fullFile()));
  folder.write();
  GameFs fs;
  ASSERT_TRUE(fs.open(folder.dir()));

  Sequence s;
  // The name is looked up as an entry of the opened data folder. On success fileName holds the
  // name as given.
  EXPECT_TRUE(s.load(fs, "CSS_Test.seq"));
  EXPECT_EQ(s.fileName, "CSS_Test.seq");
  EXPECT_EQ(s.bgTracks.size(), 1u);
  testing::internal::CaptureStderr();
  // An absent entry fails without printing anything to stderr.
  EXPECT_FALSE(s.load(fs, "CSS_Missing.seq"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Parent references, forward slashes and backslashes are all refused, and fileName stays empty.
  // "CSS..seq" contains no separator and is refused too, so any ".." in a name fails.
  for (const char* name : {"../data/CSS_Test.seq", "sub/CSS_Test.seq", "sub\\CSS_Test.seq", "..", "CSS..seq"}) {
    SCOPED_TRACE(name);
    Sequence refused;
    EXPECT_FALSE(refused.load(fs, name));
    EXPECT_TRUE(refused.fileName.empty());
  }
}

}  // namespace
