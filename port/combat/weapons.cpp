/*
 * Holds the weapon table from weapon_tables.bin and the names from e_main.tbq, a Weapon's ammo,
 * clip and state timer, and the WeaponManager's slots. Lookups go through Weapons_Info, which
 * answers a default record for types outside the table. A Weapon moves through states by setState
 * and advance, and each timed step takes 2 off the timer. reload fills the clip from ammo, and
 * reduceAmmo takes shots from both. The manager owns one Weapon per slot: slots 0..7 cycle as the
 * main ring and 8 and 9 as special. give decides whether a pickup adds ammo, replaces the held
 * weapon or is refused.
 */
#include "combat/weapons.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/tbq.h"

namespace {

WeaponTables gTables;
bool gOk = false;
std::vector<std::u16string> gNames;
// The default record answered for types outside the table.
const WeaponTables::WeaponRecord kNone{};

bool inTable(int type) { return type >= 0 && type < kWeaponTypeCount; }

}  // namespace

const WeaponSfx kFireSfx[19] = {
    {}, {}, {}, {}, {},
    {0, 100, 1000}, {0, 100, 1000}, {34, 100, 1000}, {39, 100, 1000}, {39, 100, 1000},
    {1, 40, 200}, {1, 40, 200}, {1, 100, 1000}, {3, 100, 1000}, {3, 100, 1000},
    {38, 70, 1000}, {}, {}, {45, 100, 1000},
};

const WeaponSfx kReloadSfx[19] = {
    {}, {}, {}, {}, {},
    {73, 40, 200}, {73, 40, 200}, {73, 40, 200}, {77, 40, 200}, {77, 40, 200},
    {78, 40, 200}, {43, 40, 200}, {43, 100, 1000}, {74, 40, 200}, {74, 40, 200},
    {72, 100, 200}, {}, {75, 60, 200}, {76, 40, 200},
};

const WeaponSfx kHitVehicleSfx[5] = {{85, 127, 200}, {83, 127, 200}, {81, 127, 200}, {84, 127, 200}, {82, 30, 200}};

// ---- the table ---------------------------------------------------------------

bool Weapons_Init(const std::string& dataDir) {
  // A refused file is never taken over in part: the reader keeps the old
  // table, and a failed load leaves the flag down whatever was loaded before.
  gOk = gTables.load(dataDir + "/weapon_tables.bin");
  // Names are cleared first, so a failed tbq load leaves none and Weapons_Name falls back to
  // "Weapon N".
  gNames.clear();
  if (TbqFile names; names.load(dataDir + "/e_main.tbq")) gNames = std::move(names.strings);
  return gOk;
}

bool Weapons_Ok() { return gOk; }

const WeaponTables& Weapons_Tables() { return gTables; }

const WeaponTables::WeaponRecord& Weapons_Info(int type) {
  return inTable(type) ? gTables.weaponRecords[size_t(type)] : kNone;
}

int Weapons_DefaultAmmo(int type) { return inTable(type) ? gTables.defaultAmmo[size_t(type)] : 0; }

bool Weapons_Fires(int type) { return type >= kWeaponFirstFiring && type <= kWeaponMine; }

bool Weapons_Melee(int type) { return type >= kWeaponUnarmed && type <= kWeaponLastMelee; }

std::string Weapons_Name(int type) {
  const int32_t id = weaponrec::textId(Weapons_Info(type));
  if (id < 0 || size_t(id) >= gNames.size()) return "Weapon " + std::to_string(type);
  std::string name;
  for (char16_t unit : gNames[size_t(id)]) name += unit < 128 ? char(unit) : '?';
  return name;
}

// ---- one weapon ----------------------------------------------------------------

bool Weapon::usable() const { return Weapons_Melee(type) || type == kWeaponTaser || ammo != 0; }

// Each state has a default timer, and a nonzero time overrides it.
void Weapon::setState(int newState, int time) {
  switch (newState) {
    case kFired:
    case kCooldown: timer = weaponrec::fireDelay(info()); break;
    case kBeforeReload: timer = 4; break;
    case kReloading: timer = weaponrec::reloadTime(info()); break;
    case kEmptyClick: timer = 50; break;
    default: break;
  }
  if (time != 0) timer = time;
  state = newState;
  // The flags keep the bit of every state ever entered and are not cleared here; ready and
  // reloading read them.
  flags |= 1u << unsigned(newState);
}

