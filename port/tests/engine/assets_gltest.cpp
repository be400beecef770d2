// The texture cache and the mod overrides on the real GL context: what each
// call leaves in the texture, read back texel by texel, and that each call
// hands the caller's GL state back unchanged.
#include "engine/assets.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>
#include <functional>
#include <memory>

#include "assets_folder.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/png_writer.h"
#include "testkit/tempdir.h"

using namespace assets_folder;
using testkit::Bytes;

namespace {

// RGBA bytes of texel (x, y) in a w-wide image.
std::array<int, 4> texel(const Bytes& rgba, int w, int x, int y) {
  // Rows are w texels wide and each texel is four bytes, so texel (x, y) starts at byte (y * w +
  // x) * 4; for x = 1, y = 2, w = 4 that is byte 36. The caller keeps x and y inside the image,
  // since nothing is checked here.
  const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Every texel within `tolerance` of the expected image.
::testing::AssertionResult sameImage(const testkit::GlImage& got, int w, int h, const Bytes& want,
                                     int tolerance = 0) {
  // The sizes are compared first so that the texel walk below never indexes past either buffer;
  // after that, both got and want are read with the same width w.
  if (got.width != w || got.height != h)
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height << ", want " << w << "x" << h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto g = texel(got.rgba, w, x, y), e = texel(want, w, x, y);
      // Channels are compared as ints so the difference can go negative before abs. The first
      // texel and channel that is off by more than the tolerance is named in the failure.
      for (int c = 0; c < 4; ++c)
        if (std::abs(g[c] - e[c]) > tolerance)
          return ::testing::AssertionFailure() << "texel (" << x << ", " << y << ") channel " << c << ": " << g[c]
                                               << ", want " << e[c];
    }
  return ::testing::AssertionSuccess();
}

// The base texture with `over` blended over the texels of a rectangle,
// colour only, as src alpha / one minus src alpha does it.
Bytes blended(const Bytes& base, int w, int x0, int y0, int pw, int ph, const Bytes& over, int scale = 1) {
  // The blend works on a copy, so the caller's base stays usable as a reference for further
  // blends, as the patch test does with once.
  Bytes out = base;
  // With scale, each source texel covers a scale x scale block. A 1 x 1 picture with scale 4
  // covers the whole 4 x 4 base, which is how a one-texel override is expected to stretch across
  // the texture.
  for (int y = y0; y < y0 + ph * scale; ++y)
    for (int x = x0; x < x0 + pw * scale; ++x) {
      // Texels past the right or bottom edge are dropped. The image is taken as square, so y is
      // tested against w too. A 2 x 2 patch placed at (3, 3) keeps only texel (3, 3).
      if (x >= w || y >= w) continue;
      const uint8_t* s = &over[(size_t((y - y0) / scale) * pw + (x - x0) / scale) * 4];
      uint8_t* d = &out[(size_t(y) * w + x) * 4];
      // Each colour channel becomes s * a + d * (255 - a), rounded by adding 127 before dividing
      // by 255; alpha keeps the base value. Red 250 at alpha 128 over a base red of 40 gives
      // (32000 + 5080 + 127) / 255 = 145.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * s[3] + d[c] * (255 - s[3]) + 127) / 255);
    }
  return out;
}

// Each test gets a freshly built data folder, its own cache opened on it and a scratch folder for
// mod PNGs. GL state is set to the caller's state before the test and back to the defaults after
// it.
class AssetsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    build(folder_);
    // Opening needs render_tables.bin and game.pak, which build has just written.
    ASSERT_TRUE(assets_.open(folder_.dir()));
    // Tests start from the caller's state, so even calls that are not wrapped in kept run amid
    // bindings that are not the defaults.
    callerState();
  }
  void TearDown() override {
    // Any GL error still pending at the end of a test fails it here, with the errors given as
    // text.
    EXPECT_EQ(testkit::gl_errors(), "");
    defaultState();
  }

  // Writes an RGBA PNG into the scratch folder and returns its path as a string, the form the
  // override and patch calls take.
  std::string png(const char* name, int w, int h, const Bytes& rgba) {
    return files_.write(name, testkit::rgba_png(w, h, rgba)).string();
  }
  // Reads back the texture the cache serves for id; a first call on that id loads it.
  testkit::GlImage pixels(int id) { return testkit::gl_read_texture(assets_.texture(id)); }

  // Runs a call from the caller's state and checks that the GL state after
  // it is the state before.
  template <typename F>
  auto kept(F call) {
    // The state is set again first, so every call is measured from the same known state even when
    // an earlier step changed it.
    callerState();
    const testkit::GlState before = testkit::gl_state();
    auto result = call();
    // The snapshot covers whatever gl_state captures. The call's own result is passed back so the
    // test can check it too.
    EXPECT_EQ(testkit::gl_state(), before);
    return result;
  }

  // A caller in the middle of a frame: its own framebuffer, texture,
  // matrices and a state unlike the defaults wherever a call might leak.
  static void callerState() { setState(true); }
  static void defaultState() { setState(false); }
  static void setState(bool caller) {
    // These objects are made once per process and are only rebound after that: fbo renders into
    // the 16 x 16 target, and bound is a separate 2 x 2 texture that stands for the caller's own
    // texture binding.
    static GLuint fbo = 0, target = 0, bound = 0;
    if (!fbo) {
      glGenTextures(1, &target);
      glBindTexture(GL_TEXTURE_2D, target);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
      glGenTextures(1, &bound);
      glBindTexture(GL_TEXTURE_2D, bound);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, caller ? fbo : 0);
    glBindTexture(GL_TEXTURE_2D, caller ? bound : 0);
    // The viewport, both matrices, the five enables, the blend function, the colour mask, the
    // current colour, the texture env and both pixel alignments all take values unlike the
    // defaults, so a call that changes any of them and does not put it back shows up in the
    // snapshot.
    if (caller) glViewport(3, 4, 50, 60);
    else glViewport(0, 0, 1280, 720);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (caller) glTranslatef(1, 2, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // In the default state the projection is identity and the matrix mode ends on modelview; the
    // caller state leaves projection current, which is one more value a call must hand back.
    if (caller) glOrtho(0, 7, 0, 9, -1, 1);
    else glMatrixMode(GL_MODELVIEW);
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_TEXTURE_2D})
      caller ? glEnable(cap) : glDisable(cap);
    glBlendFunc(GL_ONE, caller ? GL_ONE : GL_ZERO);
    glColorMask(GL_TRUE, !caller, GL_TRUE, !caller);
    if (caller) glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
    else glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, caller ? GL_REPLACE : GL_MODULATE);
    // An unpack alignment of 8 differs from the default 4. With it, a 3-wide RGBA row of 12 bytes
    // is read as if it took 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, caller ? 8 : 4);
    glPixelStorei(GL_PACK_ALIGNMENT, caller ? 2 : 4);
  }

  testkit::DataFolder folder_;
  testkit::TempDir files_{"zoq-assets"};
  // A cache that belongs to the fixture, not the one returned by TheAssets.
  AssetCache assets_;
};

}  // namespace

