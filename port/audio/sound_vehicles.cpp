// Vehicle sounds: the engines of traffic, the engine model of the player's
// car with its gears, revs and two layers, sirens and horns, the horn
// patterns of blocked traffic, doors, crashes and burnouts, and the choice of
// the current vehicle bank. Samples come from the vehicle sound record of the
// vehicle's model.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "audio/sound.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "base/random.h"
#include "vehicles/vehicle.h"

namespace {

// Events.
constexpr int kSirenEvent = 10;
constexpr int kModel6SirenEvent = 133;
constexpr int kDriveEvent = 12;
constexpr int kIdleEvent = 13;
constexpr int kSpinEvent = 19;
constexpr int kEngineLowEvent = 49;
constexpr int kEngineHighEvent = 50;
constexpr int kShortHornEvent = 70;
constexpr int kHeldHornEvent = 71;
constexpr int kReverseBeepEvent = 86;
constexpr int kReverseStartEvent = 87;
constexpr int kBackfireEvent = 96;
constexpr int kDoorCloseEvent = 97;
constexpr int kDoorOpenEvent = 98;
constexpr int kGearChangeEvent = 106;
constexpr int kEmergencyHornEvent = 129;
constexpr int kDamagedWheelEvent = 145;
constexpr int kBurnoutEvent = 147;

// Resident samples of the backfire.
constexpr int kBackfireSampleA = 314;
constexpr int kBackfireSampleB = 315;

// The model's sound flags.
constexpr uint16_t kHasSiren = 0x01;
constexpr uint16_t kReverseBeep = 0x40;
constexpr uint16_t kGearChangeSound = 0x80;

constexpr uint32_t kCrashGapTicks = 6;  // 200 ms at 30 ticks a second
constexpr uint32_t kEmergencyHornGapMs = 5000;
constexpr int kLastSoundRecord = 19;
constexpr int kIdleSpeed = 3000;  // below it an engine idles
constexpr int kPitchSpeedLimit = 61440;
constexpr int32_t kDefaultRate = 22050;

// Revs of the engine model (20.12).
constexpr int32_t kStartRevs = 0x3c000;
constexpr int32_t kFirstGearRevsCap = 0x1e000;
constexpr int32_t kRevDrop = 0x1e000;
constexpr int64_t kRevDropTrigger = 0x64000;
constexpr int32_t kReverseRevs = 0x96000;
constexpr int32_t kFreeRevs = 0xd2000;
constexpr int64_t kGearChangeOvershoot = 0x14000;
constexpr int kFirstGearSpeed = 9999;  // at or below it the engine stays in gear 0
constexpr int kTopGear = 3;

// The fields of a vehicle sound record.
int16_t heldHornSample(const SoundTables::VehicleSound& r) { return static_cast<int16_t>(r.u16(0)); }
int16_t shortHornSample(const SoundTables::VehicleSound& r) { return static_cast<int16_t>(r.u16(2)); }
int16_t driveSample(const SoundTables::VehicleSound& r) { return static_cast<int16_t>(r.u16(4)); }
int16_t idleSample(const SoundTables::VehicleSound& r) { return static_cast<int16_t>(r.u16(6)); }
int32_t bankTypeOf(const SoundTables::VehicleSound& r) { return r.i32(12); }
int hornVolume(const SoundTables::VehicleSound& r) { return r.u8(16); }
int32_t revFactor(const SoundTables::VehicleSound& r, int gear) { return r.u8(18 + std::clamp(gear, 0, 5)); }
int32_t revThreshold(const SoundTables::VehicleSound& r, int gear) { return r.i32(24 + 4 * std::clamp(gear, 0, 4)); }
int16_t pitchOffset(const SoundTables::VehicleSound& r) { return static_cast<int16_t>(r.u16(44)); }
int16_t volumeOffset(const SoundTables::VehicleSound& r) { return static_cast<int16_t>(r.u16(46)); }

// The revs with which the engine starts in gear 0..3.
int32_t gearStartRevs(const SoundTables& tables, int gear) {
  const size_t at = 4 * static_cast<size_t>(std::clamp(gear, 0, 3));
  const auto& b = tables.carried;
  return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                              uint32_t{b[at + 3]} << 24);
}

