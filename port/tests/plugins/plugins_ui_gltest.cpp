// What plug-ins draw in the HUD pass: clipped rectangles and text, the end
// of every pass unclipped, and the live vehicle preview, read back from the
// window with the GL state compared before and after. The preview's frame is
// saved under build/screenshots.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../engine/hud_font.h"
#include "engine/assets.h"
#include "engine/hud.h"
#include "engine/model.h"
#include "engine/os_sdl.h"
#include "engine/uifont.h"
#include "game/game.h"
#include "plugins/plugins.h"
#include "plugins/vehiclepreview.h"
#include "testkit/data_folder.h"
#include "testkit/gl_call_count.h"
#include "testkit/gl_env.h"
#include "testkit/gl_state.h"
#include "testkit/png_writer.h"
#include "testkit/subprocess.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_mesh_writer.h"
#include "testkit/vehicle_model_writer.h"

using testkit::Rgba;

namespace {

constexpr int kW = 1280, kH = 720;
const Rgba kBackground{0, 0, 76, 255};

class PluginDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UiFont::load(0, kUiFont_regular, kUiFont_regular_size));
    Plugins_BeginFrame(kW, kH);
    glViewport(0, 0, kW, kH);
    glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Hud_Begin(kW, kH);
  }
  void TearDown() override {
    Plugins_DrawHud(kW, kH);
    Hud_End();
    Plugins_Shutdown();
    EXPECT_EQ(testkit::gl_errors(), "");
  }
  const ZoqHostApi* t = Plugins_HostApi();
};

// Pixels of the block that differ from the background.
int inked(const testkit::GlImage& img) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += img.at(x, y) != kBackground;
  return n;
}

