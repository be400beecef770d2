/*
 * Loads the ped-type table from pedinfo.bin and answers lookups over it and over the live ped
 * list. init clears every store, reads the file through GameFs and passes the bytes to parseInfo.
 * parseInfo reads the per-type first-record indices from the header, then reads fixed-size records
 * from the table offset to the end of the file. Each record's sets and reaction list come from
 * file offsets the record holds; anything not wholly inside the file is left zero or cut short.
 * record adds a sub type to its type's first index and accepts the hit only when the stored type
 * and sub type match.
 */
#include "population/peds.h"

#include <algorithm>

#include "engine/gamefs.h"
#include "engine/le.h"
#include "vehicles/vehicle.h"

namespace {

// Indices sit 4 bytes apart from offset 8 and only their low 16 bits are read, so type 19 reads
// bytes 84..85 and all 20 fit inside 88 bytes.
constexpr size_t kHeaderSize = 88;  // u32, record table offset, 20 first-record indices
constexpr size_t kRecordSize = 32;
constexpr size_t kSetSize = 7;
constexpr size_t kRuleSize = 3;

// A 7-byte set at a file offset, all zero unless it lies wholly in the file.
std::array<uint8_t, kSetSize> readSet(std::span<const uint8_t> file, uint32_t offset) {
  std::array<uint8_t, kSetSize> set{};
  // The 64-bit sum keeps a huge offset from wrapping; with a 100-byte file, offset 93 is copied
  // and offset 94 stays all zero.
  if (uint64_t{offset} + kSetSize <= file.size()) std::copy_n(file.begin() + offset, kSetSize, set.begin());
  return set;
}

// The reaction list: entries while they end inside the file, at most `count`.
std::vector<Pedestrians::ReactionRule> readRules(std::span<const uint8_t> file, uint32_t offset, uint8_t count) {
  std::vector<Pedestrians::ReactionRule> rules;
  // Stops at `count` or at the first entry running past the end, so a count of 0 gives an empty
  // list.
  for (uint64_t at = offset; rules.size() < count && at + kRuleSize <= file.size(); at += kRuleSize) {
    rules.push_back({file[at], file[at + 1], file[at + 2]});
  }
  return rules;
}

// The first three words of the record are offsets into the whole file, not into the record.
Pedestrians::Record readRecord(std::span<const uint8_t> file, const uint8_t* p) {
  Pedestrians::Record r;
  r.ignores = readSet(file, le32(p));
  r.notices = readSet(file, le32(p + 4));
  r.reactions = readRules(file, le32(p + 8), p[12]);
  r.type = p[13];
  r.subType = p[14];
  r.weaponA = p[20];
  r.weaponB = p[21];
  r.chanceA = p[22];
  r.chanceB = p[23];
  r.variantA = p[25];
  r.variantB = p[26];
  // Byte 27 goes to fixedSkin2 and byte 28 to fixedSkin.
  r.fixedSkin2 = p[27];
  r.fixedSkin = p[28];
  r.dropsWeapon = p[29] != 0;
  return r;
}

}  // namespace

bool Pedestrians::init(const std::string& dataDir) {
  // A failed load still leaves no records and no peds from an earlier load.
  records.clear();
  firstRecord.clear();
  peds.clear();
  GameFs fs;
  if (!fs.open(dataDir)) return false;
  std::vector<uint8_t> bytes;
  if (!fs.read("pedinfo.bin", bytes)) return false;
  return parseInfo(bytes);
}

bool Pedestrians::parseInfo(std::span<const uint8_t> bytes) {
  records.clear();
  firstRecord.clear();
  if (bytes.size() < kHeaderSize) return false;
  for (int type = 0; type < kPopulationTypes; ++type) firstRecord.push_back(le16(bytes.data() + 8 + 4 * type));
  // An offset past the end reads no record, so parseInfo fails.
  const uint64_t table = le32(bytes.data() + 4);
  // A tail shorter than 32 bytes is dropped: 408 bytes with the table at 88 give 10 records.
  for (uint64_t at = table; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    records.push_back(readRecord(bytes, bytes.data() + at));
  }
  return !records.empty();
}

const Pedestrians::Record* Pedestrians::record(int type, int subType) const {
  if (type < 0 || size_t(type) >= firstRecord.size() || subType < 0) return nullptr;
  // With firstRecord[3] = 12, sub type 2 reads records[14], and only a record stored as type 3,
  // sub type 2 is returned.
  const size_t index = size_t(firstRecord[size_t(type)]) + size_t(subType);
  if (index >= records.size()) return nullptr;
  const Record& r = records[index];
  return r.type == type && r.subType == subType ? &r : nullptr;
}

Pedestrians::Ped* Pedestrians::find(uint32_t key) {
  // Linear scan in spawn order; the first ped with the key wins.
  auto it = std::find_if(peds.begin(), peds.end(), [key](const Ped& p) { return p.key == key; });
  return it == peds.end() ? nullptr : &*it;
}

const Pedestrians::Ped* Pedestrians::find(uint32_t key) const {
  auto it = std::find_if(peds.begin(), peds.end(), [key](const Ped& p) { return p.key == key; });
  return it == peds.end() ? nullptr : &*it;
}

Pedestrians::Ped* Pedestrians::driverOf(const Vehicle& vehicle) {
  if (vehicle.occupants[0] < 0) return nullptr;
  Ped* ped = find(uint32_t(vehicle.occupants[0]));
  // The vehicle's seat and the ped's own vehicle and seat must agree.
  return ped && ped->vehicle == vehicle.id && ped->seat == 0 ? ped : nullptr;
}

int Pedestrians::alive() const {
  // Only deathTicks below 0 counts as up.
  return int(std::count_if(peds.begin(), peds.end(), [](const Ped& p) { return p.deathTicks < 0; }));
}
