// Vehicle sounds: crashes, doors and burnouts, traffic engines, the player
// car's engine model, its horn and siren, the vehicle bank, and the horns of
// blocked traffic. Random draws are checked against the streams' own steps.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/os_sdl.h"
#include "base/random.h"
#include "sound_world.h"
#include "vehicles/vehicle.h"

namespace {

using namespace audiotest;

// Events of the vehicle sounds.
constexpr int kSiren = 10;
constexpr int kDrive = 12;
constexpr int kIdle = 13;
constexpr int kSpin = 19;
constexpr int kLow = 49;
constexpr int kHigh = 50;
constexpr int kShortHorn = 70;
constexpr int kHeldHorn = 71;
constexpr int kReverseBeep = 86;
constexpr int kReverseStart = 87;
constexpr int kBackfire = 96;
constexpr int kGearChange = 106;
constexpr int kEmergencyHorn = 129;
constexpr int kModel6Siren = 133;

// Samples of sound record 0 (record 1 differs only in its bank type).
constexpr int kHeldHornSample = 30;
constexpr int kShortHornSample = 31;
constexpr int kDriveSample = 32;
constexpr int kIdleSample = 33;
constexpr int kHornVolume = 100;
constexpr int kPitchOffset = 7;
constexpr int kVolumeOffset = -3;
constexpr int kPlayerBankType = 19;

constexpr std::array<uint8_t, 6> kFactors = {10, 8, 6, 4, 2, 1};
constexpr std::array<int32_t, 5> kThresholds = {300000, 400000, 500000, 600000, 700000};
constexpr std::array<int32_t, 4> kGearStartRevs = {100000, 150000, 200000, 250000};

uint32_t nowMs() { return static_cast<uint32_t>(static_cast<uint64_t>(OS_TimeAccurate() * 1000.0)); }

template <size_t N>
void put(std::array<uint8_t, N>& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void writeRecord(SoundTables::VehicleSound& r, int32_t bankType) {
  put(r.bytes, 0, kHeldHornSample, 2);
  put(r.bytes, 2, kShortHornSample, 2);
  put(r.bytes, 4, kDriveSample, 2);
  put(r.bytes, 6, kIdleSample, 2);
  put(r.bytes, 12, static_cast<uint32_t>(bankType), 4);
  r.bytes[16] = kHornVolume;
  for (size_t g = 0; g < kFactors.size(); ++g) r.bytes[18 + g] = kFactors[g];
  for (size_t g = 0; g < kThresholds.size(); ++g) put(r.bytes, 24 + 4 * g, static_cast<uint32_t>(kThresholds[g]), 4);
  put(r.bytes, 44, static_cast<uint32_t>(kPitchOffset), 2);
  put(r.bytes, 46, static_cast<uint32_t>(kVolumeOffset), 2);
}

// The same draws as the game's streams from a seed.
struct Streams {
  explicit Streams(unsigned seed) : critical(seed), noncritical16(seed) { RandInit(seed); }
  unsigned critical32(unsigned n) { return randomstep::draw64(critical, n); }
  unsigned noncritical(unsigned n) { return randomstep::draw32(noncritical16, n); }
  uint64_t critical;
  uint32_t noncritical16;
};

class VehicleSounds : public SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    SoundTables& t = sound.tables;
    for (int loop : {kSiren, kDrive, kIdle, kSpin, kLow, kHigh, kHeldHorn, kReverseBeep, kModel6Siren})
      put(t.events[static_cast<size_t>(loop)].bytes, 4, 1, 4);
    t.crashEvents = {{{20, 21, 22}, {23, 24, 25}, {26, 27, 28}}};
    writeRecord(t.vehicleSounds[0], kPlayerBankType);
    writeRecord(t.vehicleSounds[1], 1);
    for (size_t g = 0; g < kGearStartRevs.size(); ++g)
      put(t.carried, 4 * g, static_cast<uint32_t>(kGearStartRevs[g]), 4);
    t.hasHorns = true;
    t.hornVolumes = {0, 11, 22, 33};
    // Models 0..39 are cars of record 0; model 2 has record 1.
    game->vehicleInfos.resize(40);
    for (VehicleInfo& info : game->vehicleInfos) {
      info.kind = 0;
      info.soundClass = 0;
    }
    game->vehicleInfos[2].soundClass = 1;
  }

  static Vehicle car(uint32_t id, int model = 1, int speed = 0) {
    Vehicle v;
    v.id = id;
    v.model = model;
    v.vel[1] = speed;
    v.pos[1] = 4 * 4096;
    v.engineOn = 1;
    v.tyres[0].onGround = v.tyres[1].onGround = 1;
    return v;
  }

