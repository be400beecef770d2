#include "audio/radio.h"

bool Radio::init(const std::string&, const std::function<bool()>&) { return false; }

void Radio::shutdown() { appOpen = false; }

void Radio::update(Game&) {}

bool Radio::key(int, Game&) { return false; }

void Radio::renderApp(int, int, Game&) {}
