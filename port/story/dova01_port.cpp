// The port cutscene, and skipping the opening.
#include "story/dova01.h"

void DovA01::portEnd() {}
