/*
 * Keeps the whole save as one fixed-size byte block, read and written little-endian at fixed
 * offsets, and moves it between that block, the live Game and the slot files. init loads two
 * packed tables, deletes leftover temporary files and fills the defaults. load picks a slot (for
 * -1, the later of the valid ones), copies stats out of the block, then restores money, health,
 * armour, weapons and clock into the game. saveCurrent runs the other way: it picks the target
 * slot from the flag bits, writes the header and game fields, copies the stats in and replaces the
 * file through a temporary. Mission states and flag bits are read and set in the block directly
 * between saves.
 */
#include "story/savegame.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "combat/weapons.h"
#include "engine/datafile.h"
#include "engine/filewrite.h"
#include "engine/le.h"
#include "engine/os_sdl.h"
#include "game/game.h"

namespace {

constexpr char kTablesMagic[8] = {'Z', 'O', 'Q', 'S', 'A', 'V', 'E', '1'};
// init accepts only a file of exactly this size that starts with the magic bytes.
constexpr size_t kTablesSize = 8 + 2 * SaveGame::kTableSize * 4;  // 216

constexpr uint64_t kDefaultFlags = 0x20C80A0552;
constexpr int32_t kDay = 0x18000;           // 24 hours in 1/4096 hour
constexpr int32_t kMaxMoney = 99'999'999;
constexpr int kSaveTimeFields = 6;
// Weapon types that no save carries, besides the sniper rifle and 24.
constexpr int kWeaponNeverSaved = 25;

// The 256-byte stats block must fit before the mission states, and those must end exactly where
// the one-shot bits begin.
static_assert(sizeof(Stats::Block) == 256 && SaveGame::kStats + 256 <= SaveGame::kMissionStates);
static_assert(SaveGame::kMissionStates + 4 * SaveGame::kMissionWords == SaveGame::kOneShotBits);

// Little-endian: value 0x1234 with bytes 2 stores 0x34, then 0x12.
void put(SaveGame::Block& block, int offset, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) block[size_t(offset + i)] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t i32At(const uint8_t* bytes, int offset) { return les32(bytes + offset); }

// The low 10 bits of each value, three to a 32-bit word.
void packTable(SaveGame::Block& block, int offset, const std::array<int32_t, SaveGame::kTableSize>& table) {
  // Each entry is ORed into the existing word, so this needs a zeroed area, as defaults gives it.
  // Entry 4 goes to the second word, bits 10 to 19, and each value is cut to 10 bits.
  for (int i = 0; i < SaveGame::kTableSize; ++i) {
    const int at = offset + (i / 3) * 4;
    const uint32_t word = le32(&block[size_t(at)]) | (static_cast<uint32_t>(table[size_t(i)]) & 0x3FF) << ((i % 3) * 10);
    put(block, at, word, 4);
  }
}

// Which of two headers holds the later save time: field by field, the first
// that differs decides; equal times give the first.
bool laterThan(const SaveGame::Header& a, const SaveGame::Header& b) {
  // The fields run year, month, day, hour, minute, second, so the first difference is the most
  // significant one.
  for (int f = 0; f < kSaveTimeFields; ++f) {
    const int32_t x = i32At(a.data(), SaveGame::kSaveTime + 4 * f);
    const int32_t y = i32At(b.data(), SaveGame::kSaveTime + 4 * f);
    if (x != y) return x > y;
  }
  return false;
}

// writeCode stores 0xFFFF as the ammo of melee weapons and the taser. Read signed, that is -1,
// which is nonzero, so they come back. A ranged weapon with 0 ammo is not restored.
bool keptByRestore(int type, int ammo) {
  if (type == kWeaponSniperRifle || type == kWeaponNoEffect || type == kWeaponNeverSaved || type == SaveGame::kNoWeapon) return false;
  // Types the weapon table does not know are dropped.
  return ammo != 0 && type >= 0 && type < kWeaponTypeCount;
}

}  // namespace

// localtime_r fills a local copy, so no shared static tm is touched. The year is made full and the
// month 1-based.
SaveTime SaveGame_LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// ---------------------------------------------------------------------------
// The block.

