#include "audio/intro.h"

namespace IntroMovie {

bool play(const std::string&, const std::function<void(double, int, int)>&) {
  return true;  // nothing played, the window is still open
}

bool play(const std::string& dataDir) { return play(dataDir, {}); }

}  // namespace IntroMovie
