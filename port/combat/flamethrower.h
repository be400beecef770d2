// The flame-thrower's jet.
#pragma once

class Weapon;

void FlameThrower_RenderJet(const Weapon& weapon);
