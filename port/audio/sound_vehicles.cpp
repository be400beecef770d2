// Vehicle sounds: engines, sirens, horns, doors, crashes and burnouts in the
// vehicles' sound entities. Until they are modelled vehicles are silent.
#include "audio/sound.h"

void Sound::collision(const Vehicle&, int) {}

void Sound::doorEvent(const Vehicle&, bool) {}

void Sound::startBurnout(const Vehicle&) {}

void Sound::carEngine(Game&, Vehicle&, Entity&) {}

void Sound::playerCar(Game&, Vehicle&, Entity&) {}

void Sound::soundHorn(Game&, const Vehicle&) {}

void Sound::processHorns(Game&) {}
