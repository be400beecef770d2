/*
 * Fills the plug-in host table with gameplay functions: clock, weather and time, camera, render
 * style, collision queries, population, radio, weapons, map blips and world pickups. Each function
 * checks its arguments, clamps or rejects them, and converts between float units and the game's
 * fixed point (4096 per unit) and 16-bit angles. Values a plug-in may override go through
 * GameValue, which records the running plug-in and the value it replaced. GameplayApi_GiveBack can
 * then restore them when that plug-in stops, and GameplayApi_ResetPluginValues clears them.
 * Plug-in blips use ids from kPluginBlipBase upward and carry their owner.
 */
#include "plugins/gameplayapi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>

#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/heldvalue.h"
#include "plugins/plugins.h"
#include "world/timecycle.h"

namespace {

constexpr float kMaxPosition = 32768.0f;
constexpr float kMaxVelocity = 512.0f;

// A game value that plug-ins set through the table, read and written whole,
// with who holds it: a plug-in that is stopped gives back what it set, so
// that a throw cannot leave the world frozen or the view taken.
template <typename T>
struct GameValue {
  HeldValue<T> held;
  T (*get)();
  void (*put)(const T&);
};

// The code running now (a plug-in's, or the game's own) makes what `apply`
// leaves (clamped as the game clamps it) the value in force.
template <typename T, typename Apply>
void changeBy(GameValue<T>& v, Apply apply) {
  // The value before the change is read first, so the holder can give it back later.
  const T before = v.get();
  apply();
  // Reading back after apply records what the game kept, not what was asked.
  v.held.set(Plugins_Running(), before, v.get());
}

template <typename T>
void change(GameValue<T>& v, const T& value) {
  changeBy(v, [&] { v.put(value); });
}

template <typename T>
void giveBack(GameValue<T>& v, PluginId plugin) {
  // The game value is written only when the holder returns one for this plug-in.
  if (const std::optional<T> back = v.held.giveBack(plugin)) v.put(*back);
}

// The flag and camera are one value, so giving back restores both together.
struct FreeCam {
  bool on;
  WorldCamera camera;
};
using RenderStyle = std::array<float, 10>;
// Order of setRenderStyle's fields: light pools, headlight glow, tint RGB, sepia, saturation,
// contrast, brightness, vignette. Each default lies inside kLow..kHigh.
constexpr RenderStyle kDefaultRenderStyle = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};

GameValue<FreeCam> g_freeCam{{}, [] { return FreeCam{TheGame().freeCamOn, TheGame().freeCam}; },
                             [](const FreeCam& c) {
                               TheGame().freeCamOn = c.on;
                               TheGame().freeCam = c.camera;
                             }};
GameValue<float> g_gameSpeed{{}, [] { return TheGame().gameSpeed; }, [](const float& f) { TheGame().gameSpeed = f; }};
GameValue<float> g_fov{{}, [] { return TheGame().fovOverride; }, [](const float& f) { TheGame().fovOverride = f; }};
GameValue<Game::YawOverride> g_yaw{
    {}, [] { return TheGame().yawOverride; }, [](const Game::YawOverride& y) { TheGame().yawOverride = y; }};
RenderStyle renderStyleNow() {
  RenderStyle style;
  std::copy_n(TheGame().renderStyle, style.size(), style.begin());
  return style;
}
void putRenderStyle(const RenderStyle& style) { std::copy(style.begin(), style.end(), TheGame().renderStyle); }
GameValue<RenderStyle> g_style{{}, renderStyleNow, putRenderStyle};
GameValue<Game::AimOverride> g_aim{
    {}, [] { return TheGame().aimOverride; }, [](const Game::AimOverride& a) { TheGame().aimOverride = a; }};
GameValue<bool> g_clock{{}, [] { return TheGame().clockRunning; }, [](const bool& on) { TheGame().clockRunning = on; }};
GameValue<float> g_speedFactor{
    {}, [] { return TheGame().speedMultiplier; }, [](const float& f) { TheGame().speedMultiplier = f; }};