uint32_t nowMs() { return static_cast<uint32_t>(static_cast<uint64_t>(OS_TimeAccurate() * 1000.0)); }

const VehicleInfo* infoOf(const Game& game, const Vehicle& vehicle) {
  if (vehicle.model < 0 || static_cast<size_t>(vehicle.model) >= game.vehicleInfos.size()) return nullptr;
  return &game.vehicleInfos[static_cast<size_t>(vehicle.model)];
}

// The model's sound record; a model outside the list takes the last record,
// as numbers above it do.
const SoundTables::VehicleSound& recordOf(const SoundTables& tables, const Game& game, const Vehicle& vehicle) {
  const VehicleInfo* info = infoOf(game, vehicle);
  const int number = info ? std::min<int>(info->soundClass, kLastSoundRecord) : kLastSoundRecord;
  return tables.vehicleSounds[static_cast<size_t>(number)];
}

int sirenEvent(const Vehicle& vehicle) { return vehicle.model == 6 ? kModel6SirenEvent : kSirenEvent; }

bool isEmergencyModel(int model) {
  for (int m : {3, 4, 7, 18, 34, 37})
    if (model == m) return true;
  return false;
}

// Revs grow without passing the int range.
int32_t addRevs(int32_t revs, int64_t by) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{revs} + by, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Moves `volume` toward `target` by at most 25.
int32_t approach(int32_t volume, int32_t target) { return std::clamp(target, volume - 25, volume + 25); }

// The layer volumes of an accelerating engine follow its revs.
int32_t highTarget(int32_t q) { return static_cast<int32_t>((((static_cast<uint32_t>(q + 10) & 0xFFFF) * 5201) >> 12) & 0xFFFF); }
int32_t lowTarget(int32_t q) { return static_cast<int32_t>((((static_cast<uint32_t>(90 - q) & 0xFFFF) * 5201) >> 12) & 0xFFFF); }

// A layer's volume for the mixer: silent while its state volume is 0.
int32_t layerVolume(int32_t state, int16_t offset) { return state == 0 ? 0 : std::clamp(state + offset, 0, 127); }

}  // namespace

Sound::Entity& Sound::vehicleEntity(const Vehicle& vehicle) {
  Entity& entity = vehicles[vehicle.id];
  std::copy_n(vehicle.pos, 3, entity.position);
  return entity;
}

void Sound::doorEvent(const Vehicle& vehicle, bool opening) {
  if (off()) return;
  addEvent(vehicleEntity(vehicle), opening ? kDoorOpenEvent : kDoorCloseEvent, 120, 1000, -1);
}

void Sound::collision(const Vehicle& vehicle, int force) {
  if (off()) return;
  // One crash sound per 200 ms in the whole game, timed in ticks: the draws
  // below must not depend on how fast the frames come.
  if (lastCrash && tick - *lastCrash <= kCrashGapTicks) return;
  lastCrash = tick;
  const int r = static_cast<int>(Rand32Critical(30));
  size_t table = 2;
  int volume = force + 30;
  if (force < 51) {
    table = 0;
    volume = force - 20;
  } else if (force < 70) {
    table = 1;
    volume = force;
  }
  volume = std::clamp(volume - r, 5, 127);
  const uint32_t event = tables.crashEvents[table][Rand32Critical(3)];
  addEvent(vehicleEntity(vehicle), static_cast<int>(event), volume, 200, -1);
}

void Sound::startBurnout(const Vehicle& vehicle) {
  if (off()) return;
  addEvent(vehicleEntity(vehicle), kBurnoutEvent, 80, 300, -1);
}

