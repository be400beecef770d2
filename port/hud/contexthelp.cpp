/*
 * Gates and paces help texts with a small state machine of mode and timer. Idle does nothing,
 * Running counts down a help on screen, and Pause counts down a wait before help may come again.
 * isSafeForHelp combines widescreen, fade, busted/wasted, current help and objective state. An
 * attempt at an unsafe moment starts a 90-tick pause. tick must run once per game tick for any
 * timer to expire.
 */
#include "hud/contexthelp.h"

#include "game/game.h"

namespace {

// Black or on its way somewhere.
bool fadeBusy(const ScreenFade& fade) {
  // A level from kBlack up to 0xFFF above it counts as black, and any nonzero step as a fade under
  // way.
  return (fade.level >= ScreenFade::kBlack && fade.level <= ScreenFade::kBlack + 0xFFF) || fade.step != 0;
}

// A negative watcherTimer means no busted/wasted sequence is running.
bool bustedWastedRunning(const Game& game) { return game.deathState.watcherTimer >= 0; }

bool objectiveShowing(const Game& game) { return game.hudText.objective.state == 4; }

}  // namespace

bool ContextHelp::isSafeForHelp(Game& game, bool ignoreHelp, bool ignoreObjective) {
  if (game.widescreen.on || fadeBusy(game.fade) || bustedWastedRunning(game)) return false;
  if (!ignoreHelp && game.hudText.currentHelp()) return false;
  return ignoreObjective || !objectiveShowing(game);
}

void ContextHelp::startPause() {
  timer = kPauseTicks;
  mode = Pause;
}

void ContextHelp::postHelpPause(bool longPause, int32_t ticks) {
  mode = Idle;
  if (ticks == 0) return;
  if (longPause) {
    startPause();
  } else {
    timer = ticks;
    mode = Running;
  }
}

int32_t ContextHelp::loopHelp(Game& game) {
  if (isSafeForHelp(game, false, false)) {
    showing = false;
    mode = Idle;
    return Idle;
  }
  startPause();
  return Pause;
}

void ContextHelp::contextHelp() {
  mode = Idle;
  showing = false;
}

void ContextHelp::tick(Game& game) {
  if (mode == Idle) return;
  // Compares before decrementing, so a timer of N ends on the Nth tick: with 2, the first tick
  // leaves 1 and returns, and the second ends it. A timer of 0 ends on the first tick.
  if (timer-- >= 2) return;
  const int32_t was = mode;
  mode = Idle;
  // A pause ending at a safe moment rests idle. A running help ending, or a pause still unsafe,
  // starts another 90-tick pause.
  if (was == Pause && isSafeForHelp(game, false, false)) {
    showing = false;
    return;
  }
  startPause();
}

void ContextHelp::show(Game& game, const std::u16string& text, uint32_t ticks, std::function<void()> done) {
  showing = true;
  game.hudText.displayHelp(text, ticks, true, true, std::move(done));
  mode = Idle;
  // With 0 ticks, the help goes up but no timer runs here.
  if (ticks != 0) {
    timer = static_cast<int32_t>(ticks);
    mode = Running;
  }
}

bool ContextHelp::displayHelp(Game& game, const std::u16string& text, uint32_t ticks, std::function<void()> done) {
  if (showing) return false;
  if (!isSafeForHelp(game, false, false)) {
    startPause();
    return false;
  }
  show(game, text, ticks, std::move(done));
  return true;
}

bool ContextHelp::displayMissionHelpKey(Game& game, const std::u16string& text, bool force, uint32_t ticks,
                                        bool ignoreObjective, std::function<void()> done) {
  const HudText::HudString* current = game.hudText.currentHelp();
  // The same text again resets the HUD timer and restarts a 240-tick run without displaying it
  // anew.
  if (current && current->text == text) {
    game.hudText.resetCurrentHelpTimer();
    timer = kHelpKeyTicks;
    mode = Running;
    return true;
  }
  if (!ignoreObjective && objectiveShowing(game)) return false;
  if (!force) return displayHelp(game, text, ticks, std::move(done));
  // Forcing ignores the current help and the objective, but still waits out widescreen, fades and
  // busted/wasted.
  if (!isSafeForHelp(game, true, true)) return false;
  show(game, text, ticks, std::move(done));
  return true;
}

void ContextHelp::clearHelp(Game& game) {
  if (!showing) return;
  game.hudText.clearHelp();
  startPause();
}
