// The comic page drawn in a 16:9 window: the black page over the whole
// width, a tiled background and the second panel's layer each inside its
// panel, a sprite over the second panel, and a centred subtitle; and the
// subtitle's place, scale and centring on windows of other shapes. Frames go
// to build/screenshots/.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/gametext.h"
#include "engine/os_sdl.h"
#include "hud/hudtext.h"
#include "story/comicscreen.h"
#include "testkit/data_folder.h"
#include "testkit/gametext_fonts.h"
#include "testkit/gl_call_count.h"
#include "testkit/gl_env.h"
#include "testkit/hud_art.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"
#include "testkit/subprocess.h"
#include "testkit/tbq_writer.h"
#include "world/timecycle.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr int kGrey = 128;
constexpr testkit::Rgba kRed{200, 40, 40, 255}, kGreen{40, 180, 60, 255}, kYellow{240, 220, 30, 255};
constexpr testkit::Rgba kBlack{0, 0, 0, 255};

// game.pak entries after the directory and the four font entries.
constexpr uint16_t kRedTexture = 5, kGreenTexture = 6, kYellowTexture = 7, kImageTable = 8, kSpriteTable = 9;

testkit::Bytes table(std::initializer_list<ComicScreen::Record> records) {
  testkit::ByteWriter w;
  for (const ComicScreen::Record& r : records) w.u16(r.texture).u16(r.x).u16(r.y).u16(r.width).u16(r.height).zeros(6);
  return w.take();
}

class ComicFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testkit::DataFolder folder;
    const testkit::GameTextFiles fonts = testkit::GameTextFiles::sample();
    testkit::add_gametext_tables(folder, fonts);
    folder.loose("render_tables.bin", testkit::render_tables_bin(testkit::RenderTablesData::sample()));
    testkit::add_tbq(folder, "e_css_comic.tbq", {u"Dovrik\nWe meet at the harbour."});
    testkit::PakWriter pak;
    pak.add_directory({{20, testkit::GameTextFiles::kSlotsEntry}, {48, kImageTable}, {50, kSpriteTable}});
    for (const testkit::Bytes* e : {&fonts.font_slots, &fonts.osaka25_atlas, &fonts.icons_atlas, &fonts.osaka30_atlas})
      pak.add(*e);
    pak.add(testkit::solid_texture(kRed));
    pak.add(testkit::solid_texture(kGreen));
    pak.add(testkit::solid_texture(kYellow));
    // Image 1: 100 × 200, tiled every 213 units; image 2: 50 × 100;
    // image 3: no width at all.
    pak.add(table({{}, {kRedTexture, 0, 0, 100, 200}, {kGreenTexture, 0, 0, 50, 100}, {kRedTexture, 0, 0, 0, 64}}));
    // Sprite 1: 100 × 80 at (600, 300).
    pak.add(table({{}, {kYellowTexture, 600, 300, 100, 80}}));
    testkit::add_pak(folder, std::move(pak));
    folder.write();
    dir_ = folder.dir();
    ready_ = Assets_Open(dir_) && GameText::Fonts().load(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(ready_);
    ASSERT_TRUE(comic.load(dir_));
    ASSERT_GE(comic.images.size(), 4u);  // whole pages of records
    for (int i = 32; i < 38; ++i) timeCycle.values[i] = 254 * 256;  // white page colours
    sequence.name = "CSS_Comic";
  }

  void TearDown() override { comic.end(); }

  testkit::GlImage frame(const char* name, int width = kW, int height = kH) {
    glViewport(0, 0, width, height);
    glClearColor(kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    comic.render(width, height);
    HudText::RenderSprites(width, height);
    testkit::GlImage image = testkit::gl_read_screen();
    EXPECT_TRUE(testkit::save_png(image, testkit::screenshots_dir() / name));
    EXPECT_EQ(testkit::gl_errors(), "");
    return image;
  }

  // A point of the comic space (y up) in the window: 1024 units centred,
  // 170.67 more on either side.
  static testkit::Rgba at(const testkit::GlImage& image, float x, float yUp) {
    const float left = -(768.0f * kW / kH - 1024.0f) / 2;
    return image.at(int((x - left) * kH / 768), int((768 - yUp) * kH / 768));
  }

  // The lit pixels in the rows of the subtitle's text block: the first and
  // last lit column and the lowest lit row, -1 when none is (rows past the
  // window's bottom edge are not there to read).
  struct Lit {
    int left = -1, right = -1, lowest = -1;
  };
  static Lit litPixels(const testkit::GlImage& image, const HudText::Sprite& s) {
    Lit lit;
    const int end = std::min((s.y + s.text->height) * image.height / 768 + 1, image.height);
    for (int y = s.y * image.height / 768; y < end; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y).r <= 100) continue;
        if (lit.left < 0 || x < lit.left) lit.left = x;
        lit.right = std::max(lit.right, x);
        lit.lowest = y;
      }
    }
    return lit;
  }

  // The left and right edges of the subtitle's laid-out glyphs, in HUD units.
  static std::pair<int, int> textSpan(const HudText::Sprite& s) {
    const std::vector<GameText::Vert>& verts = s.text->text.verts;
    EXPECT_FALSE(verts.empty());
    if (verts.empty()) return {s.x, s.x};
    const auto byX = [](const GameText::Vert& a, const GameText::Vert& b) { return a.x < b.x; };
    const auto [lo, hi] = std::minmax_element(verts.begin(), verts.end(), byX);
    return {s.x + lo->x, s.x + hi->x};
  }

  // The typed-out subtitle's lit columns are where its glyphs go in the
  // centred design frame (1024 units and a margin m on either side), and so
  // centred on the window's middle.
  static void expectCentredColumns(const testkit::GlImage& image, const HudText::Sprite& s) {
    const int m = (image.width * 768 / image.height - 1024) / 2;
    const auto column = [&](int x) { return float(x + m) * float(image.width) / float(1024 + 2 * m); };
    const auto [left, right] = textSpan(s);
    const Lit lit = litPixels(image, s);
    EXPECT_NEAR(lit.left, column(left), 3);
    EXPECT_NEAR(lit.right, column(right), 3);
    EXPECT_NEAR((lit.left + lit.right) / 2.0, image.width / 2.0, 4);
  }

  Sequence::BgTrack& layer(int number, int16_t image) {
    Sequence::BgTrack& t = sequence.bgTracks.emplace_back();
    t.layer = number;
    t.image = image;
    t.visible = 1;
    t.imageChanged = true;
    return t;
  }

  // The subtitle of row 0 on the current window, made by a shown track of
  // that mode and alignment; with finish, a typed text is completed at once.
  void makeSubtitle(uint8_t wholeText, uint8_t alignment, bool finish) {
    sequence.textTracks.clear();
    Sequence::TextTrack& text = sequence.textTracks.emplace_back();
    text.row = 0, text.shown = true, text.wholeText = wholeText, text.alignment = alignment;
    text.textChanged = true;
    sequence.finishPrinting = finish;
    comic.begin(sequence, timeCycle);
    comic.process(sequence);
  }

  // The page shown whole, with the subtitle over the whole width typed out
  // at once.
  void showTypedSubtitle() {
    sequence.fade = 1;
    makeSubtitle(0, 1, true);
  }

  // The left half is the background's panel (layer 3), the right half the
  // second panel (layer 2) with a sprite in front of it.
  void twoPanels() {
    // Layer 3 only opens its panel; the last other layer that changes is
    // the background drawn in it.
    Sequence::BgTrack& first = layer(3, 0);
    first.left = 0, first.right = 128, first.panelChanged = true;
    layer(0, 1);
    Sequence::BgTrack& second = layer(2, 2);
    second.left = 128, second.right = 0, second.panelChanged = true;
    Sequence::SpriteTrack& sprite = sequence.spriteTracks.emplace_back();
    sprite.sprite = 1, sprite.marker = 1, sprite.visible = 1;
    sprite.x = 10 * 4096;  // 40 units right of the record's x
  }

  static inline std::string dir_;
  static inline bool ready_ = false;
  ComicScreen comic;
  Sequence sequence;
  TimeCycle timeCycle;
};

