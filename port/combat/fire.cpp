/*
 * Runs a vector of fires, each on the ground or following a ped, the player, a vehicle or a prop,
 * once per tick through process. processFire moves each fire with its host, animates its flames,
 * ages it and lets ground fires ignite nearby bodies and vehicles. burnBodies then wounds burning
 * bodies, and fires marked out have their emitters finished and their sounds set fading before
 * they are erased. A fixed set of sound slots plays looping fire sounds, handed between fires by
 * distance from the focus when every slot is busy. Free functions at the end query and start fires
 * for other systems and register crimes.
 */
#include "combat/fire.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "base/fixedpoint.h"
#include "combat/projectiles.h"
#include "game/game.h"
#include "base/random.h"
#include "game/stats.h"
#include "plugins/multiplayerworld.h"
#include "population/peds.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int64_t kIgniteReach2 = 0xA8FFFFF;  // (3.25 units)², raw 20.12
constexpr int kFireSample = 493;
constexpr int kFireSheet = 14;
constexpr uint32_t kFlameColour = 0xFF40C8F8;
constexpr int kCrimeSetPedOnFire = 20;
constexpr int kCrimeSetCopOnFire = 21;
constexpr int kCrimeSetVehicleOnFire = 22;
constexpr int kPoliceType = 10;

// Flame sprite sizes (x, y) and the petrol flame size of each flame kind.
struct FlameKind {
  int16_t x, y, petrol;
};
constexpr FlameKind kFlameKinds[6] = {
    {4915, 4096, 4915}, {4096, 4915, 4096}, {4096, 4096, 4096},
    {6144, 6144, 6144}, {6144, 6144, 6144}, {1228, 1638, 1228},
};

// Probes the collision ground at a 20.12 point converted to units, optionally raised; callers put
// a fire out when the status is 2.
Collision::GroundHit groundAt(Game& game, const int32_t* pos, int32_t raise = 0) {
  return game.collision.ground(float(pos[0]) / kUnit, float(pos[1]) / kUnit, float(int64_t(pos[2]) + raise) / kUnit);
}

bool sphereStatics(Collision& collision, const int32_t* from, const int32_t* to, int32_t radius, int32_t* hit,
                   int32_t* normal) {
  return Projectiles_SphereStatics(collision, from, to, radius, hit, normal);
}

// A step in [819, 2457], so a phase takes 2 to 5 ticks to cross 0..4096.
int16_t randomPhaseStep() { return int16_t(Rand32NonCritical(1639) + 819); }

uint8_t channel(uint32_t colour, int shift) { return uint8_t(colour >> shift); }
// Replaces the byte at shift, e.g. shift 16 swaps bits 16 to 23 and leaves the rest.
uint32_t withChannel(uint32_t colour, int shift, uint8_t value) {
  return (colour & ~(0xFFu << shift)) | (uint32_t(value) << shift);
}

// One tick of a flame: a spent flame respawns around the fire, a live one
// rises, cools and fades with its phase.
void stepFlame(Fires::Flame& flame, const int16_t* size) {
  if (flame.phase <= 0) {
    // Offsets fall in [-size, size) and half sizes in [2 × size, 4 × size), so each respawn lands
    // and scales differently.
    flame.offset[0] = int16_t(int32_t(Rand32NonCritical(2u * uint32_t(size[0]))) - size[0]);
    flame.offset[1] = int16_t(int32_t(Rand32NonCritical(2u * uint32_t(size[1]))) - size[1]);
    flame.offset[2] = 2048;
    flame.halfWidth = int16_t(size[0] * int32_t(Rand32NonCritical(8192) + 8192) / 4096);
    flame.halfHeight = int16_t(size[1] * int32_t(Rand32NonCritical(8192) + 8192) / 4096);
    flame.colour = kFlameColour;
    flame.phaseStep = randomPhaseStep();
    // The respawn also takes the first rising step at once, including the lift and the first blue
    // fade.
    flame.phase = int16_t(std::clamp(flame.phase + flame.phaseStep, 0, 4096));
    flame.offset[2] = int16_t(flame.offset[2] + 409);
    flame.colour = withChannel(flame.colour, 16, uint8_t(channel(flame.colour, 16) - 16));
  } else {
    // At the top the phase reverses with a fresh negative step, so it climbs to 4096, falls back
    // to 0 and respawns.
    if (flame.phase > 4095) flame.phaseStep = int16_t(-randomPhaseStep());
    flame.phase = int16_t(std::clamp(flame.phase + flame.phaseStep, 0, 4096));
    flame.offset[2] = int16_t(flame.offset[2] + 409);
    const uint8_t green = channel(flame.colour, 8), blue = channel(flame.colour, 16);
    // Green and blue fade by 24 and 16 per tick and stop before they would wrap below zero.
    if (green > 23) flame.colour = withChannel(flame.colour, 8, uint8_t(green - 24));
    if (blue > 15) flame.colour = withChannel(flame.colour, 16, uint8_t(blue - 16));
  }
  const int32_t fade = 4096 - flame.phase;
  // Worked: phase 4096 gives 255, phase 2048 gives (4096 − 1024) × 255 / 4096 = 191, phase 0 gives
  // 0; the result is ANDed into the stored alpha.
  const uint32_t alpha = uint32_t((4096 - fade * fade / 4096) * 255 / 4096);
  flame.colour = withChannel(flame.colour, 24, uint8_t(channel(flame.colour, 24) & alpha));
}

