// Doubles of the loading screen, the pause screen and the developer menu.
#include "hud/devmenu.h"
#include "hud/loadingscreen.h"
#include "hud/pausescreen.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

bool PauseScreen::init(const std::string&) {
  LogCall("PauseScreen::init");
  return Services().answer("PauseScreen::init");
}

void PauseScreen::shutdown() { LogCall("PauseScreen::shutdown"); }

void PauseScreen::select(int step) { LogCall("PauseScreen::select", {step}); }

bool PauseScreen::pressSelected(Game&) {
  LogCall("PauseScreen::pressSelected");
  return Services().answer("PauseScreen::pressSelected");
}

void PauseScreen::render(Game&, int, int) { LogCall("PauseScreen::render"); }

bool DevMenu::key(Game&, int scancode) {
  LogCall("DevMenu::key", {scancode});
  return Services().answer("DevMenu::key");
}

void DevMenu::toggle() {
  LogCall("DevMenu::toggle");
  open = !open;
}

void DevMenu::render(Game&, int, int) { LogCall("DevMenu::render"); }

bool LoadingScreen::init(const std::string&) {
  LogCall("LoadingScreen::init");
  return Services().answer("LoadingScreen::init");
}

// The window stays open until the test's limit of frames is reached.
bool LoadingScreen::present() {
  LogCall("LoadingScreen::present");
  return Services().take("LoadingScreen::present");
}

bool LoadingScreen::finish() {
  LogCall("LoadingScreen::finish");
  return Services().take("LoadingScreen::finish");
}

void LoadingScreen::render(int, int, double) {}
void LoadingScreen::renderLegal(int, int) {}
void LoadingScreen::drawFrame() {}
void LoadingScreen::shutdown() { LogCall("LoadingScreen::shutdown"); }
