// The taser's wire.
#pragma once

class Weapon;

void Tazer_RenderWire(const Weapon& weapon);