  // Puts the player in `v`, engine off, so that the tests can set the
  // engine model's state before its first running tick.
  void enter(Vehicle& v, Sound::Entity& e) {
    const uint8_t engine = v.engineOn;
    v.engineOn = 0;
    sound.playerCar(*game, v, e);
    v.engineOn = engine;
  }

  // One tick of the player's car 100 ms or more after the previous one (the
  // time step is then 409/4096 s), or the first tick (33 ms).
  void engineTick(Vehicle& v, Sound::Entity& e) {
    if (sound.lastTime != 0) sound.lastTime = nowMs() - 1000;
    sound.playerCar(*game, v, e);
  }

  static const Sound::Slot* slotOf(const Sound::Entity& e, int event) {
    for (const Sound::Slot& s : e.slots)
      if (s.event == event) return &s;
    return nullptr;
  }
};

TEST_F(VehicleSounds, CrashesPickTableAndVolumeByForceWithTwoDrawsInOrder) {
  struct Case {
    int force;
    size_t table;
    int base;  // volume before the random cut
  };
  const Case cases[] = {{0, 0, -20}, {30, 0, 10}, {50, 0, 30}, {51, 1, 51}, {60, 1, 60},
                        {69, 1, 69}, {70, 2, 100}, {120, 2, 150}};
  uint32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.force);
    Streams s(100 + id);
    const int r = static_cast<int>(s.critical32(30));
    const unsigned entry = s.critical32(3);
    sound.lastCrash.reset();
    sound.collision(car(id), c.force);
    const Sound::Slot& slot = sound.vehicles.at(id).slots[0];
    EXPECT_EQ(slot.event, static_cast<int>(sound.tables.crashEvents[c.table][entry]));
    EXPECT_EQ(slot.volume, std::clamp(c.base - r, 5, 127));
    EXPECT_EQ(slot.range, 200);
    EXPECT_EQ(Rand32Critical(1000), s.critical32(1000));  // exactly those two draws
    ++id;
  }
}

TEST_F(VehicleSounds, ACrashWithin200MsOfAnotherAnywhereIsDropped) {
  // 200 ms are 6 ticks of 1/30 s: a crash 6 ticks after the last is dropped,
  // one 7 ticks after (233 ms) sounds.
  struct Case {
    uint32_t after;
    bool heard;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{6, false}, Case{7, true}, Case{40, true}}) {
    SCOPED_TRACE(c.after);
    sound.vehicles.clear();
    Streams s(5);
    s.critical32(30);
    s.critical32(3);
    game->tickCount = 100;
    sound.update(*game);
    sound.lastCrash.reset();
    sound.collision(car(1), 60);
    game->tickCount = 100 + c.after;
    sound.update(*game);
    sound.collision(car(2), 90);  // another vehicle
    EXPECT_EQ(sound.vehicles.contains(2), c.heard);
    EXPECT_EQ(sound.lastCrash, c.heard ? 100 + c.after : 100u);
    if (c.heard) {
      s.critical32(30);
      s.critical32(3);
    }
    EXPECT_EQ(Rand32Critical(1000), s.critical32(1000));  // a dropped crash draws nothing
  }
}

