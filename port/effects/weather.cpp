#include "effects/weather.h"

bool Weather::init(const std::string&) { return false; }

void Weather::reset(Game&, int startKind) {
  forced = kNoForce;
  kind = startKind;
}

void Weather::force(Game&, int newKind) {
  if (newKind < 0 || newKind > 7) return;
  forced = newKind;
  kind = newKind;
}

void Weather::hourChanged(Game&) {}

void Weather::tick(Game&) {}
