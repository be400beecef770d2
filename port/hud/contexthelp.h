// Context help: decides when a help text may go into the help box and paces
// the texts, so that nothing else is talking to the player when one comes
// and a pause follows each. It draws nothing: the texts go to the help box
// of the HUD text set.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Game;

class ContextHelp {
 public:
  enum Mode : int32_t { Idle = 0, Running = 1, Pause = 2 };
  static constexpr int32_t kPauseTicks = 90;
  static constexpr int32_t kHelpKeyTicks = 240;

  // No cutscene, no black or moving fade, no help in the box (unless
  // ignored), no busted/wasted sequence, no objective on screen (unless
  // ignored).
  static bool isSafeForHelp(Game& game, bool ignoreHelp, bool ignoreObjective);
  // With `longPause` a 90-tick pause, else `ticks` of a running help; 0
  // ticks leaves it idle.
  void postHelpPause(bool longPause, int32_t ticks);
  // 0 and idle when safe for help, else 2 and a pause.
  int32_t loopHelp(Game& game);
  void contextHelp();
  void tick(Game& game);
  // Puts a help up when nothing else talks to the player; a refusal at an
  // unsafe moment defers the next attempt by a pause.
  bool displayHelp(Game& game, const std::u16string& text, uint32_t ticks, std::function<void()> done);
  // The mission's help keys: the same text again restarts it; `force` puts
  // it up over another help.
  bool displayMissionHelpKey(Game& game, const std::u16string& text, bool force, uint32_t ticks,
                             bool ignoreObjective, std::function<void()> done);
  // Takes down a help that this component put up.
  void clearHelp(Game& game);

  bool showing = false;
  int32_t timer = 0;
  int32_t mode = Idle;

 private:
  void startPause();
  void show(Game& game, const std::u16string& text, uint32_t ticks, std::function<void()> done);
};