// The distance with the streaming radius that the game derived from it.
struct RenderDistance {
  float units;
  int streamRadius;
};
// Distance and stream radius are held and given back together, so they stay matched.
GameValue<RenderDistance> g_renderDistance{{},
                                           [] {
                                             return RenderDistance{TheGame().renderDistance,
                                                                   TheGame().world.streamRadius};
                                           },
                                           [](const RenderDistance& d) {
                                             TheGame().renderDistance = d.units;
                                             TheGame().world.streamRadius = d.streamRadius;
                                           }};

// Each value that plug-ins set through the table and give back when stopped.
template <typename Fn>
void forEachGameValue(Fn fn) {
  // A GameValue missing from this list is neither given back nor cleared.
  fn(g_freeCam);
  fn(g_gameSpeed);
  fn(g_fov);
  fn(g_yaw);
  fn(g_style);
  fn(g_aim);
  fn(g_clock);
  fn(g_speedFactor);
  fn(g_renderDistance);
}

bool withinEach(const float* xyz, float limit) {
  if (!xyz) return false;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(xyz[i]) <= limit)) return false;  // NaN and infinities fail too
  }
  return true;
}

// --- Clock, speed and the values only plug-ins change -------------------------

int h_frame() { return static_cast<int>(TheGame().tickCount); }

int h_get_clock() { return TheGame().clockRunning ? 1 : 0; }
void h_set_clock(int running) { change(g_clock, running != 0); }

// NaN becomes 0.1 and the rest clamps to [0.1, 10]: 25 gives 10.
void h_set_speed(float factor) { change(g_speedFactor, std::isnan(factor) ? 0.1f : std::clamp(factor, 0.1f, 10.0f)); }
float h_get_speed() { return TheGame().speedMultiplier; }

// NaN becomes 0, otherwise clamped to [0, 8].
void h_set_game_speed(float factor) { change(g_gameSpeed, std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 8.0f)); }
float h_get_game_speed() { return TheGame().gameSpeed; }

double timeSeconds() { return OS_TimeAccurate(); }

// Out-of-range values are ignored. changeBy records the distance and stream radius that the game's
// own setter leaves.
void setRenderDistance(float units) {
  if (std::isfinite(units) && std::fabs(units) <= kMaxPosition)
    changeBy(g_renderDistance, [units] { TheGame().setRenderDistance(units); });
}
float getRenderDistance() { return TheGame().renderDistance; }

void cameraYawOverride(int on, float yawDeg) {
  Game::YawOverride yaw = TheGame().yawOverride;
  // Off when on is 0 or the yaw is not finite; the old yaw is then kept.
  yaw.on = on != 0 && std::isfinite(yawDeg);
  if (yaw.on) yaw.yaw = GameplayApi_Angle(yawDeg);
  change(g_yaw, yaw);
}

void cameraFov(float fovDeg) {
  // Non-finite or non-positive gives 0, the value Reset writes; otherwise clamped, so 10 gives 20.
  change(g_fov, std::isfinite(fovDeg) && fovDeg > 0.0f ? std::clamp(fovDeg, 20.0f, 120.0f) : 0.0f);
}

int setRenderStyle(const ZoqRenderStyle* style) {
  static constexpr RenderStyle kLow = {0, 0, 0, 0, 0, 0, 0, 0.5f, -0.5f, 0};
  static constexpr RenderStyle kHigh = {2, 2, 2, 2, 2, 1, 2, 2, 0.5f, 1};
  // Null restores the defaults.
  if (!style) {
    change(g_style, kDefaultRenderStyle);
    return 1;
  }
  if (style->size < ZOQ_RENDER_STYLE_MIN) return 0;
  RenderStyle values = {style->light_pools, style->headlight_glow, style->tint[0],    style->tint[1],
                        style->tint[2],      style->sepia,          style->saturation, style->contrast,
                        style->brightness,   style->vignette};
  // Any non-finite value rejects the record and changes nothing.
  if (!std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); })) return 0;
  // Per-field clamp: contrast 3 gives 2, brightness -1 gives -0.5.
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::clamp(values[i], kLow[i], kHigh[i]);
  change(g_style, values);
  return 1;
}


