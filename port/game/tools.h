// The one-shot tools besides the movie shot: the loading screen at a given
// time as a BMP, and every texture of the game as PNG files. Each shuts the
// window down and returns the program's exit code.
#pragma once

#include <string>

// Draws the legal screen below 5 s (frames ÷ 30), else the loading screen
// at that time less 5 s, and writes it to `path`: 0 when written, else 3.
int LoadingShot_Run(const std::string& path, const std::string& dataDir, int frames);

// Writes each texture id below the asset limit as <folder>/<id>.png: 0 when
// at least one was written; 2 when the game files do not open or no
// texture was written.
int ExportTextures_Run(const std::string& folder, const std::string& dataDir);