TEST_F(AssetsGl, CacheAndSizes) {
  // The first call loads the texture from game.pak. It runs inside kept, so loading must leave GL
  // state as it found it.
  const uint32_t base = kept([&] { return assets_.texture(kBase); });
  ASSERT_NE(base, 0u);
  // A second call returns the same texture name, showing the texture is served from the cache.
  EXPECT_EQ(assets_.texture(kBase), base);
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide, base_pixels()));
  int w = -1, h = -1;
  EXPECT_TRUE(kept([&] { return assets_.textureSize(kBase, &w, &h); }));
  EXPECT_EQ(w, kBaseSide);
  EXPECT_EQ(h, kBaseSide);
  EXPECT_TRUE(assets_.textureSize(kPickupSheet, &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);

  // An entry that does not decode, the first id past the table, a far id and a negative id all
  // give texture 0, and textureSize leaves w and h untouched for each of them.
  for (int id : {int(kBroken), int(kCount), 5000, -1}) {
    EXPECT_EQ(kept([&] { return assets_.texture(id); }), 0u) << id;
    w = h = -1;
    EXPECT_FALSE(assets_.textureSize(id, &w, &h)) << id;
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
  }
}

TEST_F(AssetsGl, AMissingTextureIsAskedForOnce) {
  ASSERT_EQ(assets_.texture(kBroken), 0u);
  // Mend the entry in place: the cache does not look again.
  const Bytes good = png_entry(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
  std::fstream file(folder_.path() / "game.pak", std::ios::in | std::ios::out | std::ios::binary);
  // The broken entry starts at its start page times the page size, taken from the same PakWriter
  // layout that build wrote. Writing there leaves the rest of game.pak in place.
  file.seekp(std::streamoff(pak().start_page(kBroken) * testkit::PakWriter::kPageSize));
  file.write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
  file.close();
  EXPECT_EQ(assets_.texture(kBroken), 0u);
  // restoreTexture drops the remembered miss and reads the entry again, which is now the mended
  // one. It runs inside kept because it uploads.
  kept([&] {
    assets_.restoreTexture(kBroken);
    return 0;
  });
  ASSERT_NE(assets_.texture(kBroken), 0u);
  EXPECT_TRUE(sameImage(pixels(kBroken), 2, 1, {1, 2, 3, 255, 4, 5, 6, 255}));
}

// Before open, both texture and export fail. Once open, the miss recorded before open still stands
// until restoreTexture clears it.
TEST_F(AssetsGl, BeforeOpenEveryIdIsMissingUntilRestored) {
  AssetCache fresh;
  EXPECT_EQ(fresh.texture(kBase), 0u);
  EXPECT_FALSE(fresh.exportTexturePNG(kBase, (files_ / "x.png").string()));
  ASSERT_TRUE(fresh.open(folder_.dir()));
  EXPECT_EQ(fresh.texture(kBase), 0u);
  fresh.restoreTexture(kBase);
  EXPECT_NE(fresh.texture(kBase), 0u);
}

TEST_F(AssetsGl, OpaqueOverrideReplacesTheTextureAtItsOwnSize) {
  const Bytes px = rgba_fill(3, 5, 10, 20, 30, 255);
  const std::string path = png("opaque.png", 3, 5, px);
  const uint32_t old = assets_.texture(kBase);
  int w = 0, h = 0;
  ASSERT_TRUE(assets_.textureSize(kBase, &w, &h));

  // An opaque picture replaces the texture at the picture's own size, 3 x 5 rather than 4 x 4.
  EXPECT_TRUE(kept([&] { return assets_.overrideTexturePNG(kBase, path); }));
  EXPECT_FALSE(glIsTexture(old)) << "the replaced texture is deleted";
  EXPECT_TRUE(sameImage(pixels(kBase), 3, 5, px));
  ASSERT_TRUE(assets_.textureSize(kBase, &w, &h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);

  // Export still writes the base texture of game.pak.
  const std::string out = (files_ / "base.png").string();
  ASSERT_TRUE(assets_.exportTexturePNG(kBase, out));
  int ew = 0, eh = 0, channels = 0;
  // stb_image is asked for four channels so the bytes compare directly with base_pixels; the
  // unique_ptr frees them on every return.
  std::unique_ptr<stbi_uc, void (*)(void*)> back(stbi_load(out.c_str(), &ew, &eh, &channels, 4), stbi_image_free);
  ASSERT_TRUE(back);
  EXPECT_EQ(Bytes(back.get(), back.get() + ew * eh * 4), base_pixels());

  // Without an open data folder, and for an id nobody asked for yet.
  AssetCache closed;
  EXPECT_TRUE(closed.overrideTexturePNG(kBase, path));
  EXPECT_TRUE(sameImage(testkit::gl_read_texture(closed.texture(kBase)), 3, 5, px));
}

// Both pictures are 1 x 1 and not opaque, so each is stretched over the whole 4 x 4 base with
// scale 4 and blended. A tolerance of 1 allows for rounding.
TEST_F(AssetsGl, TranslucentOverridesBlendOverTheBaseAndDoNotStack) {
  const Bytes red = {250, 0, 0, 128}, blue = {0, 0, 250, 64};
  const std::string redPath = png("red.png", 1, 1, red), bluePath = png("blue.png", 1, 1, blue);

  EXPECT_TRUE(kept([&] { return assets_.overrideTexturePNG(kBase, redPath); }));
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide,
                        blended(base_pixels(), kBaseSide, 0, 0, 1, 1, red, kBaseSide), 1));
  // The expected image is blue over the base, not blue over red: a second translucent override
  // starts again from the base texture.
  EXPECT_TRUE(kept([&] { return assets_.overrideTexturePNG(kBase, bluePath); }));
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide,
                        blended(base_pixels(), kBaseSide, 0, 0, 1, 1, blue, kBaseSide), 1));
  int w = 0, h = 0;
  ASSERT_TRUE(assets_.textureSize(kBase, &w, &h));
  EXPECT_EQ(w, kBaseSide);
  EXPECT_FALSE(assets_.exportTexturePNG(kBase, (files_ / "x.png").string())) << "covered by a mod";

  // An opaque override after it drops the mark.
  ASSERT_TRUE(assets_.overrideTexturePNG(kBase, png("opaque.png", 1, 1, {1, 1, 1, 255})));
  EXPECT_TRUE(assets_.exportTexturePNG(kBase, (files_ / "x.png").string()));
  EXPECT_FALSE(assets_.overrideTexturePNG(kBroken, redPath)) << "no base texture to blend over";
}

