// The developer menu's frame on a hidden 1280 x 720 GL window: rows
// rebuilt, the card with its shadow layers, title, tabs, rows with chevrons
// and the footer, finished with glFinish so that the software renderer's
// work counts; the frame is meant to stay within 5 ms there. Pages: 2 (nine
// rows with the text field) and 4 (four stepping rows), in a tall and a
// short window.
//
// Needs a display (e.g. xvfb-run); without one every benchmark reports the
// error and skips.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "engine/hud.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "hud/devmenu.h"
#include "hud/devui.h"
#include "plugins/plugins.h"

namespace {

constexpr int kWidth = 1280;

bool g_haveGl = false;

void BM_DevMenuFrame(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  const int page = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Game& game = TheGame();
  game.devMenu = DevMenu{};
  game.devMenu.open = true;
  game.devMenu.page = page;
  Host_TestMouse(1000, 140, 0, 0);  // over the first row
  for (auto _ : state) {
    Plugins_BeginFrame(kWidth, height);
    game.devMenu.render(game, kWidth, height);
    glFinish();
  }
  Host_TestMouse(-1, -1, 0, 0);
}

// The shadowed card alone: the most pixels of the frame.
void BM_DevUiCard(benchmark::State& state) {
  if (!g_haveGl) return state.SkipWithError("no GL context");
  for (auto _ : state) {
    Plugins_BeginFrame(kWidth, 720);
    Hud_Begin(kWidth, 720);
    DevUi::card(648, 12, 620, 514);
    Hud_End();
    glFinish();
  }
}

}  // namespace

BENCHMARK(BM_DevMenuFrame)->Args({2, 720})->Args({4, 720})->Args({2, 300})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevUiCard)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("ZOQ_HEADLESS", "1", 1);
  g_haveGl = Host_Init("devmenu bench", kWidth, 720);
  if (!g_haveGl) std::fprintf(stderr, "devmenu bench: no GL window (run under xvfb-run)\n");
  if (g_haveGl) Hud_Init("");  // the UI faces (no data folder: no HUD font)
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_haveGl) Host_Shutdown();
  return 0;
}