// Types before the first firing type have no clip. Ammo -1 fills the clip to its size; otherwise
// with size 30 and ammo 12 the clip gets 12, clamped to 0..255 for the uint8_t.
void Weapon::reload() {
  if (type < kWeaponFirstFiring) return;
  const int64_t size = weaponrec::clipSize(info());
  const int64_t loaded = ammo == -1 ? size : std::min<int64_t>(ammo, size);
  clip = uint8_t(std::clamp<int64_t>(loaded, 0, 255));
}

// A negative n makes the ammo -1. Otherwise the sum is capped at maxAmmo and the int16_t maximum
// with a floor of -1, so a maxAmmo of -1 always gives -1; types outside the table end at 0 at
// most. Example: ammo 90, n 20, max 100 gives 100.
void Weapon::addAmmo(int64_t n) {
  if (Weapons_Melee(type)) return;
  if (n < 0) {
    ammo = -1;
  } else {
    int64_t sum = std::min<int64_t>(int64_t{ammo} + n, weaponrec::maxAmmo(info()));
    sum = std::max<int64_t>(sum, -1);
    if (!inTable(type) && sum > 0) sum = 0;
    ammo = int16_t(std::min<int64_t>(sum, std::numeric_limits<int16_t>::max()));
  }
  // An empty clip refills at once on weapons that have a clip.
  if (clip == 0 && weaponrec::clipSize(info()) != 0) reload();
}

// Answers the shots actually taken; only positive ammo is decreased, so -1 stays. With a clip of
// 3, ammo 20 and n 1, the clip drops to 2, ammo to 19, and 1 is answered. Without a clip, ammo 2
// and n 5 take 2 and leave 0.
int Weapon::reduceAmmo(int n) {
  if (weaponrec::clipSize(info()) != 0) {
    if (clip < n) {
      const int taken = clip;
      clip = 0;
      if (ammo > 0) ammo = 0;
      return taken;
    }
    clip = uint8_t(clip - n);
    if (ammo > 0) ammo = int16_t(ammo - n);
    return n;
  }
  if (ammo > 0 && ammo < n) {
    const int taken = ammo;
    ammo = 0;
    return taken;
  }
  if (ammo > 0) ammo = int16_t(ammo - n);
  return n;
}

// The empty clip and the kBeforeReload state make advance reload the weapon after its delay.
void Weapon::unload() {
  if (type < kWeaponFirstFiring) return;
  if (ammo != -1) ammo = int16_t(std::min<int64_t>(ammo, weaponrec::maxAmmo(info())));
  clip = 0;
  setState(kBeforeReload, 4);
}

bool Weapon::countDown() {
  timer -= 2;
  return timer <= 0;
}

void Weapon::finishCooldown() {
  // Firing weapons other than the taser go to a reload when their clip is empty; every other
  // weapon becomes ready.
  if (Weapons_Fires(type) && type != kWeaponTaser && clip == 0) {
    setState(kBeforeReload, 4);
  } else {
    setState(kReady);
  }
}

// Answers true only on the step that enters kReloading.
bool Weapon::advance(bool minePending) {
  switch (state) {
    case kFired:
      setState(kCooldown);
      // The step that leaves kFired already counts as one tick, so a fireDelay of 2 gives timer 0
      // and finishes the cooldown at once.
      timer = weaponrec::fireDelay(info()) - 2;
      if (timer <= 0) finishCooldown();
      return false;
    case kCooldown:
      if (countDown()) finishCooldown();
      return false;
    case kBeforeReload:
      if (!countDown()) return false;
      setState(kReloading);
      return true;
    case kReloading:
      if (!countDown()) return false;
      if (type == kWeaponMine && minePending) {
        // A pending mine holds the reload open, checking again on each following step.
        timer = 2;
        return false;
      }
      setState(kReady);
      reload();
      return false;
    case kEmptyClick:
      if (countDown()) setState(kReady);
      return false;
    default:
      return false;
  }
}

// ---- the player's slots ----------------------------------------------------------

WeaponManager::WeaponManager() { reset(); }

Weapon* WeaponManager::slot(int n) const {
  return n >= 0 && n < kWeaponSlotCount ? slots[size_t(n)].get() : nullptr;
}

bool WeaponManager::usableAt(int n) const {
  const Weapon* w = slot(n);
  return w && w->usable();
}