TEST_F(VehicleSounds, CrashDrawsDoNotDependOnTheWallClock) {
  // The same ticks at two different paces give the same critical stream.
  auto run = [&](int pauseMs) {
    RandInit(9);
    sound.vehicles.clear();
    sound.lastCrash.reset();
    for (uint32_t t : {10u, 12u, 17u, 18u}) {
      game->tickCount = t;
      sound.update(*game);
      sound.collision(car(t), 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return Rand32Critical(1u << 30);
  };
  const unsigned fast = run(0);
  EXPECT_EQ(run(250), fast);
}

TEST_F(VehicleSounds, DoorsAndBurnoutsPlayAtTheVehicle) {
  const Vehicle v = car(9);
  sound.doorEvent(v, true);
  sound.doorEvent(v, false);
  sound.startBurnout(v);
  const Sound::Entity& e = sound.vehicles.at(9);
  EXPECT_EQ(e.position[1], v.pos[1]);
  const int expected[3][3] = {{98, 120, 1000}, {97, 120, 1000}, {147, 80, 300}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.slots[i].event, expected[i][0]);
    EXPECT_EQ(e.slots[i].volume, expected[i][1]);
    EXPECT_EQ(e.slots[i].range, expected[i][2]);
  }

  Sound off;  // no resident bank: nothing at all
  off.doorEvent(v, true);
  off.collision(v, 100);
  off.startBurnout(v);
  off.soundHorn(*game, v);
  EXPECT_TRUE(off.vehicles.empty());
  EXPECT_FALSE(off.lastCrash.has_value());
}

TEST_F(VehicleSounds, TrafficEnginesIdleBelow3000AndPitchUpWithSpeed) {
  const int rate = static_cast<int>(sound.resident.entries[kDriveSample].rate);
  ASSERT_EQ(rate, kAudioRate);
  struct Case {
    int speed;
    int event;
    int sample;
    int pitchRate;
  };
  const Case cases[] = {
      {0, kIdle, kIdleSample, 0},
      {2999, kIdle, kIdleSample, 0},
      {3000, kDrive, kDriveSample, rate - 9},      // (3000 / 15) × 200 >> 12
      {30000, kDrive, kDriveSample, rate - 97},    // (30000 / 15) × 200 >> 12
      {61440, kDrive, kDriveSample, rate - 200},   // the top of the rise
      {200000, kDrive, kDriveSample, rate - 200},  // and no further
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Vehicle v = car(1, 1, c.speed);
    Sound::Entity e;
    sound.carEngine(*game, v, e);
    EXPECT_EQ(e.slots[0].event, c.event);
    EXPECT_EQ(e.slots[0].sample, c.sample);
    EXPECT_EQ(e.slots[0].volume, 90);
    EXPECT_EQ(e.slots[0].range, 200);
    EXPECT_EQ(e.slots[0].pitchRate, c.pitchRate);
    EXPECT_EQ(e.slots[1].event, Sound::kNoEvent);
  }

  // A drive sample beyond the resident bank pitches against 22050 Hz.
  put(sound.tables.vehicleSounds[0].bytes, 4, 999, 2);
  Vehicle v = car(1, 1, 3000);
  Sound::Entity e;
  sound.carEngine(*game, v, e);
  EXPECT_EQ(e.slots[0].pitchRate, 22050 - 9);
}

TEST_F(VehicleSounds, SirensSoundWhileOnEvenWithTheEngineOffOrDead) {
  struct Case {
    int model;
    uint16_t flags;
    uint8_t sirenOn;
    uint8_t engineOn;
    uint8_t dead;
    std::vector<int> events;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 0, {kSiren, kIdle}},
      {6, 1, 1, 1, 0, {kModel6Siren, kIdle}},
      {1, 1, 1, 0, 0, {kSiren}},
      {1, 1, 1, 1, 1, {kSiren}},
      {1, 1, 0, 1, 0, {kIdle}},
      {1, 0, 1, 1, 0, {kIdle}},  // no siren on the model
  };
  for (const Case& c : cases) {
    Vehicle v = car(1, c.model);
    v.modelFlags = c.flags;
    v.sirenOn = c.sirenOn;
    v.engineOn = c.engineOn;
    v.dead = c.dead;
    Sound::Entity e;
    sound.carEngine(*game, v, e);
    std::vector<int> events;
    for (const Sound::Slot& s : e.slots)
      if (s.event != Sound::kNoEvent) events.push_back(s.event);
    EXPECT_EQ(events, c.events) << "model " << c.model << " flags " << c.flags;
    if (const Sound::Slot* siren = slotOf(e, c.model == 6 ? kModel6Siren : kSiren)) {
      EXPECT_EQ(siren->volume, 32);
      EXPECT_EQ(siren->range, 1500);
    }
  }
}

TEST_F(VehicleSounds, ANewCarStopsItsLoopsAndStartsTheModelWithA33MsStep) {
  Vehicle v = car(7, 1, 20000);
  Sound::Entity& e = sound.vehicles[7];
  sound.addEvent(e, kLoop, 127, 1000, -1);
  sound.addEvent(e, kOneShot, 127, 1000, -1);
  sound.gear = 3;
  sound.lastTime = 12345;
  sound.hornState = 1;
  enter(v, e);
  EXPECT_EQ(sound.playerCarId, 7u);
  EXPECT_EQ(heldEvents(e, kLoop), 0);
  EXPECT_EQ(heldEvents(e, kOneShot), 1);
  EXPECT_EQ(sound.gear, 0);
  EXPECT_EQ(sound.lastTime, 0u);
  EXPECT_EQ(sound.hornState, -1);
  EXPECT_EQ(sound.vehicleBankType, kPlayerBankType);

  // Decelerating on the first running tick: 255 × dq with dq = 33 × 4096 / 1000.
  sound.engineState = Sound::kEngineDecelerating;
  sound.revs = 100000;
  sound.lowVolume = sound.highVolume = 50;
  engineTick(v, e);
  EXPECT_EQ(sound.revs, 100000 - 255 * 135);
  EXPECT_EQ(sound.lowVolume, 45);
  EXPECT_NE(sound.lastTime, 0u);
  engineTick(v, e);  // dq = 409 now; revs stop at 0, volumes at 30
  EXPECT_EQ(sound.revs, 0);
  EXPECT_EQ(sound.lowVolume, 40);
  sound.lowVolume = 20;
  engineTick(v, e);
  EXPECT_EQ(sound.lowVolume, 30);
}

