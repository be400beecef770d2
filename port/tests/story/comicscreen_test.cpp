#include "story/comicscreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/data_folder.h"
#include "testkit/tbq_writer.h"
#include "world/timecycle.h"

namespace {

using Record = ComicScreen::Record;

class Comic : public ::testing::Test {
 protected:
  void SetUp() override {
    comic.images = {{}, {10, 0, 0, 64, 64}, {11, 8, 8, 32, 32}};
    comic.sprites = {{}, {20, 1, 2, 3, 4}};
    sequence.name = "CSS_Test";
    comic.begin(sequence, timeCycle);
  }

  Sequence::BgTrack& layer(int number, int16_t image, int32_t visible = 1) {
    Sequence::BgTrack& t = sequence.bgTracks.emplace_back();
    t.layer = number;
    t.image = image;
    t.visible = visible;
    t.imageChanged = true;
    return t;
  }

  ComicScreen comic;
  Sequence sequence;
  TimeCycle timeCycle;
};

// Panel edges in 4-unit steps become the scissor rectangles of layers 2
// and 3.
TEST_F(Comic, Panels) {
  const struct {
    uint8_t left, right;
    uint16_t x, width;
  } cases[] = {{0, 0, 0, 1024}, {64, 32, 256, 768}, {10, 20, 40, 40}, {0, 128, 0, 512}, {255, 0, 1020, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.left) << ".." << int(c.right));
    sequence.bgTracks.clear();
    for (int number : {2, 3}) {
      Sequence::BgTrack& t = layer(number, 0);
      t.left = c.left, t.right = c.right, t.panelChanged = true;
    }
    comic.process(sequence);
    for (const ComicScreen::Panel& p : comic.panels) {
      EXPECT_EQ(p.x, c.x);
      EXPECT_EQ(p.width, c.width);
      EXPECT_EQ(p.y, 133);
      EXPECT_EQ(p.height, 512);
    }
    EXPECT_FALSE(sequence.bgTracks[0].panelChanged);
  }
  // Other layers have no panel.
  comic.begin(sequence, timeCycle);
  sequence.bgTracks.clear();
  layer(4, 0).left = 8;
  sequence.bgTracks[0].panelChanged = true;
  comic.process(sequence);
  EXPECT_EQ(comic.panels[0].width, 1024);
  EXPECT_EQ(comic.panels[1].width, 1024);
}

// Which picture a layer shows, where, and which layer is the background.
TEST_F(Comic, Layers) {
  Sequence::BgTrack& bg = layer(0, 1);
  bg.x = -4096 * 3, bg.y = 2048;
  layer(2, 2);
  layer(3, 0);
  layer(5, 7);        // past the table's end
  layer(6, 2, 0);     // hidden
  layer(12, 1);       // not a layer that is drawn
  layer(-1, 1);
  sequence.fade = 0.5f;
  comic.process(sequence);

  EXPECT_FLOAT_EQ(comic.layers[0].x, 3.0f);
  EXPECT_FLOAT_EQ(comic.layers[0].y, -0.5f);
  ASSERT_TRUE(comic.layers[0].record);
  EXPECT_EQ(comic.layers[0].record->texture, 10);
  EXPECT_EQ(comic.layers[2].record->texture, 11);
  EXPECT_FALSE(comic.layers[3].record) << "image 0 is none";
  EXPECT_FALSE(comic.layers[5].record);
  EXPECT_FALSE(comic.layers[6].record);
  EXPECT_EQ(comic.visibleLayers, (1 << 0) | (1 << 2) | (1 << 3) | (1 << 5));
  EXPECT_EQ(comic.backgroundLayer, 6) << "the last changed layer other than 2";
  EXPECT_TRUE(comic.layer2Set);
  EXPECT_FLOAT_EQ(comic.fade, 0.5f);
  EXPECT_TRUE(comic.backdrop) << "layer 3 shows with a background";
  for (const Sequence::BgTrack& t : sequence.bgTracks) {
    if (t.layer >= 0 && t.layer < 10) {
      EXPECT_FALSE(t.imageChanged);
    }
  }

  // Unchanged tracks keep what they showed; fade 0 needs no backdrop.
  sequence.bgTracks[0].image = 2;
  sequence.fade = 0;
  comic.process(sequence);
  EXPECT_EQ(comic.layers[0].record->texture, 10);
  EXPECT_FALSE(comic.backdrop);
}

