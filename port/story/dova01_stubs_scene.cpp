// Temporary: the opening's steps that the port cutscene calls, until the
// opening lands.
#include "story/dova01.h"

void DovA01::flightTeardown() {}
void DovA01::startIntro() {}
