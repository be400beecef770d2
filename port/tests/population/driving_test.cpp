/*
 * Checks the driving table loader and the AI driving helpers that read it. Each table image is
 * built from DrivingPropsData by the test kit writer, written to a temporary directory and read
 * through DrivingProps::load. Other tests load the file that the table extractor pulls out of a
 * built fixture library, or the one that a sample city's data folder carries. The loaded tables
 * then feed AIDriving::constraints, DrivingData's steering, gas and speed limits,
 * AIDriving::towards and DrivingRecovery. Each is checked against hand-worked fixed-point figures,
 * where 4096 is one unit, full lock or full throttle.
 */
#include "population/driving.h"

#include <gtest/gtest.h>

#include <string>

#include "base/random.h"
#include "tables/extract_tables.h"
#include "testkit/data_folder.h"
#include "testkit/driving_props_writer.h"
#include "testkit/gamelib_variants.h"
#include "testkit/population_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

using testkit::DrivingPropsData;

namespace {

// Writes the table to a file of its own and loads it.
class PropsFile {
 public:
  // Writes the bytes under the fixed table name into this object's own directory and returns
  // whatever DrivingProps::load reports for that path.
  bool load(DrivingProps& props, const testkit::Bytes& bytes) {
    return props.load(dir_.write("driving_props.bin", bytes).string());
  }

