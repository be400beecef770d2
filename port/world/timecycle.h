// The time cycle: the time of day and the weather turned into the values
// that colour the world (sun colour and direction, ambient, water and sky
// colours, rain). timecycle.dat holds one key per weather, parameter and
// hour; evaluation blends from one hour to the next and from the weather at
// this hour to the weather at the next.
#pragma once

#include <cstdint>
#include <span>

class TimeCycle {
 public:
  static constexpr int kWeathers = 8;
  static constexpr int kParameters = 38;
  static constexpr int kHours = 24;
  static constexpr size_t kFileSize = size_t(kWeathers) * kParameters * kHours * 4;  // 29,184
  static constexpr int32_t kDay = 0x18000;  // 24 hours in 1/4096 hour
  static constexpr int32_t kNoFlash = 4096;

  // Value indices the game reads.
  static constexpr int kSunColour = 0;
  static constexpr int kSunAzimuth = 3;
  static constexpr int kSunZenith = 4;
  static constexpr int kAmbientColour = 13;
  static constexpr int kWaterColour = 22;
  static constexpr int kRain = 28;
  static constexpr int kSkyColour = 29;
  static constexpr int kComicColourA = 32;
  static constexpr int kComicColourB = 35;

  // Takes the keys from a timecycle.dat of exactly 29,184 bytes and
  // evaluates; false, touching nothing, for any other size.
  bool load(std::span<const uint8_t> bytes);
  // Recomputes values from the clock and the weathers once loaded.
  void evaluate();

  // Values index .. index + 2 as a colour: red in the lowest byte, then
  // green, blue and alpha 0xFF; each channel capped at 254.
  uint32_t colour(int index) const;
  // The same, lightened (flash below 4096) or darkened (above) by the
  // lightning.
  uint32_t colourLightning(int index) const;
  // Unit vector toward the sun.
  void sunDirection(float out[3]) const;
  void skyColour(float out[3]) const;

  int32_t flash = kNoFlash;
  int32_t weekday = 0;
  uint8_t keys[kWeathers][kParameters][kHours] = {};
  float values[kParameters] = {};
  int32_t weatherFrom = 0;
  int32_t weatherTo = 0;
  bool holdHour = false;
  int32_t heldTime = 0;
  int32_t time = 0;
  bool loaded = false;
};
