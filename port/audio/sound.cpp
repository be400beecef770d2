#include "audio/sound.h"

bool Sound::init(const std::string&) { return false; }

void Sound::update(Game&) {}

void Sound::playHud(int, int) {}

void Sound::playerEvent(int, int, int) {}

void Sound::objectEvent(uint32_t, const int*, int, int, int) {}

void Sound::pedThrownBack(const int*) {}

void Sound::explosion(Game&, const int*) {}

void Sound::collision(const Vehicle&, int) {}

void Sound::doorEvent(const Vehicle&, bool) {}

void Sound::startBurnout(const Vehicle&) {}

void Sound::scriptSfx(const int*, int, int, int) {}

int Sound::loopingScriptSfx(const int*, int, int, int) { return -1; }

void Sound::scriptLoop(int, const int*, int) {}

void Sound::stopScriptSfx(int) {}

Sound& TheSound() {
  static Sound sound;
  return sound;
}