TEST_F(VehicleSounds, ThePlayersHornFadesOverOneTickAndASirenCarHasNone) {
  Vehicle v = car(7);
  v.engineOn = 0;
  Sound::Entity& e = sound.vehicles[7];
  sound.horn = 1;
  sound.playerCar(*game, v, e);
  const Sound::Slot* horn = slotOf(e, kHeldHorn);
  ASSERT_NE(horn, nullptr);
  EXPECT_EQ(horn->volume, kHornVolume);
  EXPECT_EQ(horn->range, 300);
  EXPECT_EQ(horn->sample, kHeldHornSample);
  EXPECT_EQ(sound.hornState, 1);
  sound.processEntity(*game, e);

  sound.horn = 0;
  sound.playerCar(*game, v, e);  // released: once more at half volume
  ASSERT_NE(slotOf(e, kHeldHorn), nullptr);
  EXPECT_EQ(slotOf(e, kHeldHorn)->volume, kHornVolume >> 1);
  EXPECT_TRUE(slotOf(e, kHeldHorn)->refreshed);
  EXPECT_EQ(sound.hornState, -1);
  sound.processEntity(*game, e);
  sound.playerCar(*game, v, e);
  sound.processEntity(*game, e);
  EXPECT_EQ(slotOf(e, kHeldHorn), nullptr);

  Vehicle police = car(8, 3);
  police.engineOn = 0;
  police.modelFlags = 1;
  police.sirenOn = 1;
  Sound::Entity& p = sound.vehicles[8];
  sound.horn = 1;
  sound.playerCar(*game, police, p);
  EXPECT_EQ(slotOf(p, kHeldHorn), nullptr);
  ASSERT_NE(slotOf(p, kSiren), nullptr);
  EXPECT_EQ(slotOf(p, kSiren)->range, 400);
  EXPECT_EQ(slotOf(p, kSiren)->volume, 32);
}

TEST_F(VehicleSounds, AcceleratingRevsUpShiftsGearsAndReachesTopGear) {
  Vehicle v = car(7, 1, 20000);
  v.modelFlags = 0x80;  // gear changes sound
  v.driveFlags = Vehicle::kDriveOn;
  Sound::Entity& e = sound.vehicles[7];
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineAccelerating);
  EXPECT_EQ(sound.revs, 0x3c000);

  engineTick(v, e);  // revs 249850: >> 12 is 60, q 18, targets high 35 and low 91
  EXPECT_EQ(sound.revs, 0x3c000 + 10 * 409);
  EXPECT_EQ(sound.highVolume, 25);
  EXPECT_EQ(sound.lowVolume, 25);
  ASSERT_NE(slotOf(e, kLow), nullptr);
  ASSERT_NE(slotOf(e, kHigh), nullptr);
  EXPECT_EQ(slotOf(e, kLow)->volume, 25 + kVolumeOffset);
  EXPECT_EQ(slotOf(e, kHigh)->pitchRate, (22050 - (60 + kPitchOffset)) & ~3);

  engineTick(v, e);  // revs 253940: >> 12 is 61, q 19, targets high 36 and low 90
  EXPECT_EQ(sound.highVolume, 36);
  EXPECT_EQ(sound.lowVolume, 50);

  sound.revs = 299000;
  engineTick(v, e);  // past the gear-0 threshold
  EXPECT_EQ(sound.gear, 1);
  EXPECT_EQ(sound.engineState, Sound::kEngineChangingGear);
  EXPECT_EQ(heldEvents(e, kGearChange), 1);

  engineTick(v, e);
  EXPECT_EQ(sound.revs, 299000 + 10 * 409 + 120 * 409);
  EXPECT_EQ(sound.lowVolume, 43);
  EXPECT_EQ(sound.highVolume, 29);
  EXPECT_EQ(sound.engineState, Sound::kEngineChangingGear);
  engineTick(v, e);  // past threshold 0 + 81920
  EXPECT_EQ(sound.engineState, Sound::kEngineAccelerating);
  EXPECT_EQ(sound.revs, kGearStartRevs[1]);

  sound.gear = 3;
  sound.revs = kThresholds[3] - 1;
  engineTick(v, e);
  EXPECT_EQ(sound.gear, 4);
  EXPECT_EQ(sound.engineState, Sound::kEngineTopGear);
  EXPECT_EQ(heldEvents(e, kGearChange), 1);  // no change sound into top gear

  const int32_t top = sound.revs;
  engineTick(v, e);  // at or above threshold(3): the revs hold
  EXPECT_EQ(sound.revs, top);
  sound.revs = 1000;
  engineTick(v, e);
  EXPECT_EQ(sound.revs, 1000 + kFactors[4] * 409);

  v.maxRpm = 6000;
  v.rpm = 4999;  // below 5/6 of the limit: back to gear 0
  engineTick(v, e);
  EXPECT_EQ(sound.gear, 0);
  EXPECT_EQ(sound.engineState, Sound::kEngineAccelerating);
  EXPECT_EQ(sound.revs, 0);

  v.vel[1] = 9999;  // slow: gear 0 with capped revs
  sound.revs = 200000;
  sound.gear = 2;
  engineTick(v, e);
  EXPECT_EQ(sound.gear, 0);
  EXPECT_EQ(sound.revs, 0x1e000);
}