bool SaveGame::init(const std::string& dataDir) {
  // The tables change only when the file is present, exactly sized and starts with the magic.
  // Otherwise they keep their earlier values and init returns false, but the slot cleanup and the
  // defaults still run.
  std::vector<uint8_t> bytes;
  const bool ok = Data_ReadAll(dataDir + "/save_tables.bin", bytes) && bytes.size() == kTablesSize &&
                  std::memcmp(bytes.data(), kTablesMagic, sizeof kTablesMagic) == 0;
  if (ok) {
    for (int i = 0; i < kTableSize; ++i) {
      tableA[size_t(i)] = i32At(bytes.data(), 8 + 4 * i);
      tableB[size_t(i)] = i32At(bytes.data(), 8 + 4 * (kTableSize + i));
    }
  }
  // What a save killed mid-write left behind; the slot itself is whole.
  for (int n = 0; n < kSlots; ++n) OS_FileDelete(OS_AREA_DOCUMENTS, File_TemporaryFor(fileName(n)).c_str());
  loaded = false;
  autoLoadAllowed = true;
  slot = -1;
  defaults();
  return ok;
}

void SaveGame::defaults() {
  // Zeroing first is what packTable's OR relies on.
  block.fill(0);
  block[kHealth] = 127;
  put(block, 96, kFormat, 2);
  put(block, kFlags, kDefaultFlags, 8);
  put(block, 88, 5, 4);
  put(block, 92, 26, 2);
  put(block, 94, 34, 2);
  std::fill_n(block.begin() + 3101, 8, uint8_t{0x80});
  put(block, 2946, 945, 2);
  packTable(block, kTableA, tableA);
  packTable(block, kTableB, tableB);
}

// The save time comes from clock(), as six 32-bit fields. The version text is copied with its
// terminator.
void SaveGame::writeHeader() {
  std::fill_n(block.begin() + 24, 16, uint8_t{0});
  put(block, kFormatWord, kFormat, 2);
  put(block, kSizeWord, kBlockSize, 2);
  put(block, 4, 1326, 2);
  put(block, 6, 1486, 2);
  std::memcpy(&block[kVersionText], kVersion, std::strlen(kVersion) + 1);
  const SaveTime t = clock();
  const int32_t fields[kSaveTimeFields] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  for (int f = 0; f < kSaveTimeFields; ++f) put(block, kSaveTime + 4 * f, static_cast<uint32_t>(fields[f]), 4);
}

void SaveGame::writeCode(Game& game) {
  // Health is stored as 127 whatever the live value.
  block[kHealth] = 127;
  put(block, kMoney, static_cast<uint32_t>(game.money), 4);
  block[kArmour] = static_cast<uint8_t>(game.player.armour);
  for (int i = 0; i < kWeaponSlotCount; ++i) {
    // Each slot is emptied first. A slot with no weapon, with a type no save carries, or with a
    // gun out of ammo is left as kNoWeapon with 0 ammo.
    block[size_t(kWeaponTypes + i)] = kNoWeapon;
    put(block, kAmmo + 2 * i, 0, 2);
    const Weapon* weapon = game.weapons.slots[size_t(i)].get();
    if (!weapon) continue;
    const int type = weapon->type;
    const int ammo = weapon->ammo;
    if (type <= kWeaponLastMelee || type == kWeaponTaser) {
      block[size_t(kWeaponTypes + i)] = static_cast<uint8_t>(type);
      put(block, kAmmo + 2 * i, 0xFFFF, 2);
    } else if (type != kWeaponNoEffect && type != kWeaponNeverSaved && ammo != 0 && type != kWeaponSniperRifle) {
      block[size_t(kWeaponTypes + i)] = static_cast<uint8_t>(type);
      put(block, kAmmo + 2 * i, static_cast<uint16_t>(ammo), 2);
    }
  }
  // These are copies, so the live clock is unchanged while the file holds the time six hours on.
  int32_t time = game.world.cycle.time;
  int32_t weekday = game.world.cycle.weekday;
  SaveGame_SixHoursOn(time, weekday);
  put(block, kClock, static_cast<uint32_t>(time), 4);
  put(block, kWeekday, static_cast<uint32_t>(weekday), 4);
}

void SaveGame::restore(Game& game) {
  // A negative or oversized amount from the file gives nothing or the most.
  game.giveMoney(static_cast<unsigned>(std::clamp(i32At(block.data(), kMoney), 0, kMaxMoney)));
  game.player.health = block[kHealth];
  game.player.setArmour(block[kArmour]);
  for (int i = 0; i < kWeaponSlotCount; ++i) {
    // Read as a signed byte, so stored values above 127 turn negative and fail keptByRestore.
    const int type = static_cast<int8_t>(block[size_t(kWeaponTypes + i)]);
    const int ammo = les16(&block[size_t(kAmmo + 2 * i)]);
    if (keptByRestore(type, ammo)) game.giveWeapon(type, ammo, false);
  }
  // Taken as unsigned modulo one day, so any stored value lands in 0 to kDay-1.
  game.world.cycle.time = static_cast<int32_t>(le32(&block[kClock]) % static_cast<uint32_t>(kDay));
  game.world.cycle.weekday = std::clamp(i32At(block.data(), kWeekday), 0, 6);
}

