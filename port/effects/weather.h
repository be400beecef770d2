// The weather: one of eight kinds for each game hour, rolled from the
// transition table of weather_tables.bin or forced; the rain it makes fall
// around the focus; and thunderstorms, whose lightning strikes flash the
// world white two or three times and roll thunder after each flash. It
// steers the time cycle's weather pair, held hour and lightning level, which
// turn all this into light, sky and rain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "effects/particles.h"
#include "engine/lookups.h"

class Game;
class TimeCycle;

// What a weather tick reads of the game and whom it tells.
struct WeatherTick {
  TimeCycle& timeCycle;
  uint32_t tick = 0;             // the game's tick counter
  const int32_t* focus = nullptr;  // 20.12; the rain follows it
  uint16_t cameraYaw = 0;        // 16-bit angle of the active camera
  float rain = 0.0f;             // the game's rain value (2048 and above rains)
  // Plays a resident sample once, centred (the sound engine's resident
  // sample call); null plays no thunder.
  void (*playResident)(int sample, int volume) = nullptr;
};

class Weather {
 public:
  static constexpr int kNoForce = 8;
  static constexpr int kStormKind = 5;       // lightning strikes during it
  static constexpr int kFlashLookKind = 7;   // the look of a lit flash
  static constexpr int32_t kFlashLevel = 3686;
  static constexpr int32_t kNoFlash = 4096;
  static constexpr int32_t kFlashHourA = 0xD000;  // 13:00
  static constexpr int32_t kFlashHourB = 0xE000;  // 14:00

  enum LightningState : int32_t { Idle = 0, Starting = 1, Flashing = 2, FadingBack = 3 };

  // Reads dataDir/weather_tables.bin; false when it is missing or invalid,
  // and then the weather does not change by itself and no lightning strikes.
  bool init(const std::string& dataDir);
  // No forced kind, no strike, the time cycle back on the game clock with
  // the weather pair (kind, 0); draws the interval before the first strike.
  void reset(TimeCycle& timeCycle, int kind);
  void reset(Game& game, int kind);
  // Forces a kind 0..7 at once; 8 or more only ends the forcing, and the
  // next hour rolls again.
  void force(TimeCycle& timeCycle, int kind);
  void force(Game& game, int kind);
  // A new game hour: unless the time cycle holds its hour, the kind that was
  // next becomes current and the next one is rolled (or the forced one).
  void hourChanged(TimeCycle& timeCycle);
  // One game tick: the rain, then the lightning.
  void tick(const WeatherTick& in);
  // The kind that would follow `kind` in an hour: the forced one, or a roll
  // from its row of the table. Draws from the stream but changes nothing.
  int rollNext(int kind) const;
  bool forced() const { return forcedKind >= 0 && forcedKind < kNoForce; }

  // Drops the rain emitter gets for a rain value, none below 2048.
  static std::optional<unsigned> dropCount(float rain);

  int32_t forcedKind = kNoForce;
  EmitterRef<RainEmitter> rain;  // set by the game at start-up; may be empty
  WeatherTables tables;
  bool tablesLoaded = false;
  int32_t lightningState = Idle;
  uint32_t strikeStart = 0;  // tick of the strike's start, minus 30
  uint32_t lastStrikeEnd = 0;
  uint32_t strikeInterval = 0;  // ticks from a strike's end to the next possible one
  int32_t thunderDelay = 0;     // ticks from a flash to its thunder
  uint32_t flashTick[3] = {};
  uint8_t flashSample[3] = {};  // index into the thunder samples
  uint8_t flashCount = 0;       // 2 or 3
  uint8_t hourToggle = 0;       // alternates the held hour of the flash look
  uint8_t flashing = 0;         // a flash is lit this tick
  int32_t savedWeather[2] = {};  // the pair under the flash look
  // The flash look is on the time cycle (kind 7 at a held hour). Tracked by
  // itself, so that a real kind 7 is never taken for the look.
  bool flashLookShown = false;

 private:
  void startStrike(uint32_t t);
  void stepFlashes(const WeatherTick& in);
  void showFlashLook(TimeCycle& timeCycle);
  void endFlashLook(TimeCycle& timeCycle);
  void lightning(const WeatherTick& in);
};
