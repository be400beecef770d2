#include "story/sinkingcar.h"

void SinkingCar::process(unsigned) {}

void SinkingCar::render(int, int) {}

void SinkingCar::press(float, float, int, int) {}

void SinkingCar::shoulder(int) {}
