#include "hud/deathscreen.h"

bool DeathScreen::init(const std::string&) {
  loaded = false;
  return false;
}

void DeathScreen::shutdown() {
  loaded = false;
  isOpen = false;
}

void DeathScreen::open(bool) {
  if (loaded) isOpen = true;
}

void DeathScreen::close() { isOpen = false; }

void DeathScreen::render(int, int) {}
