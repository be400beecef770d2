// The one-shot tool that renders the intro movie at a given time and writes
// that picture as a BMP.
#pragma once

#include <string>

// Plays <dataDir>/zoq_iphone_intro.mp4 up to frames ÷ 30 seconds, prints the
// movie line, draws its last picture over the whole window and writes it to
// `path`. Shuts the window down and returns the program's exit code: 0 when
// the picture was written, 3 when the movie did not open, held no picture or
// the file could not be written.
int MovieShot_Run(const std::string& path, const std::string& dataDir, int frames);
