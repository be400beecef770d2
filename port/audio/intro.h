// The intro movie, played full window with sound.
#pragma once

#include <functional>
#include <string>

namespace IntroMovie {

// Plays the intro movie; false only when the window was closed while it
// played. `progress` is called after each frame with the movie time and the
// window size.
bool play(const std::string& dataDir, const std::function<void(double, int, int)>& progress);
bool play(const std::string& dataDir);

}  // namespace IntroMovie