TEST_F(VehicleSounds, CoastingDeceleratesThenIdlesWithFadingLayers) {
  Vehicle v = car(7, 1, 20000);
  Sound::Entity& e = sound.vehicles[7];
  enter(v, e);
  sound.engineState = Sound::kEngineTopGear;
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineDecelerating);

  sound.engineState = Sound::kEngineRest;  // idling at speed
  sound.lowVolume = 40;
  sound.highVolume = 27;
  engineTick(v, e);
  EXPECT_EQ(sound.lowVolume, 39);
  EXPECT_EQ(sound.highVolume, 26);
  ASSERT_NE(slotOf(e, kIdle), nullptr);
  EXPECT_EQ(slotOf(e, kIdle)->volume, 127);
  EXPECT_EQ(slotOf(e, kIdle)->sample, kIdleSample);
  sound.lowVolume = 26;
  engineTick(v, e);
  EXPECT_EQ(sound.lowVolume, 0);
  EXPECT_EQ(sound.highVolume, 0);

  sound.engineState = Sound::kEngineDecelerating;
  sound.revs = 99999;
  sound.lowVolume = 60;
  v.vel[1] = 2999;  // slow: everything rests
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineRest);
  EXPECT_EQ(sound.revs, 0);
  EXPECT_EQ(sound.lowVolume, 0);
  EXPECT_EQ(slotOf(e, kLow)->volume, 0);  // a layer at 0 stays silent whatever the offset
}

TEST_F(VehicleSounds, ReversingBeepsAndFreeRevvingHoldsItsRevs) {
  Vehicle v = car(7, 1, 5000);
  v.modelFlags = 0x40;  // beeps when reversing
  v.driveFlags = Vehicle::kDriveOn;
  v.gear = -1;
  v.accel[0] = 4096;  // fast
  Sound::Entity& e = sound.vehicles[7];
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineReversing);
  EXPECT_EQ(sound.revs, 0x96000);
  EXPECT_EQ(slotOf(e, kReverseStart)->volume, 50);
  EXPECT_EQ(slotOf(e, kReverseBeep)->range, 400);
  EXPECT_EQ(slotOf(e, kLow)->volume, 90 + kVolumeOffset);
  EXPECT_EQ(slotOf(e, kHigh)->volume, 10 + kVolumeOffset);
  engineTick(v, e);
  EXPECT_EQ(heldEvents(e, kReverseStart), 1);  // only on entering the state

  v.accel[0] = 4095;  // not fast: the reversing state holds above speed 2999
  sound.revs = 0;
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineReversing);
  EXPECT_EQ(sound.revs, 0x96000);
  v.vel[1] = 2999;
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineRest);

  // Free revving: which tyre bytes let the engine rev freely under drive.
  struct Case {
    uint8_t front;
    uint8_t rear;
    bool free;
  };
  const Case cases[] = {{1, 1, false}, {0, 1, true}, {2, 1, true}, {1, 0, true}, {0, 0, true}};
  v.gear = 1;
  v.vel[1] = 20000;
  for (const Case& c : cases) {
    v.tyres[0].onGround = c.front;
    v.tyres[1].onGround = c.rear;
    sound.engineState = Sound::kEngineRest;
    engineTick(v, e);
    EXPECT_EQ(sound.engineState == Sound::kEngineFreeRevving, c.free) << int(c.front) << " " << int(c.rear);
    if (c.free) {
      EXPECT_EQ(sound.revs, 0xd2000);
    }
  }
  v.driveFlags = 0;  // off the throttle it holds while the wheels are free
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineFreeRevving);
  v.tyres[0].onGround = v.tyres[1].onGround = 1;
  engineTick(v, e);
  EXPECT_EQ(sound.engineState, Sound::kEngineRest);
}

