#include "effects/weather.h"

bool Weather::init(const std::string&) { return false; }

void Weather::reset(Game&, int startKind) {
  forcedKind = kNoForce;
  kind = startKind & 7;
}

void Weather::force(Game&, int newKind) {
  forcedKind = newKind;
  if (newKind >= 0 && newKind < kNoForce) kind = newKind;
}

void Weather::hourChanged(Game&) {}

void Weather::tick(Game&) {}
