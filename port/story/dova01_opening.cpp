// The opening of the first mission: the flight, the landing and the intro
// movie.
#include "story/dova01.h"

void DovA01::init() {}
