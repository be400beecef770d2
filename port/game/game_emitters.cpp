// City emitters and world objects: the steam vents and fountains of the
// cells around the focus, the objects stepped once a tick, the game clock,
// and the entry points that add particles to the shared emitters.
#include <cstdlib>
#include <memory>

#include "audio/sound.h"
#include "game/game.h"

namespace {

constexpr int kKeepCells = 2;  // cells kept around the focus cell
constexpr uint8_t kSteamVent = 0;
constexpr uint8_t kFountain = 1;
constexpr int kVentCapacity = 15;
constexpr int kVentScale = 0x70000;
constexpr uint8_t kVentSheet = 21;
constexpr int16_t kFountainUp[3] = {0, 0, 8192};

constexpr int32_t kGarageMoving1 = 1;
constexpr int32_t kGarageMoving3 = 3;
// OR-ing in the garage index gives each garage door its own sound key.
constexpr uint32_t kGarageSoundKey = 0x47000000;
constexpr int kGarageDoorEvent = 88;
constexpr int kGarageDoorVolume = 127;
constexpr int kGarageDoorRange = 1500;

// Same day length as kDayLength in the death code: 24 hours of 4096 units.
constexpr uint32_t kDay = 0x18000;
constexpr uint32_t kClockStep = 2;

// Cells are keyed column by column. updateCityEmitters decodes a key back with / and % kRows,
// which is why off-grid cells must be skipped.
int cellKey(int x, int y) { return x * Collision::kRows + y; }

// The low 12 bits are the position within the hour, scaled to 0–59. For example, 2048 gives minute
// 30.
uint32_t minuteOf(uint32_t clock) { return ((clock & 0xFFF) * 60) >> 12; }

void playResident(int sample, int volume) { TheSound().playResident(sample, volume); }

}  // namespace

void Game::updateWorldObjects() {
  bulletTraces.update();
  pickups.update(*this);
  fires.process(*this);

  // The other emitters are moved only inside this check, so without a blood emitter none of them
  // follows the focus.
  if (bloodEmitter) {
    int at[3];
    focus(at);
    bloodEmitter->setPos(at);
    if (sparksEmitter) sparksEmitter->setPos(at);
    if (steamEmitter) steamEmitter->setPos(at);
    if (skidSmokeEmitter) skidSmokeEmitter->setPos(at);
  }

  // Out-of-range cells are dropped before the fountains step, so no fountain of a discarded cell
  // is processed.
  updateCityEmitters();
  for (auto& [key, list] : cityEmitters.fountains)
    for (const std::unique_ptr<Fountain>& fountain : list) fountain->process(*this);

  propDynamics.update(*this);
  for (const std::shared_ptr<DoorProp>& door : doorProps)
    if (door) door->process();

  for (int i = 0; i < garages.count(); ++i) {
    const int32_t state = garages.state(i);
    // Door sounds play only while a garage is in one of the two moving states, and they are sent
    // before garages.process advances the state.
    if (state != kGarageMoving1 && state != kGarageMoving3) continue;
    Collision::Prop door;
    if (!garageDoor(i, door)) continue;
    const int at[3] = {door.x, door.y, garages.doorZ(i)};
    TheSound().objectEvent(uint32_t(i) | kGarageSoundKey, at, kGarageDoorEvent, kGarageDoorVolume,
                           kGarageDoorRange);
  }
  garages.process();
}