TEST_F(PluginDrawing, ClipCutsRectanglesAndText) {
  t->set_clip(100, 100, 60, 40);
  t->rect(0, 0, kW, kH, 0xFF0000FFu);
  EXPECT_EQ(testkit::gl_read_pixel(100, 100), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(testkit::gl_read_pixel(159, 139), (Rgba{255, 0, 0, 255}));
  for (auto [x, y] : {std::pair{99, 120}, {160, 120}, {130, 99}, {130, 140}})
    EXPECT_EQ(testkit::gl_read_pixel(x, y), kBackground) << x << "," << y;

  glClear(GL_COLOR_BUFFER_BIT);  // inside the clip only
  t->set_clip(300, 300, 60, 60);
  t->ui_text(260, 300, 48, 0, 0, 0xFFFFFFFFu, "WWWWWW");
  EXPECT_GT(inked(testkit::gl_read(300, 300, 60, 60)), 100);
  EXPECT_EQ(inked(testkit::gl_read(200, 280, 100, 100)), 0);  // left of the clip
  EXPECT_EQ(inked(testkit::gl_read(360, 280, 200, 100)), 0);  // right of it

  // A clip that is not finite is refused and the one in force stays.
  t->set_clip(std::nanf(""), 0, 10, 10);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ((std::vector<int>(box, box + 4)), (std::vector<int>{300, kH - 360, 60, 60}));
  t->set_clip(0, 0, 100, 0);  // no height: clipping off
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

void clipInHook(void*) { Plugins_HostApi()->set_clip(10, 10, 5, 5); }

TEST_F(PluginDrawing, EveryHudPassEndsUnclipped) {
  t->on_hud(clipInHook, nullptr);
  Plugins_DrawHud(kW, kH);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  t->rect(0, 0, 40, 40, 0x00FF00FFu);
  EXPECT_EQ(testkit::gl_read_pixel(30, 30), (Rgba{0, 255, 0, 255}));
}

// With the HUD font loaded, so that good text draws.
class WithHudFont : public PluginDrawing {
 protected:
  void SetUp() override {
    static testkit::DataFolder folder;
    static const bool loaded = [] {
      const hud_font::Files font = hud_font::build();
      folder.wad_entry("IPhone_Hel_16x16.bin", font.table);
      folder.loose("iphone_hel_16x16.png", font.png);
      folder.write();
      return Hud_Init(folder.dir());
    }();
    ASSERT_TRUE(loaded);
    PluginDrawing::SetUp();
  }
};

// A float that is not finite is passed on to no drawing: the texts and the
// rectangle make no GL call, the measures are 0.
TEST_F(WithHudFont, NonFiniteFloatsDrawNothingAndMeasureZero) {
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  const std::pair<const char*, std::function<void(float)>> draws[] = {
      {"text x", [&](float v) { t->text(v, 10, 1, kWhite, "A"); }},
      {"text y", [&](float v) { t->text(10, v, 1, kWhite, "A"); }},
      {"text size", [&](float v) { t->text(10, 10, v, kWhite, "A"); }},
      {"rect x", [&](float v) { t->rect(v, 10, 5, 5, kWhite); }},
      {"rect y", [&](float v) { t->rect(10, v, 5, 5, kWhite); }},
      {"rect w", [&](float v) { t->rect(10, 10, v, 5, kWhite); }},
      {"rect h", [&](float v) { t->rect(10, 10, 5, v, kWhite); }},
      {"ui_text x", [&](float v) { t->ui_text(v, 10, 12, 0, 0, kWhite, "AB"); }},
      {"ui_text y", [&](float v) { t->ui_text(10, v, 12, 0, 0, kWhite, "AB"); }},
      {"ui_text size", [&](float v) { t->ui_text(10, 10, v, 0, 0, kWhite, "AB"); }},
      {"ui_text spacing", [&](float v) { t->ui_text(10, 10, 12, v, 0, kWhite, "AB"); }},
  };
  for (const auto& [name, draw] : draws) {
    SCOPED_TRACE(name);
    draw(2);  // resolves the GL entry points before they are counted
    {
      testkit::GlCallCount count;
      draw(2);
      EXPECT_GT(count.calls(), 0);
    }
    for (float v : {NAN, INFINITY, -INFINITY}) {
      testkit::GlCallCount count;
      draw(v);
      EXPECT_EQ(count.calls(), 0) << v;
    }
  }
  EXPECT_GT(t->text_width(2, "A"), 0.0f);
  EXPECT_GT(t->line_height(2), 0.0f);
  EXPECT_GT(t->ui_text_width(12, 0, 0, "A"), 0.0f);
  for (float v : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(t->text_width(v, "A"), 0.0f) << v;
    EXPECT_EQ(t->line_height(v), 0.0f) << v;
    EXPECT_EQ(t->ui_text_width(v, 0, 0, "A"), 0.0f) << v;
    EXPECT_EQ(t->ui_text_width(12, v, 0, "A"), 0.0f) << v;
  }
}

void typed(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  ASSERT_TRUE(Host_PumpEvents());
}

int openMenu(int scancode, void*) {
  if (scancode != SDL_SCANCODE_F6) return 0;
  Plugins_HostApi()->set_game_input(0);
  return 1;
}

// Typed text reaches the plug-ins at the next frame start, except the text
// typed with the key by which a plug-in took the game's input.
TEST_F(PluginDrawing, TextTypedWithTheKeyThatTakesTheInputIsDropped) {
  t->on_key(openMenu, nullptr);
  typed("ab");
  EXPECT_FALSE(Plugins_Key(SDL_SCANCODE_A));
  Plugins_BeginFrame(kW, kH);
  EXPECT_STREQ(t->text_input(), "ab");
  typed("m");
  EXPECT_TRUE(Plugins_Key(SDL_SCANCODE_F6));
  EXPECT_FALSE(Plugins_GameInput());
  typed("cd");
  Plugins_BeginFrame(kW, kH);
  EXPECT_STREQ(t->text_input(), "cd");
}

// The synthetic city's textures, a car whose palette allows paints 0 and 1
// (model 0 takes paint 0), and its mesh in the game's model cache.
class WithCity : public PluginDrawing {
 protected:
  static constexpr int kEntry = 900;
  void SetUp() override {
    static testkit::DataFolder folder;
    static const bool assets = [] {
      testkit::SyntheticCity().addTo(folder).write();
      return Assets_Open(folder.dir());
    }();
    ASSERT_TRUE(assets);
    testkit::VehicleModelRecord car = testkit::VehicleModelRecord::car();
    car.palette = 0b11;
    Game& game = TheGame();
    ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{car}), game.vehicleInfos));
    game.vehicleInfos[0].unused0 = kEntry;
    testkit::VehicleMesh mesh;
    mesh.paintTexture[0] = testkit::SyntheticCity::kLitTexture;
    mesh.paintTexture[1] = testkit::SyntheticCity::kGrassTexture;
    mesh.doorTexture = testkit::SyntheticCity::kPostTexture;
    mesh.lampTexture = testkit::SyntheticCity::kFxTexture;
    auto model = std::make_unique<Model>();
    ASSERT_TRUE(model->parse(mesh.writer().bytes()));
    game.carModelCache[kEntry] = std::move(model);
    PluginDrawing::SetUp();
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);  // whatever a plug-in's drawing left
  }
  void TearDown() override {
    PluginDrawing::TearDown();
    EXPECT_EQ(VehiclePreview_Count(), 0);
    TheGame().vehicleInfos.clear();
    TheGame().carModelCache.clear();
  }
};