// --- Clock, weather and the camera ---------------------------------------------

bool finite(float v) { return std::isfinite(v); }

float units(int32_t fixed) { return GameplayApi_Units(fixed); }
void toUnits(const int32_t* fixed, float* out) { GameplayApi_ToUnits(fixed, out); }

// Cycle time is fixed point at 4096 per hour.
float h_get_time() { return units(TheGame().world.cycle.time); }

void h_set_time(float hours) {
  if (!finite(hours) || !GameplayApi_CoordinateOk(hours)) return;
  // Negatives count as 0. 25.5 hours wraps to 1.5 and stores 6144 before the TimeCycle::kDay
  // modulo.
  const float h = hours > 0.0f ? hours : 0.0f;
  const auto clock = static_cast<uint32_t>(static_cast<int32_t>(std::fmod(h, 24.0f) * 4096.0f));
  TimeCycle& cycle = TheGame().world.cycle;
  cycle.time = static_cast<int32_t>(clock % static_cast<uint32_t>(TimeCycle::kDay));
  cycle.evaluate();
}

int h_get_weather() {
  const Game& game = TheGame();
  // Under the lightning's flash look the time cycle shows kind 7; the real
  // kind waits beneath it.
  const int32_t kind = game.weather.flashLookShown ? game.weather.savedWeather[0] : game.world.cycle.weatherFrom;
  // The mask keeps the result in 0..7.
  return kind & 7;
}

// Kind 8 (back to random weather) cannot be reached through the slot.
void h_set_weather(int kind) { TheGame().weather.force(TheGame(), kind & 7); }

constexpr int32_t kMinCamHeight = 2 * 4096;
constexpr int32_t kMaxCamHeight = 140 * 4096;

float h_get_cam() { return units(TheGame().pedCam.height); }

// Height in units is clamped to [2, 140]: 10.5 stores 43008.
void h_set_cam(float h) {
  int32_t& height = TheGame().pedCam.height;
  if (h > 140.0f) {
    height = kMaxCamHeight;
  } else if (h > 2.0f) {
    height = static_cast<int32_t>(h * 4096.0f);
  } else {
    height = kMinCamHeight;  // NaN lands here too
  }
}

// The view camera from the preset every view starts from.
WorldCamera viewCamera() {
  // Every view starts from the preset, which the game then adjusts.
  WorldCamera camera = Game::presetCamera();
  TheGame().viewCamera(camera);
  return camera;
}

void h_free_cam(int on, const float* pos, float yawDeg, float pitchDeg) {
  FreeCam cam = g_freeCam.get();
  // Turning off keeps the last camera in the value.
  if (on == 0) {
    cam.on = false;
    change(g_freeCam, cam);
    return;
  }
  // With pos, all three arguments must be valid or the call does nothing.
  if (pos && (!GameplayApi_PositionOk(pos) || !finite(yawDeg) || !finite(pitchDeg))) return;
  // Turning on starts from the current view, so the picture does not jump.
  if (!cam.on) cam.camera = viewCamera();
  cam.on = true;
  if (pos) {
    std::copy_n(pos, 3, cam.camera.position);
    cam.camera.setYawPitch(yawDeg, pitchDeg);
  }
  change(g_freeCam, cam);
}

