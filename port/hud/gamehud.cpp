#include "hud/gamehud.h"

bool GameplayHud::init(const std::string&) { return false; }

void GameplayHud::shutdown() {
  alwaysLoaded = SpriteSet{};
  alwaysLoadedTexture = 0;
  atlasWidth = 0;
  atlasHeight = 0;
}

void GameplayHud::process(Game&) {}

void GameplayHud::render(Game&, int, int) {}
