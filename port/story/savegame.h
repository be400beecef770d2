// Save games: the player's progress in one raw 3,504-byte block, stored in
// the two slot files "savegame0" and "savegame1" of the saves folder (the
// documents root). The game fills and reads only part of the block and
// writes the rest with fixed defaults. Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class Game;

// A wall-clock time as a save stores it.
struct SaveTime {
  int32_t year = 0;  // four digits
  int32_t month = 0;  // 1..12
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// The local time now.
SaveTime SaveGame_LocalTime();

// Moves a game clock (1/4096 hour, one day 0x18000) and its day of the week
// (0..6) six hours on: a saved game resumes, and a safehouse visit ends, that
// much later.
inline void SaveGame_SixHoursOn(int32_t& time, int32_t& weekday) {
  constexpr int64_t kDay = 0x18000, kSixHours = 0x6000;
  const int64_t later = int64_t{time} + kSixHours;
  if (later >= kDay) weekday = weekday >= 6 ? 0 : weekday + 1;
  time = static_cast<int32_t>(later % kDay);
}

class SaveGame {
 public:
  static constexpr int kBlockSize = 3504;
  static constexpr int kHeaderSize = 68;  // format words, version, save time, carried value
  static constexpr int kTableSize = 26;
  static constexpr int kFormat = 29;
  static constexpr int kSlots = 2;
  static constexpr int kPrepareSlot = 4;  // prepares the block, writes no file
  static constexpr const char* kVersion = " 3.0 (11:11:11 02/10/15)";

  // Block offsets.
  static constexpr int kFormatWord = 0;
  static constexpr int kSizeWord = 2;
  static constexpr int kVersionText = 8;
  static constexpr int kSaveTime = 40;  // six i32: year, month, day, hour, minute, second
  static constexpr int kCarried = 64;
  static constexpr int kClock = 68;
  static constexpr int kWeekday = 72;
  static constexpr int kMoney = 76;
  static constexpr int kFlags = 80;  // u64
  static constexpr int kAmmo = 98;   // 11 × i16
  static constexpr int kHealth = 244;
  static constexpr int kArmour = 245;
  static constexpr int kWeaponTypes = 246;  // 11 × i8
  static constexpr int kTableA = 376;
  static constexpr int kTableB = 412;
  static constexpr int kStats = 472;  // the statistics block, 256 bytes
  static constexpr int kMissionStates = 1144;
  static constexpr int kMissionWords = 11;  // up to the one-shot bits
  static constexpr int kOneShotBits = 1188;
  static constexpr int kSafehouseWord = 1196;
  static constexpr int kSafehouseByte = 3097;

  // Flag bits at kFlags.
  static constexpr int kPreferredSlotBit = 25;
  static constexpr int kUsePreferredBit = 26;
  static constexpr int kSavedByPreferenceBit = 28;

  static constexpr int kNoWeapon = 29;
  static constexpr int kPassed = 3;

  using Block = std::array<uint8_t, kBlockSize>;
  using Header = std::array<uint8_t, kHeaderSize>;

  // Reads <dataDir>/save_tables.bin (216 bytes: "ZOQSAVE1", then tableA and
  // tableB); false, keeping the tables, when it is missing or invalid. In
  // every case the block then holds the defaults, no slot is current and
  // the automatic load is allowed.
  bool init(const std::string& dataDir);
  // The block of a new game.
  void defaults();
  // "savegame<slot>".
  static std::string fileName(int slot);
  // Makes `slot` current and reads its first 68 bytes into `header`; true
  // when the file holds at least a whole block and starts with 29 and 3504.
  bool slotHeader(int slot, uint8_t* header);
  // Makes `slot` current and reads up to a block of its file into the block
  // (a short file fills its own length); false when it does not open.
  // Nothing is applied to the game.
  bool loadSlot(int slot);
  // The format words, version text and local save time.
  void writeHeader();
  // Copies the game's state into the block.
  void writeCode(Game& game);
  // Applies the block to the game.
  void restore(Game& game);
  // A new game's block and statistics; applied when `apply` is set.
  void clearCurrentSaveData(Game& game, bool apply);
  // Loads a slot (-1: the newer valid one) into the block and the game;
  // false, with a new game's state applied, when there is none.
  bool load(Game& game, int slot);
  // Unless a game was loaded: the newer valid slot, or the defaults.
  void tryAutoLoad(Game& game);
  // Saves into a slot (-1: the preferred slot when the flags ask for it,
  // else the current one; 4: prepares the block only). False when the file
  // could not be written; the older save then stays in force.
  bool saveCurrent(Game& game, int slot, bool markSaved, bool keepGameFields);
  bool deleteSlot(int slot);
  // Mission states: 2 bits each, 3 = passed.
  void setMissionPassed(int mission, int state);
  bool isMissionPassed(int mission) const;
  // The 32-bit word that holds `bit` of the bit list at byteOffset; 0 when
  // it lies outside the block. The caller tests bit (bit & 31).
  int32_t word(int byteOffset, int bit) const;
  void setBit(int byteOffset, int bit, bool on);

  bool loaded = false;  // a saved game was loaded; first member
  bool autoLoadAllowed = true;
  int8_t slot = -1;  // the current slot
  bool savedMark = false;
  Block block = {};
  std::array<int32_t, kTableSize> tableA = {};
  std::array<int32_t, kTableSize> tableB = {};
  // The clock that stamps a save; tests set their own.
  std::function<SaveTime()> clock = SaveGame_LocalTime;

 private:
  enum class SlotState { Missing, Unreadable, Invalid, Valid };
  // The slot's header; why it is unreadable in the system's words.
  SlotState readHeader(int slot, uint8_t* header, std::string* why = nullptr);
  // The slot that load(-1) takes, -1 when neither is valid.
  int newerValidSlot();
  // A new game's block and statistics, applied.
  void applyDefaults(Game& game);
  uint64_t flags() const;
  void setFlags(uint64_t value);
  // Offset of the word of a bit list entry, or -1 outside the block.
  static int wordOffset(int byteOffset, int bit);
};
