/*
 * Drives the weather from the game's hour and tick. hourChanged rolls the next kind from the
 * transition table, or takes the forced one, and writes the pair into the time cycle. tick sizes
 * the rain emitter's drops and runs the lightning state machine, which moves Idle, Starting,
 * Flashing, FadingBack and back to Idle. While a flash is lit, the time cycle shows the flash look
 * with its hour held, which also stops hourChanged; the saved pair returns on the first tick with
 * no flash lit. Each change to the pair is followed by tc.evaluate().
 */
#include "effects/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "game/game.h"
#include "base/random.h"
#include "world/timecycle.h"

namespace {

constexpr int kKinds = 8;
constexpr int32_t kRainFrom = 2048;
constexpr int32_t kMaxRainStep = 254;
constexpr uint32_t kStrikeLead = 30;         // strikeStart lies this far before the strike began
constexpr uint32_t kFirstFlash = 40;         // flashes fall 40 + 0..89 ticks after strikeStart
constexpr uint32_t kFlashSpread = 90;
constexpr uint32_t kFlashGap = 15;           // flashes of a strike lie further apart than this
constexpr uint32_t kFlashLength = 3;         // a flash is lit 4 ticks
constexpr uint32_t kStrikeLength = 140;      // from strikeStart to fading back
constexpr int32_t kFadeStep = 13;
constexpr int32_t kFadedBack = 4081;
constexpr int32_t kFarThunder = 79;          // delays from here on play quietly
constexpr int kFarThunderVolume = 50;

// A float to an int, clamped first; NaN counts as 0.
int32_t clampedToInt(float v) {
  // Checked first because std::clamp passes NaN through unchanged, and casting an out-of-range
  // float to int is undefined.
  if (std::isnan(v)) return 0;
  constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
  return static_cast<int32_t>(std::clamp(v, -kMax, kMax));
}

void setPair(TimeCycle& tc, int current, int next) {
  tc.weatherFrom = current;
  tc.weatherTo = next;
}

}  // namespace

bool Weather::init(const std::string& dataDir) {
  tablesLoaded = tables.load(dataDir + "/weather_tables.bin");
  return tablesLoaded;
}

void Weather::reset(TimeCycle& tc, int kind) {
  forcedKind = kNoForce;
  lightningState = Idle;
  strikeStart = 0;
  lastStrikeEnd = 0;
  thunderDelay = 0;
  hourToggle = 0;
  flashing = 0;
  flashLookShown = false;
  tc.holdHour = false;
  tc.heldTime = 0;
  // & 7 keeps any int in 0..7; the next kind stays 0 until the first hourChanged rolls one.
  setPair(tc, kind & 7, 0);
  tc.flash = kNoFlash;
  strikeInterval = 10 + Rand32Critical(740);
  tc.evaluate();
}

void Weather::force(TimeCycle& tc, int kind) {
  forcedKind = kind;
  // Out-of-range kinds are still stored; forced() then reads false, so the call only ends the
  // forcing.
  if (kind < 0 || kind >= kNoForce) return;
  setPair(tc, kind, kind);
  // Under the flash look the forced kind is what comes back after it.
  if (flashLookShown) savedWeather[0] = savedWeather[1] = kind;
  tc.evaluate();
}

// The game's own calls: the weather works on the world renderer's time cycle.
void Weather::reset(Game& game, int kind) { reset(game.world.cycle, kind); }
void Weather::force(Game& game, int kind) { force(game.world.cycle, kind); }

int Weather::rollNext(int kind) const {
  if (forced()) return forcedKind & 7;
  if (!tablesLoaded) return kind & 7;
  const auto& row = tables.transitions[kind & 7];
  // A percent roll walked through the row's running sums: with a row starting 30, 50, c = 45
  // passes kind 0 (45 > 30) and stops at kind 1 (45 <= 80).
  const unsigned c = Rand32Critical(100);
  unsigned sum = 0;
  for (int k = 0; k < kKinds - 1; ++k) {
    sum += row[k];
    if (c <= sum) return k;
  }
  return c - sum <= row[kKinds - 1] ? kKinds - 1 : kKinds - 2;
}

void Weather::hourChanged(TimeCycle& tc) {
  // The hour is held while the flash look is on, so a strike never rolls over the pair it saved.
  if (tc.holdHour) return;
  // The kind that was next becomes current.
  const int current = tc.weatherTo & 7;
  const int next = tablesLoaded ? rollNext(current) : current;
  setPair(tc, current, next);
  tc.evaluate();
}

std::optional<unsigned> Weather::dropCount(float rainValue) {
  const int32_t r = clampedToInt(rainValue);
  if (r < kRainFrom) return std::nullopt;
  // 2048 gives 2048 >> 8 = 8, and 8 >> 5 = 0 drops; 8192 gives 32 >> 5 = 1; from 65024 up the step
  // caps at 254, giving 7.
  return static_cast<unsigned>(std::min(r >> 8, kMaxRainStep) >> 5);
}

