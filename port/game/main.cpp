// The game's entry point: reads the command line, finds the data, mods and
// saves folders, opens the window and runs the game.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/os_sdl.h"
#include "game/capture.h"
#include "game/game.h"
#include "game/movieshot.h"
#include "game/options.h"
#include "game/startoptions.h"
#include "game/tools.h"

namespace {

constexpr const char* kWindowTitle = "NHB: Lantern Quarter (PC port)";
constexpr const char* kMessageTitle = "NHB: Lantern Quarter";

// The executable's folder with a trailing separator; empty when SDL cannot tell.
std::string basePath() {
  char* base = SDL_GetBasePath();
  std::string out = base ? base : "";
  SDL_free(base);
  return out;
}

// What the command line writes into the game at once, before loading.
void setScriptedStart(Game& game, const ScriptedStart& s) {
  if (s.pos) {
    game.player.pos[0] = Options_WorldToFixed(s.pos->first);
    game.player.pos[1] = Options_WorldToFixed(s.pos->second);
  }
  game.scripted = s.scripted;
  game.scriptWalk[0] = s.scriptWalk[0];
  game.scriptWalk[1] = s.scriptWalk[1];
  game.scriptDrive[0] = s.scriptDrive[0];
  game.scriptDrive[1] = s.scriptDrive[1];
  game.scriptState = s.scriptState;
  game.scriptEnterTicks = s.scriptEnterTicks;
  game.scriptHandbrakeTick = s.scriptHandbrakeTick;
  game.scriptBurnout[0] = s.scriptBurnout[0];
  game.scriptBurnout[1] = s.scriptBurnout[1];
  game.scriptFire = s.scriptFire;
  game.scriptThrow[0] = s.scriptThrow[0];
  game.scriptThrow[1] = s.scriptThrow[1];
  game.showDebugOverlay = s.showDebugOverlay;
  game.showCollision = s.showCollision;
}

}  // namespace

extern "C" int SDL_main(int argc, char* argv[]) {
  // A write past a file-size limit fails and is reported like any failed
  // write (a save keeps the older one) instead of ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  Options options;
  const ParseResult parsed = Options_Parse(argc, argv, options);
  if (parsed.outcome == ParseOutcome::License) {
    std::fputs(Options_LicenseText(), stdout);
    return kExitOk;
  }
  if (parsed.outcome == ParseOutcome::Bad) {
    std::fputs(parsed.error.c_str(), stderr);
    return kExitBadCommandLine;
  }

  const Folders folders = Options_FindFolders(options, basePath());
  OS_SetDocumentsRoot(folders.saves);

  if (!Host_Init(kWindowTitle, 1280, 720)) return kExitNoWindow;
  OS_SetResourceRoot(folders.data);

  if (options.movieShot) return MovieShot_Run(*options.movieShot, folders.data, options.frames);
  if (options.loadingShot) return LoadingShot_Run(*options.loadingShot, folders.data, options.frames);
  if (options.exportTextures) return ExportTextures_Run(*options.exportTextures, folders.data);

  Game& game = TheGame();
  setScriptedStart(game, options.scripted);
  game.holdLoadingScreen = !options.shot;
  game.playIntroMovie = Options_IntroInMission(options);
  if (!game.init(folders.data, folders.mods)) {
    game.shutdown();
    if (!game.loadAborted) Host_ReportError(kMessageTitle, Options_MissingFilesMessage(folders.data));
    Host_Shutdown();
    return game.loadAborted ? kExitOk : kExitNoGameFiles;
  }
  StartOptions_Apply(game, options);
  if (options.shot) return Capture_Run(game, options);
  game.run();
  game.shutdown();
  Host_Shutdown();
  return kExitOk;
}

int main(int argc, char* argv[]) {
  SDL_SetMainReady();
  return SDL_main(argc, argv);
}
