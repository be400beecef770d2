#include "population/peds.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/data_folder.h"
#include "testkit/population_writer.h"

using testkit::Bytes;
using testkit::PedTypeRecord;

namespace {

TEST(PedTypes, LoadFromTheArchiveAndLookUpByTypeAndSubType) {
  testkit::DataFolder data;
  testkit::add_city_population(data, testkit::CityPopulation::sample());
  data.write();
  Pedestrians peds;
  ASSERT_TRUE(peds.init(data.dir()));
  ASSERT_EQ(peds.records.size(), 3u);
  ASSERT_EQ(peds.firstRecord.size(), 20u);
  EXPECT_EQ(peds.firstRecord[1], 0);
  EXPECT_EQ(peds.firstRecord[10], 2);

  const Pedestrians::Record* worker = peds.record(1, 1);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker, &peds.records[1]);
  ASSERT_EQ(worker->reactions.size(), 1u);
  EXPECT_EQ(worker->reactions[0].chance, 100);
  EXPECT_EQ(worker->reactions[0].reaction, 1);
  EXPECT_EQ(worker->reactions[0].stimulus, 9);

  const Pedestrians::Record* cop = peds.record(10, 0);
  ASSERT_NE(cop, nullptr);
  EXPECT_EQ(cop->weaponA, 1);
  EXPECT_EQ(cop->chanceA, 100);
  EXPECT_EQ(cop->weaponB, 255);
  EXPECT_EQ(cop->ignores[0], 0x03);
  EXPECT_EQ(cop->notices[0], 0);

  // Sub type 2 of type 1 is the cop's slot; a type beyond 19 or negative
  // arguments name nothing.
  EXPECT_EQ(peds.record(1, 2), nullptr);
  EXPECT_EQ(peds.record(10, 1), nullptr);
  EXPECT_EQ(peds.record(20, 0), nullptr);
  EXPECT_EQ(peds.record(-1, 0), nullptr);
  EXPECT_EQ(peds.record(1, -1), nullptr);
}

