/*
 * Keeps the single process-wide call log that every double writes to: it formats each call as one
 * text line, then runs any effect the test attached to that name.
 */
#include "testkit/doubles/service_log.h"

namespace testkit {

ServiceLog& Services() {
  static ServiceLog log;
  return log;
}

void LogCall(const std::string& name, std::initializer_list<long long> args) {
  std::string line = name;
  if (args.size() > 0) {
    line += '(';
    bool first = true;
    for (long long a : args) {
      if (!first) line += ',';
      line += std::to_string(a);
      first = false;
    }
    line += ')';
  }
  Services().calls.push_back(line);
  // Effects are looked up by the bare name, so the arguments never select one.
  auto effect = Services().effects.find(name);
  if (effect != Services().effects.end() && effect->second) effect->second();
}

}  // namespace testkit