void Sound::carEngine(Game& game, Vehicle& vehicle, Entity& entity) {
  if (off()) return;
  if ((vehicle.modelFlags & kHasSiren) && vehicle.sirenOn) addEvent(entity, sirenEvent(vehicle), 32, 1500, -1);
  if (!vehicle.engineOn || vehicle.dead) return;
  const SoundTables::VehicleSound& rec = recordOf(tables, game, vehicle);
  const int speed = vehicle.speed();
  if (speed < kIdleSpeed) {
    addEvent(entity, kIdleEvent, 90, 200, idleSample(rec));
    return;
  }
  const int slot = addEvent(entity, kDriveEvent, 90, 200, driveSample(rec));
  if (slot < 0) return;
  // The pitch is measured against the rate that the resident bank's entry
  // gives the drive sample.
  const uint32_t sample = static_cast<uint32_t>(driveSample(rec));
  const int32_t rate =
      sample < resident.entries.size() ? static_cast<int32_t>(resident.entries[sample].rate) : kDefaultRate;
  entity.slots[static_cast<size_t>(slot)].pitchRate = rate - (((std::min(speed, kPitchSpeedLimit) / 15) * 200) >> 12);
}

void Sound::switchVehicleBank(int type) {
  for (auto& [id, entity] : vehicles)
    for (Slot& slot : entity.slots)
      if (slot.event != kNoEvent && tables.events[static_cast<size_t>(slot.event)].source() != 0) emptySlot(slot);
  vehicleBankType = type;
  const auto it = vehicleBanks.find(bankFile(type));
  vehicleBank = it == vehicleBanks.end() ? nullptr : &it->second;
}

namespace {

// One tick of the player car's engine model past the bank choice: the
// revs, the gear and the two layer volumes follow the car's drive, speed and
// wheels.
class EngineTick {
 public:
  EngineTick(Sound& sound, const Vehicle& vehicle, const SoundTables::VehicleSound& rec, Sound::Entity& entity)
      : s(sound), rec(rec), entity(entity), flags(vehicle.modelFlags), st(vehicle.soundState()),
        speed(vehicle.speed()) {}

  void run(const Vehicle& vehicle) {
    const int32_t k = spin();
    damagedWheel();
    backfire(vehicle);
    // Free revving: the driven wheels are off the ground.
    const bool freeRevving = st.rearOnGround == 0 || (st.frontOnGround ^ 1) != 0;
    const int32_t dq = timeStep();
    const int lowSlot = s.addEvent(entity, kEngineLowEvent, s.lowVolume, 300, -1);
    const int highSlot = s.addEvent(entity, kEngineHighEvent, s.highVolume, 300, -1);
    // The rev rate belongs to the gear before a rev drop can lower it.
    factor = revFactor(rec, s.gear);
    revDrop();
    stateMachine(freeRevving, k, dq);
    s.lastRpm = st.rpm;
    setLayers(lowSlot, highSlot);
  }

 private:
  int32_t spin() {
    if (!st.rearSkidding && !st.frontSkidding) return 0;
    s.addEvent(entity, kSpinEvent, 30, 300, -1);
    return 4096;
  }

  void damagedWheel() {
    if (st.tyreBurst && speed > 31743) s.addEvent(entity, kDamagedWheelEvent, std::min(speed >> 10, 157) - 30, 300, -1);
  }

  void backfire(const Vehicle& vehicle) {
    if (vehicle.health >= 80) return;
    if (Rand32Critical(100) >= 2 || s.backfire > 0) return;
    s.backfire = 4096;
    const int sample = Rand32Critical(100) > 49 ? kBackfireSampleB : kBackfireSampleA;
    s.addEvent(entity, kBackfireEvent, 70, 300, sample);
  }

  // The milliseconds since the previous tick (33 on the first, at most 100)
  // as a 4.12 fraction of a second.
  int32_t timeStep() {
    const uint32_t now = nowMs();
    const uint32_t dt = s.lastTime == 0 ? 33 : std::min<uint32_t>(now - s.lastTime, 100);
    s.lastTime = now;
    return static_cast<int32_t>(dt * 4096 / 1000);
  }

