// The capture harness: runs the loaded game for a fixed number of ticks
// without the main loop and writes the last frame as a BMP picture read
// back from the back buffer.
#pragma once

#include <string>

class Game;
struct Options;

// Writes the window's back buffer as a 24-bit bottom-up BMP; false when the
// file cannot be written.
bool saveBmp(const std::string& path);

// The harness of --shot after the start options were applied: ticks, the
// key list, one frame and its BMP. Shuts the game and the window down and
// returns the program's exit code.
int Capture_Run(Game& game, const Options& options);