TEST_F(VehicleSounds, ASharpRevDropCostsRevsAndAtZeroAGear) {
  struct Case {
    int32_t lastRpm;
    int32_t revs;
    int gearAfter;
    int32_t revsAfter;
  };
  const Case cases[] = {
      {409600, 100000, 4, 100000 + kFactors[4] * 409},            // a drop of exactly 0x64000 is no drop
      {409601, 200000, 4, 200000 - 0x1e000 + kFactors[4] * 409},  // revs stay above 0
      {409601, 100000, 3, kFactors[4] * 409},  // below 0: a gear down, from 0, at the rate of gear 4
  };
  for (const Case& c : cases) {
    Vehicle v = car(7, 1, 20000);
    v.driveFlags = Vehicle::kDriveOn;
    Sound::Entity e;
    sound.playerCarId = 0;
    enter(v, e);
    sound.engineState = Sound::kEngineTopGear;
    sound.gear = 4;
    sound.revs = c.revs;
    sound.lastRpm = c.lastRpm;
    sound.lastTime = 1;
    engineTick(v, e);
    EXPECT_EQ(sound.gear, c.gearAfter);
    EXPECT_EQ(sound.revs, c.revsAfter);
    EXPECT_EQ(sound.lastRpm, 0);
  }
}

TEST_F(VehicleSounds, BackfiresAndWheelSpinDrawInOrder) {
  // A seed whose first critical draw below 100 is under 2: the backfire.
  unsigned seed = 0;
  for (;; ++seed) {
    uint64_t state = seed;
    if (randomstep::draw64(state, 100) < 2) break;
  }
  Vehicle v = car(7, 1, 20000);
  v.driveFlags = Vehicle::kDriveOn;
  v.health = 79;
  v.tyres[1].skidding = 1;  // wheel spin: k = 4096
  Sound::Entity& e = sound.vehicles[7];
  enter(v, e);
  sound.engineState = Sound::kEngineAccelerating;
  sound.lastTime = 1;

  Streams s(seed);
  s.critical32(100);
  const int sample = s.critical32(100) > 49 ? 315 : 314;
  const int32_t boost = static_cast<int32_t>(s.critical32(20)) * 4096;
  engineTick(v, e);
  ASSERT_NE(slotOf(e, kBackfire), nullptr);
  EXPECT_EQ(slotOf(e, kBackfire)->sample, sample);
  EXPECT_EQ(slotOf(e, kBackfire)->volume, 70);
  EXPECT_EQ(slotOf(e, kSpin)->volume, 30);
  EXPECT_EQ(sound.revs, boost + kFactors[0] * 409);
  EXPECT_EQ(sound.backfire, 4096 - 600);
  EXPECT_EQ(slotOf(e, kLow)->volume, 0);  // muted while it sounds
  EXPECT_EQ(slotOf(e, kHigh)->volume, 0);

  // While the timer runs only the first draw happens.
  const int32_t revs = sound.revs;
  s.critical32(100);
  const int32_t boost2 = static_cast<int32_t>(s.critical32(20)) * 4096;
  engineTick(v, e);
  EXPECT_EQ(sound.revs, revs + boost2 + kFactors[0] * 409);

  // A healthy car draws only for the revs.
  v.health = 80;
  sound.revs = 0;
  Streams h(seed);
  const int32_t boost3 = static_cast<int32_t>(h.critical32(20)) * 4096;
  engineTick(v, e);
  EXPECT_EQ(sound.revs, boost3 + kFactors[0] * 409);
}

