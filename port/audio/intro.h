// The intro movie, played full window with sound in its own small frame
// loop, outside the game's main loop. Holding any key, mouse button or pad
// button for more than a second skips it.
#pragma once

#include <functional>
#include <string>

namespace IntroMovie {

// Plays <dataDir>/zoq_iphone_intro.mp4; false only when the window was
// closed while it played (true when it ended, was skipped or could not be
// opened). `progress` is called after each picture with the movie time and
// the window size, to draw over it.
bool play(const std::string& dataDir, const std::function<void(double, int, int)>& progress);
bool play(const std::string& dataDir);
// The same on a clock of the caller's (seconds), so that tests need not
// measure the wall clock.
using Clock = std::function<double()>;
bool play(const std::string& dataDir, const std::function<void(double, int, int)>& progress, const Clock& clock);

// The hold-to-skip rule, checked 30 times a second: nothing held clears
// `holdStart`; the first held check records the time (1 for a time of 0);
// a later one skips when more than 1000 ms have passed since.
bool skipHeld(bool held, unsigned nowMs, unsigned& holdStart);

}  // namespace IntroMovie
