// Doubles of the services the frame draws through: markers and pickups,
// weapons and their effects, fires and water jets, the sniper scope, the
// death screen, the game HUD, and the vehicles' and bodies' drawing. Only
// the drawing calls are logged; the rest keep the answers of the game's
// own modules before their content arrives.
#include "combat/fire.h"
#include "combat/flamethrower.h"
#include "combat/projectiles.h"
#include "combat/sniper.h"
#include "combat/targeting.h"
#include "combat/taser.h"
#include "combat/watercannon.h"
#include "combat/weapons.h"
#include "hud/deathscreen.h"
#include "hud/gamehud.h"
#include "story/markers.h"
#include "story/pickups.h"
#include "testkit/doubles/service_log.h"
#include "vehicles/player.h"
#include "vehicles/vehicle.h"
#include "world/props.h"
#include "world/worldrenderer.h"

using testkit::LogCall;
using testkit::Services;

// Story.
bool Markers::load(const std::string&) { return false; }
// Markers never load: load returns false and the failure text is empty.
std::string Markers::loadFailure() const { return {}; }
// Only the colour and size are logged; the position and the trailing arguments are dropped.
void Markers::renderMarker3D(const int*, int colour, int size, unsigned) const {
  LogCall("Markers::renderMarker3D", {colour, size});
}
void Markers::renderChevrons(const int*, int colour, short, int, int size, unsigned) const {
  LogCall("Markers::renderChevrons", {colour, size});
}
void Pickups::update(Game&) {}
// Of the pickup calls only render logs; update and reset are silent.
void Pickups::render(const Game&, const WorldCamera&) { LogCall("Pickups::render"); }
void Pickups::reset() {}

// Combat.
void PlayerTargeting::render(Game&) { LogCall("PlayerTargeting::render"); }
void FlameThrower_RenderJet(const Weapon&) { LogCall("FlameThrower_RenderJet"); }
void FlameThrower_Fire(Game&, Weapon&) {}
void FlameThrower_Update(Game&, Weapon&) {}
void FlameThrower_Jet(Game&, Weapon&) {}
void Tazer_RenderWire(const Weapon&) { LogCall("Tazer_RenderWire"); }
// Logged as "Fires::start(x,y,z,lifetime)" only when the test answers
// "Fires::record" true.
Fires::Fire* Fires::start(Game&, const int* pos, Attach, uint32_t, int16_t lifetime, int, bool, bool, const int*,
                          bool) {
  // pos must point at three ints, and it is read only while recording is on. Null is returned in
  // both cases, so callers never receive a fire to keep.
  if (Services().answer("Fires::record")) LogCall("Fires::start", {pos[0], pos[1], pos[2], lifetime});
  return nullptr;
}
void Fires::molotov(Game&, const int*, bool) {}
void Fires::process(Game&) {}
void Fires::render(const WorldCamera&) const { LogCall("Fires::render"); }
bool Fires::burning(Attach, uint32_t) const { return false; }
void Fires::hitByWater(Game&, unsigned long long, unsigned char) {}
bool Fires_PedOnFire(const Game&, uint32_t) { return false; }
bool Fires_VehicleOnFire(const Game&, uint32_t) { return false; }
void Fires_SetPedOnFire(Game&, uint32_t) {}
Fires::Fire* Fires_SetVehicleOnFire(Game&, Vehicle&, bool) { return nullptr; }
void WaterCannon::input(const int*, const int*, unsigned) {}
void WaterCannon::putOutFires(Game&, bool) {}
void WaterCannon::step() {}
void WaterCannon::render(const WorldCamera&, uint32_t colour) const { LogCall("WaterCannon::render", {colour}); }
int WaterCannon::emitStrip(VertexSink&, const EffectSheet&, const WorldCamera&, uint32_t) const { return 0; }
// Copies the first three elements of each array, so both pointers must reach at least three
// elements.
Fountain::Fountain(const int* pos, const int16_t* dir)
    : position{pos[0], pos[1], pos[2]}, direction{dir[0], dir[1], dir[2]} {}
void Fountain::process(Game&) {}
bool Fountain::touches(const int*, int) const { return false; }
// Every jet query yields zero in all three components.
void Fountain::jet(int* out, int) const { out[0] = out[1] = out[2] = 0; }
void SniperScope::enter(const Game&) {}
void SniperScope::update(Game&, float, float) {}
// Looks from 100 units above the aim point, so that a test can tell this
// camera from the others.
void SniperScope::toWorldCamera(const Game&, WorldCamera& camera) const {
  // aim is divided by 4096, so an aim x of 8192 puts the camera at 2.0 and an aim y of -4096 puts
  // it at -1.0.
  camera.position[0] = static_cast<float>(aim[0]) / 4096.0f;
  camera.position[1] = static_cast<float>(aim[1]) / 4096.0f;
  camera.position[2] = 100.0f;
}
void SniperScope::renderScope(int, int) { LogCall("SniperScope::renderScope"); }