  // The car's revs fell sharply (a hit, the brakes): the model loses revs
  // and, with none left, a gear.
  void revDrop() {
    if (int64_t{s.lastRpm} - st.rpm <= kRevDropTrigger) return;
    if (s.engineState != Sound::kEngineAccelerating && s.engineState != Sound::kEngineTopGear) return;
    s.revs -= kRevDrop;
    if (s.revs < 0) {
      if (s.gear > 0) --s.gear;
      s.revs = 0;
    }
  }

  bool fast() const {
    uint64_t sum = 0;
    for (int32_t m : st.accel) sum += static_cast<uint64_t>(int64_t{m} * m);
    return sum >= 4096ull * 4096ull;  // the length is above 4095
  }

  void holdReversing() {
    s.revs = kReverseRevs;
    s.lowVolume = 90;
    s.highVolume = 10;
  }
  void holdFreeRevving() {
    s.revs = kFreeRevs;
    s.lowVolume = 90;
    s.highVolume = 10;
  }

  void stateMachine(bool freeRevving, int32_t k, int32_t dq) {
    const bool drive = st.drive != 0;
    const bool reverse = st.reverse != 0;
    if (freeRevving && drive) s.engineState = Sound::kEngineFreeRevving;
    if (drive && reverse && fast()) {
      if (s.engineState != Sound::kEngineReversing) {
        if (flags & kReverseBeep) s.addEvent(entity, kReverseStartEvent, 50, 300, -1);
        s.engineState = Sound::kEngineReversing;
      }
      if (flags & kReverseBeep) s.addEvent(entity, kReverseBeepEvent, 35, 400, -1);
      holdReversing();
    } else if (drive) {
      driving(freeRevving, reverse, k, dq);
    } else {
      coasting(freeRevving, dq);
    }
  }

  void driving(bool freeRevving, bool reverse, int32_t k, int32_t dq) {
    switch (s.engineState) {
      case Sound::kEngineRest:
        s.engineState = Sound::kEngineAccelerating;
        s.revs = kStartRevs;
        s.gear = 0;
        break;
      case Sound::kEngineAccelerating:
        accelerate(k, dq);
        break;
      case Sound::kEngineChangingGear:
        changeGear(dq);
        break;
      case Sound::kEngineTopGear:
        if (s.revs < revThreshold(rec, s.gear - 1)) s.revs = addRevs(s.revs, int64_t{factor} * dq);
        if (int64_t{st.rpm} < int64_t{st.maxRpm} * 5 / 6) {
          s.gear = 0;
          s.engineState = Sound::kEngineAccelerating;
          s.revs = 0;
        }
        break;
      case Sound::kEngineDecelerating:
        s.engineState = Sound::kEngineRest;
        break;
      case Sound::kEngineReversing:
        if (reverse && speed > 2999)
          holdReversing();
        else
          s.engineState = Sound::kEngineRest;
        break;
      case Sound::kEngineFreeRevving:
        if (freeRevving)
          holdFreeRevving();
        else
          s.engineState = Sound::kEngineRest;
        break;
      default:
        break;
    }
  }

  void coasting(bool freeRevving, int32_t dq) {
    if (speed <= 2999) {
      s.engineState = Sound::kEngineRest;
      s.revs = s.lowVolume = s.highVolume = 0;
      idle();
      return;
    }
    switch (s.engineState) {
      case Sound::kEngineRest:
        idle();
        break;
      case Sound::kEngineAccelerating:
      case Sound::kEngineTopGear:
        s.engineState = Sound::kEngineDecelerating;
        break;
      case Sound::kEngineChangingGear:
        changeGear(dq);
        break;
      case Sound::kEngineDecelerating:
        s.lowVolume = std::max(s.lowVolume - 5, 30);
        s.highVolume = std::max(s.highVolume - 5, 30);
        s.revs = static_cast<int32_t>(std::max<int64_t>(int64_t{s.revs} - int64_t{255} * dq, 0));
        break;
      case Sound::kEngineReversing:
        s.engineState = Sound::kEngineRest;
        break;
      case Sound::kEngineFreeRevving:
        if (freeRevving)
          holdFreeRevving();
        else
          s.engineState = Sound::kEngineRest;
        break;
      default:
        break;
    }
  }