void getCamera(float* pos, float* yawDeg, float* pitchDeg) {
  const WorldCamera camera = viewCamera();
  constexpr float kDeg = 180.0f / std::numbers::pi_v<float>;
  if (pos) std::copy_n(camera.position, 3, pos);
  // Yaw 0 faces +y, and a forward of (-1,0,0) gives +90 degrees.
  if (yawDeg) *yawDeg = std::atan2(-camera.forward[0], camera.forward[1]) * kDeg;
  // The clamp keeps rounding just above 1 from making asin NaN.
  if (pitchDeg) *pitchDeg = std::asin(std::clamp(camera.forward[2], -1.0f, 1.0f)) * kDeg;
}

void cameraShake(float* offset) {
  if (offset) TheGame().cameraShake(offset);
}

// --- Queries --------------------------------------------------------------------

bool collisionLoaded() { return !TheGame().collision.data.empty(); }

Collision::V3 fixedPoint(const float* xyz) {
  // Rounds to the nearest fixed step, unlike GameplayApi_FixedTruncated.
  return {GameplayApi_Fixed(xyz[0]), GameplayApi_Fixed(xyz[1]), GameplayApi_Fixed(xyz[2])};
}

int ground(const float* pos, ZoqGround* out) {
  // The out record's size field must be at least ZOQ_GROUND_MIN. Without collision data this
  // returns 0.
  if (!GameplayApi_PositionOk(pos) || !GameplayApi_RecordOk(out, ZOQ_GROUND_MIN) || !collisionLoaded()) return 0;
  const Collision::GroundHit hit = TheGame().collision.ground(pos[0], pos[1], pos[2]);
  ZoqGround g{};
  g.height = hit.height;
  g.normal[0] = hit.nx;
  g.normal[1] = hit.ny;
  g.normal[2] = hit.nz;
  g.status = hit.status;
  return GameplayApi_FillRecord(out, &g, ZOQ_GROUND_MIN) ? 1 : 0;
}

int lineBoxes(const float* a, const float* b) {
  // -1 marks bad input or no collision, 0 a clear line.
  if (!GameplayApi_PositionOk(a) || !GameplayApi_PositionOk(b) || !collisionLoaded()) return -1;
  return TheGame().collision.lineHitsBoxes(fixedPoint(a), fixedPoint(b), false) ? 1 : 0;
}

constexpr double kMaxLineSquared = 65536.0;  // 256 units
constexpr uint32_t kWorldLineKinds = 0x40000F00;

int worldLine(const float* a, const float* b, float* fraction) {
  // A miss or an error leaves the fraction at 1.
  if (fraction) *fraction = 1.0f;
  if (!GameplayApi_PositionOk(a) || !GameplayApi_PositionOk(b) || !collisionLoaded()) return -1;
  double squared = 0.0;
  for (int i = 0; i < 3; ++i) squared += (double{b[i]} - a[i]) * (double{b[i]} - a[i]);
  // From (0,0,0) to (200,200,0) the square is 80000, over the limit, giving -1.
  if (squared > kMaxLineSquared) return -1;
  Collision::LineHit hit;
  if (!TheGame().collision.staticLine(fixedPoint(a), fixedPoint(b), kWorldLineKinds, &hit)) return 0;
  // hit.t is fixed point, converted and clamped to [0, 1].
  if (fraction) *fraction = std::clamp(units(hit.t), 0.0f, 1.0f);
  return 1;
}

int screenToWorld(float x, float y, float* out) {
  if (!out || !finite(x) || !finite(y) || !GameplayApi_CoordinateOk(x) || !GameplayApi_CoordinateOk(y)) return 0;
  float point[3];
  if (!TheGame().screenToWorld(x, y, OS_ScreenGetWidth(), OS_ScreenGetHeight(), point)) return 0;
  // out is written only on success, through the temporary.
  std::copy_n(point, 3, out);
  return 1;
}

int worldToScreen(const float* pos, float* out) {
  if (!out || !GameplayApi_PositionOk(pos)) return 0;
  float screen[2];
  if (!TheGame().worldToScreen(pos, OS_ScreenGetWidth(), OS_ScreenGetHeight(), screen)) return 0;
  std::copy_n(screen, 2, out);
  return 1;
}

