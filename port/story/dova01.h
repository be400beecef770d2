// The first mission ("dova01"): the arrival in the city up to the safehouse.
#pragma once

#include "story/mission.h"

class DovA01 : public Mission {
 public:
  void start(Game& game) override;
};
