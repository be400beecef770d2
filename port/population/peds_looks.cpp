// A new ped's looks, weapon and money, and the goodies of the dead. Every
// choice draws from the critical streams in a fixed order, so the same
// stream state dresses a ped the same way.
#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"

namespace {

constexpr int kSkinBase = 30;  // first of the five alternative skins

int alternativeSkin() { return kSkinBase + int(Rand16Critical(5)); }

}  // namespace

int Pedestrians::assignedWeapon(const Record& record) {
  if (record.weaponA == 255) return kNoWeapon;
  if (record.chanceA >= Rand16Critical(100)) return record.weaponA;
  const uint8_t ids[2] = {record.weaponA, record.weaponB};
  const uint8_t chances[2] = {record.chanceA, record.chanceB};
  int slot = 0;
  for (;;) {
    if (record.weaponB != 255) slot ^= 1;
    if (chances[slot] >= Rand16Critical(100)) return ids[slot];
  }
}

uint8_t Pedestrians::moneyTier(int affluence, uint8_t current) {
  if (affluence < 0 || affluence > 3) return current;
  const unsigned r = Rand16Critical(100);
  switch (affluence) {
    case 0: return r >= 70 ? 1 : 0;
    case 1: return r < 60 ? 0 : r < 80 ? 1 : 2;
    case 2: return r < 50 ? 0 : r > 84 ? 3 : 2;
    default: return r < 50 ? 0 : r > 64 ? 3 : 2;
  }
}

void Pedestrians::dress(Ped& ped, int dressSetting, const std::function<void(Ped&)>& money) const {
  int a = int(Rand16Critical(5));
  int b = int(Rand16Critical(5));
  const unsigned r = Rand16Critical(100);
  int model = r > 40 ? 1 : 0;

  // The default look, from the ordinary citizen's record (1, 0).
  auto alternative = [&] {
    const int skin = alternativeSkin();
    Rand16Critical(5);  // drawn and dropped
    a = b = skin;
  };
  const Record* base = firstRecord.size() >= 2 ? record(1, 0) : nullptr;
  if (base && base->variantA) {
    model = 0;
    if (r <= 40 && !base->variantB) alternative();
  } else if (base && base->variantB && r <= 40) {
    model = 0;
  } else if (r > 40) {
    model = 1;
  } else {
    alternative();
    model = 0;
  }
  if (a == 4) a = 5;
  Rand32Critical(8);  // drawn and dropped

  const int type = ped.type;
  const int sub = ped.subType;
  if (type < 0) {  // no type: the body keeps its looks
    if (money) money(ped);
    ped.voice = 1;
    return;
  }
  switch (type) {
    case kPoliceType:
      model = 1;
      a = b = (sub >= 0 && sub <= 3) ? kCopSkins[size_t(sub)] : kCopSkins[0];
      break;
    case 13:
    case 16:
      model = 1, a = 4, b = 5;
      break;
    case 1:
      if (sub == 3 || sub == 4) model = 1, a = b = sub == 3 ? 13 : 14;
      break;
    case 4:
    case 9:
      break;
    default:
      model = 1;
  }

  if (const Record* own = record(type, sub)) {
    if (own->variantA) {
      model = 1;
    } else if (own->variantB) {
      a = alternativeSkin();
      b = alternativeSkin();
      model = 0;
    }
    if (own->fixedSkin) a = own->fixedSkin - 1, b = own->fixedSkin2 - 1;
    const int weapon = assignedWeapon(*own);
    ped.weapon = weapon == kNoWeapon ? 0 : weapon;
    ped.dropsWeapon = own->dropsWeapon;
  }
  if (money) money(ped);

  // The voice follows the model, except where the zone's dress setting
  // steers the looks of ordinary peds.
  int voice = model;
  auto ruleM0 = [&] {
    a = alternativeSkin();
    b = alternativeSkin();
    model = 0, voice = 0;
  };
  auto ruleM1 = [&] {
    model = 1, voice = 1;
    if (a >= kSkinBase && a <= kSkinBase + 4) {
      a = int(Rand16Critical(5));
      b = int(Rand16Critical(5));
    }
  };
  if (type == 1 && (dressSetting == 1 || dressSetting == 2)) {
    const bool fixedLook = sub == 3 || sub == 4;
    const Record* own = (firstRecord.size() >= 2 && sub >= 0) ? record(1, sub) : nullptr;
    if (own && own->variantA) {
      if (dressSetting == 1 || own->variantB || fixedLook) voice = model;
      else ruleM0();
    } else if (own && own->variantB) {
      if (fixedLook || dressSetting == 2) voice = model;
      else ruleM1();
    } else if (fixedLook) {
      voice = model;
    } else if (dressSetting == 1) {
      ruleM1();
    } else {
      ruleM0();
    }
  }
  ped.body.colour0 = uint32_t(a);
  ped.body.colour1 = uint32_t(b);
  ped.body.model = uint32_t(model);
  ped.voice = uint8_t(voice);
}

void Pedestrians::dropGoodies(Game& game, Ped& ped) {
  if (!ped.dropPending) return;
  if (game.multiplayer.role == MultiplayerWorld::Client) {
    ped.dropPending = 0;
    return;
  }
  int64_t speed2 = 0;
  for (int32_t v : ped.body.vel) speed2 += int64_t{v} * v;
  if (speed2 > (int64_t{1} << 24)) return;  // still sliding
  ped.dropPending = 0;
  // A cop leaves the weapon it fought with, once it has drawn one.
  const int weapon = ped.type == kPoliceType && ped.copWeapon.type != 0 ? ped.copWeapon.type : ped.weapon;
  if (ped.dropsWeapon && weapon > 0) {
    game.pickups.addDroppedWeapon(weapon, ped.body.pos);
  } else if (ped.dropsMoney && game.pickups.dropMoney && ped.moneyTier != 0) {
    game.pickups.addDroppedMoney(kMoney[ped.moneyTier & 3], ped.body.pos);
  }
}