// --- Population -----------------------------------------------------------------

constexpr float kMaxDensity = 4.0f;

// NaN fails the finite test; the range is [0, 4].
bool densityOk(float d) { return finite(d) && d >= 0.0f && d <= kMaxDensity; }

float getTrafficDensity() { return TheGame().traffic.densityMultiplier; }
int setTrafficDensity(float d) {
  if (!densityOk(d)) return 0;
  TheGame().traffic.densityMultiplier = d;
  return 1;
}
float getPedDensity() { return TheGame().peds.density; }
int setPedDensity(float d) {
  if (!densityOk(d)) return 0;
  TheGame().peds.density = d;
  return 1;
}

int pedCount() { return static_cast<int>(TheGame().peds.peds.size()); }

int pedState(int index, ZoqPedState* out) {
  const std::vector<Pedestrians::Ped>& peds = TheGame().peds.peds;
  // Indexes the live list; order can change between calls, so key is the stable handle.
  if (index < 0 || index >= static_cast<int>(peds.size())) return 0;
  const Pedestrians::Ped& ped = peds[static_cast<size_t>(index)];
  ZoqPedState s{};
  s.key = ped.key;
  s.type = static_cast<uint32_t>(ped.type);
  s.subtype = static_cast<uint32_t>(ped.subType);
  toUnits(ped.body.pos, s.position);
  s.heading = GameplayApi_Degrees(ped.body.heading());
  // Bit 0: in a vehicle; bit 1: voice present.
  s.flags = (ped.vehicle != 0 ? 1u : 0u) | (ped.voice != 0 ? 2u : 0u);
  return GameplayApi_FillRecord(out, &s, ZOQ_PED_STATE_MIN) ? 1 : 0;
}

int pedPosition(uint32_t key, float* out) {
  const Pedestrians::Ped* ped = TheGame().peds.find(key);
  if (!out || !ped) return 0;
  toUnits(ped->body.pos, out);
  return 1;
}

// --- Radio ------------------------------------------------------------------------

int radioStationCount() { return static_cast<int>(TheGame().radio.stations.size()); }
const char* radioStationName(int i) { return TheGame().radio.stationName(i); }
int radioStationAvailable(int i) { return TheGame().radio.stationAvailable(i) ? 1 : 0; }
int radioStation() {
  const Radio& radio = TheGame().radio;
  // -1 when there are no stations.
  return radio.stations.empty() ? -1 : radio.selected;
}
int radioTune(int i) { return TheGame().radio.tune(i, TheGame()) ? 1 : 0; }
int radioVolume() { return TheGame().radio.volumeLevel; }
int setRadioVolume(int v) {
  Radio& radio = TheGame().radio;
  return !radio.stations.empty() && radio.setVolume(v) ? 1 : 0;
}

// --- Weapons ----------------------------------------------------------------------

constexpr int kWeaponTypes = 25;

// Names cover 0..24, but only 1..23 can be given.
bool givable(int type) { return Weapons_Ok() && type >= 1 && type <= 23; }
// Types whose ammo and clip the record does not count.
bool uncounted(int type) { return (type >= 0 && type <= 4) || type == 19; }

int weaponCount() { return Weapons_Ok() ? kWeaponTypes : 0; }

// Made once per type and kept for the run: the plug-in may hold the pointer.
const char* weaponName(int type) {
  // The array never resizes, so each returned c_str stays valid for the run once set.
  static std::array<std::string, kWeaponTypes> names;
  if (!Weapons_Ok() || type < 0 || type >= kWeaponTypes) return nullptr;
  std::string& name = names[static_cast<size_t>(type)];
  if (name.empty()) name = Weapons_Name(type);
  return name.c_str();
}

int weaponValid(int type) { return givable(type) ? 1 : 0; }

