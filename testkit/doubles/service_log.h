// Recording doubles of the game's neighbour services, for tests that check
// the order in which the game calls them. Each double replaces the whole
// module at link time (the files of this folder are linked as objects ahead
// of the game library, in the order-test binaries only): it appends one
// line per call to the log and answers what the test asked for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testkit {

struct ServiceLog {
  std::vector<std::string> calls;
  // Answers of the doubles that return a flag, by the name of the call
  // (for example "Plugins_Key"); missing names answer false, except
  // Plugins_GameInput, which answers true.
  std::map<std::string, bool> answers;
  // Doubles named here answer true this many times, then false (for
  // example "LoadingScreen::present": the window closes after n frames).
  std::map<std::string, int> limits;
  // What a call does to the game besides being logged, by the name of the
  // call (for example "Weapons_PlayerFrame": the player leaves his vehicle);
  // run after the call is logged.
  std::map<std::string, std::function<void()>> effects;
  // The interest centres that the multiplayer world lists (none when empty).
  std::vector<std::array<int32_t, 3>> interestCenters;

  void clear() {
    calls.clear();
    answers.clear();
    limits.clear();
    effects.clear();
    interestCenters.clear();
  }
  // Counts one use of a limited answer; `fallback` when there is no limit.
  bool take(const std::string& name, bool fallback = true) {
    auto it = limits.find(name);
    if (it == limits.end()) return fallback;
    return it->second-- > 0;
  }
  bool answer(const std::string& name, bool fallback = false) const {
    auto it = answers.find(name);
    return it == answers.end() ? fallback : it->second;
  }
};

ServiceLog& Services();

// Appends "name" or "name(a,b,...)" to the log.
void LogCall(const std::string& name, std::initializer_list<long long> args = {});

}  // namespace testkit