  void accelerate(int32_t k, int32_t dq) {
    const int64_t boost = int64_t{static_cast<int32_t>(Rand32Critical(20))} * k;
    s.revs = addRevs(s.revs, boost + int64_t{factor} * dq);
    if (speed <= kFirstGearSpeed) {
      s.gear = 0;
      s.revs = std::min(s.revs, kFirstGearRevsCap);
    } else if (s.revs > revThreshold(rec, s.gear)) {
      ++s.gear;
      if (s.gear > kTopGear) {
        s.engineState = Sound::kEngineTopGear;
      } else {
        if (flags & kGearChangeSound) s.addEvent(entity, kGearChangeEvent, 35, 200, -1);
        s.engineState = Sound::kEngineChangingGear;
      }
    } else {
      const int32_t q = ((s.revs >> 12) * 1285) >> 12;
      s.highVolume = approach(s.highVolume, highTarget(q));
      s.lowVolume = approach(s.lowVolume, lowTarget(q));
    }
  }

  void changeGear(int32_t dq) {
    s.lowVolume = std::max(s.lowVolume - 7, 10);
    s.highVolume = std::max(s.highVolume - 7, 10);
    s.revs = addRevs(s.revs, int64_t{120} * dq);
    if (s.revs > int64_t{revThreshold(rec, s.gear - 1)} + kGearChangeOvershoot) {
      s.engineState = Sound::kEngineAccelerating;
      s.revs = gearStartRevs(s.tables, s.gear);
    }
  }

  void idle() {
    if (s.highVolume > 25) --s.highVolume;
    if (s.lowVolume > 25) --s.lowVolume;
    if (s.lowVolume <= 25 && s.highVolume <= 26) s.lowVolume = s.highVolume = 0;
    s.addEvent(entity, kIdleEvent, 127, 300, idleSample(rec));
  }

  // The layers' volumes and pitch for the mixer; both are muted while a
  // backfire sounds.
  void setLayers(int lowSlot, int highSlot) {
    int32_t low = 0;
    int32_t high = 0;
    if (s.backfire > 0) {
      s.backfire = static_cast<int16_t>(s.backfire - 600);
    } else {
      low = layerVolume(s.lowVolume, volumeOffset(rec));
      high = layerVolume(s.highVolume, volumeOffset(rec));
    }
    if (lowSlot < 0 || highSlot < 0) return;
    const int32_t pitchRate = (kDefaultRate - ((s.revs >> 12) + pitchOffset(rec))) & ~3;
    Sound::Slot& lowLayer = entity.slots[static_cast<size_t>(lowSlot)];
    Sound::Slot& highLayer = entity.slots[static_cast<size_t>(highSlot)];
    lowLayer.volume = low;
    highLayer.volume = high;
    lowLayer.pitchRate = pitchRate;
    highLayer.pitchRate = pitchRate;
  }

  Sound& s;
  const SoundTables::VehicleSound& rec;
  Sound::Entity& entity;
  const uint16_t flags;
  const Vehicle::SoundState st;
  const int speed;
  int32_t factor = 0;  // the rev rate of this tick
};

}  // namespace

void Sound::playerCar(Game& game, Vehicle& vehicle, Entity& entity) {
  if (off()) return;
  const SoundTables::VehicleSound& rec = recordOf(tables, game, vehicle);
  if (vehicle.id != playerCarId) {  // a new car: its model starts at rest
    stopLoops(entity);
    gear = lastRpm = backfire = 0;
    lastTime = 0;
    hornState = -1;
    engineState = kEngineRest;
    revs = lowVolume = highVolume = 0;
    playerCarId = vehicle.id;
  }

  bool hornSounded = false;
  if (vehicle.modelFlags & kHasSiren) {
    if (vehicle.sirenOn) addEvent(entity, sirenEvent(vehicle), 32, 400, -1);
  } else if (horn) {
    addEvent(entity, kHeldHornEvent, hornVolume(rec), 300, heldHornSample(rec));
    hornState = 1;
    hornSounded = true;
  }
  if (!hornSounded && hornState == 1) {  // the horn loop fades out over one more tick
    addEvent(entity, kHeldHornEvent, hornVolume(rec) >> 1, 300, heldHornSample(rec));
    hornState = -1;
  }

  if (bankTypeOf(rec) != vehicleBankType) {
    switchVehicleBank(bankTypeOf(rec));
    gear = engineState = revs = lowVolume = highVolume = 0;
  }

  if (!vehicle.engineOn || vehicle.dead) return;
  EngineTick(*this, vehicle, rec, entity).run(vehicle);
}

