// Weapons: the weapon table as the game uses it, the player's weapon slots,
// the per-tick weapon frames, bullet traces and muzzle flashes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/particles.h"
#include "engine/lookups.h"

class FlameEmitter;
class Game;
class Player;

constexpr int kWeaponTypeCount = 28;
constexpr int kWeaponSlotCount = 11;

// Weapon types whose number fixes what they do.
enum WeaponType : int {
  kWeaponUnarmed = 0,
  kWeaponLastMelee = 4,
  kWeaponFirstFiring = 5,
  kWeaponRocketLauncher = 17,
  kWeaponSniperRifle = 18,
  kWeaponTaser = 19,
  kWeaponMine = 23,
  kWeaponNoEffect = 24,
};

// Named fields of a weapon record.
namespace weaponrec {
using Record = WeaponTables::WeaponRecord;
inline int32_t maxAmmo(const Record& r) { return r.i32(4); }
inline int32_t clipSize(const Record& r) { return r.i32(8); }
inline int32_t pickupAmmo(const Record& r) { return r.i32(12); }
inline int32_t damage(const Record& r) { return r.i32(16); }
inline int32_t fireDelay(const Record& r) { return r.i32(20); }
inline int32_t reloadTime(const Record& r) { return r.i32(24); }
inline int32_t range(const Record& r) { return r.i32(28); }
inline int16_t spread(const Record& r) { return static_cast<int16_t>(r.u16(32)); }
// Speed class 1..3.
inline int16_t gaitSpread(const Record& r, int speedClass) {
  return static_cast<int16_t>(r.u16(34 + 2 * size_t(speedClass - 1)));
}
inline int32_t textId(const Record& r) { return r.i32(40); }
inline int32_t slot(const Record& r) { return r.i32(44); }
inline int32_t hitClass(const Record& r) { return r.i32(48); }
// 0 while the fire input is up, 1 while it is held.
inline int16_t aimWalkSpeed(const Record& r, int held) { return static_cast<int16_t>(r.u16(52 + 2 * size_t(held))); }
}  // namespace weaponrec

// A sound of a weapon: event id, volume 0..127, audible range (0 plays nothing).
struct WeaponSfx {
  int event = 0;
  int volume = 0;
  int range = 0;
};
// Fire and reload sounds of types 0..18; higher types have none.
extern const WeaponSfx kFireSfx[19];
extern const WeaponSfx kReloadSfx[19];
// Melee blows on vehicles by melee type 0..4 (range always 200).
extern const WeaponSfx kHitVehicleSfx[5];
// The click of a weapon without ammo.
constexpr WeaponSfx kEmptyClickSfx{99, 35, 1000};

// Loads weapon_tables.bin (and the weapon names); the result is kept as the
// flag that Weapons_Ok answers.
bool Weapons_Init(const std::string& dataDir);
bool Weapons_Ok();
// The whole loaded table.
const WeaponTables& Weapons_Tables();
// The ammunition a weapon type comes with; 0 outside the table.
int Weapons_DefaultAmmo(int type);
// Types that shoot (5..23): ammo and clip rules apply.
bool Weapons_Fires(int type);
// Types 0..4.
bool Weapons_Melee(int type);
// The display name of a type in 7-bit text ("?" for other characters), or
// "Weapon <type>" when it has no text.
std::string Weapons_Name(int type);
// The power 0..128 of the throw being charged, -1 when none is.
int Weapons_ThrowPower();

// The player's weapon for this tick: fire held, slot change by -1/+1, throw
// button held.
void Weapons_PlayerFrame(Game& game, bool fireHeld, int cycle, bool throwHeld);
// A pedestrian body's weapon for this tick, before its Player::act; the
// ped keeps the weapon record between ticks.
class Weapon;
void Weapons_NpcFrame(Game& game, Player& body, Weapon& weapon, bool shoot, uint32_t uid);
// A shot of a remote player's body, shown without effect.
void Weapons_CosmeticShot(Game& game, Player& body, int weapon, uint32_t uid);
// The record of a weapon type 0..27, else the zero record.
const WeaponTables::WeaponRecord& Weapons_Info(int type);
// Draws the arc of a throw being charged.
void Weapons_RenderThrowArc(Game& game);

// One weapon in someone's hands, with its state machine. Timers count in
// 1/60 s and drop by 2 per tick.
class Weapon {
 public:
  enum State : int { kReady = 0, kFired = 1, kCooldown = 2, kBeforeReload = 3, kReloading = 4, kEmptyClick = 5 };

  explicit Weapon(int type) : type(type) {}

  const WeaponTables::WeaponRecord& info() const { return Weapons_Info(type); }
  // Melee, the taser, or ammo left.
  bool usable() const;

  // Enters a state with its default time, or `time` when not 0.
  void setState(int state, int time = 0);
  // Loads the clip from the ammo (types 5 and up).
  void reload();
  // Adds ammo (negative: infinite), cut to the record's maxAmmo.
  void addAmmo(int64_t n);
  // Takes up to n shots; returns the shots taken.
  int reduceAmmo(int n);
  // Empties the clip so that a full reload follows.
  void unload();
  // One tick of the state machine. True when the reload sound is due now;
  // `minePending` holds a mine weapon's reload while its mine still waits.
  bool advance(bool minePending);