TEST_F(ComicFrames, PanelsSpritesAndSubtitle) {
  twoPanels();
  showTypedSubtitle();
  ASSERT_TRUE(comic.subtitle);
  EXPECT_EQ(comic.subtitleText, u"\uFEF1We meet at the harbour.");
  EXPECT_FALSE(sequence.subtitlePrinting);
  EXPECT_TRUE(comic.backdrop);
  const testkit::GlImage image = frame("comic_panels.png");

  // The page is black over the whole window, beyond the comic space too.
  EXPECT_TRUE(testkit::near(at(image, -160, 700), kBlack, 1));
  EXPECT_TRUE(testkit::near(at(image, 1180, 50), kBlack, 1));
  // The background fills its panel with tiles 213 units apart, and only
  // its panel: not above it, nor right of x 512.
  for (float x : {20.0f, 300.0f, 450.0f}) EXPECT_TRUE(testkit::near(at(image, x, 500), kRed, 3)) << x;
  EXPECT_TRUE(testkit::near(at(image, 100, 690), kBlack, 1)) << "above the panels";
  EXPECT_TRUE(testkit::near(at(image, 100, 250), kBlack, 1)) << "below the picture";
  // The second panel's layer from x 512 on, its tiles 106 apart.
  for (float x : {530.0f, 700.0f, 1010.0f}) EXPECT_TRUE(testkit::near(at(image, x, 600), kGreen, 3)) << x;
  EXPECT_TRUE(testkit::near(at(image, 530, 400), kBlack, 1));
  // The sprite: x 640..740, y 265..345.
  EXPECT_TRUE(testkit::near(at(image, 690, 300), kYellow, 3));
  EXPECT_TRUE(testkit::near(at(image, 630, 300), kBlack, 1));
  // The subtitle is drawn in the lower bar, centred across the window.
  EXPECT_GE(litPixels(image, *comic.subtitle).lowest, 0);
  EXPECT_GT(comic.subtitle->y, 600);
  expectCentredColumns(image, *comic.subtitle);
}

// The game window resized as the user would, the game told of it; back at
// the tests' size when it goes.
class ResizedWindow {
 public:
  ResizedWindow(int width, int height) { resize(width, height); }
  ~ResizedWindow() { resize(kW, kH); }
  ResizedWindow(const ResizedWindow&) = delete;
  ResizedWindow& operator=(const ResizedWindow&) = delete;

 private:
  static void resize(int width, int height) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SetWindowSize(window, width, height);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
    Host_PumpEvents();
  }
};

