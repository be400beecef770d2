// The text trace of the capture harness: per-frame lines for the weapon, the
// player or the player's vehicle, and the closing summary of the run.
// Positions are printed in world units (fixed-point values ÷ 4096).
#pragma once

#include <cstdio>

class Game;

// The projectile and weapon lines of a frame.
void CaptureTrace_Weapons(const Game& game, int frame, std::FILE* out);
// The player line of a frame: on foot, or in a vehicle followed by the other
// vehicles at full physics.
void CaptureTrace_Player(const Game& game, int frame, std::FILE* out);
// The end lines: vehicles, music, pedestrians, world blocks, money and
// pickups.
void CaptureTrace_End(const Game& game, std::FILE* out);