void stepLifetime(Fires::Fire& fire) {
  // kind 5 fires, or any with 30 ticks or fewer left, count as fading.
  const bool fading = fire.kind == 5 || fire.lifetime <= 30;
  // A burning fire grows by 409 per tick until grow passes 4095, a fading one shrinks by 204, and
  // at 2 or fewer ticks it goes out; lifetime then drops by 2.
  if (fire.lifetime < 0 || (fire.lifetime > 2 && !fading)) {
    if (fire.grow <= 4095) fire.grow = int16_t(fire.grow + 409);
  } else if (fire.lifetime <= 2) {
    fire.out = 1;
  } else if (fire.grow > 0) {
    fire.grow = int16_t(fire.grow - 204);
  }
  // A negative lifetime keeps dropping and wraps after 16384 ticks.
  fire.lifetime = int16_t(uint16_t(fire.lifetime) - 2u);
}

void finishEmitters(Fires::Fire& fire) {
  // Marks the emitters finished; the fire keeps its handles until it is erased.
  if (FireEmitter* e = fire.emitter.get()) e->finished = 1;
  if (PetrolFlameEmitter* e = fire.petrolEmitter.get()) e->finished = 1;
}

}  // namespace

// Returns null at kMaxFires. The returned pointer is into the vector, so a later start can move
// the fire; callers that keep it use the index instead.
Fires::Fire* Fires::start(Game& game, const int* pos, Attach attach, uint32_t key, int16_t lifetime, int kind,
                          bool smoke, bool byPlayer, const int* offset, bool petrol) {
  if (fires.size() >= size_t(kMaxFires)) return nullptr;
  // kind is clamped to 0..5 for both the size table and the stored kind.
  const FlameKind& sizes = kFlameKinds[std::clamp(kind, 0, 5)];
  Fire fire;
  for (int i = 0; i < 3; ++i) {
    fire.position[i] = pos[i];
    fire.offset[i] = offset ? offset[i] : 0;
  }
  fire.attach = uint32_t(attach);
  fire.key = key;
  fire.byPlayer = byPlayer;
  fire.lifetime = lifetime;
  fire.kind = uint8_t(std::clamp(kind, 0, 5));
  fire.flameSize[0] = sizes.x;
  fire.flameSize[1] = sizes.y;
  fire.smoke = smoke;
  fire.petrol = petrol;
  // Sound slots find their fire by this id, not by index, because erasing out fires shifts
  // indices.
  fire.id = ++lastId;
  if (smoke) {
    FireEmitter* e = TheParticles().add<FireEmitter>(pos);
    e->additive = true;
    e->addParticle();
    fire.emitter = e;
  }
  if (petrol) {
    auto* e = static_cast<PetrolFlameEmitter*>(
        TheParticles().append(std::make_unique<PetrolFlameEmitter>(pos, sizes.petrol)));
    e->additive = true;
    fire.petrolEmitter = e;
  }
  fires.push_back(fire);
  // The slot is set up from the stored copy, after the push_back.
  addSfx(game, fires.back());
  return &fires.back();
}

Fires::Fire* Fires::startGround(Game& game, const int* pos, int16_t lifetime, bool smoke, bool byPlayer) {
  return start(game, pos, Ground, 0, lifetime, 0, smoke, byPlayer, nullptr, true);
}

