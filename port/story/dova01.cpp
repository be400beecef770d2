#include "story/dova01.h"

// The mission's scenes come with the first mission; until then it starts
// and waits.
void DovA01::start(Game& game) { this->game = &game; }
