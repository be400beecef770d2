// Skid marks: the pool of tyre marks on the road.
#pragma once

#include <cstdint>

class Skidmarks {
 public:
  // Adds a point to the wheel key's active mark, starting a new mark when
  // the key has none; false when no mark is free, the key's mark is ending
  // or the point was not taken. On true writes the mark id and its point
  // count.
  bool addPoint(uint32_t wheelKey, const int* point, const int* across, int style, uint32_t* markId,
                uint32_t* pointCount);
  void process();
  void render();
};

Skidmarks& TheSkidmarks();