void Fires::molotov(Game& game, const int* pos, bool byPlayer) {
  constexpr uint16_t kBase[3] = {0, 25734, 51468};
  // Above 20480 (5 units) the fires fall from the burst and burn only 40 ticks.
  const bool high = pos[2] > 20480;
  for (uint16_t base : kBase) {
    // Three spreading fires, each at a fixed base angle plus a random 0..9, then a 400-tick smoky
    // fire at the centre.
    const int32_t a = int32_t(Rand16Critical(10)) + base;
    const int32_t s = fixedpoint::sinTrunc4096F(a), c = fixedpoint::cosTrunc4096F(a);
    // (s − c, s + c) × 3 is (s, c) turned a quarter of a half turn and scaled; the fire starts
    // half that far out and slides with that velocity.
    const int16_t x = int16_t((s - c) * 3), y = int16_t((s + c) * 3);
    const int32_t at[3] = {pos[0] + (x >> 1), pos[1] + (y >> 1), pos[2]};
    int16_t lifetime = int16_t(100 + 2 * Rand16Critical(150));
    if (high) lifetime = 40;
    // Taken before start so the new fire is found by index even if the vector reallocates.
    const size_t index = fires.size();
    if (!startGround(game, at, lifetime, false, byPlayer)) continue;
    Fire& fire = fires[index];
    fire.velocity[0] = x;
    fire.velocity[1] = y;
    fire.falling = high;
  }
  startGround(game, pos, 400, true, byPlayer);
}

bool Fires::burning(Attach attach, uint32_t key) const {
  return std::any_of(fires.begin(), fires.end(),
                     [&](const Fire& f) { return !f.out && f.attach == uint32_t(attach) && f.key == key; });
}

// Water reduces strength; a fire already out or at strength 0 ignores it, and an index past the
// end is ignored.
void Fires::hitByWater(Game& game, unsigned long long index, unsigned char amount) {
  if (index >= fires.size()) return;
  Fire& fire = fires[size_t(index)];
  if (fire.out || fire.strength == 0) return;
  if (amount < fire.strength) {
    fire.strength = uint8_t(fire.strength - amount);
    return;
  }
  fire.strength = 0;
  fire.lifetime = -1;
  fire.out = 1;
  if (fire.attach == VehicleBody) {
    Vehicle* vehicle = Pedestrians::vehicleById(game, fire.key);
    // A vehicle fire put out while health is 1 to 29 passes 31 to setHealthBelowSmoke.
    if (vehicle && vehicle->health >= 1 && vehicle->health <= 29) vehicle->setHealthBelowSmoke(31);
  }
}

void Fires::process(Game& game) {
  // By index: fires started during the pass are appended and processed too.
  for (size_t i = 0; i < fires.size(); ++i) {
    if (!fires[i].out) processFire(game, i);
  }
  // Bodies burn only after every fire has moved and spread this tick.
  for (Fire& fire : fires) {
    if (!fire.out) burnBodies(game, fire);
  }
  for (Fire& fire : fires) {
    if (!fire.out) continue;
    finishEmitters(fire);
    for (SoundSlot& slot : sounds) {
      // State 2 lets processSfx fade the sound out after the fire itself is erased.
      if (slot.fireId == fire.id && slot.state != 2) slot.state = 2;
    }
  }
  // Erased only after all passes so no pass iterates a vector being shrunk.
  std::erase_if(fires, [](const Fire& f) { return f.out != 0; });
  processSfx();
}

