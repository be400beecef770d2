#include "hud/contexthelp.h"

void ContextHelp::tick(Game&) {}
