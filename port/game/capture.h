// The capture harness: runs the loaded game for a fixed number of ticks
// without the main loop, with scripted input, optional JPG frames, periodic
// BMP shots and a text trace, and writes the last frame as a BMP picture
// read back from the back buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game;
struct Options;

// Writes the window's back buffer as a 24-bit bottom-up BMP, in place of
// any old file only once it is whole; false, with a line on standard error,
// when the file cannot be written.
bool saveBmp(const std::string& path);

// Writes the back buffer at half its width and height as a JPG of quality
// 85 the same way. False when nothing was written: a window 1 pixel wide or
// high or less (silently), or a file that cannot be written (with the line).
bool saveCaptureJpg(const std::string& path);

// Halves an RGB picture read back bottom row first into a top-row-first
// one of (width ÷ 2) × (height ÷ 2) pixels, each channel the rounded mean
// of a 2 × 2 square.
std::vector<uint8_t> Capture_HalvePicture(const std::vector<uint8_t>& rgb, int width, int height);

// The harness of --shot after the start options were applied. Shuts the
// game and the window down and returns the program's exit code.
int Capture_Run(Game& game, const Options& options);