bool Fires::follow(Game& game, Fire& fire) {
  if (fire.attach == Ground) {
    int32_t step[3];
    // Worked: velocity 1024 moves 34 per tick, i.e. (1024 × 17) >> 9.
    for (int i = 0; i < 3; ++i) step[i] = int32_t((int64_t(fire.velocity[i]) * 17) >> 9);
    if (step[0] != 0 || step[1] != 0) {
      // Sweeps a 2-unit sphere 2.25 units above the fire; a hit whose normal has |z| of 2047 or
      // less (a steep surface) stops the slide for good.
      const int32_t from[3] = {fire.position[0], fire.position[1], fire.position[2] + 9216};
      const int32_t to[3] = {from[0] + step[0], from[1] + step[1], from[2]};
      int32_t hit[3], normal[3];
      if (sphereStatics(game.collision, from, to, 2 * kUnit, hit, normal) && normal[2] >= -2047 &&
          normal[2] <= 2047) {
        step[0] = step[1] = 0;
        fire.velocity[0] = fire.velocity[1] = 0;
      }
    }
    for (int i = 0; i < 3; ++i) fire.position[i] += step[i];
    // A ground fire tests the ground once; attached fires test it every tick below.
    if (!fire.groundTested) {
      fire.groundTested = 1;
      if (groundAt(game, fire.position).status == 2) {
        fire.out = 1;
        return false;
      }
    }
    return true;
  }
  switch (fire.attach) {
    case Ped:
      if (const Pedestrians::Ped* ped = game.peds.find(fire.key)) {
        std::copy_n(ped->body.pos, 3, fire.position);
      } else {
        // A missing host marks the fire out, but follow still runs the ground test and may return
        // true; processFire catches out further on.
        fire.out = 1;
      }
      break;
    case PlayerBody:
      std::copy_n(game.player.pos, 3, fire.position);
      break;
    case VehicleBody:
      if (const Vehicle* vehicle = Pedestrians::vehicleById(game, fire.key)) {
        vehicle->localToWorld(fire.offset, fire.position);
      } else {
        fire.out = 1;
      }
      break;
    case LooseProp:
      game.propDynamics.position(fire.key, fire.position);  // a prop gone leaves its fire where it was
      break;
    default:
      break;
  }
  if (groundAt(game, fire.position).status == 2) {
    fire.out = 1;
    return false;
  }
  return true;
}

void Fires::processFire(Game& game, size_t index) {
  {
    Fire& fire = fires[index];
    if (!follow(game, fire)) return;
    for (Flame& flame : fire.flames) stepFlame(flame, fire.flameSize);
    stepLifetime(fire);

    if (fire.falling) {
      int32_t& vz = fire.velocity[2];
      // A falling fire moving slower than one unit gets −13544 at once, otherwise gains −5352 per
      // tick; it lands on the ground probed one unit higher, with vz zeroed.
      vz = (vz >= -4095 && vz <= 4095) ? -13544 : vz - 5352;
      const int32_t h = int32_t(groundAt(game, fire.position, kUnit).height * 4096.0f);
      if (fire.position[2] < h) {
        fire.position[2] = h;
        vz = 0;
      }
    }
    int64_t speed2 = 0;
    for (int32_t v : fire.velocity) speed2 += int64_t(v) * v;
    if (speed2 > 0x28000) {
      // Above that speed every component is scaled by 3686 / 4096, about 0.9 per tick.
      for (int32_t& v : fire.velocity) v = int32_t((int64_t(v) * 3686) >> 12);
    }

    // A handle whose target reports null is reset so later checks see no emitter.
    if (!fire.emitter.get()) fire.emitter = {};
    if (!fire.petrolEmitter.get()) fire.petrolEmitter = {};
    if (fire.out) {
      finishEmitters(fire);
      return;
    }
    if (FireEmitter* e = fire.emitter.get(); fire.smoke && e) {
      // A new particle on about one tick in three.
      if (Rand16NonCritical(3) == 0) e->addParticle();
      e->setPos(fire.position);
    }
    if (PetrolFlameEmitter* e = fire.petrolEmitter.get()) {
      e->setPos(fire.position);
      if (Rand16NonCritical(3) == 0) e->addParticle();
    }
    // Only ground fires spread, and kind 5 ones do not on a multiplayer client.
    if (fire.attach != Ground) return;
    if (fire.kind == 5 && game.multiplayer.role == MultiplayerWorld::Client) return;
  }
  // The fire may start others: it is known by its index from here on.
  ignite(game, index);
}

