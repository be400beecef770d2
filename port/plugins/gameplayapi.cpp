#include "plugins/gameplayapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/os_sdl.h"
#include "game/game.h"

namespace {

constexpr float kMaxPosition = 32768.0f;
constexpr float kMaxVelocity = 512.0f;

bool withinEach(const float* xyz, float limit) {
  if (!xyz) return false;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(xyz[i]) <= limit)) return false;  // NaN and infinities fail too
  }
  return true;
}

void zero(float* out, int count) {
  if (out) std::fill(out, out + count, 0.0f);
}

// --- Clock, speed and the values only plug-ins change -------------------------

int h_frame() { return static_cast<int>(TheGame().tickCount); }

int h_get_clock() { return TheGame().clockRunning ? 1 : 0; }
void h_set_clock(int running) { TheGame().clockRunning = running != 0; }

void h_set_speed(float factor) {
  TheGame().speedMultiplier = std::isnan(factor) ? 0.1f : std::clamp(factor, 0.1f, 10.0f);
}
float h_get_speed() { return TheGame().speedMultiplier; }

void h_set_game_speed(float factor) {
  TheGame().gameSpeed = std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 8.0f);
}
float h_get_game_speed() { return TheGame().gameSpeed; }

double timeSeconds() { return OS_TimeAccurate(); }

void setRenderDistance(float units) {
  if (std::isfinite(units) && std::fabs(units) <= kMaxPosition) TheGame().setRenderDistance(units);
}
float getRenderDistance() { return TheGame().renderDistance; }

void cameraYawOverride(int on, float yawDeg) {
  Game& game = TheGame();
  game.yawOverride.on = on != 0 && std::isfinite(yawDeg);
  if (game.yawOverride.on) game.yawOverride.yaw = GameplayApi_Angle(yawDeg);
}

void cameraFov(float fovDeg) {
  TheGame().fovOverride = std::isfinite(fovDeg) && fovDeg > 0.0f ? std::clamp(fovDeg, 20.0f, 120.0f) : 0.0f;
}

int setRenderStyle(const ZoqRenderStyle* style) {
  static constexpr float kDefault[10] = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};
  static constexpr float kLow[10] = {0, 0, 0, 0, 0, 0, 0, 0.5f, -0.5f, 0};
  static constexpr float kHigh[10] = {2, 2, 2, 2, 2, 1, 2, 2, 0.5f, 1};
  Game& game = TheGame();
  if (!style) {
    std::copy(std::begin(kDefault), std::end(kDefault), game.renderStyle);
    return 1;
  }
  if (style->size < ZOQ_RENDER_STYLE_MIN) return 0;
  const float values[10] = {style->light_pools, style->headlight_glow, style->tint[0], style->tint[1],
                            style->tint[2],      style->sepia,          style->saturation, style->contrast,
                            style->brightness,   style->vignette};
  if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); })) return 0;
  for (int i = 0; i < 10; ++i) game.renderStyle[i] = std::clamp(values[i], kLow[i], kHigh[i]);
  return 1;
}

// Every optional table counts as absent while the slots that serve it are
// not offered; bit 5 is always set.
uint32_t capabilities() { return 32; }

// --- Slots whose game side is not offered yet ---------------------------------
// Each answers as for a game without the thing it serves: no vehicles, peds,
// collision world, radio, weapons, puppets, pickups or multiplayer; requests
// are refused and change nothing, outputs read as zero.

