// The model table: record layout, count against length, clamps, and the
// path through game.pak's directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/pak.h"
#include "testkit/pak_writer.h"
#include "testkit/synthetic_city.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"

namespace {

using testkit::Bytes;
using testkit::VehicleModelRecord;

// The order matters to the tests below, which expect index 0 to be named "Saloon", index 1 to have
// kind 1 and index 3 to be named "Patrol".
const std::vector<VehicleModelRecord> kSamples = {VehicleModelRecord::car(), VehicleModelRecord::bike(),
                                                  VehicleModelRecord::longVehicle(),
                                                  VehicleModelRecord::emergency()};

TEST(VehicleModels, RecordsReadAtTheirOffsets) {
  VehicleModelRecord r = VehicleModelRecord::longVehicle();
  // All 32 bytes are taken, so name() must stop at the field's end rather than look for a NUL past
  // it.
  r.name = std::string(32, 'N');  // fills the field, no terminator
  // The top bit is set to show sway values come back as unsigned, not sign-extended.
  r.sway = {1, 2, 3, 4, 5, 0x80000006};
  r.seatPos[3] = {-7, 8, -9};
  r.roofLightPos = {11, 12, 13};
  r.lightPos[1] = {21, 22, 23};
  r.soundClass = 17;
  // A negative hasHatch survives, so the field is read as signed.
  r.hasHatch = -3;
  std::vector<VehicleInfo> out;
  ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{r}), out));
  ASSERT_EQ(out.size(), 1u);
  const VehicleInfo& m = out[0];
  EXPECT_EQ(m.name(), std::string(32, 'N'));
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.halfSize[1], r.halfSize[1]);
  EXPECT_EQ(m.cg[2], r.cg[2]);
  EXPECT_EQ(m.rearAxleY, r.rearAxleY);
  EXPECT_EQ(m.engineBrake, r.engineBrake);
  // The gear count, top speed and flags checked here come from the longVehicle preset, not from
  // changes above.
  EXPECT_EQ(m.gearCount, 4);
  EXPECT_EQ(m.topSpeed, 65);
  EXPECT_EQ(m.mass, r.mass);
  EXPECT_EQ(m.rearStiffness, r.rearStiffness);
  EXPECT_EQ(m.steerFade, r.steerFade);
  EXPECT_EQ(m.maxRpm, r.maxRpm);
  EXPECT_EQ(m.sway[5], 0x80000006u);
  EXPECT_EQ(m.soundClass, 17);
  EXPECT_EQ(m.flags, 0x0002);
  EXPECT_EQ(m.hasDoor[1], 2);
  EXPECT_EQ(m.doorPos[1][1], r.doorPos[1][1]);
  EXPECT_EQ(m.roofLightPos[2], 13);
  EXPECT_EQ(m.lightPos[1][0], 21);
  EXPECT_EQ(m.seatPos[3][2], -9);
  EXPECT_EQ(m.seatCount, 4u);
  EXPECT_EQ(m.hasHatch, -3);
}

TEST(VehicleModels, NameStopsAtTheFirstNul) {
  VehicleInfo info{};
  std::memcpy(info.nameBytes, "Cab\0junk", 8);
  EXPECT_EQ(info.name(), "Cab");
}

