// Stand-ins for steps other branches build: the port cutscene goes on as if
// its sequence were missing, and the first placement ends the chain.
#include "story/dova01.h"

void DovA01::doPortIntro() {
  wait(1, [this] { wait(15, [this] { startIntro(); }); });
}

void DovA01::setup() {}

void DovA01::setupSequence() {}
