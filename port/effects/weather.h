// The weather: its kind, forced or changing with the hours.
#pragma once

#include <cstdint>
#include <string>

class Game;
class RainEmitter;

class Weather {
 public:
  static constexpr int kNoForce = 8;

  // Loads weather_tables.bin; false when missing or invalid (the weather
  // does not change).
  bool init(const std::string& dataDir);
  // No forced weather, the given start kind.
  void reset(Game& game, int kind);
  // Forces a kind 0..7 and re-evaluates the time cycle; 8 or more only
  // ends the forcing.
  void force(Game& game, int kind);
  void hourChanged(Game& game);
  void tick(Game& game);

  int32_t forcedKind = kNoForce;  // 0..7, or 8 for none
  int32_t kind = 0;               // current kind
  RainEmitter* rain = nullptr;  // owned by the particle registry
};