int giveWeapon(int type, int ammo) {
  if (!givable(type)) return 0;
  // Zero or negative ammo gives the type's default.
  return TheGame().weapons.give(type, ammo <= 0 ? Weapons_DefaultAmmo(type) : ammo, true) ? 1 : 0;
}

int currentWeapon(int* type, int* ammo, int* clip) {
  const Weapon* weapon = TheGame().weapons.current();
  if (!weapon) return 0;
  const bool plain = uncounted(weapon->type);
  if (type) *type = weapon->type;
  // Uncounted types report ammo -1 and clip 1.
  if (ammo) *ammo = plain ? -1 : weapon->ammo;
  if (clip) *clip = plain ? 1 : weapon->clip;
  return 1;
}

int cycleWeapon(int dir) {
  Game& game = TheGame();
  // Refused with dir 0, in a vehicle, or without weapon data; only the sign of dir is kept.
  if (dir == 0 || game.playerVehicle >= 0 || !Weapons_Ok()) return 0;
  game.weaponCycle = dir > 0 ? 1 : -1;
  return 1;
}

void setAimTarget(int on, const float* point) {
  Game::AimOverride aim = g_aim.get();
  // A null or out-of-range point turns the override off.
  aim.on = on != 0 && GameplayApi_PositionOk(point);
  if (aim.on) {
    for (int i = 0; i < 3; ++i) aim.point[i] = GameplayApi_FixedTruncated(point[i]);
  }
  change(g_aim, aim);
}

// Not a GameValue, so it is not given back when a plug-in stops.
void setPropPhysics(int on) { TheGame().propDynamics.propPhysics = on != 0; }
int propPhysics() { return TheGame().propDynamics.propPhysics ? 1 : 0; }

// --- Blips ------------------------------------------------------------------------

constexpr int kPluginBlipBase = 0x40000000;

// Plug-in blip n has id kPluginBlipBase + n, with n in 1..0xFFFF.
bool blipNumberOk(int n) { return n >= 1 && n <= 0xFFFF; }

Game::Blip* pluginBlip(int n) {
  std::vector<Game::Blip>& blips = TheGame().blips;
  const auto it = std::find_if(blips.begin(), blips.end(),
                               [n](const Game::Blip& b) { return b.id == kPluginBlipBase + n; });
  return it == blips.end() ? nullptr : &*it;
}

int setBlip(int n, const float* pos, uint32_t colour) {
  if (!blipNumberOk(n) || !GameplayApi_PositionOk(pos)) return 0;
  int32_t point[3];
  for (int i = 0; i < 3; ++i) point[i] = GameplayApi_FixedTruncated(pos[i]);
  // An existing blip is moved and recoloured whoever owns it; a new one is tagged with the running
  // plug-in.
  if (Game::Blip* blip = pluginBlip(n)) {
    std::copy_n(point, 3, blip->position);
    blip->colour = colour;
  } else {
    TheGame().addBlip(point, colour, kPluginBlipBase + n, 255);
    TheGame().blips.back().plugin = Plugins_Running();
  }
  return 1;
}

void removeBlip(int n) {
  if (blipNumberOk(n)) TheGame().removeBlip(kPluginBlipBase + n);
}

int setBlipLabel(int n, const char* text) {
  if (!blipNumberOk(n)) return 0;
  char label[3] = {};
  if (text && text[0]) {
    // strnlen stops at 3, so three or more characters give 3 and fail.
    const size_t length = strnlen(text, 3);
    if (length > 2) return 0;
    for (size_t i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // Only ASCII letters and digits, upper-cased: "ab" becomes "AB". Null or empty clears the
      // label.
      if (!std::isalnum(c) || c >= 0x80) return 0;
      label[i] = static_cast<char>(std::toupper(c));
    }
  }
  Game::Blip* blip = pluginBlip(n);
  // Checks run before the lookup, so bad text fails even for a missing blip.
  if (!blip) return 0;
  std::copy_n(label, 3, blip->label);
  return 1;
}

