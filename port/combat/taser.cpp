#include "combat/taser.h"

void Tazer_RenderWire(const Weapon&) {}