TEST(PedTypes, RecordFieldsFromTheirBytes) {
  PedTypeRecord r{.type = 13, .sub_type = 0, .reactions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  r.ignores = {1, 2, 3, 4, 5, 6, 0x80};
  r.notices = {0xFF, 0, 0, 0, 0, 0, 1};
  r.weapon_a = 7, r.weapon_b = 8, r.chance_a = 30, r.chance_b = 40;
  r.variant_a = 2, r.variant_b = 3, r.fixed_skin2 = 5, r.fixed_skin = 6, r.drops_weapon = 9;
  testkit::PedInfo info = testkit::PedInfo::grouped({r});
  info.first_record[13] = 0x10000;  // only the low 16 bits count
  Pedestrians peds;
  ASSERT_TRUE(peds.parseInfo(testkit::pedinfo_bin(info)));
  const Pedestrians::Record* got = peds.record(13, 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->reactions.size(), 3u);
  EXPECT_EQ(got->reactions[2].stimulus, 9);
  EXPECT_EQ(got->ignores, r.ignores);
  EXPECT_EQ(got->notices, r.notices);
  EXPECT_EQ(got->weaponA, 7);
  EXPECT_EQ(got->weaponB, 8);
  EXPECT_EQ(got->chanceA, 30);
  EXPECT_EQ(got->chanceB, 40);
  EXPECT_EQ(got->variantA, 2);
  EXPECT_EQ(got->variantB, 3);
  EXPECT_EQ(got->fixedSkin2, 5);
  EXPECT_EQ(got->fixedSkin, 6);
  EXPECT_TRUE(got->dropsWeapon);
}

// The header with a record table offset, then the records and `extra` zero
// bytes (the records start at the offset when it lies in the file).
Bytes pedinfo(uint32_t table, std::vector<std::array<uint8_t, 32>> records, size_t extra = 0) {
  testkit::ByteWriter w;
  w.u32(0).u32(table);
  for (int i = 0; i < 20; ++i) w.u32(0);
  if (!records.empty()) w.zeros(table - w.size());
  for (const auto& r : records) w.bytes(r);
  w.zeros(extra);
  return w.take();
}

std::array<uint8_t, 32> rawRecord(uint8_t type, uint8_t sub, uint32_t ignores, uint32_t notices, uint32_t rules,
                                  uint8_t ruleCount) {
  testkit::ByteWriter w;
  w.u32(ignores).u32(notices).u32(rules).u8(ruleCount).u8(type).u8(sub).zeros(17);
  std::array<uint8_t, 32> out{};
  std::copy(w.data().begin(), w.data().end(), out.begin());
  return out;
}

TEST(PedTypes, ShortFilesAndEmptyTablesFail) {
  Pedestrians peds;
  EXPECT_FALSE(peds.parseInfo(Bytes(87, 0)));
  EXPECT_TRUE(peds.firstRecord.empty());
  // 88 bytes with the table at 88: the first-record table and no record.
  EXPECT_FALSE(peds.parseInfo(pedinfo(88, {})));
  EXPECT_EQ(peds.firstRecord.size(), 20u);
  EXPECT_TRUE(peds.records.empty());
  EXPECT_FALSE(peds.parseInfo(pedinfo(0xFFFFFFF0u, {}, 64)));  // table far past the end
  // 31 bytes of a record are no record.
  Bytes cut = pedinfo(88, {rawRecord(0, 0, 0, 0, 0, 0)});
  cut.pop_back();
  EXPECT_FALSE(peds.parseInfo(cut));

  testkit::DataFolder data;
  data.wad_entry("other.bin", "x");
  data.write();
  peds.records.resize(2);
  EXPECT_FALSE(peds.init(data.dir()));
  EXPECT_TRUE(peds.records.empty());
}

// Sets are copied only whole; reaction entries while they end in the file.
TEST(PedTypes, SetsAndReactionListsOutsideTheFileAreCutOff) {
  const uint32_t size = 88 + 32 * 3 + 8;  // eight bytes after the records
  const uint32_t tail = 88 + 32 * 3;
  Bytes file = pedinfo(88,
                       {rawRecord(0, 0, tail + 1, tail, tail, 5),     // ignores whole, notices 1 short; 2 rules
                        rawRecord(0, 1, size, 0xFFFFFFFCu, tail + 2, 2),  // sets outside; 2 rules exactly
                        rawRecord(0, 2, 0, 4, 0xFFFFFFFFu, 255)},        // sets in the header; no rule
                       8);
  for (uint32_t i = 0; i < 8; ++i) file[tail + i] = uint8_t(0xA0 + i);
  ASSERT_EQ(file.size(), size);
  Pedestrians peds;
  ASSERT_TRUE(peds.parseInfo(file));
  ASSERT_EQ(peds.records.size(), 3u);

  const Pedestrians::Record& a = peds.records[0];
  EXPECT_EQ(a.ignores, (std::array<uint8_t, 7>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  EXPECT_EQ(a.notices, (std::array<uint8_t, 7>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
  ASSERT_EQ(a.reactions.size(), 2u);  // 8 bytes hold two whole entries of five
  EXPECT_EQ(a.reactions[1].chance, 0xA3);

  const Pedestrians::Record& b = peds.records[1];
  EXPECT_EQ(b.ignores, (std::array<uint8_t, 7>{}));
  EXPECT_EQ(b.notices, (std::array<uint8_t, 7>{}));
  EXPECT_EQ(b.reactions.size(), 2u);

  const Pedestrians::Record& c = peds.records[2];
  EXPECT_EQ(c.ignores[4], 88);  // bytes 4..7 hold the table offset
  EXPECT_TRUE(c.reactions.empty());
}

TEST(PedTypes, ARecordOutOfPlaceAnswersNone) {
  // Type 3's first record says sub type 1 where sub type 0 belongs.
  testkit::PedInfo info = testkit::PedInfo::grouped(
      {{.type = 3, .sub_type = 1, .reactions = {}}, {.type = 3, .sub_type = 1, .reactions = {}}});
  Pedestrians peds;
  ASSERT_TRUE(peds.parseInfo(testkit::pedinfo_bin(info)));
  EXPECT_EQ(peds.record(3, 0), nullptr);
  EXPECT_EQ(peds.record(3, 1), &peds.records[1]);
}

TEST(Pedestrians, FindByKeyAndCountTheLiving) {
  Pedestrians peds;
  EXPECT_EQ(peds.cap, 0);
  EXPECT_EQ(peds.density, 1.0f);
  EXPECT_EQ(peds.nextKey, 1);
  for (uint32_t key : {4u, 9u, 2u}) {
    Pedestrians::Ped p;
    p.key = key;
    peds.peds.push_back(p);
  }
  peds.peds[1].deathTicks = 0;
  EXPECT_EQ(peds.alive(), 2);
  ASSERT_NE(peds.find(9), nullptr);
  EXPECT_EQ(peds.find(9), &peds.peds[1]);
  EXPECT_EQ(peds.find(5), nullptr);
  const Pedestrians& constPeds = peds;
  EXPECT_EQ(constPeds.find(2), &peds.peds[2]);
}

}  // namespace