// The first 20 sprite tracks fill the slots in order; the marker track
// names the slot before which the second panel is drawn.
TEST_F(Comic, Sprites) {
  for (int i = 0; i < 22; ++i) {
    Sequence::SpriteTrack& t = sequence.spriteTracks.emplace_back();
    t.sprite = i % 3;  // 0 none, 1 in the table, 2 past its end
    t.visible = 1;
    t.x = 4096 * i, t.y = -4096;
    t.opacity = i == 4 ? 300 : 100;
    t.marker = i == 7;
  }
  sequence.spriteTracks[1].visible = 0;
  sequence.spriteTracks[21].marker = 1;  // beyond the slots: ignored
  sequence.fade = 1;
  comic.process(sequence);

  EXPECT_EQ(comic.marker, 7);
  EXPECT_FALSE(comic.spriteVisible(0));
  EXPECT_FALSE(comic.spriteVisible(1));
  EXPECT_TRUE(comic.spriteVisible(2));
  EXPECT_FALSE(comic.spriteSlots[2].record) << "visible, but past the table";
  ASSERT_TRUE(comic.spriteSlots[4].record);
  EXPECT_EQ(comic.spriteSlots[4].record->texture, 20);
  EXPECT_EQ(comic.spriteSlots[4].opacity, 255);
  EXPECT_FLOAT_EQ(comic.spriteSlots[4].x, 4.0f);
  EXPECT_FLOAT_EQ(comic.spriteSlots[4].y, -1.0f);
  EXPECT_EQ(comic.visibleSprites >> 20, 0u);
  EXPECT_TRUE(comic.backdrop);
  EXPECT_FALSE(sequence.spriteTracks[0].visibilityChanged);
  EXPECT_TRUE(sequence.spriteTracks[20].visibilityChanged) << "track 21 on is not taken";

  // Stopping clears the page but keeps it on screen when asked to.
  comic.stop(true);
  EXPECT_TRUE(comic.visible);
  EXPECT_EQ(comic.visibleSprites, 0u);
  sequence.spriteTracks[2].opacity = 5;
  comic.process(sequence);
  EXPECT_EQ(comic.spriteSlots[2].opacity, 100) << "no longer processing";
  comic.stop(false);
  EXPECT_FALSE(comic.visible || comic.backdrop);
}

TEST_F(Comic, BuildText) {
  comic.subtitleTable = {u"Title\nThe first line.", u"No title", u"Ends here\n", std::u16string(u"Cut\0off", 7),
                         u"\uFF05Red \uFF00plain", u"\uFF05Red \uFEF3slow \uFF00plain", u"Plain \uFF00text"};
  const struct {
    int row;
    bool whole;
    std::u16string text;
  } cases[] = {
      {0, false, u"\uFEF1The first line."},
      {0, true, u"Title\nThe first line."},
      {1, false, u"\uFEF1No title"},
      {2, false, u"\uFEF1"},
      {3, false, u"\uFEF1Cut"},
      {3, true, u"Cut"},
      {4, true, u"\uFF05Red \uFEF1\uFEF9\uFF00plain"},
      {5, true, u"\uFF05Red \uFEF3slow \uFF00plain"},
      {6, true, u"Plain \uFF00text"},
      {7, true, u""},
      {-1, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(comic.buildText(c.row, c.whole), c.text);
  }
}

// The margin is a tenth of the window's width in 1024ths and keeps its
// fraction; only the left edge and the width are cut to whole units, toward
// zero.
TEST_F(Comic, SubtitleBoxAcrossTheWindow) {
  const struct {
    int width, height, alignment;
    bool whole;
    int x, boxWidth;
  } cases[] = {
      {1280, 720, 0, true, 12, 999},  // margin 12.5
      {1280, 720, 1, false, -157, 1339},
      {1280, 720, 2, false, 537, 657},
      {1280, 720, 0, false, -157, 657},
      {1920, 1080, 1, false, -151, 1326},  // margin 18.75
      {800, 800, 1, false, 135, 752},      // narrower than 4:3; margin 7.8125
      {800, 800, 2, false, 527, 368},
      {800, 800, 3, true, 7, 1008},
      {1024, 768, 2, false, 532, 492},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " alignment " << c.alignment << " whole "
                                    << c.whole);
    Sequence::TextTrack track;
    track.alignment = uint8_t(c.alignment);
    track.wholeText = c.whole;
    const ComicScreen::SubtitleBox box = ComicScreen::subtitleBox(c.width, c.height, track);
    EXPECT_EQ(box.x, c.x);
    EXPECT_EQ(box.width, c.boxWidth);
  }
}

// The subtitle table belongs to the sequence name: read from e_<name>.tbq,
// kept while the name stays, none for "cut" or an unsafe name, and none
// when the file does not load whole.
TEST_F(Comic, SubtitleTable) {
  testkit::DataFolder folder;
  testkit::add_tbq(folder, "e_css_test.tbq", {u"one", u"two"});
  testkit::add_tbq(folder, "e_cut.tbq", {u"never"});
  testkit::Bytes broken = testkit::tbq_bytes({u"first", u"second"});
  broken.pop_back();
  folder.loose("e_broken.tbq", broken);
  folder.loose("e_x/readme", "a folder the name can climb out of");
  testkit::add_tbq(folder, "cut.tbq", {u"outside"});
  folder.write();
  ComicScreen fresh;
  fresh.dataDir = folder.dir();

  const auto begin = [&](const char* name) {
    sequence.name = name;
    fresh.begin(sequence, timeCycle);
    return fresh.subtitleTable;
  };
  EXPECT_EQ(begin("CSS_Test"), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(fresh.subtitleName, "css_test");
  std::filesystem::remove(folder.path() / "e_css_test.tbq");
  EXPECT_EQ(begin("css_TEST").size(), 2u) << "not read again";
  EXPECT_TRUE(begin("CUT").empty());
  EXPECT_TRUE(begin("broken").empty()) << "a partly read table is not used";
  EXPECT_TRUE(begin("x/../cut").empty()) << "names leading out are not followed";
  EXPECT_TRUE(begin("").empty());
}

}  // namespace
