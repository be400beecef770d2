#include "combat/projectiles.h"

void Projectiles::process(Game&) {}

void Projectiles::render(Game&) {}
