// Doubles of the touch minigames and of the mission list.
#include <utility>

#include "story/hotwiring.h"
#include "story/mission.h"
#include "story/sinkingcar.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

// Answers as the test asks; a started minigame runs until finish, which
// hands its result over once.
bool HotWiring::start(const std::string&, int level, bool timer, Result result) {
  LogCall("HotWiring::start", {level, timer});
  if (!Services().answer("HotWiring::start")) return false;
  active = true;
  finished = false;
  result_ = std::move(result);
  return true;
}

void HotWiring::finish(bool success, bool gaveUp) {
  LogCall("HotWiring::finish", {success, gaveUp});
  finished = true;
  active = false;
  Result result = std::exchange(result_, nullptr);
  if (result) result(success, gaveUp);
}

void HotWiring::stop() {
  LogCall("HotWiring::stop");
  active = false;
  result_ = nullptr;
}

void HotWiring::process(unsigned tick, float) { LogCall("HotWiring::process", {tick}); }

void HotWiring::render(int, int) const { LogCall("HotWiring::render"); }

void HotWiring::touch(bool down, int, int, int, int) { LogCall("HotWiring::touch", {down}); }

void HotWiring::click(int, int, int, int) { LogCall("HotWiring::click"); }

bool SinkingCar::start(const std::string&, int style_, Result result) {
  LogCall("SinkingCar::start", {style_});
  result_ = std::move(result);
  active = Services().answer("SinkingCar::start");
  return active;
}

void SinkingCar::stop() {
  LogCall("SinkingCar::stop");
  active = false;
  result_ = nullptr;
}

// Ends a started minigame with its result, once.
void SinkingCar::process(unsigned tick) {
  LogCall("SinkingCar::process", {tick});
  if (!active || !Services().answer("SinkingCar::finish")) return;
  active = false;
  const Result result = std::exchange(result_, nullptr);
  result(Services().answer("SinkingCar::escaped"));
}

void SinkingCar::render(int, int) const { LogCall("SinkingCar::render"); }

void SinkingCar::press(float, float, int, int) { LogCall("SinkingCar::press"); }

void SinkingCar::shoulder(int e) { LogCall("SinkingCar::shoulder", {e}); }

// No mission starts: the order tests see only that one was asked for.
std::unique_ptr<Mission> Mission_Create(const std::string& name) {
  LogCall("Mission_Create(" + name + ")");
  return nullptr;
}
