// The city's garages, read once from garages.dat, each with a door that a
// script opens or closes: the door slides up or down over 16 ticks, and a
// function attached to a garage runs once when its door has finished
// opening. Positions are 20.12 world units; game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "world/collision.h"

class Garages {
 public:
  enum State : int32_t { Open, Closing, Closed, Opening };
  static constexpr int kRecordSize = 16;
  static constexpr int16_t kLiftOpen = 0x3000;  // 3 units

  struct Garage {
    int32_t position[3] = {};
    int16_t heading = 0;    // 16-bit angle
    int16_t doorModel = 0;  // the prop type of the garage's door
    uint16_t baseHeight = 0;  // whole units
    int16_t lift = 0;         // 0 closed .. kLiftOpen open
    int32_t state = Closed;
    int32_t doorPoint[2] = {};  // about 4.8 units out along the heading
    std::function<void()> whenOpen;
  };

  // Reads garages.dat from the data folder; false, with no garages, when it
  // cannot be read. A trailing partial record is ignored.
  bool load(const std::string& dataDir);
  // Replaces the list by the whole records of a garages.dat.
  void parse(std::span<const uint8_t> bytes);
  // One tick of every door.
  void process();
  // Both ignore an index outside the list, whatever the door is doing.
  void open(int garage);
  void close(int garage);
  // Replaces the function run once when the garage's door has opened.
  void whenOpen(int garage, std::function<void()> fn);
  // The garage whose door point is nearest (the first on a tie), or -1.
  int closest(const int* point) const;
  // The garage whose door the prop is, or -1.
  int doorOf(const Collision::Prop& prop) const;
  // The height the door of garage i is drawn at.
  int32_t doorZ(int garage) const;
  void position(int garage, int* out) const;
  int count() const;
  // Garage i's state: Closing or Opening while its door moves.
  int32_t state(int garage) const;

  std::vector<Garage> garages;

 private:
  bool valid(int garage) const { return garage >= 0 && garage < count(); }
};