// HUD.
bool DeathScreen::init(const std::string&) {
  // init always fails and leaves loaded false, so open() below logs but never sets isOpen unless
  // the test sets loaded itself.
  loaded = false;
  return false;
}
void DeathScreen::shutdown() {
  loaded = false;
  isOpen = false;
}
void DeathScreen::open(bool busted) {
  LogCall("DeathScreen::open", {busted});
  // Every call is logged, but only a loaded screen actually opens.
  if (loaded) isOpen = true;
}
void DeathScreen::close() {
  LogCall("DeathScreen::close");
  isOpen = false;
}
void DeathScreen::render(int, int) { LogCall("DeathScreen::render"); }

// Vehicles and walking bodies.
void Vehicle::render(const Model*) const { LogCall("Vehicle::render", {id}); }
void Vehicle::renderLights(const WorldCamera&, unsigned, bool night, Collision*) const {
  LogCall("Vehicle::renderLights", {id, night});
}
// Both rider points are set to the vehicle's own position, so upper and lower are the same point.
void Vehicle::riderRenderPos(int* upper, int* lower) const {
  LogCall("Vehicle::riderRenderPos", {id});
  for (int i = 0; i < 3; ++i) upper[i] = lower[i] = pos[i];
}
void Vehicle::riderRenderBasis(float* basis) const {
  // Fills all nine entries of the basis with zero.
  for (int i = 0; i < 9; ++i) basis[i] = 0.0f;
}
void Player::render(const PedSprites*, const PedLight*) const { LogCall("Player::render"); }
void Player::renderRiding(const PedSprites*, const PedLight*, const int*, const int*, int16_t) const {
  LogCall("Player::renderRiding");
}
ZoqCharacterPose Player::renderPose(const PedSprites*, unsigned id, int kind, unsigned flags, float) const {
  LogCall("Player::renderPose", {id, kind, flags});
  // The pose starts value-initialised, gets its size field set to the struct's size, and takes its
  // ped, type and flags from the arguments. Plugins_RenderCharacter logs pose.ped, so a test can
  // match the two entries by that id.
  ZoqCharacterPose pose{};
  pose.size = sizeof(ZoqCharacterPose);
  pose.ped = id;
  pose.type = kind;
  pose.flags = flags;
  return pose;
}

// Props: their lights and their drawing, by type (and height when drawn).
bool PropLibrary::load() {
  // Empties all three tables and reports failure, so a library reloaded during a test holds no
  // types.
  types.clear();
  lightDefs.clear();
  behaviours.clear();
  return false;
}
// Every prop type gets a radius of 1.
float PropLibrary::radius(int) const { return 1.0f; }
void PropLibrary::lights(const Collision::Prop& prop, std::vector<WorldLight>&) const {
  LogCall("PropLibrary::lights", {prop.type});
}
void PropLibrary::draw(const Collision::Prop& prop) { LogCall("PropLibrary::draw", {prop.type, prop.z}); }
// The form that takes a Pak ignores it and behaves like load().
bool PropLibrary::load(Pak&) { return load(); }
Model* PropLibrary::model(int) const { return nullptr; }
Model* PropLibrary::brokenModel(int) const { return nullptr; }
Model* PropLibrary::smashedModel(int) const { return nullptr; }
bool PropLibrary::physics(int, Physics& out) const {
  // out is reset to a default Physics before the call reports that there is no physics.
  out = Physics{};
  return false;
}
void PropLibrary::footprint(int, float* radius, float* height) const {
  // Either pointer may be null; only the pointers that are given are zeroed.
  if (radius) *radius = 0.0f;
  if (height) *height = 0.0f;
}
void PropLibrary::shapes(const Collision::Prop&, std::vector<Collision::Box>&, std::vector<Collision::Cyl>&,
                         std::vector<Collision::Mesh>&) const {}
void PropLibrary::drawModel(const Model*, const float*) {}
// Adds the local offset to the prop's position without any rotation: a prop at 10, 20, 0 with
// local 1, 2, 3 gives 11, 22, 3.
void PropToWorld(const Collision::Prop& prop, const int32_t local[3], int32_t out[3]) {
  out[0] = prop.x + local[0];
  out[1] = prop.y + local[1];
  out[2] = prop.z + local[2];
}