// An entry is a 4-byte count followed by 312-byte records, so the four samples take 4 + 4 × 312 =
// 1252 bytes; the count, not the length, decides how many records are read.
TEST(VehicleModels, CountAgainstLength) {
  const Bytes exact = testkit::vehicle_models_entry(kSamples);
  ASSERT_EQ(exact.size(), 4 + 312 * kSamples.size());
  Bytes longer = exact;
  // 311 extra bytes are less than one record and are ignored.
  longer.resize(exact.size() + 311, 0xAB);
  const Bytes shortByOne(exact.begin(), exact.end() - 1);
  const Bytes countZero = testkit::vehicle_models_entry(kSamples, 0);
  const Bytes countOnly = testkit::vehicle_models_entry({}, 0);
  const Bytes threeBytes(exact.begin(), exact.begin() + 3);
  // A count of 0xFFFFFFFF must be rejected rather than allowed to wrap the size check.
  const Bytes hugeCount = testkit::vehicle_models_entry(kSamples, 0xFFFFFFFF);

  struct Case {
    const char* name;
    const Bytes& entry;
    bool loads;
    size_t count;
  } cases[] = {
      {"exact", exact, true, 4},          {"trailing bytes", longer, true, 4}, {"one byte short", shortByOne, false, 0},
      {"count 0", countZero, true, 0},    {"count only", countOnly, true, 0},  {"no count", threeBytes, false, 0},
      {"huge count", hugeCount, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VehicleInfo> out(2);
    // On failure the parser must leave the vector as it was, and this marker proves it.
    out[0].kind = 77;  // marks what was there before
    EXPECT_EQ(ParseVehicleInfos(c.entry, out), c.loads);
    if (c.loads) {
      EXPECT_EQ(out.size(), c.count);
    } else {
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(out[0].kind, 77);
    }
  }
}

TEST(VehicleModels, SeatsAndMassClampedAtLoad) {
  struct Case {
    // Seats are clamped to 1..4 and mass to 1..0x7FFFFFFF, so a zero mass becomes 1 and any value
    // past the largest int32 becomes 0x7FFFFFFF.
    uint32_t seats, mass, wantSeats, wantMass;
  } cases[] = {
      {0, 0, 1, 1}, {1, 1, 1, 1}, {4, 0x7FFFFFFF, 4, 0x7FFFFFFF}, {5, 0x80000000, 4, 0x7FFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 4, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    VehicleModelRecord r = VehicleModelRecord::car();
    r.seatCount = c.seats;
    r.mass = c.mass;
    std::vector<VehicleInfo> out;
    ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{r}), out));
    EXPECT_EQ(out[0].seatCount, c.wantSeats) << c.seats;
    EXPECT_EQ(out[0].mass, c.wantMass) << c.mass;
  }
}

// game.pak with the directory naming `modelEntry` at slot 8.
std::string writePak(const testkit::TempDir& dir, const Bytes* models, size_t directorySize = 56) {
  testkit::PakWriter w;
  // The directory points slot 8 at entry 1, which holds the models, or an empty entry when models
  // is null.
  w.add_directory({{8, 1}}, directorySize);
  if (models) {
    w.add(*models);
  } else {
    w.add_empty();
  }
  const auto path = dir / "game.pak";
  w.write(path);
  return path.string();
}

TEST(VehicleModels, LoadsThroughTheDirectory) {
  testkit::TempDir dir;
  const Bytes entry = testkit::vehicle_models_entry(kSamples);
  Pak pak;
  // The loader must find the table through the directory slot, not by its position in the file.
  ASSERT_TRUE(pak.open(writePak(dir, &entry)));
  std::vector<VehicleInfo> out;
  ASSERT_TRUE(LoadVehicleInfos(pak, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].name(), "Saloon");
  EXPECT_EQ(out[1].kind, 1);
  EXPECT_EQ(out[3].name(), "Patrol");
}

TEST(VehicleModels, SyntheticCityCarriesTheSamples) {
  testkit::TempDir dir;
  testkit::SyntheticCity city;
  city.pak.write(dir / "game.pak");
  Pak pak;
  ASSERT_TRUE(pak.open((dir / "game.pak").string()));
  std::vector<VehicleInfo> out;
  ASSERT_TRUE(LoadVehicleInfos(pak, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].name(), "Citybus");
}

TEST(VehicleModels, FailsWithoutAReadableTable) {
  testkit::TempDir dir;
  // Page padding makes the entry 4096 bytes: room for 13 records, not 14.
  const Bytes tooMany = testkit::vehicle_models_entry(kSamples, 14);
  const Bytes fits = testkit::vehicle_models_entry(kSamples, 13);
  struct Case {
    const char* name;
    const Bytes* models;
    bool loads;
  } cases[] = {{"empty entry", nullptr, false}, {"count past the pages", &tooMany, false}, {"count within the pages", &fits, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pak pak;
    ASSERT_TRUE(pak.open(writePak(dir, c.models)));
    std::vector<VehicleInfo> out(1);
    EXPECT_EQ(LoadVehicleInfos(pak, out), c.loads);
    // A failed load leaves the one-element vector untouched.
    EXPECT_EQ(out.size(), c.loads ? 13u : 1u);
  }
  // A pak that was never opened must fail without reading anything.
  Pak closed;
  std::vector<VehicleInfo> out;
  EXPECT_FALSE(LoadVehicleInfos(closed, out));
}

}  // namespace