// With apply, the default block is pushed into the game, and restore then gives no money.
void SaveGame::clearCurrentSaveData(Game& game, bool apply) {
  loaded = false;
  defaults();
  game.stats.block.fill(0);
  if (apply) restore(game);
}

// ---------------------------------------------------------------------------
// Slot files.

std::string SaveGame::fileName(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "savegame%d", slot);
  return name;
}

SaveGame::SlotState SaveGame::readHeader(int n, uint8_t* header, std::string* why) {
  void* file = nullptr;
  // Only ENOENT counts as Missing. Any other open failure is Unreadable, with the errno text put
  // in why when asked.
  if (OS_FileOpen(OS_AREA_DOCUMENTS, &file, fileName(n).c_str(), OS_ACCESS_READ) != OS_FILE_OK) {
    if (errno == ENOENT) return SlotState::Missing;
    if (why) *why = std::strerror(errno);
    return SlotState::Unreadable;
  }
  // A file cut short keeps its header but would load a new game's progress:
  // only a whole block is a save.
  Block whole = {};
  const int read = OS_FileRead(file, whole.data(), kBlockSize);
  if (read == OS_FILE_FAILED && why) *why = std::strerror(errno);
  OS_FileClose(file);
  if (read == OS_FILE_FAILED) return SlotState::Unreadable;
  std::copy_n(whole.begin(), kHeaderSize, header);
  // Valid needs the read to report OS_FILE_OK and both the format and size words to match.
  const bool valid =
      read == OS_FILE_OK && le16(header + kFormatWord) == kFormat && le16(header + kSizeWord) == kBlockSize;
  return valid ? SlotState::Valid : SlotState::Invalid;
}

bool SaveGame::slotHeader(int n, uint8_t* header) {
  // Sets slot even when the header proves invalid.
  slot = static_cast<int8_t>(n);
  return readHeader(n, header) == SlotState::Valid;
}

// No header check here. load with -1 relies on newerValidSlot, while an explicit slot is read as
// it is. The read result is ignored.
bool SaveGame::loadSlot(int n) {
  slot = static_cast<int8_t>(n);
  void* file = nullptr;
  if (OS_FileOpen(OS_AREA_DOCUMENTS, &file, fileName(n).c_str(), OS_ACCESS_READ) != OS_FILE_OK) return false;
  // A short file fills its own length; the rest of the block stays.
  OS_FileRead(file, block.data(), kBlockSize);
  OS_FileClose(file);
  return true;
}

// Leaves slot at the last slot probed. When both slots are valid, equal times give slot 0, since
// laterThan(1, 0) is then false.
int SaveGame::newerValidSlot() {
  Header headers[kSlots];
  bool valid[kSlots];
  for (int n = 0; n < kSlots; ++n) {
    slot = static_cast<int8_t>(n);
    std::string why;
    const SlotState state = readHeader(n, headers[n].data(), &why);
    if (state == SlotState::Invalid) std::fprintf(stderr, "%s is not a valid save: ignored\n", fileName(n).c_str());
    if (state == SlotState::Unreadable)
      std::fprintf(stderr, "%s could not be read: %s\n", fileName(n).c_str(), why.c_str());
    valid[n] = state == SlotState::Valid;
  }
  if (valid[0] && valid[1]) return laterThan(headers[1], headers[0]) ? 1 : 0;
  if (valid[0]) return 0;
  if (valid[1]) return 1;
  return -1;
}

bool SaveGame::load(Game& game, int n) {
  // Cleared first, so after a failed load the next tryAutoLoad clears instead of loading again.
  autoLoadAllowed = false;
  if (n == -1) n = newerValidSlot();
  if (n == -1 || !loadSlot(n)) {
    clearCurrentSaveData(game, true);
    return false;
  }
  loaded = true;
  // Stats come out of the block before restore gives the game its fields.
  std::copy_n(block.begin() + kStats, game.stats.block.size(), game.stats.block.begin());
  restore(game);
  return true;
}

void SaveGame::tryAutoLoad(Game& game) {
  if (loaded) return;
  if (autoLoadAllowed) {
    load(game, -1);
  } else {
    // Only the preferred-slot and use-preferred bits are kept across the clear, so the slot choice
    // survives a failed load.
    const uint64_t slotBits = flags() & (uint64_t{1} << kPreferredSlotBit | uint64_t{1} << kUsePreferredBit);
    clearCurrentSaveData(game, true);
    setFlags(flags() | slotBits);
  }
  autoLoadAllowed = true;
}

