// Doubles of the loading screen, the pause screen, the developer menu, the
// context help, the game HUD and the HUD text.
#include "hud/contexthelp.h"
#include "hud/devmenu.h"
#include "hud/gamehud.h"
#include "hud/hudtext.h"
#include "hud/loadingscreen.h"
#include "hud/pausescreen.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

// Logs the call and then returns the test's answer under the function's own name, like the other
// answered calls in this file.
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
  // Flips open on every call, so two toggles leave the menu as it was.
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
  // present and finish read their result through Services().take under their own names, unlike the
  // init calls, which use answer.
  return Services().take("LoadingScreen::present");
}

bool LoadingScreen::finish() {
  LogCall("LoadingScreen::finish");
  return Services().take("LoadingScreen::finish");
}

// The remaining loading-screen drawing calls neither draw nor log.
void LoadingScreen::render(int, int, double) {}
void LoadingScreen::renderLegal(int, int) {}
void LoadingScreen::drawFrame() {}
void LoadingScreen::shutdown() { LogCall("LoadingScreen::shutdown"); }

void ContextHelp::tick(Game&) { LogCall("ContextHelp::tick"); }

bool GameplayHud::init(const std::string&) { return false; }
void GameplayHud::shutdown() {}
void GameplayHud::process(Game&) { LogCall("GameplayHud::process"); }
void GameplayHud::render(Game&, int, int) { LogCall("GameplayHud::render"); }

namespace HudText {

// The whole text-set module is replaced: its queues hold nothing here.
void Hud::displayBustedWasted(const std::u16string&, int, uint32_t, bool, bool) { LogCall("Hud::displayBustedWasted"); }
// The flags and numbers are logged but the text is not, so a test can check how a message was
// shown but not what it said.
void Hud::displayWinLose(const std::u16string&, int font, uint32_t ticks, bool urgent, bool clearObjectives) {
  LogCall("Hud::displayWinLose", {font, ticks, urgent, clearObjectives});
}
void Hud::displayObjective(const std::u16string&, uint32_t ticks, bool clear, bool cutsceneLayout, bool flag) {
  LogCall("Hud::displayObjective", {ticks, clear, cutsceneLayout, flag});
}
void Hud::displayHelp(const std::u16string&, uint32_t, bool, bool, std::function<void()>) { LogCall("Hud::displayHelp"); }
void Hud::clearHelp() { LogCall("Hud::clearHelp"); }
void Hud::deleteCurrentHelp() { LogCall("Hud::deleteCurrentHelp"); }
// No help text is ever current, so callers always get null.
HudString* Hud::currentHelp() { return nullptr; }
void Hud::resetCurrentHelpTimer() {}
void Hud::displayScript(const std::u16string&, int, uint32_t, bool, bool, bool) {}
// ScriptText::init returns 0 for every text, and the other ScriptText calls do nothing.
int ScriptText::init(const std::u16string&, int, int, int, int, bool, bool) { return 0; }
void ScriptText::print() {}
void ScriptText::setPosition(int, int) {}
void ScriptText::remove() {}
void ScriptTextQueue::add(std::unique_ptr<ScriptText>, bool) {}
void ScriptTextQueue::printFirst() {}
// The only queue call here that changes state: it empties texts.
void ScriptTextQueue::clear() { texts.clear(); }

// Logs the clicked point, or no point.
void Layout::updateAndLayout(bool flag, const int* click) {
  if (click) {
    // A click logs three values and no click logs one, so a test can tell the two cases apart by
    // the number of values.
    LogCall("Layout::updateAndLayout", {flag, click[0], click[1]});
  } else {
    LogCall("Layout::updateAndLayout", {flag});
  }
}

void ScriptTextQueue::update(bool flag) { LogCall("ScriptTextQueue::update", {flag}); }

// The window pixel, halved, stands for the HUD point.
void ScreenToHud(int x, int y, int, int, int* out) {
  // The width and height are ignored, and integer division turns pixel 101, 50 into HUD point 50,
  // 25.
  out[0] = x / 2;
  out[1] = y / 2;
}

// The rate in tenths.
void UpdatePrinting(float rate) { LogCall("HudText::UpdatePrinting", {static_cast<long long>(rate * 10.0f)}); }
void SkipPrinting(const SpritePtr&, float) {}

}  // namespace HudText