  int32_t type = 0;
  int32_t timer = 0;
  int32_t state = kReady;
  uint32_t flags = 0;  // bit n: state n entered since last cleared
  int16_t ammo = 0;    // -1 infinite
  uint8_t clip = 0;
  uint8_t shots = 0;
  int8_t spin = 0;
  uint8_t swing = 0;
  uint8_t lastState = 0;
  int16_t charge = 0;
  uint8_t struck = 0;
  int32_t taserCharge = 101;
  uint16_t arcColour = 0x7FFF;
  // The flamethrower (flamethrower.cpp).
  int8_t flameVolume = 0;  // of its loop sound, 0..127
  // Bit 7 blocked by the static world, bit 5 fired this tick, bit 4 the
  // drawn jet has a previous heading, bits 0..3 ticks left of a bend.
  uint8_t flameFlags = 0;
  int16_t blockedLength = 0;  // nozzle base to the blocking point, 1/128 units
  int16_t jetHeading = 0;     // of the drawn jet at the last tick
  EmitterRef<FlameEmitter> flameEmitter;
  int32_t jetRandom[5] = {};  // flicker of the drawn jet, newest first
  float jetVertices[50] = {};  // 10 positions (x, y, z), then 10 (s, t)
  uint8_t jetValid = 0;

  // The taser's cartridge, wire and hooked ped (combat/taser.h).
  uint32_t cartridgeKey = 0;
  uint32_t hookedPed = 0;
  uint8_t taserFlags = 0;  // bits 0-2 mode, 3-6 shocks given, 7 wire live this tick
  int32_t shockTimer = 0;
  float wire[2][3] = {};  // units
  float arc[29][3] = {};
  int32_t arcCount = 0;
  uint8_t wireValid = 0;

 private:
  // Ends the cooldown: ready, or towards a reload when the clip is empty.
  void finishCooldown();
  // Counts the timer down; true once it has run out.
  bool countDown();
};

// The player's weapon slots: 0..7 main weapons used with the fire input,
// 8..10 special weapons used with the throw input. Slot 0 always holds the
// unarmed weapon.
class WeaponManager {
 public:
  WeaponManager();

  // Empties slots 1..10 and selects the unarmed weapon.
  void reset();
  // Removes every weapon but the unarmed slot, also while weapons are locked.
  void clearAll();
  // Puts a new weapon of a type 1..24 into a slot; the slot's weapon then
  // receives the ammo.
  void create(int slot, int type, int ammo);
  // Gives a weapon or adds ammunition; false when refused. `replace` lets a
  // weapon of another type in the slot make way.
  bool give(int type, int ammo, bool replace);
  // Selects the slot of a type when the weapon there is of that type. The
  // flag is the caller's use mark and does not change the selection.
  void setUse(int type, bool used = true);
  void cycleNext(bool main);
  void cyclePrev(bool main);
  // The best weapon to carry; in a vehicle only slots 0, 2 and 4 remain.
  void cycleToBest(bool main, bool inVehicle);
  bool ready(bool main) const;
  bool reloading(bool main) const;
  int16_t accuracyModifier(int speedClass) const;

  // The weapon of the current slot; null when the slot is empty.
  const Weapon* current() const;
  Weapon* current();
  // The weapon type of the current slot (0 unarmed).
  int currentType() const;
  // The selected special weapon (special 0: the unarmed weapon).
  Weapon* specialWeapon() const;
  Weapon* slot(int n) const;

  uint8_t currentSlot = 0;  // main slot 0..7
  uint8_t special = 0;      // special slot 8..10, 0 when none
  std::array<std::unique_ptr<Weapon>, kWeaponSlotCount> slots;

 private:
  void select(int slot);
  void selectSlotOfUnarmed();
  bool usableAt(int slot) const;
  // Makes the new weapon of a give and selects it when that is due.
  bool makeAndSelect(int slot, int type, int64_t amount);
  void selectAfterGive(int slot);
};

// The short-lived lines of fired bullets: each runs from its tail to the
// fixed head (the hit point), the tail catching up as the trace dies.
class BulletTraces {
 public:
  static constexpr int kSlots = 16;
  struct Trace {
    int32_t tail[3] = {};    // 20.12
    int32_t vector[3] = {};  // tail to head
    int32_t step[3] = {};    // vector / lifetime, per axis
    uint8_t life = 0;        // ticks left
    uint8_t live = 0;
  };

  void clear();
  // Takes the first free slot with the lifetime of trace kind 0..2; nothing
  // when all are in use or the kind is unknown.
  void add(const int32_t tail[3], const int32_t vector[3], int traceKind);
  void update();
  void render();
  int liveCount() const;

  std::array<Trace, kSlots> slots{};
};

// The flashes at the muzzles of this tick's shots, drawn until the next
// tick starts (which sets the count to 0).
class MuzzleFlashes {
 public:
  static constexpr int kMax = 8;
  struct Flash {
    int32_t position[3] = {};  // 20.12
    int16_t heading = 0;
    int16_t size = 4096;  // 4.12 scale
    int8_t kind = 0;      // 0..4
    uint8_t sized = 0;    // width and length drawn already
    int32_t width = 0;    // 20.12
    int32_t length = 0;
  };
  // A flash's corners in world units: centred at `centre`, `halfWidth` along
  // `right` and `halfLength` along `forward` (both unit ground vectors).
  struct Quad {
    float centre[3] = {};
    float right[3] = {};
    float forward[3] = {};
    float halfWidth = 0;
    float halfLength = 0;
  };

  void add(const int* pos, int16_t heading, int kind, int16_t size);
  // The quad of flash i; draws its jittered size on first use. False for a
  // bad index or kind.
  bool quad(int i, Quad& out);
  void render();

  std::array<Flash, kMax> flashes{};
  int count = 0;
};
// The one set of muzzle flashes.
MuzzleFlashes& TheMuzzleFlashes();
