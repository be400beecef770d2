// Story missions: a small scheduler of timed and conditional steps, the
// missions built on it, their side threads, and the game's full-screen fade.
// Everything runs on the game thread, one scheduler step per game tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Game;

// Steps scheduled after a number of ticks (`wait`) or for the first tick on
// which a condition holds (`when`). Fired steps are collected before any of
// them runs, so that a step may schedule, cancel or finish freely.
class StepScheduler {
 public:
  using Step = std::function<void()>;
  using Condition = std::function<bool()>;
  struct WaitEntry {
    int32_t ticks;
    Step step;
  };
  struct WhenEntry {
    Condition condition;
    Step step;
  };

  StepScheduler() = default;
  // Steps capture their scheduler: it is never copied or moved.
  StepScheduler(const StepScheduler&) = delete;
  StepScheduler& operator=(const StepScheduler&) = delete;

  // Runs the step on the ticks-th following tick; 1 or less is the next.
  void wait(int ticks, Step step);
  // Runs the step on the first tick from the next one on on which the
  // condition returns true.
  void when(Condition condition, Step step);

  // A callable that runs fn with its arguments while this scheduler lives
  // and does nothing once it has gone: the form in which a mission hands its
  // callbacks to fades, minigames and sequences.
  template <class F>
  auto owned(F fn) const {
    return [life = std::weak_ptr<const bool>(life_), fn = std::move(fn)](auto&&... args) {
      if (!life.expired()) fn(std::forward<decltype(args)>(args)...);
    };
  }

  std::vector<WaitEntry> waits;
  std::vector<WhenEntry> whens;
  int32_t generation = 0;  // counts the cancellations

 protected:
  // Expires when the scheduler is destroyed.
  std::weak_ptr<const bool> life() const { return life_; }
  // Drops every entry unrun and starts a new generation.
  void cancelSteps();
  // Counts the waits down, asks the conditions, then runs the fired steps in
  // order (waits first) while the generation stays and `mayRun` holds.
  // Returns at once when a step or a condition destroyed the scheduler.
  void fireAndRun(const std::function<bool()>& mayRun);

 private:
  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

// A mission's parallel side thread (recurring hints and the like); the
// mission owns it by value and ticks it itself.
class ScriptProcess : public StepScheduler {
 public:
  void stop() { cancelSteps(); }
  void tick();
};

// A story mission: the concrete mission schedules its first steps in
// start() and sets `finished` when it has passed or failed; the game then
// deletes it.
class Mission : public StepScheduler {
 public:
  // Mission texts are numbered from here; lower numbers are the game's.
  static constexpr int kFirstText = 1327;

  virtual ~Mission() = default;
  virtual void start(Game& game) = 0;
  // Called at the start of every tick before the scheduled steps.
  virtual void onFrame(Game& game);

  void cancelAll() { cancelSteps(); }
  // One tick of the scheduler; nothing once finished.
  void tick(Game& game);

  // Mission text `id` without its trailing NULs; empty outside the table.
  std::u16string text(int id) const;
  // Reads <dir>/e_<name in lower case>.tbq as the mission's text table;
  // false, keeping the table, when it does not load or the name would leave
  // the folder.
  bool loadText(const std::string& dir, const std::string& name);

  std::vector<std::u16string> texts;
  bool finished = false;
  Game* game = nullptr;  // set by the concrete mission's start
};

// A new mission of that name ("dova01"), or null for an unknown name.
std::unique_ptr<Mission> Mission_Create(const std::string& name);

// The game's one fade to and from black.
class ScreenFade {
 public:
  static constexpr int32_t kBlack = 0x10000;

  // Starts a fade from the present level to black over `frames` ticks and
  // calls `done` once when black (at once when already black). A new fade
  // drops the stored callback without calling it.
  void toBlack(int frames, std::function<void()> done);
  // The same towards clear.
  void in(int frames, std::function<void()> done);
  void tick();

  float alpha = 0.0f;  // level / 65536
  int32_t level = 0;   // 16.16, 0 clear, 0x10000 black
  int32_t step = 0;    // added each tick, 0 idle
  int32_t target = 0;  // in 1/16 of black: 16 or 0
  std::function<void()> callback;

 private:
  void start(int32_t targetLevel, int frames, std::function<void()> done);
  // Takes the callback out of the fade and calls it once.
  void complete();
};
