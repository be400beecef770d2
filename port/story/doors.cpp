#include "story/doors.h"

void DoorHandler::openDoor(Game&) {}

void DoorProp::process() {}
