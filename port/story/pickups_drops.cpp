// What dead peds leave behind, and the world pickups of a multiplayer game,
// kept apart from the pickups' tick and drawing.
#include <algorithm>
#include <cstring>

#include "combat/weapons.h"
#include "game/game.h"
#include "story/pickups.h"

namespace {

constexpr int32_t kUnit = 4096;

// A record carries its own size. One shorter than this struct is refused, so no field is read or
// written past its end.
bool recordOk(const ZoqWorldPickup* rec) { return rec && rec->size >= sizeof(ZoqWorldPickup); }

// A record a client may take from its host: an id, no debt, a pickup type.
bool worldRecordOk(const ZoqWorldPickup* rec) {
  return recordOk(rec) && rec->id != 0 && rec->amount >= 0 && (rec->type == 0 || Pickups::typeInfo(rec->type) >= 0);
}

bool role(const Game& game, MultiplayerWorld::Role r) { return game.multiplayer.role == r; }

}  // namespace

// ---------------------------------------------------------------------------
// Dropped goodies.

Pickups::Pickup* Pickups::addDroppedWeapon(int weapon, const int* pos) {
  // Keeps the last four places free, so add below never has to send another pickup away.
  if (freeRoom() <= 4 || weapon <= 0) return nullptr;
  const int type = typeFromWeapon(weapon);
  if (type < 0) return nullptr;
  // Ammo comes from the weapon table, clamped at 0, or is 0 when the table is not ready. The
  // pickup sits one unit up and lasts kDroppedTimer.
  const int ammo = Weapons_Ok() ? std::max(weaponrec::pickupAmmo(Weapons_Info(weapon)), 0) : 0;
  const int raised[3] = {pos[0], pos[1], pos[2] + kUnit};
  return add(type, raised, ammo, kDroppedTimer);
}

// Built directly rather than through add, so there is no type check and no forced freeing. It sits
// 1.5 units (6144) up. Its cell key uses the unraised point, which has the same x and y. inVehicle
// stays 0, so it cannot be touched from a vehicle.
Pickups::Pickup* Pickups::addDroppedMoney(int amount, const int* pos) {
  if (freeRoom() <= 4) return nullptr;
  Pickup p;
  p.id = nextId_++;
  p.type = 0;
  p.sprite = moneySprite(amount);
  p.pos[0] = pos[0];
  p.pos[1] = pos[1];
  p.pos[2] = pos[2] + kUnit * 3 / 2;
  p.timer = kDroppedTimer;
  p.amount = amount;
  p.cellKey = cellKeyOf(pos);
  pickups.push_back(p);
  return &pickups.back();
}

// ---------------------------------------------------------------------------
// World pickups.

void Pickups::fillRecord(const Pickup& p, ZoqWorldPickup* out) {
  // Zeroed first, so every field not set below reads 0. flags carries only inVehicle.
  std::memset(out, 0, sizeof *out);
  out->size = sizeof *out;
  out->id = p.id;
  out->type = p.type;
  out->amount = p.amount;
  std::copy(p.pos, p.pos + 3, out->position);
  out->flags = p.inVehicle;
}

// Taken or leaving pickups with the id are skipped, so a second claim for the same pickup finds
// nothing.
Pickups::Pickup* Pickups::findLive(uint32_t id) {
  auto it = std::find_if(pickups.begin(), pickups.end(), [&](const Pickup& p) { return p.state == kLive && p.id == id; });
  return it == pickups.end() ? nullptr : &*it;
}

// n counts live pickups only, in list order; past the last one the call returns false.
bool Pickups::getWorld(int n, ZoqWorldPickup* out) const {
  if (!recordOk(out) || n < 0) return false;
  for (const Pickup& p : pickups) {
    if (p.state != kLive) continue;
    if (n-- == 0) {
      fillRecord(p, out);
      return true;
    }
  }
  return false;
}

bool Pickups::removeWorld(uint32_t id) {
  // Removes every entry with the id, live or not.
  return std::erase_if(pickups, [&](const Pickup& p) { return p.id == id; }) > 0;
}

uint32_t Pickups::takeWorldClaim(const Game& game) const {
  // Client side only. Returns the first live pickup, in list order, that the player touches and
  // could use. 0 means none: ids start at 1, and worldRecordOk refuses 0.
  if (!role(game, MultiplayerWorld::Client)) return 0;
  for (const Pickup& p : pickups)
    if (p.state == kLive && touching(game, p) && eligible(game, p)) return p.id;
  return 0;
}

bool Pickups::claimWorld(Game& game, uint32_t id, const int* claimer, int inVehicle, ZoqWorldPickup* out) {
  // Host side. The claimer's reach is checked with the claimer's own vehicle flag, and no effect
  // is applied here.
  if (!role(game, MultiplayerWorld::Host) || !claimer || !recordOk(out)) return false;
  Pickup* p = findLive(id);
  if (!p || (inVehicle && !p->inVehicle)) return false;
  if (!Pickups_WithinReach(claimer, p->pos, inVehicle != 0)) return false;
  // out is filled before the state changes, so it describes the pickup as claimed.
  fillRecord(*p, out);
  // Health, armour, bribes and placed weapons come back; money and dropped weapons leave.
  const bool respawns = (p->type >= 1 && p->type <= 3) || (p->type >= 4 && p->placed);
  if (respawns) {
    setState(*p, kTaken);
    p->timer = kRespawnTimer;
  } else {
    setState(*p, kLeaving);
  }
  return true;
}

bool Pickups::grantWorld(Game& game, const ZoqWorldPickup* rec) {
  if (!role(game, MultiplayerWorld::Client) || !worldRecordOk(rec)) return false;
  // Applies the effect to the local player and reports true even when giveEffect gave nothing.
  giveEffect(game, rec->type, rec->amount);
  return true;
}

bool Pickups::setWorld(Game& game, const ZoqWorldPickup* rec) {
  if (!role(game, MultiplayerWorld::Client) || !worldRecordOk(rec) || rec->flags > 1) return false;
  // A record already known by id is accepted unchanged, so repeats change nothing. New entries are
  // live and permanent (timer -1), and they keep the host's id.
  if (std::any_of(pickups.begin(), pickups.end(), [&](const Pickup& p) { return p.id == rec->id; })) return true;
  if (freeRoom() <= 0) return false;
  Pickup p;
  p.id = rec->id;
  p.type = rec->type;
  p.sprite = rec->type == 0 ? moneySprite(rec->amount) : typeInfo(rec->type);
  std::copy(rec->position, rec->position + 3, p.pos);
  p.amount = rec->amount;
  p.inVehicle = rec->flags & 1;
  p.cellKey = cellKeyOf(p.pos);
  pickups.push_back(p);
  return true;
}