TEST_F(VehicleSounds, EnteringACarOfAnotherBankStopsVehicleBankEventsEverywhere) {
  sound.vehicleBanks["carbnk1"].parse(testkit::sound_bank_bin({tone}));
  Sound::Entity& other = sound.vehicles[50];
  sound.addEvent(other, kVehicleBankEvent, 127, 1000, -1);
  sound.addEvent(other, kOneShot, 127, 1000, -1);
  Vehicle v = car(7, 2);  // record 1: bank type 1
  Sound::Entity& e = sound.vehicles[7];
  enter(v, e);
  EXPECT_EQ(sound.vehicleBankType, 1);
  EXPECT_EQ(sound.vehicleBank, &sound.vehicleBanks.at("carbnk1"));
  EXPECT_EQ(heldEvents(other, kVehicleBankEvent), 0);
  EXPECT_EQ(heldEvents(other, kOneShot), 1);

  // The same car's bank type changes: the model starts again.
  sound.addEvent(e, kVehicleBankEvent, 127, 1000, -1);
  sound.engineState = Sound::kEngineTopGear;
  sound.gear = 4;
  sound.revs = 5000;
  put(sound.tables.vehicleSounds[1].bytes, 12, 20, 4);  // carbnkgn, not loaded
  enter(v, e);
  EXPECT_EQ(sound.vehicleBankType, 20);
  EXPECT_EQ(sound.vehicleBank, nullptr);
  EXPECT_EQ(heldEvents(e, kVehicleBankEvent), 0);
  EXPECT_EQ(sound.engineState, Sound::kEngineRest);
  EXPECT_EQ(sound.gear, 0);
  EXPECT_EQ(sound.revs, 0);
}

TEST_F(VehicleSounds, EmergencyVehiclesHootRarelyAndNeverAtAWantedPlayer) {
  Vehicle police = car(5, 3);
  game->vehicles.push_back(police);
  const auto busy = [&] {
    return std::count_if(sound.hornChannels.begin(), sound.hornChannels.end(),
                         [](const Sound::HornChannel& c) { return c.step != -1; });
  };

  game->wanted.level = 2;  // wanted: silent, and nothing is drawn
  Streams s(3);
  sound.lastEmergencyHorn = nowMs() - 20000;
  sound.soundHorn(*game, police);
  EXPECT_FALSE(sound.vehicles.contains(5));
  EXPECT_EQ(busy(), 0);
  EXPECT_EQ(Rand16NonCritical(1000), s.noncritical(1000));

  game->wanted.crimeState = 2;  // the grace state counts as not wanted
  sound.lastEmergencyHorn = nowMs() - 10100;  // longer than 5000 + any draw
  sound.soundHorn(*game, police);
  ASSERT_TRUE(sound.vehicles.contains(5));
  const Sound::Slot& hoot = sound.vehicles.at(5).slots[0];
  EXPECT_EQ(hoot.event, kEmergencyHorn);
  EXPECT_EQ(hoot.volume, 60);
  EXPECT_EQ(hoot.range, 1000);
  EXPECT_EQ(busy(), 0);

  sound.lastEmergencyHorn = nowMs() - 4900;  // too soon for any draw: a pattern horn instead
  sound.soundHorn(*game, police);
  EXPECT_EQ(heldEvents(sound.vehicles.at(5), kEmergencyHorn), 1);
  EXPECT_EQ(busy(), 3);

  game->wanted.level = 0;
  sound.tables.hasHorns = false;  // tables without horns: nothing
  Vehicle other = car(6, 4);
  sound.soundHorn(*game, other);
  EXPECT_FALSE(sound.vehicles.contains(6));
}

TEST_F(VehicleSounds, HootingTrafficTakesEveryIdleChannelWhoseDelayIsOver) {
  Vehicle a = car(5);
  Vehicle b = car(6);
  Vehicle truck = car(7, 9);
  game->vehicleInfos[9].kind = 2;

  Streams s(11);
  sound.soundHorn(*game, truck);  // not a traffic kind
  for (const Sound::HornChannel& ch : sound.hornChannels) EXPECT_EQ(ch.step, -1);

  sound.soundHorn(*game, a);
  for (const Sound::HornChannel& ch : sound.hornChannels) {
    EXPECT_EQ(ch.vehicle, 5u);
    EXPECT_EQ(ch.step, 0);
    EXPECT_FALSE(ch.stepStarted);
    EXPECT_EQ(ch.delay, static_cast<int32_t>(s.noncritical(25)));
    EXPECT_EQ(ch.pattern, s.noncritical(5));
  }
  sound.soundHorn(*game, a);  // it already hoots
  sound.soundHorn(*game, b);  // no idle channel
  EXPECT_EQ(Rand16NonCritical(1000), s.noncritical(1000));

  for (Sound::HornChannel& ch : sound.hornChannels) ch.step = -1;
  sound.hornChannels[0].delay = 1;
  sound.hornChannels[1].delay = 0;
  sound.hornChannels[2].step = 1;  // busy with another vehicle
  sound.soundHorn(*game, b);
  EXPECT_EQ(sound.hornChannels[0].delay, 0);
  EXPECT_EQ(sound.hornChannels[0].step, -1);
  EXPECT_EQ(sound.hornChannels[1].vehicle, 6u);
  EXPECT_EQ(sound.hornChannels[2].vehicle, 5u);
}