// The rectangle is given in fractions of the texture. On a 4 x 4 texture, x 0.5, y 0.25 and size
// 0.5 x 0.5 make the 2 x 2 block at texel (2, 1), which the 2 x 2 patch covers one to one.
TEST_F(AssetsGl, PatchCompositesIntoARectangleAndRestoreUndoesIt) {
  const Bytes patch = {255, 0, 0, 255, 0, 255, 0, 255,  //
                       0, 0, 255, 255, 250, 250, 250, 100};
  const std::string path = png("patch.png", 2, 2, patch);
  EXPECT_TRUE(kept([&] { return assets_.patchTexturePNG(kBase, 0.5f, 0.25f, 0.5f, 0.5f, path); }));
  const Bytes once = blended(base_pixels(), kBaseSide, 2, 1, 2, 2, patch);
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide, once, 1));

  // What lies outside the texture is cut off.
  EXPECT_TRUE(assets_.patchTexturePNG(kBase, 0.75f, 0.75f, 0.5f, 0.5f, path));
  // Patches stack. 0.75 of 4 is texel 3, so only the patch's top-left texel lands, at (3, 3), and
  // it is blended over once rather than over the base.
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide, blended(once, kBaseSide, 3, 3, 2, 2, patch), 1));
  // A patched texture refuses export, as one under a translucent override does.
  EXPECT_FALSE(assets_.exportTexturePNG(kBase, (files_ / "x.png").string()));

  kept([&] {
    assets_.restoreTexture(kBase);
    return 0;
  });
  // One restore undoes both patches.
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide, base_pixels()));
  EXPECT_TRUE(assets_.exportTexturePNG(kBase, (files_ / "x.png").string()));
}

