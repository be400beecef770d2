// A running cutscene sequence (the Game member `sequence`).
#pragma once

class Sequence {
 public:
  virtual ~Sequence() = default;
};