float h_get_time() { return 0.0f; }
void h_set_time(float) {}
int h_get_weather() { return 0; }
void h_set_weather(int) {}
void h_get_pos(float* xyz) { zero(xyz, 3); }
void h_set_pos(const float*) {}
float h_heading() { return 0.0f; }
float h_get_cam() { return 0.0f; }
void h_set_cam(float) {}
int h_vehicle_count() { return 0; }
const char* h_vehicle_name(int) { return nullptr; }
int h_vehicle_spawnable(int) { return 0; }
int h_spawn_vehicle(int) { return 0; }
void h_free_cam(int, const float*, float, float) {}
void getCamera(float* pos, float* yawDeg, float* pitchDeg) {
  zero(pos, 3);
  zero(yawDeg, 1);
  zero(pitchDeg, 1);
}
int worldVehicleCount() { return 0; }
uint32_t worldVehicleId(int) { return 0; }
int getVehicle(uint32_t, ZoqVehicleState*) { return 0; }
uint32_t spawnVehicleAt(int, const float*, float, int) { return 0; }
int refuseId(uint32_t) { return 0; }
int refuseIdInt(uint32_t, int) { return 0; }
int refuseDoor(uint32_t, int, int) { return 0; }
int refuseTransform(uint32_t, const float*, float) { return 0; }
int refuseVelocity(uint32_t, const float*) { return 0; }
int playerState(ZoqPlayerState*) { return 0; }
int refuseFloat(float) { return 0; }
int refuseLook(int, int, int) { return 0; }
int refuseNone() { return 0; }
int refuseInt(int) { return 0; }
int refuseIntInt(int, int) { return 0; }
int ground(const float*, ZoqGround*) { return 0; }
int lineBoxes(const float*, const float*) { return -1; }  // no collision world
float zeroDensity() { return 0.0f; }
const char* noName(int) { return nullptr; }
int noStation() { return -1; }
int worldLine(const float*, const float*, float* fraction) {
  if (fraction) *fraction = 1.0f;
  return -1;  // no collision world
}
int pedState(int, ZoqPedState*) { return 0; }
void cameraShake(float* offset) { zero(offset, 3); }
int currentWeapon(int*, int*, int*) { return 0; }
void setAimTarget(int, const float*) {}
int screenToWorld(float, float, float*) { return 0; }
void setPropPhysics(int) {}
uint32_t spawnPuppet(const float*, float, int, int, int) { return 0; }
int setPuppetState(uint32_t, const ZoqPuppetState*) { return 0; }
uint32_t takeNothing(uint32_t) { return 0; }
int worldToScreen(const float*, float*) { return 0; }
int playerCondition(int*, int*, int*, int*) { return 0; }
int vehiclePose(uint32_t, float*, float*, float*) { return 0; }
int setVehiclePose(uint32_t, const float*, const float*, const float*) { return 0; }
int mpGetVehicle(int, ZoqWorldVehicle*) { return 0; }
int mpSetVehicle(const ZoqWorldVehicle*) { return 0; }
int mpGetPed(int, ZoqWorldPed*) { return 0; }
int mpSetPed(const ZoqWorldPed*) { return 0; }
int mpTakeExplosion(ZoqWorldExplosion*) { return 0; }
int mpAddExplosion(const ZoqWorldExplosion*) { return 0; }
int onFoot() { return -1; }
int mpAdopt(uint32_t, uint32_t) { return 0; }
int getVisual(uint32_t, ZoqVehicleVisual*) { return 0; }
int setVisual(uint32_t, const ZoqVehicleVisual*) { return 0; }
int pedPosition(uint32_t, float*) { return 0; }
uint32_t playerEntry(int*) { return 0; }
int mpTakeSkid(ZoqSkidPoint*) { return 0; }
int mpAddSkid(const ZoqSkidPoint*) { return 0; }
int mpGetPickup(int, ZoqWorldPickup*) { return 0; }
int mpSetPickup(const ZoqWorldPickup*) { return 0; }
int mpClaimPickup(uint32_t, const int*, int, ZoqWorldPickup*) { return 0; }
int mpGrantPickup(const ZoqWorldPickup*) { return 0; }
int getView(ZoqView*) { return 0; }
int mpSetPuppetView(uint32_t, const ZoqView*) { return 0; }

}  // namespace

bool GameplayApi_PositionOk(const float* xyz) { return withinEach(xyz, kMaxPosition); }
bool GameplayApi_CoordinateOk(float v) { return std::fabs(v) <= kMaxPosition; }

bool GameplayApi_VelocityOk(const float* xyz) { return withinEach(xyz, kMaxVelocity); }

int32_t GameplayApi_Fixed(float units) { return static_cast<int32_t>(std::lroundf(4096.0f * units)); }

int32_t GameplayApi_FixedTruncated(float units) { return static_cast<int32_t>(4096.0f * units); }

float GameplayApi_Degrees(int16_t angle) { return -static_cast<float>(angle) * 360.0f / 65536.0f; }

int16_t GameplayApi_Angle(float degrees) {
  const float d = std::fmod(degrees, 360.0f);
  return static_cast<int16_t>(static_cast<int32_t>(d * -65536.0f / 360.0f));
}

bool GameplayApi_RecordOk(const void* in, uint32_t minSize) {
  if (!in) return false;
  uint32_t size = 0;
  std::memcpy(&size, in, sizeof size);
  return size >= minSize;
}

bool GameplayApi_FillRecord(void* out, const void* record, uint32_t minSize) {
  if (!GameplayApi_RecordOk(out, minSize)) return false;
  std::memcpy(out, record, minSize);
  std::memcpy(out, &minSize, sizeof minSize);
  return true;
}