// Every case fails: a zero or negative width or height, a file that is not a picture, a missing
// file, and an id with no base texture.
TEST_F(AssetsGl, PatchRefusals) {
  const std::string path = png("patch.png", 1, 1, {255, 0, 0, 255});
  files_.write("junk.png", std::string_view("not a picture"));
  const struct {
    int id;
    float w, h;
    std::string file;
  } cases[] = {
      {kBase, 0, 0.5f, path},
      {kBase, 0.5f, 0, path},
      {kBase, -1, 0.5f, path},
      {kBase, 0.5f, 0.5f, (files_ / "junk.png").string()},
      {kBase, 0.5f, 0.5f, (files_ / "missing.png").string()},
      {kBroken, 0.5f, 0.5f, path},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(kept([&] { return assets_.patchTexturePNG(c.id, 0, 0, c.w, c.h, c.file); })) << c.w << c.file;
    // A failed override in each pass must not mark the texture either; the checks after the loop
    // show that nothing changed.
    EXPECT_FALSE(assets_.overrideTexturePNG(kBase, (files_ / "junk.png").string()));
  }
  EXPECT_TRUE(sameImage(pixels(kBase), kBaseSide, kBaseSide, base_pixels()));
  EXPECT_TRUE(assets_.exportTexturePNG(kBase, (files_ / "x.png").string())) << "nothing was marked";
}

