// The game's entry point: finds the data, mods and saves folders, opens the
// window, and checks that the game files are there.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/os_sdl.h"

namespace {

constexpr const char* kWindowTitle = "NHB: Lantern Quarter (PC port)";
constexpr const char* kMessageTitle = "NHB: Lantern Quarter";

// The executable's folder with a trailing separator; empty when SDL cannot tell.
std::string base_path() {
  char* base = SDL_GetBasePath();
  std::string out = base ? base : "";
  SDL_free(base);
  return out;
}

// data next to the executable when it has game.pak, else ./data when that
// exists, else the one next to the executable after all.
std::string find_data_folder(const std::string& base) {
  std::error_code ec;
  if (std::filesystem::exists(base + "data/game.pak", ec)) return base + "data";
  if (std::filesystem::exists("data", ec)) return "data";
  return base + "data";
}

bool have_game_files(const std::string& data) {
  std::error_code ec;
  return std::filesystem::is_regular_file(OS_ResolvePath(data, "game.pak"), ec);
}

}  // namespace

extern "C" int SDL_main(int argc, char* argv[]) {
  (void)argc;
  (void)argv;
  const std::string base = base_path();
  const std::string data = find_data_folder(base);
  OS_SetDocumentsRoot(base + "saves");

  if (!Host_Init(kWindowTitle, 1280, 720)) return 1;
  OS_SetResourceRoot(data);

  if (!have_game_files(data)) {
    std::string message =
        "Could not find the game files.\n\nPut the files from your own copy of NHB: Lantern Quarter in:\n" + data;
    std::fprintf(stderr, "%s\n", message.c_str());
    if (!Host_Headless()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kMessageTitle, message.c_str(), nullptr);
    Host_Shutdown();
    return 2;
  }
  Host_Shutdown();
  return 0;
}

int main(int argc, char* argv[]) {
  SDL_SetMainReady();
  return SDL_main(argc, argv);
}
