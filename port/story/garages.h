// The city's garages from garages.dat, each with an animated door.
#pragma once

#include <cstdint>
#include <string>

class Garages {
 public:
  // Loads garages.dat; false when missing.
  bool load(const std::string& dataDir);
  // One tick of the doors.
  void process();
  // The z of garage i's door (20.12) and the garage's position.
  int32_t doorZ(int garage) const;
  void position(int garage, int* out) const;
};