TEST_F(AssetsGl, ExportWritesTheBaseTexture) {
  const std::string out = (files_ / "export.png").string();
  EXPECT_TRUE(kept([&] { return assets_.exportTexturePNG(kEffectSheet, out); }));
  RgbaPicture pic;
  ASSERT_TRUE(Picture_Load(out, pic));
  EXPECT_EQ(pic.width, 8);
  EXPECT_EQ(Bytes(pic.pixels.get(), pic.pixels.get() + 8 * 8 * 4), rgba_fill(8, 8, 255, 255, 255, 255));

  // A failed export creates no file.
  EXPECT_FALSE(assets_.exportTexturePNG(kBroken, (files_ / "broken.png").string()));
  EXPECT_FALSE(std::filesystem::exists(files_ / "broken.png"));
  // A path that cannot be written fails, and the GL state is still as it was.
  EXPECT_FALSE(kept([&] { return assets_.exportTexturePNG(kBase, (files_ / "no/such/dir.png").string()); }));
}

// The exported picture carries the stored grey level in red, green and blue. Alpha is 255 for the
// one-channel entry and the stored alpha for the two-channel entry.
TEST_F(AssetsGl, ExportWritesLuminanceTexturesGrey) {
  struct Case {
    int id;
    Bytes rgba;
  };
  const Case cases[] = {
      {kLuminance, {20, 20, 20, 255, 200, 200, 200, 255}},
      {kLuminanceAlpha, {30, 30, 30, 40, 220, 220, 220, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string out = (files_ / (std::to_string(c.id) + ".png")).string();
    ASSERT_TRUE(assets_.exportTexturePNG(c.id, out));
    RgbaPicture pic;
    ASSERT_TRUE(Picture_Load(out, pic));
    ASSERT_EQ(pic.width, 2);
    ASSERT_EQ(pic.height, 1);
    EXPECT_EQ(Bytes(pic.pixels.get(), pic.pixels.get() + 8), c.rgba);
  }
}

TEST_F(AssetsGl, DxtBinReplacesTheEntry) {
  // The fixture's folder has no dxt.bin, so a separate folder is built and given one.
  testkit::DataFolder folder;
  build(folder);
  // One DXT1 block of pure red.
  testkit::write_file(folder.path() / "dxt.bin",
                      testkit::DxtBinWriter()
                          .add(kBase, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, testkit::dxt1_block(0xF800, 0xF800, 0))
                          .bytes());
  AssetCache assets;
  ASSERT_TRUE(assets.open(folder.dir()));
  // The dxt.bin record for kBase is served in place of the game.pak PNG, read back as the 4 x 4
  // red its comment describes.
  EXPECT_TRUE(sameImage(testkit::gl_read_texture(assets.texture(kBase)), 4, 4, rgba_fill(4, 4, 255, 0, 0, 255)));
  EXPECT_NE(assets.texture(kEffectSheet), 0u) << "ids without a dxt.bin record come from game.pak";
}

TEST_F(AssetsGl, TheGameCallsReachTheOneCache) {
  // This opens the process-wide cache on a folder shared by every test. Each Assets_ call below
  // should then reach that cache, and index 0 lies inside both sprite tables.
  open_game_assets();
  const uint32_t tex = Assets_Texture(kBase);
  EXPECT_EQ(tex, TheAssets().texture(kBase));
  int w = 0, h = 0;
  EXPECT_TRUE(Assets_TextureSize(kBase, &w, &h));
  EXPECT_GE(Assets_TextureIdLimit(), 1);
  int sheet = -1;
  uint16_t rect[4];
  EXPECT_TRUE(Assets_EffectSprite(0, sheet, rect));
  EXPECT_TRUE(Assets_PickupSprite(0, sheet, rect));
  EXPECT_TRUE(Assets_ExportTexturePNG(kBase, (files_ / "x.png").string()));
  EXPECT_TRUE(Assets_PatchTexturePNG(kBase, 0, 0, 1, 1, png("p.png", 1, 1, {0, 0, 0, 255})));
  EXPECT_TRUE(Assets_OverrideTexturePNG(kBase, png("o.png", 1, 1, {0, 0, 0, 255})));
  Assets_RestoreTexture(kBase);
  // After a patch, an override and a restore, the game call still serves a texture.
  EXPECT_NE(Assets_Texture(kBase), 0u);
}