// --- Game data ----------------------------------------------------------------------

uint32_t capabilities() {
  const Game& game = TheGame();
  // Bit 32 is always set. Others: 1 vehicles, 2 ped sprites, 4 collision, 8 roads with traffic, 16
  // radio, 64 ped records.
  uint32_t mask = 32;
  if (!game.vehicleInfos.empty()) mask |= 1;
  if (!game.pedSprites.animTable.empty() && game.pedSprites.appearanceCount() > 0) mask |= 2;
  if (!game.collision.data.empty()) mask |= 4;
  if (!game.roads.nodes.empty() && !game.traffic.byteLists.empty()) mask |= 8;
  if (!game.radio.stations.empty()) mask |= 16;
  if (!game.peds.records.empty()) mask |= 64;
  return mask;
}

// --- Pickup slots: the game's world pickups ---------------------------------

int mpGetPickup(int n, ZoqWorldPickup* out) { return TheGame().pickups.getWorld(n, out); }
int mpSetPickup(const ZoqWorldPickup* rec) { return TheGame().pickups.setWorld(TheGame(), rec); }
int mpRemovePickup(uint32_t id) { return TheGame().pickups.removeWorld(id); }
int mpTakePickupClaim() { return static_cast<int>(TheGame().pickups.takeWorldClaim(TheGame())); }
int mpClaimPickup(uint32_t id, const int* pos, int inVehicle, ZoqWorldPickup* out) {
  return TheGame().pickups.claimWorld(TheGame(), id, pos, inVehicle, out);
}
int mpGrantPickup(const ZoqWorldPickup* rec) { return TheGame().pickups.grantWorld(TheGame(), rec); }

}  // namespace

void GameplayApi_GiveBack(uint32_t plugin) {
  // Restores each value this plug-in still holds, then drops its blips; game blips below the base
  // stay.
  forEachGameValue([plugin](auto& value) { giveBack(value, plugin); });
  std::erase_if(TheGame().blips,
                [plugin](const Game::Blip& b) { return b.id >= kPluginBlipBase && b.plugin == plugin; });
}

void GameplayApi_ResetPluginValues() {
  // Writes the game fields directly, not through GameValue, then clears every holder so nothing is
  // given back later.
  Game& game = TheGame();
  game.freeCamOn = false;
  game.yawOverride.on = false;
  game.fovOverride = 0.0f;
  std::copy(kDefaultRenderStyle.begin(), kDefaultRenderStyle.end(), game.renderStyle);
  // Removes all plug-in blips, whoever owns them.
  std::erase_if(game.blips, [](const Game::Blip& b) { return b.id >= kPluginBlipBase; });
  forEachGameValue([](auto& value) { value.held.clear(); });
}

bool GameplayApi_PositionOk(const float* xyz) { return withinEach(xyz, kMaxPosition); }
// NaN fails because the comparison is false.
bool GameplayApi_CoordinateOk(float v) { return std::fabs(v) <= kMaxPosition; }

bool GameplayApi_VelocityOk(const float* xyz) { return withinEach(xyz, kMaxVelocity); }

// 4096 per unit: 6144 gives 1.5.
float GameplayApi_Units(int32_t fixed) { return static_cast<float>(fixed) / 4096.0f; }

void GameplayApi_ToUnits(const int32_t* fixed, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = GameplayApi_Units(fixed[i]);
}

int32_t GameplayApi_Fixed(float units) { return static_cast<int32_t>(std::lroundf(4096.0f * units)); }

// Truncates toward zero: 0.0004 units gives 1, where rounding gives 2.
int32_t GameplayApi_FixedTruncated(float units) { return static_cast<int32_t>(4096.0f * units); }

// 65536 per turn, sign reversed: 16384 gives -90.
float GameplayApi_Degrees(int16_t angle) { return -static_cast<float>(angle) * 360.0f / 65536.0f; }