// Slots 8 and up only set special, with no unload. Reselecting the current slot does nothing.
// Switching to a firing weapon whose clip is not full unloads it, so it goes through a reload; a
// taser with clip size 1 is exempt.
void WeaponManager::select(int n) {
  if (n >= 8) {
    special = uint8_t(n);
    return;
  }
  if (n == currentSlot) return;
  currentSlot = uint8_t(n);
  Weapon* w = slot(n);
  if (!w || !Weapons_Fires(w->type)) return;
  const int32_t size = weaponrec::clipSize(w->info());
  if (w->type == kWeaponTaser && size == 1) return;
  if (w->clip != size) w->unload();
}

void WeaponManager::selectSlotOfUnarmed() {
  const int n = weaponrec::slot(Weapons_Info(kWeaponUnarmed));
  // Selects the slot only when it actually holds the unarmed type.
  if (const Weapon* w = slot(n); w && w->type == kWeaponUnarmed) select(n);
}

// Slot 0 survives, and an unarmed weapon is made if it is empty. One step back from the unarmed
// slot picks the previous usable slot, skipping a rocket launcher. With only slot 0 filled,
// cyclePrev wraps round to slot 0.
void WeaponManager::reset() {
  for (int n = 1; n < kWeaponSlotCount; ++n) slots[size_t(n)].reset();
  currentSlot = 0;
  special = 0;
  if (!slots[0]) slots[0] = std::make_unique<Weapon>(kWeaponUnarmed);
  selectSlotOfUnarmed();
  cyclePrev(true);
  if (currentType() == kWeaponRocketLauncher) cyclePrev(true);
}

void WeaponManager::clearAll() { reset(); }

void WeaponManager::create(int n, int type, int ammo) {
  // Type 0 or below leaves the existing weapon in place and only adds ammo to it.
  if (type > kWeaponNoEffect || n < 0 || n >= kWeaponSlotCount) return;
  if (type >= 1) slots[size_t(n)] = std::make_unique<Weapon>(type);
  if (Weapon* w = slot(n)) w->addAmmo(ammo);
}

bool WeaponManager::give(int type, int ammo, bool replace) {
  // kWeaponNoEffect is accepted without any change.
  if (!Weapons_Ok() || type < 0 || type >= kWeaponTypeCount) return false;
  if (type == kWeaponNoEffect) return true;
  const int n = weaponrec::slot(Weapons_Info(type));
  if (n < 0 || n >= kWeaponSlotCount) return false;
  int64_t amount = ammo;
  Weapon* w = slot(n);
  // In slots 2..5 a pickup of a different type can merge into the weapon held there.
  const bool shared = n >= 2 && n <= 5;
  const auto firearm = [](const Weapon& x) { return Weapons_Fires(x.type) && x.type != kWeaponTaser; };

  // With replace, a held firearm's finite ammo is carried into the new weapon. Without it, a held
  // firearm of equal or higher type with ammo, or a taser facing a lower type, takes the pickup as
  // ammo. A higher melee weapon absorbs the pickup. Otherwise a held melee weapon, a taser or a
  // weapon with ammo refuses, and an empty one is replaced.
  if (w && w->type != type) {
    if (replace) {
      if (shared && firearm(*w) && w->ammo != -1) amount += w->ammo;
      slots[size_t(n)].reset();
      return makeAndSelect(n, type, amount);
    }
    if (shared && firearm(*w) && w->type >= type && w->ammo != 0) {
      w->addAmmo(amount);
      return true;
    }
    if (shared && w->type == kWeaponTaser && type <= kWeaponTaser) {
      w->addAmmo(amount);
      return true;
    }
    if (shared && Weapons_Melee(w->type) && w->type >= type) return true;
    if (Weapons_Melee(w->type) || w->type == kWeaponTaser || w->ammo != 0) return false;
    slots[size_t(n)].reset();
    return makeAndSelect(n, type, amount);
  }

  if (w) {  // the same type: more ammo
    const int32_t most = weaponrec::maxAmmo(w->info());
    // Refused when a melee weapon or taser has maxAmmo -1, or when a firearm is already full.
    if ((Weapons_Melee(type) || type == kWeaponTaser) && most == -1) return false;
    if (firearm(*w) && most != 0 && w->ammo == most) return false;
    w->addAmmo(amount);
    if (type != kWeaponRocketLauncher) selectAfterGive(n);
    return true;
  }
  return makeAndSelect(n, type, amount);
}