void Fires::burnBodies(Game& game, Fire& fire) {
  if (fire.attach == PlayerBody) {
    if (game.player.dead) {
      fire.out = 1;
    } else if ((game.tickCount & 3) == 0 && game.player.takeDamage(1, false)) {
      fire.out = 1;
    }
    return;
  }
  if (fire.attach != Ped) return;
  Pedestrians::Ped* ped = game.peds.find(fire.key);
  if (!ped) return;
  const auto down = [](const Pedestrians::Ped& p) { return p.body.dead || p.deathTicks >= 0; };
  if (down(*ped)) {
    fire.out = 1;
    return;
  }
  // A ped is hit on even ticks; for a player-started fire the hit comes from the player's
  // position.
  if ((game.tickCount & 1) != 0) return;
  const int32_t* source = fire.byPlayer ? game.player.pos : fire.position;
  const int32_t from[3] = {source[0], source[1], source[2]};
  game.peds.fireHit(game, *ped, 1, from);
  // Looked up again after fireHit rather than trusting the earlier pointer.
  ped = game.peds.find(fire.key);
  if (!ped || !down(*ped)) return;
  fire.out = 1;
  // A kill is counted for the player only when the fire was theirs.
  if (fire.byPlayer) Stats_PedKilledByPlayer(game, ped->subType);
}

void Fires::ignite(Game& game, size_t index) {
  // A copy: starting fires appends to the vector.
  const Fire source = fires[index];
  const bool byPlayer = source.byPlayer != 0;
  Player& player = game.player;
  // The player catches fire only on foot, alive, not hidden and not already burning, getting a
  // 480-tick fire.
  if (game.playerVehicle < 0 && !player.dead && !player.hidden && !burning(PlayerBody, 0) &&
      fixedpoint::distanceSquared(player.pos, source.position) <= kIgniteReach2) {
    start(game, player.pos, PlayerBody, 0, 480, 1, true, byPlayer, nullptr, false);
  }
  for (Pedestrians::Ped& ped : game.peds.peds) {
    // Peds in a vehicle, dead, dying or already burning are skipped; the others get a fire with
    // lifetime −1.
    if (ped.vehicle != 0 || ped.body.dead || ped.deathTicks >= 0 || burning(Ped, ped.key)) continue;
    if (fixedpoint::distanceSquared(ped.body.pos, source.position) > kIgniteReach2) continue;
    start(game, ped.body.pos, Ped, ped.key, -1, 1, true, byPlayer, nullptr, false);
  }
  for (Vehicle& vehicle : game.vehicles) {
    if (vehicle.dead || burning(VehicleBody, vehicle.id)) continue;
    // Vehicles ignite within their bounding radius plus 2 units, with the crime going to the
    // player when the source fire was theirs.
    const int64_t reach = int64_t(vehicle.boundRadius()) + 2 * kUnit;
    if (fixedpoint::distanceSquared(vehicle.pos, source.position) < reach * reach)
      Fires_SetVehicleOnFire(game, vehicle, byPlayer);
  }
}

const Fires::Fire* Fires::byId(uint32_t id) const {
  for (const Fire& fire : fires) {
    if (fire.id == id) return &fire;
  }
  return nullptr;
}

void Fires::addSfx(Game& game, const Fire& fire) {
  for (SoundSlot& slot : sounds) {
    // The first slot with fireId 0 is free; when the sound system refuses a loop, the fire gets no
    // sound.
    if (slot.fireId != 0) continue;
    const int entity = TheSound().loopingScriptSfx(fire.position, kFireSample, 10, 500);
    if (entity < 0) return;
    slot = {fire.id, entity, 0, 20, 10, {fire.position[0], fire.position[1], fire.position[2]}};
    return;
  }
  // Every slot is busy: the nearest slot farther from the focus than the
  // new fire, and not just handed over, plays for it instead.
  int32_t focus[3];
  game.focus(focus);
  // Shifting the 20.12 squares by 24 gives whole units squared; slots at 99999 or more are never
  // taken over.
  const int64_t mine = fixedpoint::distanceSquared(focus, fire.position) >> 24;
  SoundSlot* best = nullptr;
  int64_t bestDistance = 0;
  for (SoundSlot& slot : sounds) {
    const int64_t d = fixedpoint::distanceSquared(focus, slot.position) >> 24;
    if (slot.cooldown != 0 || d <= mine || d >= 99999) continue;
    if (!best || d < bestDistance) {
      best = &slot;
      bestDistance = d;
    }
  }
  if (!best) return;
  // The slot keeps its sound entity and jumps to full volume; cooldown 20 blocks another takeover
  // for 20 ticks.
  best->fireId = fire.id;
  best->state = 1;
  best->cooldown = 20;
  best->volume = 100;
  std::copy_n(fire.position, 3, best->position);
}