TEST_F(VehicleSounds, HornPatternsPlayStepByStep) {
  using Step = SoundTables::HornStep;
  // Pattern 0: a held step of 5 ticks, a short one of 2, then the end.
  sound.tables.hornPatterns[0] = {Step{0, 0, 5}, Step{1, 0, 2}, Step{2, 0, 1}, Step{0, 0, 9}};
  // Pattern 1: steps without duration end at once.
  sound.tables.hornPatterns[1] = {Step{1, 0, 0}, Step{1, 0, 1}, Step{1, 0, 0}, Step{1, 0, 0}};
  game->vehicles.push_back(car(5));
  game->vehicles.push_back(car(6));
  Sound::HornChannel& held = sound.hornChannels[0];
  held.step = 0;
  held.vehicle = 5;
  held.pattern = 5;  // taken mod 5: pattern 0
  Sound::HornChannel& quick = sound.hornChannels[1];
  quick.step = 0;
  quick.vehicle = 6;
  quick.pattern = 1;

  std::vector<int> heldVolumes;
  std::vector<int> heldSteps;
  std::vector<int> quickSteps;
  int shortHorns = 0;
  for (int tick = 0; tick < 10; ++tick) {
    sound.processHorns(*game);
    Sound::Entity& e = sound.vehicles.at(5);
    const Sound::Slot* h = slotOf(e, kHeldHorn);
    heldVolumes.push_back(h && h->refreshed ? h->volume : -1);
    if (h) {
      EXPECT_EQ(h->sample, kHeldHornSample);
    }
    if (const Sound::Slot* s = slotOf(e, kShortHorn)) {
      EXPECT_EQ(s->sample, kShortHornSample);
    }
    shortHorns = heldEvents(e, kShortHorn);
    heldSteps.push_back(held.step);
    quickSteps.push_back(quick.step);
    for (Sound::Slot& slot : e.slots) slot.refreshed = false;
  }
  EXPECT_EQ(heldVolumes, (std::vector<int>{50, 50, 33, 22, 11, -1, -1, -1, -1, -1}));
  EXPECT_EQ(heldSteps, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, -1, -1}));
  EXPECT_EQ(shortHorns, 1);
  EXPECT_EQ(held.vehicle, 0u);
  EXPECT_EQ(quickSteps, (std::vector<int>{1, 1, 2, 3, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(heldEvents(sound.vehicles.at(6), kShortHorn), 4);

  // A channel whose vehicle has gone, or whose model is unknown, falls idle.
  held.step = 0;
  held.vehicle = 99;
  quick.step = 0;
  quick.vehicle = 6;
  game->vehicles[1].model = 500;
  sound.processHorns(*game);
  EXPECT_EQ(held.step, -1);
  EXPECT_EQ(quick.step, -1);
  EXPECT_EQ(quick.vehicle, 0u);
}

TEST_F(VehicleSounds, TheUpdateGivesThePlayersCarTheEngineModelAndTrafficTheSimpleEngine) {
  game->vehicles.push_back(car(5, 1, 20000));
  Vehicle mine = car(6, 1, 20000);
  mine.driveFlags = Vehicle::kDriveOn;
  game->vehicles.push_back(mine);
  game->playerVehicle = 1;
  const std::vector<Started> started = startsIn(traced([&] {
    sound.update(*game);
    sound.update(*game);
  }));
  EXPECT_EQ(sound.playerCarId, 6u);
  EXPECT_EQ(sound.engineState, Sound::kEngineAccelerating);
  EXPECT_EQ(slotOf(sound.vehicles.at(5), kLow), nullptr);
  EXPECT_EQ(slotOf(sound.vehicles.at(6), kDrive), nullptr);
  std::vector<int> events;
  for (const Started& s : started) events.push_back(s.event);
  // The traffic car drives from the first tick; the layers of the player's
  // engine are silent until it revs.
  EXPECT_EQ(events, (std::vector<int>{kDrive, kLow, kHigh}));
  EXPECT_EQ(started[0].sample, kDriveSample);
  EXPECT_EQ(started[1].volume, 25 + kVolumeOffset);
}

}  // namespace