// Vents and fountains live while their cell stays within two cells of the
// focus cell; a cell is read once when it comes within one cell.
void Game::updateCityEmitters() {
  int at[3];
  focus(at);
  int cx = 0, cy = 0;
  Collision::cellOfPos(at[0], at[1], cx, cy);

  for (auto it = cityEmitters.emitters.begin(); it != cityEmitters.emitters.end();) {
    const int x = it->first / Collision::kRows, y = it->first % Collision::kRows;
    // Cells are kept within a 5×5 square but loaded within 3×3. This gap stops a focus that
    // shuffles across a cell edge from reloading cells.
    if (std::abs(x - cx) <= kKeepCells && std::abs(y - cy) <= kKeepCells) {
      ++it;
      continue;
    }
    for (const EmitterRef<SteamEmitter>& vent : it->second)
      if (SteamEmitter* emitter = vent.get()) TheParticles().remove(emitter);
    cityEmitters.fountains.erase(it->first);
    it = cityEmitters.emitters.erase(it);
  }

  for (int y = cy - 1; y <= cy + 1; ++y)
    for (int x = cx - 1; x <= cx + 1; ++x) {
      // Cells off the grid hold nothing, and their keys would alias cells
      // of the next column.
      if (x < 0 || y < 0 || x >= Collision::kColumns || y >= Collision::kRows) continue;
      const int key = cellKey(x, y);
      if (cityEmitters.emitters.contains(key)) continue;
      // The key is inserted before the records check, so a cell with no emitters is still marked
      // as read and never looked up again.
      std::vector<EmitterRef<SteamEmitter>>& vents = cityEmitters.emitters[key];
      const std::vector<Collision::Emitter>* records = collision.emitters(x, y);
      if (!records) continue;
      for (const Collision::Emitter& record : *records) {
        const int pos[3] = {record.x, record.y, record.z};
        if (record.kind == kSteamVent) {
          auto vent = std::make_unique<SteamEmitter>(pos, kVentCapacity, kVentScale, kVentSheet, true);
          vent->active = true;
          // Ownership passes to the particle system, and only a raw reference is kept for later
          // removal.
          vents.emplace_back(static_cast<SteamEmitter*>(TheParticles().append(std::move(vent))));
        } else if (record.kind == kFountain) {
          cityEmitters.fountains[key].push_back(std::make_unique<Fountain>(pos, kFountainUp));
        }
      }
    }
}

bool Game::garageDoor(int garage, Collision::Prop& out) {
  int at[3];
  garages.position(garage, at);
  int gx = 0, gy = 0;
  Collision::cellOfPos(at[0], at[1], gx, gy);
  // The door prop is searched for in the 3×3 cells around the garage position. The first prop
  // whose doorOf matches is returned, and false means none was found.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const std::vector<Collision::Prop>* cellProps = collision.props(gx + dx, gy + dy);
      if (!cellProps) continue;
      for (const Collision::Prop& prop : *cellProps)
        if (garages.doorOf(prop) == garage) {
          out = prop;
          return true;
        }
    }
  return false;
}

void Game::processTimeCycle() {
  TimeCycle& cycle = world.cycle;
  const uint32_t before = uint32_t(cycle.time);
  // At 2 units per tick and 4096 units per hour, an hour takes 2048 ticks. A stopped clock keeps
  // the same time.
  const uint32_t after = clockRunning ? (before + kClockStep) % kDay : before;
  cycle.time = int32_t(after);

  // An hour passes when the bits above 12 change. A wrap past midnight also advances the weekday
  // through 0–6.
  if (after >> 12 != before >> 12) {
    weather.hourChanged(cycle);
    stats.processEndOfHour(wanted.inGrace() ? 0u : uint32_t(wanted.level));
    if (after < before) {
      cycle.weekday = cycle.weekday >= 6 ? 0 : cycle.weekday + 1;
      stats.incDaysPassedInGame();
    }
  }

  const uint32_t m0 = minuteOf(before), m1 = minuteOf(after);
  // The minute gap wraps across the hour. For example, minute 59 to minute 0 gives 0 − 59 + 60 =
  // 1.
  if (m0 != m1) stats.updateTime(int(m1) - int(m0) + (m1 < m0 ? 60 : 0));

  // The time cycle is evaluated after the clock moves, so the weather tick sees this tick's
  // values.
  cycle.evaluate();

  int at[3];
  focus(at);
  weather.tick({.timeCycle = cycle,
                .tick = tickCount,
                .focus = at,
                .cameraYaw = cameraYaw(),
                .rain = cycle.values[TimeCycle::kRain],
                .playResident = playResident});
}

// Does nothing when there is no blood emitter. A count of 0 or less adds no particles.
void Game::addBlood(const int* position, int count) {
  if (!bloodEmitter) return;
  for (int i = 0; i < count; ++i) bloodEmitter->addParticle(position);
}

// Like the other add entry points, this silently drops the particle when its emitter was never
// created.
void Game::addSpark(const int* position, const short* direction, unsigned char life, bool turn, short turnAngle,
                    bool jitter, unsigned short colour, unsigned short colourSpread, short brightness) {
  if (sparksEmitter)
    sparksEmitter->addParticle(position, direction, life, turn, turnAngle, jitter, colour, colourSpread, brightness);
}

void Game::addSkidSmoke(const int* position, const short* direction, bool dark) {
  if (skidSmokeEmitter) skidSmokeEmitter->addParticle(position, direction, dark);
}

void Game::addSteamCloud(const int* position, unsigned short colour, short strength) {
  if (steamEmitter) steamEmitter->addCloud(position, colour, strength);
}