void Sound::soundHorn(Game& game, const Vehicle& vehicle) {
  if (off() || !tables.hasHorns) return;
  const VehicleInfo* info = infoOf(game, vehicle);
  if (!info || info->kind == 2 || info->kind == 3) return;

  if (info->kind == 0 && isEmergencyModel(vehicle.model)) {
    const int wanted = game.wanted.inGrace() ? 0 : game.wanted.level;
    if (wanted > 0) return;  // no hooting at a wanted player
    const uint32_t now = nowMs();
    const uint32_t r = Rand16NonCritical(5000);
    if (kEmergencyHornGapMs + r < now - lastEmergencyHorn) {
      lastEmergencyHorn = now;
      addEvent(vehicleEntity(vehicle), kEmergencyHornEvent, 60, 1000, -1);
      return;
    }
  }

  for (const HornChannel& ch : hornChannels)
    if (ch.step != -1 && ch.vehicle == vehicle.id) return;
  // Every idle channel counts down its delay or, once at 0, takes the
  // vehicle; the walk goes on past a channel taken.
  for (HornChannel& ch : hornChannels) {
    if (ch.step != -1) continue;
    if (ch.delay > 0) {
      --ch.delay;
      continue;
    }
    ch.delay = static_cast<int32_t>(Rand16NonCritical(25));
    ch.step = 0;
    ch.stepStarted = false;
    ch.vehicle = vehicle.id;
    ch.pattern = static_cast<uint8_t>(Rand16NonCritical(5));
  }
}

void Sound::processHorns(Game& game) {
  if (off()) return;
  for (HornChannel& ch : hornChannels) {
    if (ch.step == -1) continue;
    const auto idle = [&ch] {
      ch.step = -1;
      ch.vehicle = 0;
      ch.stepStarted = false;
    };
    const auto it = std::find_if(game.vehicles.begin(), game.vehicles.end(),
                                 [&ch](const Vehicle& v) { return v.id == ch.vehicle; });
    if (it == game.vehicles.end() || !infoOf(game, *it)) {
      idle();
      continue;
    }
    Entity& entity = vehicleEntity(*it);
    const SoundTables::VehicleSound& rec = recordOf(tables, game, *it);
    const auto& pattern = tables.hornPatterns[ch.pattern % 5];
    // Moves on to the next step; the pattern ends after step 3 or at a step
    // of kind 2.
    const auto nextStep = [&] {
      ++ch.step;
      ch.stepStarted = false;
      if (ch.step > 3 || pattern[static_cast<size_t>(ch.step)].kind == 2) idle();
    };
    if (!ch.stepStarted) {
      const SoundTables::HornStep& step = pattern[static_cast<size_t>(ch.step)];
      ch.ticksLeft = step.duration;
      ch.shortStep = step.kind != 0;
      if (step.kind == 0)
        addEvent(entity, kHeldHornEvent, 50, 1000, heldHornSample(rec));
      else
        addEvent(entity, kShortHornEvent, 50, 1000, shortHornSample(rec));
      ch.stepStarted = true;
      if (ch.ticksLeft <= 0) nextStep();  // a step without duration ends at once
      continue;
    }
    if (--ch.ticksLeft <= 0) {
      nextStep();
      continue;
    }
    if (!ch.shortStep) {  // a held horn fades over its last three ticks
      const int volume = ch.ticksLeft <= 3 ? tables.hornVolumes[static_cast<size_t>(ch.ticksLeft)] : 50;
      addEvent(entity, kHeldHornEvent, volume, 1000, heldHornSample(rec));
    }
  }
}
