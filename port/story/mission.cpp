/*
 * Runs scheduled mission steps: each tick, waits count down, conditions are asked, and every step
 * that fell due runs afterwards, wait steps before condition steps. cancelSteps empties both lists
 * and bumps the generation, which stops a fireAndRun already under way. A weak life token lets
 * each loop notice that a step or condition destroyed the scheduler and return without touching
 * members. Mission::tick calls onFrame first and then the scheduler while not finished. ScreenFade
 * moves a 16.16 level by a fixed step per tick and calls its callback once at the end.
 */
#include "story/mission.h"

#include <algorithm>
#include <iterator>

#include "engine/tbq.h"

// ---------------------------------------------------------------------------
// The scheduler.

void StepScheduler::wait(int ticks, Step step) { waits.push_back({ticks, std::move(step)}); }

void StepScheduler::when(Condition condition, Step step) {
  whens.push_back({std::move(condition), std::move(step)});
}

void StepScheduler::cancelSteps() {
  waits.clear();
  whens.clear();
  ++generation;
}

void StepScheduler::fireAndRun(const std::function<bool()>& mayRun) {
  const std::weak_ptr<const bool> alive = life_;
  const int32_t started = generation;
  std::vector<Step> fired;

  for (size_t i = 0; i < waits.size();) {
    const int32_t ticks = waits[i].ticks;
    // A wait of 0 or 1 fires this tick, and a wait of 3 fires on the third tick.
    if (ticks <= 1) {
      fired.push_back(std::move(waits[i].step));
      waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      waits[i].ticks = ticks - 1;
      ++i;
    }
  }

  // The conditions are asked from a list of their own, so that one which
  // schedules or cancels does not move the entry being asked.
  std::vector<WhenEntry> asked = std::exchange(whens, {});
  std::vector<WhenEntry> kept;
  for (WhenEntry& entry : asked) {
    const bool holds = entry.condition();
    // The condition may have destroyed the scheduler, so nothing more may be touched.
    if (alive.expired()) return;
    if (holds) fired.push_back(std::move(entry.step));
    else kept.push_back(std::move(entry));
  }
  // Entries a condition added go after the kept ones; a condition that
  // cancelled took the kept ones with it.
  if (generation == started) {
    std::move(whens.begin(), whens.end(), std::back_inserter(kept));
    whens = std::move(kept);
  }

  for (Step& step : fired) {
    // A step that cancelled stops the rest of this tick's fired steps, and mayRun lets a mission
    // stop once it is finished.
    if (generation != started || !mayRun()) return;
    step();
    if (alive.expired()) return;
  }
}

void ScriptProcess::tick() {
  fireAndRun([] { return true; });
}

// ---------------------------------------------------------------------------
// Missions.

void Mission::onFrame(Game&) {}

void Mission::tick(Game& game) {
  if (finished) return;
  const std::weak_ptr<const bool> alive = life();
  onFrame(game);
  // onFrame may have finished or destroyed the mission.
  if (alive.expired() || finished) return;
  fireAndRun([this] { return !finished; });
}

std::u16string Mission::text(int id) const {
  // Ids below kFirstText or past the table give an empty string, and kFirstText itself maps to
  // texts[0].
  if (id < kFirstText || id - kFirstText >= static_cast<int>(texts.size())) return {};
  return TbqFile::trimmed(texts[static_cast<size_t>(id - kFirstText)]);
}

bool Mission::loadText(const std::string& dir, const std::string& name) {
  // Names with a separator or ".." are refused so the file stays inside dir. ASCII capitals are
  // lowered: "Intro" reads dir/e_intro.tbq.
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) return false;
  std::string file = name;
  for (char& c : file) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  TbqFile table;
  if (!table.load(dir + "/e_" + file + ".tbq")) return false;
  // The texts are replaced only after a successful load.
  texts = std::move(table.strings);
  return true;
}

// ---------------------------------------------------------------------------
// The fade.

void ScreenFade::toBlack(int frames, std::function<void()> done) { start(kBlack, frames, std::move(done)); }

void ScreenFade::in(int frames, std::function<void()> done) { start(0, frames, std::move(done)); }

void ScreenFade::start(int32_t targetLevel, int frames, std::function<void()> done) {
  callback = std::move(done);
  // target is kept 12 bits coarser than level, and tick compares at that scale.
  target = targetLevel >> 12;
  const int32_t distance = targetLevel - level;
  // Fading in over 30 ticks from a level of 65536 gives a step of −2184.
  step = distance / std::max(frames, 1);
  // When frames outnumber the distance the division gives 0, and a zero step would never move
  // because tick skips it. The whole distance is then taken in one tick.
  if (step == 0) step = distance;
  alpha = static_cast<float>(level) / 65536.0f;
  if (level == targetLevel) complete();
}

void ScreenFade::tick() {
  if (step == 0) return;
  const int32_t before = level;
  level += step;
  // Done when the level reaches or passes the target, or, rising, lies within one step below it.
  // The level then snaps to the target exactly.
  const bool done = step > 0 ? (level >> 12) >= target || level > (target << 12) - step
                             : target >= (level >> 12) || before < (target << 12);
  if (!done) {
    alpha = static_cast<float>(level) / 65536.0f;
    return;
  }
  level = target << 12;
  step = 0;
  alpha = static_cast<float>(level) / 65536.0f;
  complete();
}

void ScreenFade::complete() {
  // The callback is cleared before it runs, so a callback that starts another fade keeps that
  // fade's callback.
  std::function<void()> fn = std::exchange(callback, nullptr);
  if (fn) fn();
}
