// The gameplay HUD on a hidden 1280 x 720 GL window: one frame's drawing
// (radar with four map tiles, arcs, arrow, north, no blips or 24 of both
// kinds, four wanted stars and the rolling cash counter), finished with
// glFinish so that the software renderer's work counts; and the HUD's tick.
//
// Needs a display (e.g. xvfb-run); without one every benchmark reports the
// error and skips.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "engine/assets.h"
#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "hud/gamehud.h"
#include "testkit/data_folder.h"
#include "testkit/gametext_fonts.h"
#include "testkit/hud_art.h"
#include "testkit/pak_writer.h"
#include "testkit/render_tables_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int32_t U = 4096;

bool g_haveGl = false;

// A 16 x 16 map of four textures; the player stands where four tiles meet.
bool openDataFolder(GameplayHud& hud) {
  static testkit::DataFolder folder;
  testkit::PakWriter pak;
  pak.add_directory({{44, 1}});
  testkit::RadarMapFile map{.width = 16, .height = 16, .default_tile = 2, .tiles = {}};
  for (int i = 0; i < 16 * 16; ++i) map.tiles.push_back(uint16_t(2 + i % 4));
  pak.add(testkit::radar_map(map));
  for (uint8_t k = 0; k < 4; ++k) pak.add(testkit::solid_texture({uint8_t(60 * k), 120, uint8_t(200 - 40 * k), 255}, 256));
  testkit::add_pak(folder, std::move(pak));
  folder.loose("render_tables.bin", testkit::render_tables_bin({}));
  const testkit::SheetFiles sheet =
      testkit::always_loaded_sheet(126, [](int i) { return testkit::Rgba{uint8_t(i * 2), 200, 90, 255}; });
  folder.wad_entry("SS_AlwaysLoaded.bin", sheet.set);
  folder.loose("ss_alwaysloaded.png", sheet.png);
  const testkit::SampleFont font{.line_height = 20, .count = 96, .advance = 12, .first_advance = 6};
  folder.wad_entry("IPhone_Hel_16x16.bin", font.table());
  folder.loose("iphone_hel_16x16.png", font.atlas_png());
  folder.write();
  return Assets_Open(folder.dir()) && Hud_Init(folder.dir()) && hud.init(folder.dir());
}

// Half the blips are story sprites, half labelled dots; some lie beyond
// the rim.
void setUpGame(Game& game, int blips) {
  game.player = Player();
  game.player.pos[0] = -4008000, game.player.pos[1] = 2450000;
  game.player.armour = 90;
  game.playerVehicle = -1;
  game.blips.clear();
  for (int i = 0; i < blips; ++i) {
    Game::Blip b;
    b.position[0] = game.player.pos[0] + (i * 37 % 400 - 200) * U;
    b.position[1] = game.player.pos[1] + (i * 91 % 400 - 200) * U;
    if (i % 2 == 0) {
      b.radarSprite = 106;
    } else {
      b.colour = 0xE0A020FF;
      b.label[0] = char('A' + i % 26);
    }
    game.blips.push_back(b);
  }
  game.wanted = WantedManager{};
  game.wanted.loaded = true;
  game.wanted.level = 4;
  game.money = 987654;
}

void BM_GameHudFrame(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  static GameplayHud hud;
  if (hud.alwaysLoadedTexture == 0 && !openDataFolder(hud)) return state.SkipWithError("HUD files did not load");
  Game& game = TheGame();
  setUpGame(game, int(state.range(0)));
  hud.cash.shown = hud.cash.previous = 123456;
  hud.cash.hold = 0;
  hud.cash.rolling = true;
  for (auto _ : state) {
    Hud_Begin(kWidth, kHeight);
    hud.render(game, kWidth, kHeight);
    Hud_End();
    glFinish();
  }
  state.counters["blips"] = double(state.range(0));
}

void BM_GameHudTick(benchmark::State& state) {
  Game& game = TheGame();
  setUpGame(game, 0);
  GameplayHud hud;
  for (auto _ : state) {
    ++game.tickCount;
    game.money = int32_t(game.tickCount % 2000 < 1000 ? 5000000 : 0);  // rolls up and down
    hud.process(game);
    benchmark::DoNotOptimize(hud.cash.shown);
  }
}

}  // namespace

BENCHMARK(BM_GameHudFrame)->Arg(0)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameHudTick);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("ZOQ_HEADLESS", "1", 1);
  g_haveGl = Host_Init("gamehud bench", kWidth, kHeight);
  if (!g_haveGl) std::fprintf(stderr, "gamehud bench: no GL window (run under xvfb-run)\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_haveGl) Host_Shutdown();
  return 0;
}