TEST_F(WithCity, DrawsTheModelInsideItsRectangleAndPutsTheStateBack) {
  const testkit::GlState before = testkit::gl_state();
  t->draw_vehicle(0, 400, 200, 400, 300, 30);
  EXPECT_EQ(testkit::gl_state(), before);
  EXPECT_TRUE(testkit::save_screenshot("plugin_vehicle_preview.png"));

  EXPECT_GT(inked(testkit::gl_read(400, 200, 400, 300)), 400 * 300 / 10);
  EXPECT_EQ(inked(testkit::gl_read(0, 0, kW, 200)), 0);
  EXPECT_EQ(inked(testkit::gl_read(0, 200, 400, 300)), 0);
  EXPECT_EQ(inked(testkit::gl_read(800, 200, kW - 800, 300)), 0);
  t->draw_vehicle(0, 400, 200, 400, 300, 90);
  EXPECT_EQ(VehiclePreview_Count(), 1);  // one vehicle per model, reused
}

TEST_F(WithCity, NothingForABadModelATinyRectangleOrOneOutsideTheClip) {
  t->set_clip(0, 0, 100, 100);
  const testkit::GlState before = testkit::gl_state();
  t->draw_vehicle(0, 400, 200, 400, 300, 0);  // wholly outside the clip
  t->draw_vehicle(1, 0, 0, 100, 100, 0);
  t->draw_vehicle(-1, 0, 0, 100, 100, 0);
  t->draw_vehicle(0, 0, 0, 1.9f, 100, 0);
  t->draw_vehicle(0, 0, 0, 100, 100, INFINITY);
  EXPECT_EQ(testkit::gl_state(), before);
  EXPECT_EQ(inked(testkit::gl_read_screen()), 0);
  EXPECT_EQ(VehiclePreview_Count(), 0);

  // Inside the clip, only the clip's part of the rectangle is drawn.
  t->draw_vehicle(0, 20, 20, 160, 120, 0);
  EXPECT_GT(inked(testkit::gl_read(20, 20, 80, 80)), 0);
  EXPECT_EQ(inked(testkit::gl_read(100, 0, 200, 200)), 0);
  EXPECT_EQ(inked(testkit::gl_read(0, 100, 200, 100)), 0);

  // A clip of no height is no clip: the preview draws whole.
  t->set_clip(0, 0, 100, 0);
  t->draw_vehicle(0, 400, 200, 400, 300, 0);
  EXPECT_GT(inked(testkit::gl_read(400, 200, 400, 300)), 0);
}

// The texture slots hand the game's texture replacement the plug-in's PNG;
// a null path and a patch rectangle that is not finite are refused.
TEST_F(WithCity, TextureSlotsReplaceAndRestore) {
  const int id = testkit::SyntheticCity::kLitTexture;
  testkit::TempDir dir("zoq-plugin-png");
  const std::vector<uint8_t> green{0, 255, 0, 255};
  dir.write("g.png", testkit::rgba_png(1, 1, green));
  const std::string png = (dir / "g.png").string();
  EXPECT_EQ(t->override_texture(id, nullptr), 0);
  EXPECT_EQ(t->patch_texture(id, 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(t->override_texture(id, (dir / "missing.png").string().c_str()), 0);
  EXPECT_EQ(t->override_texture(id, png.c_str()), 1);
  EXPECT_EQ(testkit::gl_read_texture(Assets_Texture(id)).rgba, green);
  t->restore_texture(id);
  EXPECT_NE(testkit::gl_read_texture(Assets_Texture(id)).rgba, green);
  for (float v : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(t->patch_texture(id, v, 0, 1, 1, png.c_str()), 0) << v;
    EXPECT_EQ(t->patch_texture(id, 0, v, 1, 1, png.c_str()), 0) << v;
    EXPECT_EQ(t->patch_texture(id, 0, 0, v, 1, png.c_str()), 0) << v;
    EXPECT_EQ(t->patch_texture(id, 0, 0, 1, v, png.c_str()), 0) << v;
  }
  EXPECT_EQ(t->patch_texture(id, 0, 0, 1, 1, png.c_str()), 1);
  t->restore_texture(id);
}

}  // namespace
