/*
 * Reads the small binary table files into fixed-layout records and commits each one only after it
 * has been fully read and range-checked. openTable turns a whole file into an in-memory stream.
 * readMagic and readBlock pull exact-length blocks from it into one byte buffer, which a Cursor
 * then decodes in file order into a temporary record. The checks run on that temporary, and a
 * plain assignment or vector moves publish it. Each loader's Cursor calls must consume the bytes
 * in the same order and sizes as its reads appended them, because Cursor does no bounds checking
 * of its own.
 */
#include "engine/lookups.h"

#include <algorithm>
#include <initializer_list>
#include <istream>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/datafile.h"

namespace {

// The largest valid table (4096 zones and 256 profiles) is about 172 KiB;
// anything far beyond that is refused without being read.
constexpr uint64_t kMaxTableFileSize = 1u << 20;

// The 8 magic bytes as one little-endian value, NUL padding included.
constexpr uint64_t tableMagic(std::string_view text) {
  // Byte i of the text lands in bits 8i..8i+7, matching readMagic's assembly. A text shorter than
  // 8 leaves its high bytes zero, which matches NUL padding in the file. For "ZOQSND2", the top
  // byte is 0.
  uint64_t v = 0;
  for (size_t i = 0; i < text.size() && i < 8; ++i) v |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
  return v;
}

using Block = std::vector<uint8_t>;

// One read of exactly n bytes appended to out; false when fewer arrive.
bool readBlock(std::istream& in, Block& out, size_t n) {
  // The buffer grows before the read, so on a short read it keeps zero bytes past what arrived.
  // The false result makes every caller abandon the load before that buffer is decoded.
  const size_t at = out.size();
  out.resize(at + n);
  in.read(reinterpret_cast<char*>(out.data() + at), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in.gcount()) == n;
}

// Stops at the first short block; the blocks read before it stay appended to out.
bool readBlocks(std::istream& in, Block& out, std::initializer_list<size_t> sizes) {
  for (size_t n : sizes)
    if (!readBlock(in, out, n)) return false;
  return true;
}

// A short file gives nullopt, and nullopt compares unequal to every tableMagic value, so the
// callers' != test rejects it without a separate check.
std::optional<uint64_t> readMagic(std::istream& in) {
  Block bytes;
  if (!readBlock(in, bytes, 8)) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= uint64_t{bytes[i]} << (8 * i);
  return v;
}

// Assembles the four bytes low byte first, the same as Cursor::u32.
std::optional<uint32_t> readU32(std::istream& in) {
  Block bytes;
  if (!readBlock(in, bytes, 4)) return std::nullopt;
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Nothing may follow the last block.
bool atEndOfFile(std::istream& in) { return in.peek() == std::char_traits<char>::eof(); }

// Sequential little-endian decoding of blocks already read in full.
class Cursor {
 public:
  // Holds only a pointer into the block, so the block must outlive the cursor and hold every byte
  // that will be decoded.
  explicit Cursor(const Block& bytes) : p_(bytes.data()) {}

  uint8_t u8() { return *p_++; }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16() {
    // The low byte is read in its own statement because the order of evaluation of the two u8()
    // calls in one expression is unspecified. Without that, the bytes could be swapped.
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | u8() << 8);
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    // Same ordering reason as u16: the low half is consumed first.
    const uint32_t lo = u16();
    return lo | uint32_t{u16()} << 16;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() {
    // Same ordering reason again, giving a little-endian 64-bit value from two u32 reads.
    const uint64_t lo = u32();
    return lo | uint64_t{u32()} << 32;
  }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  template <size_t N>
  void copy(std::array<uint8_t, N>& out) {
    // Raw bytes, copied without any conversion.
    std::copy_n(p_, N, out.begin());
    p_ += N;
  }
  template <typename T, size_t N, typename F>
  void each(std::array<T, N>& out, F&& decode) {
    // decode runs once per element, in array order, each call advancing the shared cursor.
    for (T& v : out) v = decode(*this);
  }

 private:
  const uint8_t* p_;
};

template <typename T, size_t N, typename Pred>
bool allOf(const std::array<T, N>& values, Pred&& ok) {
  return std::all_of(values.begin(), values.end(), ok);
}

// Takes int64 so that uint32 counts and int32 fields compare without wrapping. For example, a
// count of 4294967295 stays positive instead of becoming -1.
bool inRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

}  // namespace

std::istringstream openTable(const std::string& path) {
  std::string bytes;
  DataFile file;
  // A file above the 1 MiB cap is never read and yields an empty stream, so readMagic fails
  // exactly as it would for a missing file.
  if (file.open(path) && file.size() <= kMaxTableFileSize) {
    bytes.resize(static_cast<size_t>(file.size()));
    // Shrinks to the count actually read, so a short read gives a shorter stream, and the exact
    // block reads then reject it.
    bytes.resize(static_cast<size_t>(file.read(bytes.data(), bytes.size())));
  }
  return std::istringstream(std::move(bytes), std::ios::in | std::ios::binary);
}

// ---- gameplay_tables.bin --------------------------------------------------

GameplayTables g_gameplayTables;

const GameplayTables* TheGameplayTables() { return &g_gameplayTables; }

bool LoadGameplayTables(const std::string& dataDir) {
  return g_gameplayTables.load(dataDir + "/gameplay_tables.bin");
}

bool GameplayTables::load(const std::string& path) {
  *this = GameplayTables{};
  auto in = openTable(path);
  if (readMagic(in) != tableMagic(GameplayTables::kMagic)) return false;
  Block bytes;
  // Block sizes follow the fields: 8 int64 make 64, 6 int32 make 24, 7 and 7 int8, two 52-byte
  // tables, 5 uint16 make 10, and 2 Offsets make 16. That totals 232, plus the 8 magic bytes gives
  // kFileSize of 240.
  if (!readBlocks(in, bytes, {64, 24, 7, 7, 52, 52, 10, 16}) || !atEndOfFile(in)) return false;

  GameplayTables t;
  Cursor c(bytes);
  c.each(t.gearFactors, [](Cursor& c) { return c.i64(); });
  c.each(t.gearCountFactors, [](Cursor& c) { return c.i32(); });
  c.each(t.laneRows, [](Cursor& c) { return c.i8(); });
  c.each(t.laneColumns, [](Cursor& c) { return c.i8(); });
  c.copy(t.laneTableA);
  c.copy(t.laneTableB);
  c.each(t.doorOpenLimits, [](Cursor& c) { return c.u16(); });
  // The braced initialiser guarantees left-to-right evaluation, so x is read before y.
  c.each(t.doorSideOffsets, [](Cursor& c) { return Offset{c.i32(), c.i32()}; });

  constexpr uint64_t kGearBound = uint64_t{1} << 35;
  // Accepts -2^35..2^35 through unsigned wraparound. For v = -2^35, the cast plus 2^35 wraps to 0
  // and passes. For v = 2^35 + 1, the sum is 2^36 + 1 and fails.
  if (!allOf(t.gearFactors, [](int64_t v) { return static_cast<uint64_t>(v) + kGearBound <= 2 * kGearBound; }))
    return false;
  if (!allOf(t.gearCountFactors, [](int32_t v) { return inRange(v, 1, 32768); })) return false;
  if (!allOf(t.doorOpenLimits, [](uint16_t v) { return v <= 4096; })) return false;

  *this = t;
  return true;
}

uint8_t GameplayTables::laneLookup(uint32_t posIndex, uint32_t offIndex, int32_t lane, bool useTableA) const {
  if (posIndex > 6 || offIndex > 6) return 0;
  // Computed in int64 so the int8 table values plus an arbitrary int32 lane cannot overflow. For
  // example, column 2, row 3 and lane 1 give 2 + 4 × 4 = 18.
  const int64_t index = int64_t{laneColumns[offIndex]} + 4 * (int64_t{laneRows[posIndex]} + lane);
  if (index < 0 || index > 51) return 0;
  return (useTableA ? laneTableA : laneTableB)[static_cast<size_t>(index)];
}

// ---- sound_tables.bin -----------------------------------------------------

bool SoundTables::load(const std::string& path) {
  *this = SoundTables{};
  auto in = openTable(path);
  const auto magic = readMagic(in);
  // An unknown or unreadable magic gives version 0 and the load is refused.
  const int version = magic == tableMagic("ZOQSND2")   ? 2
                      : magic == tableMagic("ZOQSND3") ? 3
                      : magic == tableMagic("ZOQSND4") ? 4
                                                       : 0;
  if (version == 0) return false;
  Block bytes;
  // Sizes: 156 events × 16 = 2496, 20 vehicle sounds × 48 = 960, three crash lists of 3 uint32 =
  // 12 each, 16 carried bytes, and 57 prop sounds × 4 = 228.
  if (!readBlocks(in, bytes, {2496, 960, 12, 12, 12, 16, 228})) return false;
  // Version 3 adds 5 × 4 horn steps of 4 bytes (80) and then 4 horn volumes. Version 4 also adds 2
  // × 10 uint16 grunts (40), read next.
  if (version >= 3 && !readBlocks(in, bytes, {80, 4})) return false;
  if (version == 4 && !readBlock(in, bytes, 40)) return false;
  if (!atEndOfFile(in)) return false;

  SoundTables t;
  Cursor c(bytes);
  for (Event& e : t.events) c.copy(e.bytes);
  for (VehicleSound& s : t.vehicleSounds) c.copy(s.bytes);
  for (auto& list : t.crashEvents) c.each(list, [](Cursor& c) { return c.u32(); });
  c.copy(t.carried);
  c.each(t.propSounds, [](Cursor& c) {
    PropSound s;
    s.sample = c.u16();
    s.volume = c.u8();
    s.extra = c.u8();
    return s;
  });
  // The flags come from the version, not from the data, so a version 2 file leaves the horn and
  // grunt arrays zero.
  t.hasHorns = version >= 3;
  t.hasGrunts = version == 4;
  if (t.hasHorns) {
    for (auto& pattern : t.hornPatterns)
      c.each(pattern, [](Cursor& c) {
        HornStep s;
        s.kind = c.u8();
        s.extra = c.u8();
        s.duration = c.u16();
        return s;
      });
    c.copy(t.hornVolumes);
  }
  if (t.hasGrunts)
    for (auto& set : t.fightGrunts) c.each(set, [](Cursor& c) { return c.u16(); });

  if (!allOf(t.propSounds, [](const PropSound& s) { return s.volume <= 127; })) return false;
  if (!allOf(t.events, [](const Event& e) {
        return e.source() <= 3 && (e.playMode() == 1 || e.playMode() == 2) && e.pan() >= -1;
      }))
    return false;
  if (!allOf(t.vehicleSounds, [](const VehicleSound& s) { return s.u32(12) <= 24 && s.i8(16) >= 0 && s.u8(17) <= 6; }))
    return false;
  // Each crash entry must index the events array.
  for (const auto& list : t.crashEvents)
    if (!allOf(list, [](uint32_t e) { return e < kEvents; })) return false;

  *this = t;
  return true;
}

// ---- ped_comments.bin -----------------------------------------------------

bool PedCommentTables::load(const std::string& path) {
  *this = PedCommentTables{};
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQPEDV1")) return false;
  Block bytes;
  // Sizes: 2 sets × 26 ranges × 8 = 416, 26 kinds × 32 = 832, then 2 and 4 uint32 recent entries.
  if (!readBlocks(in, bytes, {416, 832, 8, 16}) || !atEndOfFile(in)) return false;

  PedCommentTables t;
  Cursor c(bytes);
  // The braced initialiser reads first before count.
  for (auto& set : t.sampleRanges) c.each(set, [](Cursor& c) { return SampleRange{c.i32(), c.i32()}; });
  c.each(t.kinds, [](Cursor& c) {
    Kind k;
    k.leastSinceLast = c.u32();
    k.randomDelay = c.u32();
    k.leastBeforeRepeat = c.u32();
    k.field12 = c.u32();
    k.fixedDelay = c.u32();
    k.field20 = c.u32();
    k.nextUse = c.u64();
    return k;
  });
  c.each(t.recentShort, [](Cursor& c) { return c.u32(); });
  c.each(t.recentLong, [](Cursor& c) { return c.u32(); });

  for (const auto& set : t.sampleRanges)
    if (!allOf(set, [](const SampleRange& r) {
          // The range must end by 65536. For example, first 65535 allows count 0 or 1, and first 0
          // allows up to 65536.
          return r.first >= 0 && r.count >= 0 && r.first <= 65535 && r.count <= 65536 - r.first;
        }))
      return false;

  // Set on the temporary, so the stored flag turns true only together with the committed data.
  t.loaded = true;
  *this = t;
  return true;
}

// ---- radio_tables.bin -----------------------------------------------------

namespace {

// A track name is a plain file name inside the radio's folder.
std::optional<std::string> trackName(const Block& field) {
  // The field must hold a NUL; the name is the bytes before the first one, and anything after it
  // is ignored.
  const auto nul = std::find(field.begin(), field.end(), uint8_t{0});
  if (nul == field.end()) return std::nullopt;
  std::string name(field.begin(), nul);
  if (name.find_first_of("/\\:") != std::string::npos || name == "..") return std::nullopt;
  return name;
}

}  // namespace

bool RadioTables::load(const std::string& path) {
  *this = RadioTables{};
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQRAD2")) return false;
  const auto stationCount = readU32(in);
  const auto trackCount = readU32(in);
  if (!stationCount || !trackCount) return false;
  // Counts must be 1..16 stations and 1..64 tracks before any sizes are derived from them.
  if (!inRange(*stationCount, 1, kMaxStations) || !inRange(*trackCount, 1, kMaxTracks)) return false;

  std::array<uint8_t, 10> newSettings{};
  Block bytes;
  // Settings and station entries share one buffer, so the cursor yields the 10 settings bytes
  // first and then 16 bytes per station.
  if (!readBlock(in, bytes, newSettings.size()) || !readBlock(in, bytes, 16 * size_t{*stationCount})) return false;
  Cursor c(bytes);
  c.copy(newSettings);
  std::vector<Station> newStations(*stationCount);
  for (Station& s : newStations) {
    s.spriteId = c.u32();
    s.firstTrack = c.i32();
    s.pdaTextId = c.u32();
    s.mainTextId = c.u32();
  }

  const int64_t tracks = *trackCount;
  // firstTrack is checked against the header's track count, since the names are read only after
  // this point.
  for (const Station& s : newStations)
    if (s.spriteId > 31 || s.firstTrack < 0 || s.firstTrack >= tracks || s.pdaTextId > 4095 || s.mainTextId > 4095)
      return false;
  if (!allOf(newSettings, [](uint8_t v) { return v <= 31; })) return false;

  std::vector<std::string> newNames;
  for (uint32_t i = 0; i < *trackCount; ++i) {
    Block field;
    // Each name occupies a fixed 40-byte field, read one at a time after the stations.
    if (!readBlock(in, field, kNameField)) return false;
    auto name = trackName(field);
    if (!name) return false;
    newNames.push_back(std::move(*name));
  }
  if (!atEndOfFile(in)) return false;

  stations = std::move(newStations);
  trackNames = std::move(newNames);
  settings = newSettings;
  return true;
}

// ---- wanted_tables.bin ----------------------------------------------------

bool WantedTables::load(const std::string& path) {
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQWANT1")) return false;
  Block bytes;
  // Sizes: 8 uint32 thresholds (32), 26 uint16 crime points (52), 13 uint32 crime codes (52), and
  // then 12 rows of 7 uint32 (28 each).
  if (!readBlocks(in, bytes, {32, 52, 52})) return false;
  for (int row = 0; row < 12; ++row)
    if (!readBlock(in, bytes, 28)) return false;
  if (!readBlock(in, bytes, 4) || !atEndOfFile(in)) return false;

  WantedTables t;
  Cursor c(bytes);
  c.each(t.levelThresholds, [](Cursor& c) { return c.u32(); });
  c.each(t.crimePoints, [](Cursor& c) { return c.u16(); });
  c.each(t.crimeCodes, [](Cursor& c) { return c.u32(); });
  for (auto& row : t.levelSettings) c.each(row, [](Cursor& c) { return c.u32(); });
  t.wantedExtra = c.u32();

  // Only the low 16 bits must strictly increase; the high bits are ignored. For example,
  // 0x00010005 followed by 0x00000006 passes because 5 < 6.
  for (size_t i = 1; i < t.levelThresholds.size(); ++i)
    if (static_cast<uint16_t>(t.levelThresholds[i]) <= static_cast<uint16_t>(t.levelThresholds[i - 1])) return false;
  if (!allOf(t.crimeCodes, [](uint32_t v) { return v <= 25; })) return false;
  if (!allOf(t.levelSettings[0], [](uint32_t v) { return v <= 50; })) return false;

  *this = t;
  return true;
}

// ---- population_tables.bin ------------------------------------------------

bool PopulationTables::load(const std::string& path) {
  zones.clear();
  profiles.clear();
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQZONE1")) return false;
  const auto zoneCount = readU32(in);
  const auto profileCount = readU32(in);
  if (!zoneCount || !profileCount) return false;
  if (!inRange(*zoneCount, 1, kMaxZones) || !inRange(*profileCount, 1, kMaxProfiles)) return false;

  std::vector<Zone> newZones(*zoneCount);
  std::vector<Profile> newProfiles(*profileCount);
  Block bytes;
  // A zone is 8 name bytes plus 8 int32 (40 bytes), and a profile is 12 int32 (48 bytes).
  if (!readBlock(in, bytes, 40 * newZones.size()) || !readBlock(in, bytes, 48 * newProfiles.size()) ||
      !atEndOfFile(in))
    return false;
  Cursor c(bytes);
  for (Zone& z : newZones) {
    // The 8 name bytes are copied as they are, so a name that fills all 8 has no terminating NUL.
    for (char& ch : z.name) ch = static_cast<char>(c.u8());
    z.period = c.i32();
    z.profile = c.i32();
    z.modelList = c.i32();
    z.makeup = c.i32();
    z.pedDensity = c.i32();
    z.carDensity = c.i32();
    z.dress = c.i32();
    z.flag = c.i32();
  }
  for (Profile& p : newProfiles) c.each(p, [](Cursor& c) { return c.i32(); });

  // A zone's profile index is checked against the number of profiles in this file.
  const int64_t profilesRead = *profileCount;
  for (const Zone& z : newZones)
    if (z.name[0] == '\0' || !inRange(z.period, 0, 1) || !inRange(z.profile, 0, profilesRead - 1) ||
        z.modelList < 0 || !inRange(z.makeup, 0, 7) || !inRange(z.pedDensity, 0, 255) || !inRange(z.carDensity, 0, 255))
      return false;
  for (const Profile& p : newProfiles)
    if (!allOf(p, [](int32_t v) { return inRange(v, 0, 255); })) return false;

  zones = std::move(newZones);
  profiles = std::move(newProfiles);
  return true;
}

// ---- weather_tables.bin ---------------------------------------------------

bool WeatherTables::load(const std::string& path) {
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQWTHR1")) return false;
  Block bytes;
  if (!readBlocks(in, bytes, {64, 20}) || !atEndOfFile(in)) return false;

  WeatherTables t;
  Cursor c(bytes);
  for (auto& row : t.transitions) c.copy(row);
  c.each(t.thunderSounds, [](Cursor& c) { return c.u32(); });

  for (const auto& row : t.transitions) {
    unsigned sum = 0;
    // Summed as unsigned, so eight bytes cannot overflow. A row of 50, 30 and 20 totals 100 and
    // passes; a row totalling 101 fails.
    for (uint8_t v : row) sum += v;
    if (sum > 100) return false;
  }
  if (!allOf(t.thunderSounds, [](uint32_t v) { return v <= 65535; })) return false;

  *this = t;
  return true;
}

// ---- weapon_tables.bin ----------------------------------------------------

bool WeaponTables::load(const std::string& path) {
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQWPN01")) return false;
  Block bytes;
  // Sizes: 28 records × 60 = 1680, 28 uint16 default ammo (56), and 3 uint32 shared values (12).
  if (!readBlocks(in, bytes, {1680, 56, 12}) || !atEndOfFile(in)) return false;

  WeaponTables t;
  Cursor c(bytes);
  for (WeaponRecord& r : t.weaponRecords) c.copy(r.bytes);
  c.each(t.defaultAmmo, [](Cursor& c) { return c.u16(); });
  c.each(t.weaponShared, [](Cursor& c) { return c.u32(); });

  if (!allOf(t.weaponShared, [](uint32_t v) { return inRange(v, 1, 127); })) return false;
  if (!allOf(t.weaponRecords, [](const WeaponRecord& r) {
        return r.u32(44) <= 10 && r.u32(8) <= 255 && r.i32(20) >= 0 && r.i32(24) >= 0;
      }))
    return false;

  *this = t;
  return true;
}

// ---- shard_tables.bin -----------------------------------------------------

namespace {

// Fills only the first n points; the caller has already limited n to kMaxPoints. Each point is
// four int16 read in x, y, u, v order.
bool readShardPoints(std::istream& in, std::array<ShardTables::Point, ShardTables::kMaxPoints>& out, uint32_t n) {
  Block bytes;
  if (!readBlock(in, bytes, 8 * size_t{n})) return false;
  Cursor c(bytes);
  for (uint32_t i = 0; i < n; ++i) out[i] = {c.i16(), c.i16(), c.i16(), c.i16()};
  return true;
}

}  // namespace

bool ShardTables::load(const std::string& path) {
  auto in = openTable(path);
  if (readMagic(in) != tableMagic("ZOQSHRD1")) return false;

  std::array<std::vector<Shard>, kVariants> newVariants;
  // The file is variable-length: for each of the 9 variants, a uint32 shard count, then for each
  // shard a uint32 point count followed by its start points and then its end points. A 3-point
  // shard takes 4 + 24 + 24 = 52 bytes.
  for (std::vector<Shard>& shards : newVariants) {
    const auto shardCount = readU32(in);
    if (!shardCount || !inRange(*shardCount, 1, kMaxShards)) return false;
    // Resizing default-constructs shards, so points beyond each count stay zero.
    shards.resize(*shardCount);
    for (Shard& shard : shards) {
      const auto points = readU32(in);
      if (!points || !inRange(*points, 1, kMaxPoints)) return false;
      if (!readShardPoints(in, shard.start, *points) || !readShardPoints(in, shard.end, *points)) return false;
      shard.count = *points;
    }
  }
  if (!atEndOfFile(in)) return false;

  // The record is replaced only after every variant and the end-of-file test succeeded.
  variants = std::move(newVariants);
  loaded = true;
  return true;
}

// ---- restart_tables.bin ---------------------------------------------------

bool RestartTables::load(const std::string& path) {
  hospital.clear();
  police.clear();
  auto in = openTable(path);
  const auto magic = readMagic(in);
  // Version 1 files carry only the hospital count; version 2 adds a police count directly after
  // it.
  const int version = magic == tableMagic("ZOQRESP1") ? 1 : magic == tableMagic("ZOQRESP2") ? 2 : 0;
  if (version == 0) return false;
  const auto hospitalCount = readU32(in);
  if (!hospitalCount || !inRange(*hospitalCount, 1, kMaxPoints)) return false;
  uint32_t policeCount = 0;
  if (version == 2) {
    const auto count = readU32(in);
    if (!count || !inRange(*count, 1, kMaxPoints)) return false;
    policeCount = *count;
  }

  std::vector<Point> newHospital(*hospitalCount);
  std::vector<Point> newPolice(policeCount);
  Block bytes;
  if (!readBlock(in, bytes, 16 * newHospital.size())) return false;
  // With no police points, no police block is read, which leaves police empty for version 1.
  if (policeCount != 0 && !readBlock(in, bytes, 16 * newPolice.size())) return false;
  if (!atEndOfFile(in)) return false;
  Cursor c(bytes);
  // Hospital points come first in the buffer, then police, each as x, y, z, heading.
  for (std::vector<Point>* list : {&newHospital, &newPolice})
    for (Point& p : *list) p = {c.i32(), c.i32(), c.i32(), c.i32()};

  // Each coordinate must lie within ±40960000 and each heading within -360..360, or the whole file
  // is rejected.
  constexpr int64_t kReach = 40960000;
  for (const std::vector<Point>* list : {&newHospital, &newPolice})
    for (const Point& p : *list)
      if (!inRange(p.x, -kReach, kReach) || !inRange(p.y, -kReach, kReach) || !inRange(p.z, -kReach, kReach) ||
          !inRange(p.heading, -360, 360))
        return false;

  hospital = std::move(newHospital);
  police = std::move(newPolice);
  return true;
}
