#include "hud/pausescreen.h"

bool PauseScreen::init(const std::string&) { return false; }

void PauseScreen::shutdown() { selected = -1; }

// Without plug-ins the column of buttons is empty, so there is nothing to
// select or press.
void PauseScreen::select(int) {}

bool PauseScreen::pressSelected(Game&) { return false; }

void PauseScreen::render(Game&, int, int) {}