bool WeaponManager::makeAndSelect(int n, int type, int64_t amount) {
  if (type > kWeaponNoEffect) return true;  // these records never become weapons
  auto made = std::make_unique<Weapon>(type);
  // Only firing types receive ammo; a new melee weapon keeps its default.
  if (type >= kWeaponFirstFiring) made->addAmmo(amount);
  slots[size_t(n)] = std::move(made);
  if (type != kWeaponRocketLauncher) selectAfterGive(n);
  return true;
}

void WeaponManager::selectAfterGive(int n) {
  // Switches only when the new slot is higher than the one selected in its group. With slot 3
  // current, a pickup into slot 5 selects it, and one into slot 1 does not; a special 0 always
  // yields to slot 8 or 9.
  const int selected = n < 8 ? currentSlot : special;
  if (selected < n) select(n);
}

void WeaponManager::setUse(int type, bool) {
  const int n = weaponrec::slot(Weapons_Info(type));
  if (const Weapon* w = slot(n); w && w->type == type) select(n);
}

namespace {

// The special slots in cycling order; slot 10 is left by either direction.
int specialNext(int s) { return s == 0 ? 8 : s == 8 ? 9 : 0; }
int specialPrev(int s) { return s == 0 ? 9 : s == 9 ? 8 : s == 8 ? 0 : 9; }

}  // namespace

// Step 8 wraps to the current slot itself, which keeps it. The special cycle runs 0, 8, 9, 0;
// reaching 0 clears it, and an unusable 8 or 9 leaves special unchanged.
void WeaponManager::cycleNext(bool main) {
  if (main) {
    for (int step = 1; step <= 8; ++step) {
      const int n = (currentSlot + step) % 8;
      if (usableAt(n)) return select(n);
    }
    return;
  }
  const int n = specialNext(special);
  if (n == 0) {
    special = 0;
  } else if (usableAt(n)) {
    select(n);
  }
}

void WeaponManager::cyclePrev(bool main) {
  if (main) {
    for (int step = 1; step <= 8; ++step) {
      const int n = (currentSlot + 8 - step) % 8;
      if (usableAt(n)) return select(n);
    }
    return;
  }
  // Up to two steps back, skipping one unusable slot: from 0 it tries 9, then 8; reaching 0 clears
  // special.
  int n = special;
  for (int step = 0; step < 2; ++step) {
    n = specialPrev(n);
    if (n == 0) {
      special = 0;
      return;
    }
    if (usableAt(n)) return select(n);
  }
}

void WeaponManager::cycleToBest(bool main, bool inVehicle) {
  if (!main) {
    const int n = specialPrev(special);
    if (n == 0) {
      special = 0;
    } else if (usableAt(n)) {
      select(n);
    }
    return;
  }
  // The main choice repeats reset's selection. In a vehicle it keeps stepping back, at most 8
  // times, until it reaches slot 0, 2 or 4.
  selectSlotOfUnarmed();
  cyclePrev(true);
  if (currentType() == kWeaponRocketLauncher) cyclePrev(true);
  for (int step = 0; inVehicle && step < 8 && currentSlot != 0 && currentSlot != 2 && currentSlot != 4; ++step) {
    cyclePrev(true);
  }
}

Weapon* WeaponManager::specialWeapon() const { return slot(special); }

const Weapon* WeaponManager::current() const { return slot(currentSlot); }
Weapon* WeaponManager::current() { return slot(currentSlot); }

int WeaponManager::currentType() const {
  const Weapon* w = current();
  return w ? w->type : 0;
}

bool WeaponManager::ready(bool main) const {
  const Weapon* w = main ? current() : specialWeapon();
  // Bit 0 of flags is the one setState sets for state 0.
  return w && (w->state == Weapon::kReady || (w->flags & 1u) != 0);
}

bool WeaponManager::reloading(bool main) const {
  const Weapon* w = main ? current() : specialWeapon();
  // Also true once either reload state has ever been entered, since those flag bits stay set.
  constexpr uint32_t kReloadBits = 1u << Weapon::kBeforeReload | 1u << Weapon::kReloading;
  return w && (w->state == Weapon::kBeforeReload || w->state == Weapon::kReloading || (w->flags & kReloadBits) != 0);
}

int16_t WeaponManager::accuracyModifier(int speedClass) const {
  // Speed classes outside 1..3 add no spread.
  if (speedClass < 1 || speedClass > 3) return 0;
  const Weapon* w = current();
  return w ? weaponrec::gaitSpread(w->info(), speedClass) : int16_t{0};
}

// The weapon frames are in firing.cpp, shots and blows in shottrace.cpp, the
// traces and flashes in bullettraces.cpp.