int16_t GameplayApi_Angle(float degrees) {
  const float d = std::fmod(degrees, 360.0f);
  // The int16 cast wraps modulo 65536: 270 gives -49152, stored as 16384, the same as -90.
  return static_cast<int16_t>(static_cast<int32_t>(d * -65536.0f / 360.0f));
}

bool GameplayApi_RecordOk(const void* in, uint32_t minSize) {
  if (!in) return false;
  uint32_t size = 0;
  // The record's first four bytes hold its size; memcpy avoids an aligned read.
  std::memcpy(&size, in, sizeof size);
  return size >= minSize;
}

bool GameplayApi_FillRecord(void* out, const void* record, uint32_t minSize) {
  if (!GameplayApi_RecordOk(out, minSize)) return false;
  // Copies minSize bytes, then writes minSize into the size field, so a larger record learns what
  // was filled. Bytes past minSize stay as they were.
  std::memcpy(out, record, minSize);
  std::memcpy(out, &minSize, sizeof minSize);
  return true;
}

void GameplayApi_Fill(ZoqHostApi* t) {
  GameplayApi_FillPlayerAndVehicles(t);
  t->frame = h_frame;
  t->get_time = h_get_time;
  t->set_time = h_set_time;
  t->get_clock = h_get_clock;
  t->set_clock = h_set_clock;
  t->get_weather = h_get_weather;
  t->set_weather = h_set_weather;
  t->get_cam = h_get_cam;
  t->set_cam = h_set_cam;
  t->set_speed = h_set_speed;
  t->get_speed = h_get_speed;
  t->set_game_speed = h_set_game_speed;
  t->get_game_speed = h_get_game_speed;
  t->free_cam = h_free_cam;
  t->get_camera = getCamera;
  t->time_seconds = timeSeconds;
  t->set_render_distance = setRenderDistance;
  t->get_render_distance = getRenderDistance;
  t->capabilities = capabilities;
  t->ground = ground;
  t->line_hits_boxes = lineBoxes;
  t->get_traffic_density = getTrafficDensity;
  t->set_traffic_density = setTrafficDensity;
  t->radio_station_count = radioStationCount;
  t->radio_station_name = radioStationName;
  t->radio_station_available = radioStationAvailable;
  t->radio_station = radioStation;
  t->radio_tune = radioTune;
  t->radio_volume = radioVolume;
  t->set_radio_volume = setRadioVolume;
  t->camera_yaw_override = cameraYawOverride;
  t->camera_fov = cameraFov;
  t->world_line = worldLine;
  t->ped_count = pedCount;
  t->ped_state = pedState;
  t->get_ped_density = getPedDensity;
  t->set_ped_density = setPedDensity;
  t->set_render_style = setRenderStyle;
  t->camera_shake = cameraShake;
  t->weapon_count = weaponCount;
  t->weapon_name = weaponName;
  t->weapon_valid = weaponValid;
  t->give_weapon = giveWeapon;
  t->current_weapon = currentWeapon;
  t->set_aim_target = setAimTarget;
  t->screen_to_world = screenToWorld;
  t->cycle_weapon = cycleWeapon;
  t->set_prop_physics = setPropPhysics;
  t->prop_physics = propPhysics;
  t->world_to_screen = worldToScreen;
  t->ped_position = pedPosition;
  t->set_blip = setBlip;
  t->remove_blip = removeBlip;
  t->set_blip_label = setBlipLabel;
  GameplayApi_FillMultiplayer(t);
  // Set after GameplayApi_FillMultiplayer, so these are what the pickup slots hold.
  t->mp_get_pickup = mpGetPickup;
  t->mp_set_pickup = mpSetPickup;
  t->mp_remove_pickup = mpRemovePickup;
  t->mp_take_pickup_claim = mpTakePickupClaim;
  t->mp_claim_pickup = mpClaimPickup;
  t->mp_grant_pickup = mpGrantPickup;
}
