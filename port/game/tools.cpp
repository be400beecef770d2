/*
 * Two one-shot tools that each draw or export something, then end the program. One renders the
 * loading screen as it looks after a given number of frames and saves the window as a BMP; the
 * other opens the game's assets and writes each texture as a PNG. Both call Host_Shutdown on every
 * path before returning, so the caller only passes on the exit code.
 */
#include "game/tools.h"

#include <cstdio>
#include <filesystem>

#include "engine/assets.h"
#include "engine/os_sdl.h"
#include "game/capture.h"
#include "game/options.h"
#include "hud/loadingscreen.h"

namespace {

constexpr double kTicksPerSecond = 30.0;

}  // namespace

int LoadingShot_Run(const std::string& path, const std::string& dataDir, int frames) {
  LoadingScreen screen;
  if (!screen.init(dataDir)) std::fprintf(stderr, "loading screen artwork missing\n");
  // Frames become seconds at 30 a second: 240 frames give 8.0 s. Past the legal screen, the
  // loading screen is drawn at 8.0 s less kLegalSeconds.
  const double seconds = frames / kTicksPerSecond;
  const int width = OS_ScreenGetWidth(), height = OS_ScreenGetHeight();
  if (seconds < LoadingScreen::kLegalSeconds) {
    screen.renderLegal(width, height);
  } else {
    screen.render(width, height, seconds - LoadingScreen::kLegalSeconds);
  }
  const bool saved = saveBmp(path);
  screen.shutdown();
  Host_Shutdown();
  return saved ? kExitOk : kExitNoPicture;
}

int ExportTextures_Run(const std::string& folder, const std::string& dataDir) {
  std::error_code ignored;
  // A failure here is ignored. The export below counts only the files that really got written.
  std::filesystem::create_directories(folder, ignored);
  if (!Assets_Open(dataDir)) {
    std::fprintf(stderr, "Could not open the game files in %s\n", dataDir.c_str());
    Host_Shutdown();
    return kExitNoGameFiles;
  }
  int exported = 0;
  for (int id = 0; id < Assets_TextureIdLimit(); ++id) {
    if (Assets_ExportTexturePNG(id, folder + "/" + std::to_string(id) + ".png")) ++exported;
  }
  std::printf("Exported %d textures to %s\n", exported, folder.c_str());
  std::fflush(stdout);
  Host_Shutdown();
  return exported > 0 ? kExitOk : kExitNoGameFiles;
}