// Wider than 4:3, the subtitle sits above the lower bar, clear of it by 1.2
// times its font's height at the normal scale, though its text is made at
// 1.5 or 2 times that; otherwise it is centred on the bar's middle line,
// narrower than 4:3 on a bar taller than 133 units. The bars are gone at
// 2:1: on wider windows the subtitle keeps the place it has at 2:1, and its
// text stays inside the 768-unit space, in both modes.
TEST_F(ComicFrames, SubtitlePlaceOverTheLowerBar) {
  // typedY: the place worked out by hand for the typed line (one row of
  // 11 units at 1.5), 0 where not given.
  const struct {
    int width, height, typedY = 0;
  } windows[] = {{1280, 720, 704}, {1366, 768},  {1600, 900},  {1920, 1080}, {2160, 1080},
                 {2400, 1080},     {2560, 1080}, {3440, 1440}, {5120, 1440}, {1024, 768},
                 {800, 600},       {800, 800, 662}, {1280, 1024}};
  const float fontHeight = float(GameText::Fonts().fontHeight(2));
  for (const auto& window : windows) {
    const ResizedWindow resized(window.width, window.height);
    ASSERT_EQ(OS_ScreenGetWidth(), window.width);
    ASSERT_EQ(OS_ScreenGetHeight(), window.height);
    for (const uint8_t wholeText : {0, 1}) {
      for (const uint8_t alignment : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height << (wholeText ? " whole" : " typed")
                                        << " alignment " << int(alignment));
        makeSubtitle(wholeText, alignment, false);
        ASSERT_TRUE(comic.subtitle);
        const float aspect = float(window.width) / float(window.height);
        const float bar = std::max(0.0f, 133.0f * ((aspect - 1.3333334f) / -0.6666666f + 1.0f));
        const int block = comic.subtitle->text->height;
        const float y = aspect > 1.34f ? 768.0f - bar - float(block) - 1.2f * fontHeight
                                       : 768.0f - bar / 2 - float(block) / 2;
        EXPECT_EQ(comic.subtitle->y, int(y));
        EXPECT_LE(comic.subtitle->y + block, 768);
        if (aspect > 2.0f) {
          EXPECT_EQ(comic.subtitle->y, int(768.0f - float(block) - 1.2f * fontHeight));
        }
        if (window.typedY != 0 && !wholeText) {
          EXPECT_EQ(comic.subtitle->y, window.typedY);
        }
      }
    }
  }
}

// The subtitle's text, laid out whole, is centred on its box's middle in the
// centred design frame, in both modes and every alignment: a box wider than
// the 1016 units that a text block is laid out in included (the centred box
// on every window wider than about 4:3, the half boxes on the widest).
TEST_F(ComicFrames, SubtitleCentredOnItsBox) {
  const struct {
    int width, height;
  } windows[] = {{1024, 768}, {1280, 720}, {1920, 1080}, {2560, 1080}, {5120, 1440}};
  for (const auto& window : windows) {
    const ResizedWindow resized(window.width, window.height);
    for (const uint8_t wholeText : {0, 1}) {
      for (const uint8_t alignment : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height << (wholeText ? " whole" : " typed")
                                        << " alignment " << int(alignment));
        makeSubtitle(wholeText, alignment, true);
        ASSERT_TRUE(comic.subtitle);
        ASSERT_FALSE(comic.subtitle->printing);
        const ComicScreen::SubtitleBox box =
            ComicScreen::subtitleBox(window.width, window.height, sequence.textTracks[0]);
        const auto [left, right] = textSpan(*comic.subtitle);
        EXPECT_NEAR((left + right) / 2.0, box.x + box.width / 2.0, 2.0) << "text " << left << ".." << right;
      }
    }
  }
}

// The subtitle's text is made at twice the normal scale on windows wider
// than 1500 pixels and at 1.5 times it otherwise, whatever their height: one
// row of font 2 at that scale per line, typed or whole.
TEST_F(ComicFrames, SubtitleScaleFollowsTheWindowWidth) {
  const struct {
    int width, height;
    float scale;
  } windows[] = {{1501, 900, 2.0f}, {1920, 1080, 2.0f}, {1500, 900, 1.5f}, {1280, 720, 1.5f}};
  GameText::FontManager& fm = GameText::Fonts();
  const auto row = [&fm](float scale) {
    fm.baseScale = scale;
    const int height = fm.fontHeight(2);
    fm.baseScale = 1.0f;
    return height;
  };
  ASSERT_NE(row(1.5f), row(2.0f));
  for (const auto& window : windows) {
    const ResizedWindow resized(window.width, window.height);
    for (const uint8_t wholeText : {0, 1}) {
      SCOPED_TRACE(testing::Message() << window.width << "x" << window.height << (wholeText ? " whole" : " typed"));
      const int lines = wholeText ? 2 : 1;  // typed, the title line is left out
      for (const bool finish : {false, true}) {
        makeSubtitle(wholeText, 1, finish);
        ASSERT_TRUE(comic.subtitle);
        EXPECT_EQ(comic.subtitle->text->height, lines * row(window.scale)) << (finish ? "finished" : "made");
      }
    }
  }
}