void Weather::tick(const WeatherTick& in) {
  if (RainEmitter* emitter = rain.get()) {
    if (in.focus) emitter->setPos(in.focus);
    emitter->colour = in.timeCycle.colour(TimeCycle::kAmbientColour);
    if (auto drops = dropCount(in.rain)) emitter->addDrops(*drops, in.cameraYaw);
  }
  // Thunder samples come from the tables, so without them no strike ever starts.
  if (tablesLoaded) lightning(in);
}

void Weather::startStrike(uint32_t t) {
  lightningState = Starting;
  // With these constants, flashes fall 10 to 99 ticks after the strike began, and fading back
  // starts 110 ticks after it.
  strikeStart = t - kStrikeLead;
  flashCount = static_cast<uint8_t>(2 + Rand16Critical(2));
  for (int k = 0; k < flashCount; ++k) {
    auto tooClose = [&] {
      for (int j = 0; j < k; ++j) {
        const uint32_t apart = flashTick[k] > flashTick[j] ? flashTick[k] - flashTick[j] : flashTick[j] - flashTick[k];
        if (apart <= kFlashGap) return true;
      }
      return false;
    };
    auto sameSample = [&] {
      for (int j = 0; j < k; ++j)
        if (flashSample[k] == flashSample[j]) return true;
      return false;
    };
    // Each tick is redrawn until it lies more than 15 ticks from every earlier flash. Each sample
    // is redrawn until it differs from every earlier one.
    do flashTick[k] = strikeStart + kFirstFlash + Rand32Critical(kFlashSpread);
    while (tooClose());
    do flashSample[k] = static_cast<uint8_t>(Rand16Critical(5));
    while (sameSample());
  }
  thunderDelay = 2 + static_cast<int32_t>(Rand32Critical(8));
}

void Weather::showFlashLook(TimeCycle& tc) {
  savedWeather[0] = tc.weatherFrom;
  savedWeather[1] = tc.weatherTo;
  tc.holdHour = true;
  // Alternates between 13:00 and 14:00 on successive flash looks.
  tc.heldTime = hourToggle ? kFlashHourA : kFlashHourB;
  setPair(tc, kFlashLookKind, kFlashLookKind);
  tc.evaluate();
  hourToggle ^= 1;
  flashLookShown = true;
}

void Weather::endFlashLook(TimeCycle& tc) {
  tc.heldTime = 0;
  tc.holdHour = false;
  // Brings back the pair saved by showFlashLook, or the forced kind if force ran meanwhile.
  setPair(tc, savedWeather[0] & 7, savedWeather[1] & 7);
  tc.evaluate();
  flashLookShown = false;
}

void Weather::stepFlashes(const WeatherTick& in) {
  TimeCycle& tc = in.timeCycle;
  const uint32_t t = in.tick;
  for (int k = 0; k < flashCount; ++k) {
    // Unsigned difference: a flash at tick 100 is lit for t = 100..103, and before 100 the
    // difference wraps huge, so nothing lights early.
    if (t - flashTick[k] <= kFlashLength) {
      // lightning clears flashing every tick, so the look ends on the first tick no flash is lit.
      flashing = 1;
      tc.flash = kFlashLevel;
    }
    if (t == flashTick[k] + static_cast<uint32_t>(thunderDelay) && in.playResident) {
      // One delay serves all flashes of the strike; a delay of 2 plays at 129 - 2 = 127.
      const int volume = thunderDelay >= kFarThunder ? kFarThunderVolume : 129 - thunderDelay;
      in.playResident(static_cast<int>(tables.thunderSounds[flashSample[k]]), volume);
    }
  }
  if (flashing) {
    if (!flashLookShown) showFlashLook(tc);
  } else if (flashLookShown) {
    endFlashLook(tc);
  }
  // strikeStart is 30 before the start, so this falls 110 ticks into the strike.
  if (t - strikeStart >= kStrikeLength) lightningState = FadingBack;
  if (tc.flash < kFlashLevel) tc.flash += kFadeStep;
}

void Weather::lightning(const WeatherTick& in) {
  TimeCycle& tc = in.timeCycle;
  const uint32_t t = in.tick;
  flashing = 0;
  switch (lightningState) {
    case Idle:
      // Widened to 64 bits so lastStrikeEnd + strikeInterval cannot wrap; only the current kind
      // must be the storm kind.
      if (tc.weatherFrom == kStormKind && uint64_t{t} > uint64_t{lastStrikeEnd} + strikeInterval) startStrike(t);
      break;
    case Starting:
      lightningState = Flashing;
      break;
    case Flashing:
      stepFlashes(in);
      break;
    case FadingBack:
      // From the flash level 3686 this takes 31 steps of 13 (3686 + 403 = 4089 > 4081); the next
      // tick snaps to kNoFlash and records the end.
      if (tc.flash > kFadedBack) {
        tc.flash = kNoFlash;
        lastStrikeEnd = t;
        lightningState = Idle;
      } else {
        tc.flash += kFadeStep;
      }
      break;
    default:
      // Any unknown state returns to Idle.
      lightningState = Idle;
      break;
  }
}
