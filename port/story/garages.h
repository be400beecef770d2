// The city's garages from garages.dat, each with an animated door.
#pragma once

#include <cstdint>
#include <string>

#include "world/collision.h"

class Garages {
 public:
  // Loads garages.dat; false when missing.
  bool load(const std::string& dataDir);
  // One tick of the doors.
  void process();
  // The garage whose door the prop is, or -1.
  int doorOf(const Collision::Prop& prop) const;
  // The z of garage i's door (20.12) and the garage's position.
  int32_t doorZ(int garage) const;
  void position(int garage, int* out) const;
  // How many garages there are, and garage i's state: 1 or 3 while its door
  // moves.
  int count() const;
  int32_t state(int garage) const;
};