// A colour target of the given size that drawing and reading go to while it
// lives: the hidden test window keeps its first drawable when resized.
class DrawTarget {
 public:
  DrawTarget(int width, int height) {
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  }
  ~DrawTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
  }
  DrawTarget(const DrawTarget&) = delete;
  DrawTarget& operator=(const DrawTarget&) = delete;
  bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

 private:
  GLuint colour_ = 0, framebuffer_ = 0;
};

// On an ultrawide window the typed-out subtitle is drawn inside the window,
// near its bottom edge, centred across it.
TEST_F(ComicFrames, SubtitleInSightAndCentredOnAnUltrawideWindow) {
  constexpr int kWideW = 2560, kWideH = 1080;
  const ResizedWindow resized(kWideW, kWideH);
  const DrawTarget target(kWideW, kWideH);
  ASSERT_TRUE(target.complete());
  showTypedSubtitle();
  ASSERT_TRUE(comic.subtitle);
  const testkit::GlImage image = frame("comic_subtitle_ultrawide.png", kWideW, kWideH);
  EXPECT_GT(litPixels(image, *comic.subtitle).lowest, kWideH * 9 / 10) << "no subtitle near the bottom edge";
  expectCentredColumns(image, *comic.subtitle);
}

// Half faded, the page darkens what is behind it by half; a tile without
// width is drawn once; a kept page stays as an empty black page.
TEST_F(ComicFrames, FadeTinyTileAndKeptPage) {
  layer(3, 0);
  layer(0, 3);
  sequence.fade = 0.5f;
  comic.begin(sequence, timeCycle);
  comic.process(sequence);
  testkit::GlImage image = frame("comic_half_faded.png");
  EXPECT_TRUE(testkit::near(at(image, -160, 400), {64, 64, 64, 255}, 2));
  EXPECT_TRUE(testkit::near(at(image, 500, 400), {64, 64, 64, 255}, 2));

  comic.stop(true);
  image = frame("comic_kept_page.png");
  EXPECT_TRUE(testkit::near(at(image, 500, 400), {64, 64, 64, 255}, 2));
  comic.end();
  image = frame("comic_ended.png");
  EXPECT_TRUE(testkit::near(at(image, 500, 400), {kGrey, kGrey, kGrey, 255}, 1));
}

// A layer whose offset from the file puts its first tile two million units
// away still fills the page, and only the tiles that reach the window are
// drawn: a few more GL calls than for a layer at rest (whose repeats stop
// at 1024, short of the window's right edge), not ten thousand tiles' worth.
TEST_F(ComicFrames, AFarLayerDrawsOnlyTheTilesOnTheScreen) {
  const auto draw = [this](int32_t offset, const char* name) {
    sequence.bgTracks.clear();
    layer(3, 0);
    layer(0, 1).x = offset;
    sequence.fade = 1;
    comic.begin(sequence, timeCycle);
    comic.process(sequence);
    frame(name);  // the GL entry points resolve before counting
    testkit::GlCallCount count;
    const testkit::GlImage image = frame(name);
    for (float x : {20.0f, 300.0f, 600.0f, 1000.0f}) EXPECT_TRUE(testkit::near(at(image, x, 500), kRed, 3)) << x;
    return count.calls();
  };
  const int atRest = draw(0, "comic_layer_at_rest.png");
  for (const int32_t offset : {INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(offset);
    EXPECT_LT(draw(offset, "comic_layer_far.png"), 2 * atRest);
  }
}

}  // namespace