void Fires::processSfx() {
  for (SoundSlot& slot : sounds) {
    if (slot.fireId == 0) continue;
    if (slot.cooldown > 0) --slot.cooldown;
    // State 0 fades in, 1 is steady and 2 fades out by 10 per tick until the sound stops and the
    // slot is cleared.
    if (slot.state == 2) {
      if (slot.volume <= 10) {
        TheSound().stopScriptSfx(slot.entity);
        slot = SoundSlot{};
        continue;
      }
      slot.volume = uint8_t(slot.volume - 10);
    } else if (slot.state == 0) {
      // Tested before the raise: from 10 the volume reaches 100 and state 1 on the ninth call.
      const bool steady = slot.volume >= 90;
      if (slot.volume < 100) slot.volume = uint8_t(slot.volume + 10);
      if (steady) slot.state = 1;
    }
    // The sound follows its fire by id and stays where it was once the fire is gone.
    if (const Fire* fire = byId(slot.fireId)) std::copy_n(fire->position, 3, slot.position);
    TheSound().scriptLoop(slot.entity, slot.position, slot.volume);
  }
}

void Fires::render(const WorldCamera& camera) const {
  if (fires.empty()) return;
  glEnable(GL_DEPTH_TEST);
  for (const Fire& fire : fires) {
    const float base[3] = {float(fire.position[0]) / kUnit, float(fire.position[1]) / kUnit,
                           float(int64_t(fire.position[2]) + (fire.flameSize[1] / 4) * 3) / kUnit};
    for (const Flame& flame : fire.flames) {
      const float centre[3] = {base[0] + float(flame.offset[0]) / kUnit, base[1] + float(flame.offset[1]) / kUnit,
                               base[2] + float(flame.offset[2]) / kUnit};
      // Drawn upside down: the flame sprite's tip points up.
      DrawSheetSprite(kFireSheet, flame.colour, centre, camera.right, camera.up, float(flame.halfWidth) / kUnit,
                      -float(flame.halfHeight) / kUnit, true);
    }
  }
}

bool Fires_PedOnFire(const Game& game, uint32_t pedKey) { return game.fires.burning(Fires::Ped, pedKey); }

bool Fires_VehicleOnFire(const Game& game, uint32_t vehicleId) {
  return game.fires.burning(Fires::VehicleBody, vehicleId);
}

void Fires_SetPedOnFire(Game& game, uint32_t pedKey) {
  Pedestrians::Ped* ped = game.peds.find(pedKey);
  // Only a ped on foot and not already burning; the fire counts as the player's and the crime
  // depends on whether the ped is police.
  if (!ped || ped->vehicle != 0 || Fires_PedOnFire(game, pedKey)) return;
  const int32_t pos[3] = {ped->body.pos[0], ped->body.pos[1], ped->body.pos[2]};
  const bool police = ped->type == kPoliceType;
  game.fires.start(game, pos, Fires::Ped, pedKey, -1, 1, true, true, nullptr, false);
  game.wanted.registerCrime(police ? kCrimeSetCopOnFire : kCrimeSetPedOnFire, game.tickCount);
}

Fires::Fire* Fires_SetVehicleOnFire(Game& game, Vehicle& vehicle, bool crime) {
  for (Fires::Fire& fire : game.fires.fires) {
    // An existing live fire is returned, so a vehicle never gets a second fire or a second crime.
    if (!fire.out && fire.attach == Fires::VehicleBody && fire.key == vehicle.id) return &fire;
  }
  if (crime) game.wanted.registerCrime(kCrimeSetVehicleOnFire, game.tickCount);
  int kind = 2;
  if (vehicle.model >= 0 && size_t(vehicle.model) < game.vehicleInfos.size()) {
    const uint16_t infoKind = game.vehicleInfos[size_t(vehicle.model)].kind;
    // Info kinds 4 and 5 use flame kind 4, all others kind 2.
    if (infoKind == 4 || infoKind == 5) kind = 4;
  }
  // The fire sits 1843 / 4096 of the half length toward one end, chosen by frontSide, a quarter
  // unit up, and lasts 300 ticks.
  const int32_t along = int32_t((int64_t(vehicle.halfExt[1]) * 1843) >> 12);
  const int32_t offset[3] = {0, vehicle.frontSide ? -along : along, 1024};
  int32_t pos[3];
  vehicle.localToWorld(offset, pos);
  return game.fires.start(game, pos, Fires::VehicleBody, vehicle.id, 300, kind, true, true, offset, false);
}