 private:
  testkit::TempDir dir_;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; a failed load is reported, and the props are returned as they stand.
DrivingProps sampleProps() {
  DrivingProps props;
  PropsFile file;
  EXPECT_TRUE(file.load(props, testkit::driving_props_bin(DrivingPropsData::sample())));
  return props;
}

// A car at the origin facing +y (side axis +x), at rest.
Vehicle carFacingY() {
  Vehicle v;
  // Identity rows with 4096 as 1.0, so forward is +y and the side axis is +x; gear 1 with model 0
  // selects the first gear row, which the constraints test reads as gears[0][0].
  const int16_t orient[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(orient, orient + 9, v.orient);
  v.gear = 1;
  v.model = 0;
  // 0.6 × 4096 = 2457.6, truncated.
  v.maxSteer = 2457;  // 0.6 rad
  v.steerFade = 10;
  return v;
}

TEST(DrivingProps, LoadsTheSampleTableWithItsPursuitPart) {
  const DrivingProps props = sampleProps();
  const DrivingPropsData d = DrivingPropsData::sample();
  EXPECT_TRUE(props.loaded);
  EXPECT_TRUE(props.pursuitLoaded);
  // The gear table is flat, with 5 gears per model and 2 values per gear: model 1, gear 2 is row 1
  // × 5 + 1 = 6, and × 2 lands on its acceleration at index 12, which the getter scales by 4096.
  EXPECT_EQ(props.maxAcceleration(1, 2), d.gears[(1 * 5 + 1) * 2] * 4096);
  // Two reverse steer values per row: row 3 with true reads index 3 × 2 + 1.
  EXPECT_EQ(props.reverseSteer(3, true), d.reverseSteer[7]);
  int32_t offset[2];
  // Offsets come in x, y pairs, so entry 14 reads indices 28 and 29; the failing calls below show
  // the last valid index of each table: 14 offsets, next 29, remap 7, speed 4.
  ASSERT_TRUE(props.pursuitOffset(14, offset));
  EXPECT_EQ(offset[0], d.pursuitOffsets[28]);
  EXPECT_EQ(offset[1], d.pursuitOffsets[29]);
  EXPECT_EQ(props.pursuitNext(29), d.pursuitNext[29]);
  EXPECT_EQ(props.pursuitRemap(7), int64_t(d.pursuitRemap[7]));
  EXPECT_EQ(props.speedValue(4), 90u);
  EXPECT_FALSE(props.pursuitOffset(15, offset));
  EXPECT_EQ(props.pursuitNext(30), -1);
  EXPECT_EQ(props.pursuitRemap(8), -1);
  EXPECT_EQ(props.speedValue(5), 0u);
}

// The file that the Dizoda extracts from the test kit's game library.
TEST(DrivingProps, LoadsTheFileExtractedFromTheFixtureLibrary) {
  // The extracted table depends on building the fixture library, so the tool requirement comes
  // first.
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  auto files = dizoda::extract_tables(testkit::build_gamelib({"PLAUSIBLE_TABLES"}));
  ASSERT_TRUE(files.has_value()) << files.error();
  testkit::TempDir dir("zoq-driving");
  std::string path;
  // Only the entry named driving_props.bin is written; if the extractor gave none, path stays
  // empty and the next assert stops the test.
  for (const dizoda::TableFile& f : *files)
    if (f.name == "driving_props.bin") path = dir.write(f.name, f.bytes).string();
  ASSERT_FALSE(path.empty());
  DrivingProps props;
  ASSERT_TRUE(props.load(path));
  EXPECT_TRUE(props.loaded);
  EXPECT_TRUE(props.pursuitLoaded);
  int32_t offset[2];
  ASSERT_TRUE(props.pursuitOffset(14, offset));
  // The fixture's tables follow simple rules, such as offset 14 = (8, 12) units and next[i] = 7i
  // mod 15, so exact values can be checked.
  EXPECT_EQ(offset[0], 8 * 4096);
  EXPECT_EQ(offset[1], 12 * 4096);
  EXPECT_EQ(props.pursuitNext(29), (29 * 7) % 15);
  EXPECT_EQ(props.pursuitRemap(0), 14);
  EXPECT_EQ(props.speedValue(4), 90u);
}

// The table as the sample city's data folder carries it.
TEST(DrivingProps, LoadsFromTheSampleCity) {
  testkit::DataFolder data;
  testkit::add_city_population(data, testkit::CityPopulation::sample());
  DrivingProps props;
  EXPECT_TRUE(props.load(data.write().string() + "/driving_props.bin"));
  EXPECT_TRUE(props.loaded);
  EXPECT_TRUE(props.pursuitLoaded);
}

// A version 2 image is exactly kSizeV2 bytes and still loads, but without its pursuit part, so
// every pursuit getter gives its out-of-range answer: 0, −1 or false.
TEST(DrivingProps, VersionTwoHasNoPursuitPart) {
  DrivingPropsData d = DrivingPropsData::sample();
  d.version = 2;
  const testkit::Bytes bytes = testkit::driving_props_bin(d);
  ASSERT_EQ(bytes.size(), DrivingProps::kSizeV2);
  DrivingProps props;
  PropsFile file;
  EXPECT_TRUE(file.load(props, bytes));
  EXPECT_TRUE(props.loaded);
  EXPECT_FALSE(props.pursuitLoaded);
  EXPECT_EQ(props.speedValue(4), 0u);
  EXPECT_EQ(props.pursuitNext(0), -1);
  int32_t offset[2];
  EXPECT_FALSE(props.pursuitOffset(0, offset));
}

// Each case breaks one field or the byte image of a file marked with gears[0] = 99; a refused load
// clears both flags, and the 99 never reaching the earlier sample tables shows that they survive.
TEST(DrivingProps, RefusesInvalidFilesAndKeepsTheOldTables) {
  using Field = void (*)(DrivingPropsData&);
  using Byte = void (*)(testkit::Bytes&);
  struct Case {
    const char* name;
    Field field;
    Byte bytes;
  };
  // The cases pin the limits: offsets within ±409600 (100 units), next entries at most 14, remap
  // values within 32 bits, speed values at most 255, the exact size, and byte 7 of the magic
  // matching the version the size implies.
  const Case cases[] = {
      {"pursuit offset beyond 100 units", [](DrivingPropsData& d) { d.pursuitOffsets[5] = 409601; }, nullptr},
      {"pursuit offset below -100 units", [](DrivingPropsData& d) { d.pursuitOffsets[0] = -409601; }, nullptr},
      {"next entry above 14", [](DrivingPropsData& d) { d.pursuitNext[29] = 15; }, nullptr},
      {"remap entry with upper bits", [](DrivingPropsData& d) { d.pursuitRemap[3] = uint64_t{1} << 32; }, nullptr},
      {"speed value above 255", [](DrivingPropsData& d) { d.speedValues[2] = 256; }, nullptr},
      {"one byte more", nullptr, [](testkit::Bytes& b) { b.push_back(0); }},
      {"one byte less", nullptr, [](testkit::Bytes& b) { b.pop_back(); }},
      {"version 2 magic on a version 3 file", nullptr, [](testkit::Bytes& b) { b[7] = '2'; }},
      {"unknown magic", nullptr, [](testkit::Bytes& b) { b[7] = '4'; }},
      {"shorter than the magic", nullptr, [](testkit::Bytes& b) { b.resize(7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivingProps props = sampleProps();
    DrivingPropsData d = DrivingPropsData::sample();
    d.gears[0] = 99;
    if (c.field) c.field(d);
    testkit::Bytes bytes = testkit::driving_props_bin(d);
    if (c.bytes) c.bytes(bytes);
    PropsFile file;
    EXPECT_FALSE(file.load(props, bytes));
    EXPECT_FALSE(props.loaded);
    EXPECT_FALSE(props.pursuitLoaded);
    EXPECT_NE(props.gears[0][0][0], 99);
  }
  // A file that cannot be opened also fails and leaves loaded false.
  DrivingProps props = sampleProps();
  EXPECT_FALSE(props.load("/nonexistent/driving_props.bin"));
  EXPECT_FALSE(props.loaded);
}

TEST(DrivingProps, GearLookupFallsBackToTheEntryBefore) {
  DrivingPropsData d = DrivingPropsData::sample();
  // A row whose acceleration is 0 counts as empty, and lookup falls back to the row before it in
  // flat order; model 5 gear 1 sits right after model 4 gear 5.
  d.setGear(5, 1, 0, -3);     // empty: model 4 gear 5 stands in
  d.setGear(4, 5, 11, -17);
  d.setGear(0, 1, 0, -5);     // empty with nothing before it
  d.setGear(7, 2, 0, -5);     // empty, and so is the one before
  d.setGear(7, 1, 0, -5);
  d.setGear(9, 3, 12, 4);     // a deceleration stored positive is invalid
  DrivingProps props;
  PropsFile file;
  ASSERT_TRUE(file.load(props, testkit::driving_props_bin(d)));

  struct Case {
    int model, gear;
    bool valid;
    int32_t acceleration, deceleration;
  };
  // Where no usable row exists, either first in the table or with the row before also empty, the
  // lookup gives 4096 for both values; so the fallback goes back one row only. Decelerations are
  // stored negative and returned negated; a positive one returns false, yet its values are still
  // written.
  const Case cases[] = {
      {5, 1, true, 11 * 4096, 17 * 4096}, {0, 1, true, 4096, 4096}, {7, 2, true, 4096, 4096},
      {9, 3, false, 12 * 4096, -4 * 4096}, {4, 5, true, 11 * 4096, 17 * 4096},
  };
  for (const Case& c : cases) {
    int32_t a = -1, dec = -1;
    EXPECT_EQ(props.accelDecel(c.model, c.gear, a, dec), c.valid) << c.model << " " << c.gear;
    EXPECT_EQ(a, c.acceleration) << c.model << " " << c.gear;
    EXPECT_EQ(dec, c.deceleration) << c.model << " " << c.gear;
  }
  int32_t a = -1, dec = -1;
  // Model 103 and gear 6 are out of range; the call fails and leaves both outputs at −1.
  EXPECT_FALSE(props.accelDecel(103, 1, a, dec));
  EXPECT_FALSE(props.accelDecel(0, 6, a, dec));
  EXPECT_EQ(a, -1);
  EXPECT_EQ(dec, -1);
}

TEST(AIDriving, ConstraintsByGear) {
  const DrivingProps props = sampleProps();
  Vehicle v = carFacingY();
  DrivingConstraints c;
  // At rest: lock 2457 × 0x28BE63 >> 21 = 3128, turn lock 1228 × 0x28BE630 >> 24 = 3127.
  ASSERT_TRUE(AIDriving::constraints(v, props, c));
  EXPECT_EQ(c.steerLock, 3128);
  EXPECT_EQ(c.turnLock, 3127);
  EXPECT_EQ(c.acceleration, props.gears[0][0][0] * 4096);
  // The table's deceleration is negated here too, so c.deceleration comes out positive.
  EXPECT_EQ(c.deceleration, -props.gears[0][0][1] * 4096);

  // At 10 units/s: step ⌊⌊40960 × 0x3999 / 4096⌋ × 4096 / 6590⌋ = 91646;
  // (1228 × 4096 − 10 × 91646) >> 12 = 1004; 1004 × 0x28BE630 >> 24 = 2556.
  v.vel[1] = 40960;
  ASSERT_TRUE(AIDriving::constraints(v, props, c));
  EXPECT_EQ(c.turnLock, 2556);
  v.steerFade = 100;  // fades the lock to nothing
  ASSERT_TRUE(AIDriving::constraints(v, props, c));
  EXPECT_EQ(c.turnLock, 0);

  // Reverse and gear 0 are checked with other models, each giving its own figures.
  v.gear = -1;
  v.model = 8;
  ASSERT_TRUE(AIDriving::constraints(v, props, c));
  EXPECT_EQ(c.turnLock, 10010);
  EXPECT_EQ(c.acceleration, 85348);
  EXPECT_EQ(c.deceleration, 75415);
  v.gear = 0;
  v.model = 77;
  ASSERT_TRUE(AIDriving::constraints(v, props, c));
  EXPECT_EQ(c.acceleration, 143892);
  EXPECT_EQ(c.deceleration, 86413);

  // Without a loaded table the call fails and leaves c untouched, as the 5 shows; gear 6 fails
  // even with the sample table.
  DrivingProps unloaded;
  v.gear = 2;
  c = {};
  c.acceleration = 5;
  EXPECT_FALSE(AIDriving::constraints(v, unloaded, c));
  EXPECT_EQ(c.acceleration, 5);
  v.gear = 6;
  EXPECT_FALSE(AIDriving::constraints(v, props, c));
}

TEST(DrivingData, DirectionAngleAndSpeedToATarget) {
  Vehicle v = carFacingY();
  v.vel[1] = 40960;  // 10 units/s forward
  const int32_t target[3] = {3 * 4096, 4 * 4096, 99};
  // The target is a 3-4-5 triangle away, so distance is 5 units; side is the unit direction's x
  // part, 0.6 × 4096, and forwardSpeed is the velocity along +y.
  const DrivingData data(v, target, nullptr);
  // d = (2457, 3276); fwd = 3276; t = ⌊√(2^24 − 3276²)⌋ = 2458;
  // r = (2458 << 32) / 3276 >> 20 = 3073; ⌊atan(3073 / 4096) × 10430⌋ = 6713.
  EXPECT_EQ(data.distance, 5 * 4096);
  EXPECT_EQ(data.angle, 6713);
  EXPECT_EQ(data.side, 2457);
  EXPECT_EQ(data.forwardSpeed, 40960);

  // Mirrored to the left, and behind.
  const int32_t left[3] = {-3 * 4096, 4 * 4096, 0};
  EXPECT_EQ(DrivingData(v, left, nullptr).angle, -6713);
  // Behind, d.y rounds down to −3277: t = 2457, r = 3071, a = 6710, and the
  // angle is −32768 − a, negated on the left, as a 16-bit value.
  const int32_t behindRight[3] = {3 * 4096, -4 * 4096, 0};
  EXPECT_EQ(DrivingData(v, behindRight, nullptr).angle, int16_t(32768 - 6710));
  const int32_t behindLeft[3] = {-3 * 4096, -4 * 4096, 0};
  EXPECT_EQ(DrivingData(v, behindLeft, nullptr).angle, int16_t(6710 - 32768));
  const int32_t abeam[3] = {8 * 4096, 0, 0};
  // Straight to the right is a quarter turn, 0x4000, on the 16-bit circle where ±32768 is straight
  // behind.
  EXPECT_EQ(DrivingData(v, abeam, nullptr).angle, 0x4000);
  // On the spot: the direction is the forward axis.
  const int32_t here[3] = {0, 0, 0};
  // A zero offset gives distance 0 and angle 0 rather than an undefined direction.
  const DrivingData still(v, here, nullptr);
  EXPECT_EQ(still.distance, 0);
  EXPECT_EQ(still.angle, 0);
}

TEST(DrivingData, SteeringDeadZoneAndGasThresholds) {
  Vehicle v = carFacingY();
  const int32_t target[3] = {0, 4096, 0};
  DrivingData data(v, target, nullptr);
  DrivingConstraints c;
  c.steerLock = 1000;
  const struct {
    int16_t angle;
    int32_t steer;
  } steering[] = {{50, 0}, {-50, 0}, {51, 4}, {-51, -4}, {5000, 4096}, {-32768, -4096}};
  for (const auto& s : steering) {
    data.angle = s.angle;
    EXPECT_EQ(data.steering(c), s.steer) << s.angle;
  }
  // A zero lock steers nothing instead of dividing by it.
  c.steerLock = 0;
  EXPECT_EQ(data.steering(c), 0);

  // e = (wanted − forwardSpeed) × 30.
  c.acceleration = 4096;
  c.deceleration = 4096000;
  data.forwardSpeed = 0;
  const struct {
    int32_t wanted, gas;
  } gas[] = {
      {1365, 0},    // e = 40950
      {1366, 20},   // e = 40980: (20 << 32) / 4096 >> 20
      {100000, 3000},  // capped at maxThrottle
      {-6826, 0},   // e = −204780
      {-6827, -410},  // e = −204810: ((e − 204800) << 32) / 4096000 >> 20
      {-1000000, -4096},
  };
  for (const auto& g : gas) EXPECT_EQ(data.gas(c, g.wanted, 3000), g.gas) << g.wanted;
  // With zero acceleration and deceleration the gas is 0 whatever the speed error.
  c.acceleration = c.deceleration = 0;
  EXPECT_EQ(data.gas(c, 100000, 4096), 0);
  EXPECT_EQ(data.gas(c, -100000, 4096), 0);
}

TEST(DrivingData, SpeedLimitsForTurningAndBraking) {
  Vehicle v = carFacingY();
  const int32_t target[3] = {0, 20 * 4096, 0};
  DrivingData data(v, target, nullptr);
  DrivingConstraints c;
  c.turnLock = 1000;
  c.deceleration = 8 * 4096;
  // A small turn leaves the speed at the 0x80000 default, which is 128 units/s.
  data.angle = 20;  // q = (20 << 32) / 1000 = 85899345, not above 0x51FFFFF
  EXPECT_EQ(data.speedForSteering(c), 0x80000);
  EXPECT_EQ(data.timeToTurn(c), 81);  // (20 << 32) / 1000 >> 20
  data.angle = 8000;  // q = 34359738368 → q >> 21 = 16384; (81920 << 32) / 16384 >> 20 = 20480
  EXPECT_EQ(data.speedForSteering(c), 0x8000);  // raised to 8 units/s
  // Here a target 40 units away raises the limit to 40960, that is 10 units/s.
  data.distance = 40 * 4096;
  EXPECT_EQ(data.speedForSteering(c), 40960);
  // With no turn lock the limit falls back to the default and the time to turn is 0.
  c.turnLock = 0;
  EXPECT_EQ(data.speedForSteering(c), 0x80000);
  EXPECT_EQ(data.timeToTurn(c), 0);
}

// The speed from which braking over the distance still ends at the target's
// speed: ⌊√(⌊|v|⌋² + 2 × deceleration × distance)⌋.
TEST(DrivingData, BrakingSpeedEndsAtTheSpeedOfAMovingTarget) {
  const struct {
    const char* name;
    int32_t velocity[3];
    int32_t deceleration, distance;
    int32_t speed;
  } cases[] = {
      {"a still target", {0, 0, 0}, 8 * 4096, 40 * 4096, 103621},  // √10737418240
      {"1 unit/s", {0, 4096, 0}, 8 * 4096, 40 * 4096, 103702},  // √(16777216 + 10737418240)
      {"3 units/s", {0, 12288, 0}, 8 * 4096, 40 * 4096, 104347},  // √(150994944 + 10737418240)
      // 36.06 units/s from 10 units behind a point at 30 units/s.
      {"30 units/s ahead", {0, 122880, 0}, 20 * 4096, 10 * 4096, 147683},  // √(15099494400 + 6710886400)
      {"30 units/s towards", {0, -122880, 0}, 20 * 4096, 10 * 4096, 147683},
      {"at the point: its own speed", {12288, 16384, 0}, 20 * 4096, 0, 20480},
      {"|v| rounded down first", {4096, 4096, 4096}, 0, 0, 7094},  // ⌊4096√3⌋ = 7094
  };
  const Vehicle v = carFacingY();
  const int32_t target[3] = {0, 20 * 4096, 0};
  for (const auto& k : cases) {
    DrivingData data(v, target, k.velocity);
    // distance is overwritten, so only the deceleration, distance and the target's speed feed the
    // formula; the direction of the target velocity drops out, as the ahead and towards cases
    // agree.
    data.distance = k.distance;
    DrivingConstraints c;
    c.deceleration = k.deceleration;
    EXPECT_EQ(data.speedForDeceleration(c), k.speed) << k.name;
  }
}

TEST(AIDriving, TowardsSteersAndThrottlesToTheTarget) {
  const DrivingProps props = sampleProps();
  Vehicle v = carFacingY();
  const int32_t ahead[3] = {0, 60 * 4096, 0};
  // Straight ahead, at rest and wanting 20 units/s: no steer and full throttle.
  Vehicle::Controls c = AIDriving::towards(v, props, ahead, 20 * 4096, nullptr);
  EXPECT_EQ(c.steer, 0);
  EXPECT_EQ(c.throttle, 4096);
  EXPECT_EQ(c.handbrake, 0);

  const int32_t right[3] = {40 * 4096, 5 * 4096, 0};
  c = AIDriving::towards(v, props, right, 20 * 4096, nullptr);
  EXPECT_EQ(c.steer, 4096);
  const int32_t left[3] = {-40 * 4096, 5 * 4096, 0};
  EXPECT_EQ(AIDriving::towards(v, props, left, 20 * 4096, nullptr).steer, -4096);

  // Too fast for the wanted speed: brake.
  v.vel[1] = 30 * 4096;
  c = AIDriving::towards(v, props, ahead, 5 * 4096, nullptr);
  EXPECT_EQ(c.throttle, -4096);

  DrivingProps unloaded;
  c = AIDriving::towards(v, unloaded, right, 20 * 4096, nullptr);
  EXPECT_EQ(c.steer, 0);
  EXPECT_EQ(c.throttle, 0);
  // Unloaded tables give zero controls in forward gear, yet reverse still steers.
  v.gear = -1;  // reverse needs no table
  EXPECT_NE(AIDriving::towards(v, unloaded, right, 20 * 4096, nullptr).steer, 0);
}

TEST(DrivingRecovery, FirstRecoveryReversesThenSwingsForward) {
  // Target to the right, so the recovery is not mirrored and the reverse steer is negated, unlike
  // the mirrored case in the next test.
  const DrivingProps props = sampleProps();  // times 150 and 200, switch 90 and 120
  Vehicle v = carFacingY();
  const int32_t target[3] = {4096, 4096, 0};  // to the right: no mirror
  const DrivingData data(v, target, nullptr);
  DrivingRecovery r;
  int reversing = 0, secondSteer = 0, forward = 0, ticks = 0;
  Vehicle::Controls c;
  while (r.update(v, props, data, true, c)) {
    ++ticks;
    if (c.throttle == -4096) {
      ++reversing;
      EXPECT_EQ(c.handbrake, 0);
      if (r.timer <= 90) {
        ++secondSteer;
        EXPECT_EQ(c.steer, -props.reverseSteer(0, true));
      } else {
        EXPECT_EQ(c.steer, -props.reverseSteer(0, false));
      }
    } else {
      ++forward;
      EXPECT_EQ(c.throttle, 4096);
      EXPECT_EQ(c.steer, 0);
      EXPECT_EQ(c.handbrake, 1);
    }
    ASSERT_LT(ticks, 1000);
  }
  EXPECT_EQ(ticks, 149);
  // After the start, the timer counts down: reversing over 149..61, with the row's second steer
  // value once the timer is at most the switch time 90 (30 ticks), then 60 ticks of full throttle
  // with the handbrake; the end sets attempts 1 and cooldown 800.
  EXPECT_EQ(reversing, 89);  // timer 149 .. 61
  EXPECT_EQ(secondSteer, 30);
  EXPECT_EQ(forward, 60);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(r.attempts, 1);
  EXPECT_EQ(r.cooldown, 800);

  // Reversing fast enough: no more throttle back.
  EXPECT_TRUE(r.update(v, props, data, true, c));
  EXPECT_EQ(r.steerIndex, 1);
  EXPECT_EQ(r.timer, 199);
  // Already reversing at −60000, so the throttle back is dropped.
  v.vel[1] = -60000;
  EXPECT_TRUE(r.update(v, props, data, true, c));
  EXPECT_EQ(c.throttle, 0);
  // Free again: the running recovery goes on; after it the cool-down clears
  // the count.
  EXPECT_TRUE(r.update(v, props, data, false, c));
  EXPECT_EQ(r.timer, 197);
}

TEST(DrivingRecovery, ThirdRecoveryDrawsItsLengthAndRow) {
  const DrivingProps props = sampleProps();
  Vehicle v = carFacingY();
  const int32_t target[3] = {-4096, 4096, 0};  // to the left: mirrored
  const DrivingData data(v, target, nullptr);
  // Re-seeding replays the draws in order, length from 100 and then row from 7, so the test can
  // predict the third recovery: 10000 ticks plus the length, a switch at 10000, and rows from 2
  // on.
  for (unsigned seed = 0; seed < 20; ++seed) {
    RandInit(seed);
    const unsigned length = Rand16Critical(100);
    const unsigned row = Rand16Critical(7);
    RandInit(seed);
    DrivingRecovery r;
    r.attempts = 2;
    Vehicle::Controls c;
    ASSERT_TRUE(r.update(v, props, data, true, c));
    EXPECT_EQ(r.timer, 10000 + length - 1);
    EXPECT_EQ(r.steerIndex, 2 + row);
    EXPECT_EQ(r.switchTime, 10000);
    EXPECT_EQ(r.mirror, 1);
    EXPECT_EQ(r.attempts, 3);
    // Mirrored because the target is to the left, so the steer is not negated.
    EXPECT_EQ(c.steer, props.reverseSteer(2 + row, r.timer <= 10000));
  }
}

TEST(DrivingRecovery, CooldownClearsTheAttemptsAndNothingStartsUnloaded) {
  const DrivingProps props = sampleProps();
  Vehicle v = carFacingY();
  const int32_t target[3] = {4096, 4096, 0};
  const DrivingData data(v, target, nullptr);
  DrivingRecovery r;
  // The cooldown counts down on updates that are not stuck and clears the attempts when it reaches
  // 0, on the second call from 2.
  r.attempts = 1;
  r.cooldown = 2;
  Vehicle::Controls c;
  EXPECT_FALSE(r.update(v, props, data, false, c));
  EXPECT_EQ(r.attempts, 1);
  EXPECT_FALSE(r.update(v, props, data, false, c));
  EXPECT_EQ(r.attempts, 0);

  DrivingProps unloaded;
  // Without loaded tables no recovery starts, even when stuck.
  EXPECT_FALSE(r.update(v, unloaded, data, true, c));
  EXPECT_EQ(r.active, 0);
}

}  // namespace
