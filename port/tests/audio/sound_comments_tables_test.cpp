// The ped comments say lines from the ped_comments.bin that the Dizoda
// extracts from the test kit's game library.
#include "audio/sound.h"
#include "sound_world.h"
#include "tables/extract_tables.h"
#include "testkit/gamelib_variants.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

using namespace audiotest;

// The fixture is used unchanged; the test needs only the extracted comment table on top of the
// shared sound world.
class ExtractedComments : public SoundWorld {};

TEST_F(ExtractedComments, TheExtractedTablesLoadAndAPedSaysALine) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  // The game library is built with the PLAUSIBLE_TABLES variant. Only ped_comments.bin is written
  // to the temp dir, so the load reads just the extracted bytes.
  auto files = dizoda::extract_tables(testkit::build_gamelib({"PLAUSIBLE_TABLES"}));
  ASSERT_TRUE(files.has_value()) << files.error();
  testkit::TempDir dir("zoq-comments");
  for (const dizoda::TableFile& f : *files)
    if (f.name == "ped_comments.bin") dir.write(f.name, f.bytes);
  ASSERT_TRUE(sound.pedComments.load((dir / "ped_comments.bin").string()));
  // The range is read after the load, so the check below follows whatever the table holds for
  // voice set 1 (body model 0), kind 25.
  const PedCommentTables::SampleRange range = sound.pedComments.sampleRanges[1][25];

  Pedestrians::Ped ped;
  ped.key = 4;
  ped.body.model = 0;
  game->peds.peds.push_back(ped);
  // A ring full of 0xFFFFFFFF matches no sample, so the line cannot be refused as a recent repeat.
  sound.pedComments.recentShort.fill(0xFFFFFFFFu);
  sound.pedComments.recentLong.fill(0xFFFFFFFFu);
  sound.pedComments.kinds[25].nextUse = 0;
  // A time this late lies far past any gap counted from the new ped's record at time 0.
  ASSERT_TRUE(sound.commentAt(*game, 4, 25, 80, 900, 0xFFFFFFF0u));
  const int sample = sound.voices.at(4).slots[0].sample;
  EXPECT_GE(sample, range.first);
  EXPECT_LT(sample, range.first + range.count);
}

}  // namespace