bool SaveGame::saveCurrent(Game& game, int n, bool markSaved, bool keepGameFields) {
  constexpr uint64_t kByPreference = uint64_t{1} << kSavedByPreferenceBit;
  setFlags(flags() & ~kByPreference);
  int target = n;
  // With n -1 the target is the preferred slot when the use-preferred bit is set (a preferred bit
  // of 1 gives slot 1); otherwise it is the current slot. The by-preference bit marks that case
  // while the save runs and is cleared again before returning.
  if (n == -1) {
    if (flags() >> kUsePreferredBit & 1) {
      setFlags(flags() | kByPreference);
      target = static_cast<int>(flags() >> kPreferredSlotBit & 1);
    } else {
      target = slot;
    }
  }
  Header header;
  // The carried word is kept only if the target slot already holds a valid save with the same
  // value. slotHeader also sets slot to the target.
  if (!slotHeader(target, header.data()) || i32At(header.data(), kCarried) != i32At(block.data(), kCarried)) {
    put(block, kCarried, 0, 4);
  }
  writeHeader();
  if (!keepGameFields) writeCode(game);
  // kPrepareSlot fills the block without writing a file or counting a save.
  if (target == kPrepareSlot) return true;

  // A file that the automatic load never reads would be a save lost.
  bool written = false;
  std::string why = "no such slot";
  if (target >= 0 && target < kSlots) {
    slot = static_cast<int8_t>(target);
    // Counted before the stats are copied, so the written file includes this save.
    game.stats.incNumberOfTimesSaved();
    game.stats.calcCriminalRating();
    if (markSaved) savedMark = true;
    std::copy(game.stats.block.begin(), game.stats.block.end(), block.begin() + kStats);
    // Through a temporary file: a failed or killed write keeps the older save.
    written = OS_FileReplace(fileName(target).c_str(), block.data(), kBlockSize, &why) == OS_FILE_OK;
  }
  if (!written)
    std::fprintf(stderr, "%s could not be written (%s): the older save stays\n", fileName(target).c_str(), why.c_str());
  setFlags(flags() & ~kByPreference);
  return written;
}

bool SaveGame::deleteSlot(int n) { return OS_FileDelete(OS_AREA_DOCUMENTS, fileName(n).c_str()) == OS_FILE_OK; }

// ---------------------------------------------------------------------------
// Mission states and flag bits.

void SaveGame::setMissionPassed(int mission, int state) {
  // Two bits per mission, sixteen missions to a word: mission 17 is in the second word at shift 2.
  // Only the low two bits of state are kept, and out-of-range missions are ignored.
  if (mission < 0 || mission >= kMissionWords * 16) return;
  const int at = kMissionStates + (mission / 16) * 4;
  const int shift = (mission % 16) * 2;
  const uint32_t word = (le32(&block[size_t(at)]) & ~(3u << shift)) | (static_cast<uint32_t>(state) & 3u) << shift;
  put(block, at, word, 4);
}

bool SaveGame::isMissionPassed(int mission) const {
  if (mission < 0 || mission >= kMissionWords * 16) return false;
  const uint32_t word = le32(&block[size_t(kMissionStates + (mission / 16) * 4)]);
  return (word >> ((mission % 16) * 2) & 3u) == kPassed;
}

int SaveGame::wordOffset(int byteOffset, int bit) {
  // Computed in 64 bits, so a large offset or bit cannot overflow. Byte offset 100 with bit 40
  // gives 104. The result is -1 when the word would leave the block.
  const int64_t at = int64_t{byteOffset} + int64_t{bit >> 5} * 4;
  return at < 0 || at + 4 > kBlockSize ? -1 : static_cast<int>(at);
}

int32_t SaveGame::word(int byteOffset, int bit) const {
  const int at = wordOffset(byteOffset, bit);
  // An out-of-range word reads as 0.
  return at < 0 ? 0 : i32At(block.data(), at);
}

void SaveGame::setBit(int byteOffset, int bit, bool on) {
  const int at = wordOffset(byteOffset, bit);
  if (at < 0) return;
  const uint32_t mask = 1u << (bit & 31);
  const uint32_t word = le32(&block[size_t(at)]);
  put(block, at, on ? word | mask : word & ~mask, 4);
}

uint64_t SaveGame::flags() const {
  // The 64 flag bits are two little-endian words, low word first.
  return uint64_t{le32(&block[kFlags])} | uint64_t{le32(&block[kFlags + 4])} << 32;
}

void SaveGame::setFlags(uint64_t value) { put(block, kFlags, value, 8); }
