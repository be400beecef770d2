// What the command line asks for once the game has loaded: the clock, the
// weather, the wanted level, money, a sequence, the start of the game
// (a mission or --newgame), weapons and vehicles, in that order.
#pragma once

class Game;
struct Options;

// Applies the start-up options to a loaded game. When --mission or
// --newgame starts the game here, the main loop does not start or load it
// again.
void StartOptions_Apply(Game& game, const Options& options);
