/*
 * Starts the one process-wide game on a data folder with the player placed first, and renders a
 * single frame that is read back and saved as a PNG.
 */
#include "testkit/gl_city_game.h"

#include <gtest/gtest.h>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "testkit/subprocess.h"

namespace testkit {

bool start_game_in_city(const std::string& dataDir, std::array<float, 2> at) {
  Game& game = TheGame();
  // World units become fixed point with 12 fractional bits, so x = 1.5 gives 6144; the cast
  // truncates toward zero.
  game.player.pos[0] = int32_t(at[0] * 4096);
  game.player.pos[1] = int32_t(at[1] * 4096);
  game.holdLoadingScreen = false;
  return game.init(dataDir, "");
}

GlImage game_frame(const std::string& name) {
  TheGame().render(OS_ScreenGetWidth(), OS_ScreenGetHeight());
  GlImage image = gl_read_screen();
  EXPECT_TRUE(save_png(image, screenshots_dir() / name));
  return image;
}

}  // namespace testkit