void GameplayApi_Fill(ZoqHostApi* t) {
  t->frame = h_frame;
  t->get_time = h_get_time;
  t->set_time = h_set_time;
  t->get_clock = h_get_clock;
  t->set_clock = h_set_clock;
  t->get_weather = h_get_weather;
  t->set_weather = h_set_weather;
  t->get_pos = h_get_pos;
  t->set_pos = h_set_pos;
  t->heading = h_heading;
  t->get_cam = h_get_cam;
  t->set_cam = h_set_cam;
  t->vehicle_count = h_vehicle_count;
  t->vehicle_name = h_vehicle_name;
  t->vehicle_spawnable = h_vehicle_spawnable;
  t->spawn_vehicle = h_spawn_vehicle;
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
  t->world_vehicle_count = worldVehicleCount;
  t->world_vehicle_id = worldVehicleId;
  t->get_vehicle = getVehicle;
  t->spawn_vehicle_at = spawnVehicleAt;
  t->remove_vehicle = refuseId;
  t->set_vehicle_transform = refuseTransform;
  t->set_vehicle_velocity = refuseVelocity;
  t->set_vehicle_colour = refuseIdInt;
  t->set_vehicle_kept = refuseIdInt;
  t->set_vehicle_engine = refuseIdInt;
  t->set_vehicle_door = refuseDoor;
  t->damage_vehicle = refuseIdInt;
  t->repair_vehicle = refuseId;
  t->player_state = playerState;
  t->set_player_heading = refuseFloat;
  t->set_player_look = refuseLook;
  t->enter_vehicle = refuseId;
  t->exit_vehicle = refuseNone;
  t->ground = ground;
  t->line_hits_boxes = lineBoxes;
  t->get_traffic_density = zeroDensity;
  t->set_traffic_density = refuseFloat;
  t->radio_station_count = refuseNone;
  t->radio_station_name = noName;
  t->radio_station_available = refuseInt;
  t->radio_station = noStation;
  t->radio_tune = refuseInt;
  t->radio_volume = refuseNone;
  t->set_radio_volume = refuseInt;
  t->camera_yaw_override = cameraYawOverride;
  t->camera_fov = cameraFov;
  t->world_line = worldLine;
  t->ped_count = refuseNone;
  t->ped_state = pedState;
  t->get_ped_density = zeroDensity;
  t->set_ped_density = refuseFloat;
  t->set_render_style = setRenderStyle;
  t->camera_shake = cameraShake;
  t->weapon_count = refuseNone;
  t->weapon_name = noName;
  t->weapon_valid = refuseInt;
  t->give_weapon = refuseIntInt;
  t->current_weapon = currentWeapon;
  t->set_aim_target = setAimTarget;
  t->screen_to_world = screenToWorld;
  t->cycle_weapon = refuseInt;
  t->set_prop_physics = setPropPhysics;
  t->prop_physics = refuseNone;
  t->spawn_puppet = spawnPuppet;
  t->set_puppet_state = setPuppetState;
  t->remove_puppet = refuseId;
  t->take_puppet_hits = takeNothing;
  t->world_to_screen = worldToScreen;
  t->player_condition = playerCondition;
  t->damage_player = refuseInt;
  t->vehicle_pose = vehiclePose;
  t->set_vehicle_pose = setVehiclePose;
  t->mp_set_role = refuseInt;
  t->mp_get_vehicle = mpGetVehicle;
  t->mp_set_vehicle = mpSetVehicle;
  t->mp_vehicle_handle = takeNothing;
  t->mp_vehicle_id = takeNothing;
  t->mp_remove_vehicle = refuseId;
  t->mp_get_ped = mpGetPed;
  t->mp_set_ped = mpSetPed;
  t->mp_remove_ped = refuseId;
  t->mp_take_explosion = mpTakeExplosion;
  t->mp_add_explosion = mpAddExplosion;
  t->player_seat = onFoot;
  t->mp_set_player_seat = refuseIdInt;
  t->set_puppet_seat = refuseIdInt;
  t->mp_take_ped_damage = refuseId;
  t->mp_damage_ped = refuseIdInt;
  t->vehicle_seat_count = refuseId;
  t->mp_adopt_vehicle = mpAdopt;
  t->get_vehicle_visual = getVisual;
  t->set_vehicle_visual = setVisual;
  t->ped_position = pedPosition;
  t->player_entry = playerEntry;
  t->mp_take_skid = mpTakeSkid;
  t->mp_add_skid = mpAddSkid;
  t->mp_get_pickup = mpGetPickup;
  t->mp_set_pickup = mpSetPickup;
  t->mp_remove_pickup = refuseId;
  t->mp_take_pickup_claim = refuseNone;
  t->mp_claim_pickup = mpClaimPickup;
  t->mp_grant_pickup = mpGrantPickup;
  t->take_puppet_damage = takeNothing;
  t->get_view = getView;
  t->mp_set_puppet_view = mpSetPuppetView;
}
