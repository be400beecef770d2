// The enhancements mod loaded into the test process with a scripted table:
// the feature frame and its saved settings, the third-person camera and
// mouse aiming, frame by frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "plugins/plugins.h"
#include "testkit/subprocess.h"
#include "testkit/tempdir.h"
#include "zoq_api.h"

namespace fs = std::filesystem;

namespace {

// Each Enhancements instance dlopens the library at this path under the build folder, so the mod
// must be built before these tests run.
std::string mod_path() { return (testkit::build_dir() / "mods" / "enhancements.dll").string(); }

// One call the mod made to the table's rect slot; tests pick the crosshair's pieces out of a
// frame's list by index.
struct Rect {
  float x, y, w, h;
  uint32_t colour;
};

// What the scripted game answers and what the mod asked of it.
struct Game {
  // What time_seconds answers; frame_at sets it before running the hooks, so the difference
  // between two frame_at times is the frame time the mod sees.
  double time = 0;
  // rows collects every menu row label in the order the mod registered it; calls logs, as text,
  // the slot calls whose order the tests check.
  std::vector<std::string> rows, calls;
  // The saved settings: get_setting answers from here or falls back to the default it was given,
  // and set_setting writes here.
  std::map<std::string, float> store;
  std::vector<std::pair<std::string, float>> asked;  // each setting read, with its default
  // Returned by player_state only while player_ok is set; otherwise that slot answers 0 and leaves
  // the caller's record untouched.
  ZoqPlayerState player{};
  int player_ok = 1;
  // Answered by get_vehicle only for the id in player.vehicle and only while vehicle_ok is set.
  ZoqVehicleState vehicle{};
  int vehicle_ok = 1;
  // Nothing resets these between frames, so a nonzero movement or wheel step acts again on every
  // frame until a test changes it.
  float dx = 0, dy = 0, wheel = 0;
  // c_held makes key_down report scancode 6, and only that one, as held.
  int menu_open = 0, c_held = 0;
  // render_distance is the game's own view distance; 300 is the value every release must restore.
  float camera_yaw = 0, render_distance = 300;
  // The world_line answer: wall is its return value, and the fraction is written only when wall is
  // set.
  int wall = 0;
  // line_length is the length of the last ray the mod cast, which the tests use to read the
  // camera's wanted distance.
  float wall_fraction = 1, ground = -100, line_length = 0;
  int free_on = 0;
  // The last values given to free_cam, camera_yaw_override and camera_fov; fov stays 0 until the
  // mod sets it.
  float free_pos[3]{}, free_yaw = 0, free_pitch = 0, yaw_override = 0, fov = 0;
  float mouse_x = 0, mouse_y = 0;
  int world_ok = 1;
  // What screen_to_world copies out whatever the cursor, with world_ok as its return.
  float world_point[3]{};
  std::vector<ZoqPedState> peds;
  // current_weapon returns weapon_ok and always reports a clip of 0.
  int weapon_ok = 0, weapon_type = -1, weapon_ammo = 0;
  int aim_on = 0;
  float aim[3]{};
  // Cleared by every frame_at, so it holds only the current frame's drawing.
  std::vector<Rect> rects;
  // A hook stays null when the table given to the mod lacks its registration slot.
  ZoqModFn frame_fn = nullptr, hud_fn = nullptr;
  ZoqModKeyFn key_fn = nullptr;
  ZoqModEnabledFn enabled_fn = nullptr;
  // Lighting and loose props: every style and prop switch sent, in order.
  float hour = 12;
  // set_render_style returns style_ok; styles records each call in order, with nullopt for a null
  // pointer.
  int style_ok = 1;
  std::vector<std::optional<ZoqRenderStyle>> styles;
  std::vector<int> props;
  // Characters: the model id each file name loads as (absent: 0), what was
  // loaded and drawn.
  std::string mod_dir = "/nonexistent/";
  // Keyed by the file stem of the model path character_load receives; a stem not in the map loads
  // as id 0.
  std::map<std::string, uint32_t> models;
  // loads records "model bank textures" for each load, and draws the formatted text of each
  // drawing call.
  std::vector<std::string> loads, draws;
  int bounds_ok = 1;
  // Height 1.6 along z by default, from 0 to 1.6.
  ZoqCharacterBounds bounds{32, {0, 0, 0}, {0, 0, 1.6f}, 1};
  // The scale passed to the last of the three drawing slots.
  float draw_scale = 0;
  std::map<uint32_t, uint32_t> vehicle_models;    // vehicle id -> model, beside the player's vehicle
  std::map<uint32_t, std::string> vehicle_names;  // model -> name
  ZoqModCharacterFn character_fn = nullptr;
  // Pointers to the mod's own ints behind its toggles, so a test can flip a toggle as the menu
  // would.
  std::map<std::string, int*> toggles;  // the menu's toggles by label
};
// The one Game every slot reads and writes: the slots are captureless lambdas, which convert to
// the plain function pointers the C table holds, so they reach the test's state only through this
// pointer. Each Enhancements constructor repoints it, so a second live mod would take the slots
// over.
Game* g;

// Appends to the call log of the game g points at.
void call(const std::string& what) { g->calls.push_back(what); }
// %g prints 300 as "300" and 0.5 as "0.5", matching the expected call texts such as
// "set_render_distance 300".
std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Every slot the tests use, each a lambda over g; Enhancements copies a prefix of this table and
// may clear single slots to imitate an older or partial host.
ZoqApi full_table() {
  ZoqApi t{};
  t.version = ZOQ_API_VERSION;
  t.size = ZOQ_API_SIZE;
  t.log = [](ZoqMod*, const char* text) { call(std::string("log ") + text); };
  t.time_seconds = [] { return g->time; };
  // Each read is recorded with its default, which
  // TheFeaturesRegisterEverySavedSettingWithItsDefault compares against the full list.
  t.get_setting = [](ZoqMod*, const char* key, float fallback) {
    g->asked.emplace_back(key, fallback);
    auto it = g->store.find(key);
    return it == g->store.end() ? fallback : it->second;
  };
  t.set_setting = [](ZoqMod*, const char* key, float v) {
    g->store[key] = v;
    call(std::string("set_setting ") + key + " " + num(v));
  };
  t.menu_label = [](ZoqMod*, const char* text) { g->rows.push_back(text); };
  // The row label doubles as the key tests use to reach the toggle's value.
  t.menu_toggle = [](ZoqMod*, const char* label, int* value) {
    g->rows.push_back(label);
    g->toggles[label] = value;
  };
  t.menu_slider = [](ZoqMod*, const char* label, float*, float, float, float) { g->rows.push_back(label); };
  t.menu_choice = [](ZoqMod*, const char* label, int*, const char* const*, int) { g->rows.push_back(label); };
  t.on_frame = [](ZoqMod*, ZoqModFn fn, void*) { g->frame_fn = fn; };
  t.on_hud = [](ZoqMod*, ZoqModFn fn, void*) { g->hud_fn = fn; };
  t.on_key = [](ZoqMod*, ZoqModKeyFn fn, void*) { g->key_fn = fn; };
  t.on_enabled = [](ZoqMod*, ZoqModEnabledFn fn, void*) { g->enabled_fn = fn; };
  t.menu_is_open = [] { return g->menu_open; };
  // C held is the only key the scripted game ever reports as down.
  t.key_down = [](int scancode) -> int { return scancode == 6 && g->c_held; };
  t.player_state = [](ZoqPlayerState* out) {
    if (g->player_ok) *out = g->player;
    return g->player_ok;
  };
  // Ids listed in vehicle_models answer first with a bare record of size 56 carrying only the id
  // and model, for the bike clip tests; any other id falls through to the player's vehicle.
  t.get_vehicle = [](uint32_t id, ZoqVehicleState* out) {
    if (auto it = g->vehicle_models.find(id); it != g->vehicle_models.end()) {
      *out = ZoqVehicleState{};
      out->size = 56, out->id = id, out->model = it->second;
      return 1;
    }
    if (!g->vehicle_ok || id != g->player.vehicle) return 0;
    *out = g->vehicle;
    return 1;
  };
  // The camera always sits at the origin with pitch -5; only its yaw is scripted.
  t.get_camera = [](float* p, float* yaw, float* pitch) { p[0] = p[1] = p[2] = 0, *yaw = g->camera_yaw, *pitch = -5; };
  t.set_captured = [](int on) { call("set_captured " + std::to_string(on)); };
  t.mouse_delta = [](float* dx, float* dy) { *dx = g->dx, *dy = g->dy; };
  t.mouse_wheel = [] { return g->wheel; };
  t.consume_wheel = [] { call("consume_wheel"); };
  // The ray length is stored on every call, hit or not.
  t.world_line = [](const float* a, const float* b, float* fraction) {
    g->line_length = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    if (g->wall) *fraction = g->wall_fraction;
    return g->wall;
  };
  // Ground always succeeds, so the mod always has a height to keep the camera above.
  t.ground = [](const float*, ZoqGround* out) {
    out->height = g->ground;
    return 1;
  };
  // The position is copied only while the camera is being taken; only the release is logged.
  t.free_cam = [](int on, const float* p, float yaw, float pitch) {
    g->free_on = on;
    if (on) std::memcpy(g->free_pos, p, sizeof g->free_pos);
    g->free_yaw = yaw, g->free_pitch = pitch;
    if (!on) call("free_cam 0");
  };
  // Only the release is logged; the last yaw is kept in either case.
  t.camera_yaw_override = [](int on, float yaw) {
    g->yaw_override = yaw;
    if (!on) call("camera_yaw_override 0");
  };
  t.camera_fov = [](float degrees) { g->fov = degrees; };
  t.get_render_distance = [] { return g->render_distance; };
  t.set_render_distance = [](float v) { call("set_render_distance " + num(v)); };
  // An 800 x 600 screen puts its centre at (400, 300), where the aim goes while the third-person
  // camera is on.
  t.screen_width = [] { return 800; };
  t.screen_height = [] { return 600; };
  t.get_mouse = [](float* x, float* y) { *x = g->mouse_x, *y = g->mouse_y; };
  t.screen_to_world = [](float, float, float* out) {
    std::memcpy(out, g->world_point, sizeof g->world_point);
    return g->world_ok;
  };
  t.set_aim_target = [](int on, const float* p) {
    g->aim_on = on;
    if (on) std::memcpy(g->aim, p, sizeof g->aim);
  };
  t.ped_count = [] { return (int)g->peds.size(); };
  // Indices outside the list answer 0 and leave the record untouched.
  t.ped_state = [](int i, ZoqPedState* out) {
    if (i < 0 || i >= (int)g->peds.size()) return 0;
    *out = g->peds[i];
    return 1;
  };
  t.current_weapon = [](int* type, int* ammo, int* clip) {
    *type = g->weapon_type, *ammo = g->weapon_ammo, *clip = 0;
    return g->weapon_ok;
  };
  t.cycle_weapon = [](int direction) { call("cycle_weapon " + std::to_string(direction)); };
  t.rect = [](float x, float y, float w, float h, uint32_t colour) { g->rects.push_back({x, y, w, h, colour}); };
  t.get_time = [] { return g->hour; };
  // A null style, which the tests read as a request to restore the game's look, is recorded as
  // nullopt.
  t.set_render_style = [](const ZoqRenderStyle* style) {
    g->styles.push_back(style ? std::optional(*style) : std::nullopt);
    return g->style_ok;
  };
  t.set_prop_physics = [](int on) { g->props.push_back(on); };
  t.mod_dir = [](ZoqMod*) { return g->mod_dir.c_str(); };
  t.on_character = [](ZoqMod*, ZoqModCharacterFn fn, void*) { g->character_fn = fn; };
  // The id comes from the model file's stem, so a path ending in "cop.dff" loads as models["cop"],
  // and a name erased from models loads as 0.
  t.character_load = [](const char* model, const char* bank, const char* textures) -> uint32_t {
    g->loads.push_back(std::string(model) + " " + bank + " " + textures);
    const std::string name = fs::path(model).stem().string();
    return g->models.contains(name) ? g->models[name] : 0;
  };
  // Each bounds query is logged with its model, clip and time.
  t.character_bounds = [](uint32_t model, const char* clip, float time, ZoqCharacterBounds* out) {
    call("bounds " + std::to_string(model) + " " + clip + " " + num(time));
    if (g->bounds_ok) *out = g->bounds;
    return g->bounds_ok;
  };
  // The three drawing slots log "draw", "at" and "attached" lines that the character tests compare
  // whole; each returns 1.
  t.character_draw = [](uint32_t model, const ZoqCharacterPose*, float scale, const char* clip, float phase, int loop) {
    g->draw_scale = scale;
    g->draws.push_back("draw " + std::to_string(model) + " " + clip + " " + num(phase) + " loop " +
                       std::to_string(loop));
    return 1;
  };
  t.character_draw_at_time = [](uint32_t model, const ZoqCharacterPose*, float scale, const char* clip, float seconds,
                                int loop, int grounded) {
    g->draw_scale = scale;
    g->draws.push_back("at " + std::to_string(model) + " " + clip + " " + num(seconds) + " loop " +
                       std::to_string(loop) + " grounded " + std::to_string(grounded));
    return 1;
  };
  t.character_draw_attached = [](uint32_t model, const ZoqCharacterPose*, float scale, const char* clip, float phase,
                                 int loop, int point) {
    g->draw_scale = scale;
    g->draws.push_back("attached " + std::to_string(model) + " " + clip + " " + num(phase) + " loop " +
                       std::to_string(loop) + " point " + std::to_string(point));
    return 1;
  };
  // Names are looked up by model; an unknown model gives a null pointer.
  t.vehicle_name = [](int model) -> const char* {
    auto it = g->vehicle_names.find(uint32_t(model));
    return it == g->vehicle_names.end() ? nullptr : it->second.c_str();
  };
  return t;
}

// The mod, freshly loaded, over a table of `size` bytes cut from the full
// one, with the slots in `nulls` left out.
class Enhancements {
 public:
  // Only the first `size` bytes of the full table reach the zeroed buffer, so every slot past that
  // point reads as null, as on an older host, and its size field says `size`.
  explicit Enhancements(Game& game, uint32_t size = ZOQ_API_SIZE, const std::vector<size_t>& nulls = {}) {
    g = &game;
    ZoqApi full = full_table();
    full.size = size;
    table_.reset(new unsigned char[size]());
    std::memcpy(table_.get(), &full, size);
    // Clears the 8 bytes at each listed offset, one slot pointer, so that slot alone reads as
    // absent.
    for (size_t at : nulls) std::memset(table_.get() + at, 0, 8);
    // Each instance loads the library and closes it in its destructor; RTLD_NOW resolves every
    // symbol at load time.
    dll_ = dlopen(mod_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(dll_, nullptr) << dlerror();
    init_ = reinterpret_cast<ZoqModInitFn>(dlsym(dll_, "zoq_mod_init"));
    shutdown_ = reinterpret_cast<ZoqModShutdownFn>(dlsym(dll_, "zoq_mod_shutdown"));
    // The instance's own address serves as the mod handle, which the scripted slots ignore; the
    // tests expect 0 for a successful init.
    result = init_(reinterpret_cast<ZoqMod*>(this), reinterpret_cast<const ZoqApi*>(table_.get()));
  }
  ~Enhancements() {
    // Shutdown runs only after a successful init and only once, whether the test called shutdown()
    // itself or not.
    if (result == 0 && !shut_) shutdown_();
    dlclose(dll_);
  }
  // An explicit shutdown lets a test inspect what it wrote or sent before the library is closed.
  void shutdown() {
    shutdown_();
    shut_ = true;
  }
  // One rendered frame at game time t: the frame hook (when registered),
  // then the HUD pass.
  void frame_at(double t) {
    // The frame hook runs before the HUD hook, as in a rendered frame; rects are cleared first so
    // they hold only this frame's drawing.
    g->time = t;
    g->rects.clear();
    if (g->frame_fn) g->frame_fn(nullptr);
    if (g->hud_fn) g->hud_fn(nullptr);
  }
  // The hook's answer is 1 when the mod takes the key; without a key hook the key is left to the
  // game (0).
  int key(int scancode) { return g->key_fn ? g->key_fn(scancode, nullptr) : 0; }

  // Stays -1 when init never ran.
  int result = -1;

 private:
  std::unique_ptr<unsigned char[]> table_;
  void* dll_ = nullptr;
  ZoqModInitFn init_ = nullptr;
  ZoqModShutdownFn shutdown_ = nullptr;
  bool shut_ = false;
};

// The scancodes the tests send for V and C; key_down reports kC as held when c_held is set.
constexpr int kV = 25, kC = 6;

// The whole record is reset, so flags are 0 (alive, on foot) and vehicle is 0; size 52 is the
// record length the mod is told.
void on_foot(Game& game, float x, float y, float z) {
  game.player = ZoqPlayerState{};
  game.player.size = 52;
  game.player.position[0] = x, game.player.position[1] = y, game.player.position[2] = z;
}

// Flag 0x2 with vehicle 7 marks the player as driving vehicle 7; speed is given along y, and
// heading in degrees.
void in_vehicle(Game& game, float speed, float heading) {
  on_foot(game, 0, 0, 0);
  game.player.flags = 0x2;
  game.player.vehicle = 7;
  game.vehicle = ZoqVehicleState{};
  game.vehicle.size = 56;
  game.vehicle.id = 7;
  game.vehicle.velocity[1] = speed;
  game.vehicle.heading = heading;
}

// The rows each feature adds when the table offers all it needs, in registration order.
const std::vector<std::string> kCameraRows = {
    "THIRD-PERSON CAMERA", "Third-person camera (V)", "Distance on foot", "Distance in vehicles",
    "Over-the-shoulder offset", "Field of view", "Mouse sensitivity", "Invert mouse Y", "Follow vehicle",
    "View distance"};
const std::vector<std::string> kAimingRows = {"PC AIMING", "Aim with the mouse", "Crosshair",
                                              "Aim assist (snap to people)", "Mouse wheel switches weapons"};
const std::vector<std::string> kLightingRows = {"HANDHELD LIGHTING", "Handheld lighting", "Street light pools",
                                                "Headlight beams", "Sepia tone", "Vignette"};
const std::vector<std::string> kPropRows = {"PROP PHYSICS", "Props come loose when hit"};
// The last two rows when no finished import is found.
const std::vector<std::string> kNoImportRows = {"Imported WBY characters",
                                                "Import an WBY 2.4.379 APK in the Dizoda for 3D people"};

// Joins the features' row lists in the order given.
std::vector<std::string> rows(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Each case cuts the table at a size or clears one slot and checks which features show their full
// rows and which show only their "needs a newer game" rows; at 944 bytes, for example, the
// lighting slots are there but the prop physics slot is not.
TEST(Enhancements, RowsFollowWhatTheTableOffers) {
  const std::string old = "Needs a newer game";
  const std::vector<std::string> old_camera = {"THIRD-PERSON CAMERA", "Needs a newer game (camera API version 5)"};
  const std::vector<std::string> old_aiming = {"PC AIMING", old}, old_lighting = {"HANDHELD LIGHTING", old},
                                 old_props = {"PROP PHYSICS", old},
                                 old_characters = {"Imported WBY characters", "3D characters need a newer game"};
  // Every aiming row but the last, the wheel row, which needs a slot past 936 bytes.
  const std::vector<std::string> aiming_no_wheel(kAimingRows.begin(), kAimingRows.end() - 1);
  const auto later = rows({kLightingRows, kPropRows, kNoImportRows});
  const struct {
    uint32_t size;
    std::vector<size_t> nulls;
    std::vector<std::string> rows;
  } cases[] = {
      {ZOQ_API_SIZE, {}, rows({kCameraRows, kAimingRows, later})},
      {944, {}, rows({kCameraRows, kAimingRows, kLightingRows, old_props, kNoImportRows})},
      {936, {}, rows({kCameraRows, aiming_no_wheel, kLightingRows, old_props, kNoImportRows})},
      {863, {}, rows({kCameraRows, old_aiming, kLightingRows, old_props, old_characters})},
      {807, {}, rows({kCameraRows, old_aiming, old_lighting, old_props, old_characters})},
      {760, {}, rows({kCameraRows, old_aiming, old_lighting, old_props, old_characters})},
      {ZOQ_API_SIZE, {offsetof(ZoqApi, ground)}, rows({old_camera, kAimingRows, later})},
      {ZOQ_API_SIZE, {offsetof(ZoqApi, free_cam)}, rows({old_camera, kAimingRows, later})},
      {ZOQ_API_SIZE, {offsetof(ZoqApi, screen_to_world)}, rows({kCameraRows, old_aiming, later})},
      {ZOQ_API_SIZE, {offsetof(ZoqApi, player_state)}, rows({old_camera, old_aiming, later})},
      {ZOQ_API_SIZE,
       {offsetof(ZoqApi, get_time)},
       rows({kCameraRows, kAimingRows, old_lighting, kPropRows, kNoImportRows})},
      {ZOQ_API_SIZE,
       {offsetof(ZoqApi, character_draw_at_time)},
       rows({kCameraRows, kAimingRows, kLightingRows, kPropRows, old_characters})},
  };
  // Each case gets a fresh game and a freshly loaded mod, so no row is carried over from the
  // previous case.
  for (const auto& c : cases) {
    Game game;
    Enhancements mod(game, c.size, c.nulls);
    EXPECT_EQ(mod.result, 0);
    EXPECT_EQ(game.rows, c.rows) << c.size;
  }
}

// A table without the camera's or aiming's slots: V is left to the game and
// frames run without calling anything the feature would need.
TEST(Enhancements, AFeatureWithoutItsSlotsStaysOff) {
  Game game;
  on_foot(game, 0, 0, 0);
  game.store["third_person.enabled"] = 1;
  game.store["pc_aiming"] = 1;
  // Clearing ground stops the camera and clearing set_aim_target stops aiming, even though both
  // switches are stored as on.
  Enhancements mod(game, ZOQ_API_SIZE, {offsetof(ZoqApi, ground), offsetof(ZoqApi, set_aim_target)});
  // V is not taken and so reaches the game.
  EXPECT_EQ(mod.key(kV), 0);
  for (int i = 1; i <= 3; ++i) mod.frame_at(0.1 * i);
  EXPECT_EQ(game.free_on, 0);
  EXPECT_EQ(game.aim_on, 0);
  // No crosshair is drawn without the aiming feature.
  EXPECT_TRUE(game.rects.empty());
}

TEST(Enhancements, SettingsAreReadOnceAndWrittenBackWhenTheyChange) {
  Game game;
  // Stored as 0.9, the int setting reads back as 0.
  game.store["third_person.invert_y"] = 0.9f;  // an int reads back truncated
  game.store["third_person.fov"] = 75;
  game.store["pc_aiming_crosshair"] = NAN;  // a value no variable can hold keeps the default
  game.store["pc_aiming_assist"] = 1e20f;
  Enhancements mod(game);
  mod.frame_at(0.1);
  // The int read back as 0 differs from what was read, so it is written
  // once; nothing else changed.
  EXPECT_EQ(game.calls, std::vector<std::string>{"set_setting third_person.invert_y 0"});
  game.calls.clear();
  mod.frame_at(0.15);
  EXPECT_EQ(game.calls, std::vector<std::string>{});
  // V turns the camera on and is taken by the mod.
  EXPECT_EQ(mod.key(kV), 1);
  mod.frame_at(0.2);
  // The switch flipped by V reaches the store during the next frame.
  EXPECT_EQ(game.store["third_person.enabled"], 1);
  EXPECT_EQ(game.fov, 75);  // the camera took over with the stored field of view
  // Flipped and quit at once: the shutdown writes the change.
  EXPECT_EQ(mod.key(kV), 1);
  game.calls.clear();
  mod.shutdown();
  EXPECT_EQ(game.store["third_person.enabled"], 0);
  // The write-back comes first in the shutdown's calls, before the camera is given back.
  EXPECT_EQ(game.calls[0], "set_setting third_person.enabled 0");
}

TEST(Enhancements, WithoutAFrameHookTheFrameStepRunsInTheHudPassAfterTheWriteBack) {
  for (const uint32_t size : {760u, 799u}) {
    Game game;
    on_foot(game, 0, 0, 0);
    Enhancements mod(game, size);
    EXPECT_EQ(game.frame_fn, nullptr);
    mod.key(kV);
    mod.frame_at(0.1);
    ASSERT_GE(game.calls.size(), 2u);
    EXPECT_EQ(game.calls[0], "set_setting third_person.enabled 1");
    EXPECT_EQ(game.calls[1], "set_captured 1");
    EXPECT_EQ(game.free_on, 1);
  }
}

// The crosshair's gap shows the frame time the features were given: a shot
// sets the kick to 1, the next frame shrinks it by min(10 dt, 1).
TEST(Enhancements, FrameTimeBackwardsOrLongCountsAsATenth) {
  // The gap is 3 + 6 x kick, with kick 1 after the shot at 1.0. At 1.05, dt 0.05 shrinks the kick
  // by min(0.5, 1), giving 3 + 3 = 6; at 1.0 + 1/64 it shrinks by 10/64. Going back to 0.5 or
  // jumping to 3.0 counts as dt 0.1, a shrink of 1 and a gap of 3, the same as a real 0.1 s at
  // 1.1.
  const struct {
    double next;
    float gap;
  } cases[] = {
      {1.05, 3 + 6 * 0.5f}, {1.0 + 1.0 / 64, 3 + 6 * (1 - 10.0f / 64)}, {0.5, 3}, {3.0, 3}, {1.1, 3},
  };
  for (const auto& c : cases) {
    Game game;
    on_foot(game, 0, 0, 0);
    game.store["pc_aiming"] = 1;
    game.mouse_x = 400, game.mouse_y = 300;
    game.weapon_ok = 1, game.weapon_type = 2, game.weapon_ammo = 10;
    Enhancements mod(game);
    mod.frame_at(0.95);
    game.weapon_ammo = 9;
    mod.frame_at(1.0);
    // Nine rects make the crosshair; index 0 is the left arm's shadow, 5 the right arm and 8 the
    // centre.
    ASSERT_EQ(game.rects.size(), 9u);
    EXPECT_FLOAT_EQ(game.rects[5].x, 400 + 9);  // right arm at x + g, g = 9 after the shot
    mod.frame_at(c.next);
    ASSERT_EQ(game.rects.size(), 9u);
    EXPECT_NEAR(game.rects[5].x, 400 + c.gap, 1e-4) << c.next;
  }
}

// Switching the mod off gives back the camera and the aim at once, and frames then draw nothing,
// but keys still flip the switches. The V pressed while off turns the stored camera switch off,
// and the V after re-enabling turns it back on, so the camera returns at the next frame.
TEST(Enhancements, SwitchingTheModOffReleasesEveryFeatureAndStopsThem) {
  Game game;
  on_foot(game, 0, 0, 0);
  game.store["third_person.enabled"] = 1;
  game.store["pc_aiming"] = 1;
  Enhancements mod(game);
  mod.frame_at(0.1);
  EXPECT_EQ(game.free_on, 1);
  EXPECT_EQ(game.aim_on, 1);
  game.enabled_fn(0, nullptr);
  EXPECT_EQ(game.free_on, 0);
  EXPECT_EQ(game.aim_on, 0);
  mod.frame_at(0.2);
  EXPECT_EQ(game.free_on, 0);
  EXPECT_TRUE(game.rects.empty());
  EXPECT_EQ(mod.key(kV), 1);  // keys still reach the features
  game.enabled_fn(1, nullptr);
  mod.key(kV);
  mod.frame_at(0.3);
  EXPECT_EQ(game.free_on, 1);
}

// A camera position with yaw and pitch in degrees.
struct Pose {
  float x, y, z, yaw, pitch;
};

// Checks that the camera is taken and matches the pose within 2e-4 on each axis.
void expect_camera(const Game& game, const Pose& want, const std::string& where) {
  EXPECT_EQ(game.free_on, 1) << where;
  EXPECT_NEAR(game.free_pos[0], want.x, 2e-4) << where;
  EXPECT_NEAR(game.free_pos[1], want.y, 2e-4) << where;
  EXPECT_NEAR(game.free_pos[2], want.z, 2e-4) << where;
  EXPECT_NEAR(game.free_yaw, want.yaw, 2e-4) << where;
  EXPECT_NEAR(game.free_pitch, want.pitch, 2e-4) << where;
}

// Camera on, player standing at the origin, frames 0.1 s apart.
struct CameraRun {
  // settings replace the whole store before the camera switch is forced on, and frames are 0.1 s
  // apart, so every frame has dt 0.1.
  Game game;
  std::unique_ptr<Enhancements> mod;
  int frames = 0;
  explicit CameraRun(const std::map<std::string, float>& settings = {}) {
    on_foot(game, 0, 0, 0);
    game.store = settings;
    game.store["third_person.enabled"] = 1;
    mod = std::make_unique<Enhancements>(game);
  }
  void frame() { mod->frame_at(0.1 * ++frames); }
};

// Positions over frames, worked out from the camera's rules: pivot 1.6
// above the player's feet, pitch -34, the shoulder easing towards 0.8 at
// rate 6 and the distance towards 6 at rate 5.
TEST(ThirdPersonCamera, OnFootEasesOutBehindTheShoulder) {
  // Each quantity eases exponentially: after n frames the distance is 6(1 - e^(-0.5n)) and the
  // shoulder 0.8(1 - e^(-0.6n)). For frame 1 the distance is 2.361, giving y = -2.361 cos 34° =
  // -1.957 and z = 1.6 + 2.361 sin 34° = 2.920, with the shoulder at 0.361.
  CameraRun run;
  const Pose want[] = {{0.3610f, -1.9572f, 2.9202f, 0, -34},
                       {0.5590f, -3.1443f, 3.7209f, 0, -34},
                       {0.6678f, -3.8643f, 4.2065f, 0, -34}};
  for (const auto& w : want) {
    run.frame();
    expect_camera(run.game, w, "frame " + std::to_string(run.frames));
  }
  // The default field of view, 62.
  EXPECT_EQ(run.game.fov, 62);
  // Capture is asked for on every frame. The render distance is set once, to the game's 300,
  // because the default view distance 240 never lowers it.
  EXPECT_EQ(run.game.calls, (std::vector<std::string>{"set_captured 1", "set_render_distance 300", "set_captured 1",
                                                      "set_captured 1"}));
}

// A wall pulls the camera in within the frame (never closer than 0.6); once
// it clears, the camera eases back out at rate 5. The ground under the
// camera keeps it 0.5 above.
TEST(ThirdPersonCamera, WallsPullItInAndTheGroundHoldsItUp) {
  // Six frames bring the distance to 6(1 - e^(-3)) = 5.70 before the wall appears. The second wall
  // step gives 6 x 0.05 - 0.4 = -0.1, held at 0.6. Once the wall clears, the distance eases from
  // 0.6 towards 6 by 1 - e^(-0.5): 0.6 + 5.4 x 0.393 = 2.725, so y = -2.259.
  CameraRun run;
  for (int i = 0; i < 6; ++i) run.frame();
  const struct {
    int wall;
    float fraction, ground;
    Pose want;
  } steps[] = {
      {1, 0.5f, -100, {0.7880f, -2.1555f, 3.0539f, 0, -34}},  // 6 x 0.5 - 0.4 = 2.6
      {1, 0.05f, -100, {0.7934f, -0.4974f, 1.9355f, 0, -34}},  // 0.6 at the least
      {0, 1, -100, {0.7964f, -2.2589f, 3.1237f, 0, -34}},
      {0, 1, 10, {0, 0, 10.5f, 0, -34}},  // only the height is checked
  };
  for (const auto& s : steps) {
    run.game.wall = s.wall, run.game.wall_fraction = s.fraction, run.game.ground = s.ground;
    run.frame();
    if (s.ground > 0) {
      EXPECT_FLOAT_EQ(run.game.free_pos[2], 10.5f);
      continue;
    }
    expect_camera(run.game, s.want, "frame " + std::to_string(run.frames));
  }
}

// At 40 units per second the distance target is 1.35 x 10 and the extra
// field of view approaches 10 degrees.
TEST(ThirdPersonCamera, InAVehicleItSitsFurtherBackAndWidensWithSpeed) {
  // Distance and field of view converge over the frames; after 67 frames the ray is 13.5 long and
  // the field of view 72, the default 62 plus 10.
  CameraRun run;
  in_vehicle(run.game, 40, 0);
  const struct {
    int frame;
    Pose want;
    float fov;
  } checks[] = {
      {1, {0, -3.6384f, 4.2541f, 0, -34}, 64.5918f},
      {2, {0, -6.0975f, 5.9128f, 0, -34}, 66.5119f},
      {7, {0, -10.4868f, 8.8734f, 0, -34}, 70.7754f},
  };
  for (const auto& c : checks) {
    while (run.frames < c.frame) run.frame();
    expect_camera(run.game, c.want, "frame " + std::to_string(c.frame));
    EXPECT_NEAR(run.game.fov, c.fov, 2e-4);
  }
  for (int i = 0; i < 60; ++i) run.frame();
  EXPECT_NEAR(run.game.line_length, 13.5f, 1e-3);
  EXPECT_NEAR(run.game.fov, 72, 1e-3);
}

TEST(ThirdPersonCamera, MouseTurnsWithinThePitchLimitsAndTheWheelZooms) {
  const struct {
    float dy;
    int invert;
    float pitch;
  } cases[] = {{100, 0, -49}, {-100, 0, -19}, {100, 1, -19}, {1000, 0, -82}, {-1000, 0, -12}, {1000, 1, -12}};
  for (const auto& c : cases) {
    CameraRun run({{"third_person.invert_y", (float)c.invert}});
    run.game.dy = c.dy, run.game.dx = 100;
    run.frame();
    EXPECT_FLOAT_EQ(run.game.free_pitch, c.pitch) << c.dy << " " << c.invert;
    EXPECT_FLOAT_EQ(run.game.free_yaw, -15);
  }
  // The wheel: 0.9 per step away, 1.1 towards, within [0.4, 2.5]; the ray
  // the camera casts is the wanted distance 6 times the zoom.
  const struct {
    float wheel;
    int steps;
    float length;
  } zooms[] = {{1, 1, 5.4f}, {1, 30, 2.4f}, {-1, 1, 6.6f}, {-1, 30, 15}};
  // Each frame with the wheel set is one zoom step and one consume_wheel; 30 steps reach the
  // limit, giving 6 x 0.4 = 2.4 and 6 x 2.5 = 15.
  for (const auto& z : zooms) {
    CameraRun run;
    run.game.wheel = z.wheel;
    for (int i = 0; i < z.steps; ++i) run.frame();
    EXPECT_NEAR(run.game.line_length, z.length, 1e-4) << z.wheel << " x" << z.steps;
    EXPECT_EQ(std::count(run.game.calls.begin(), run.game.calls.end(), "consume_wheel"), z.steps);
  }
  // While the menu shows, the mouse is given back and moves nothing.
  CameraRun run;
  // With the menu open the capture is released first, and neither mouse movement nor the wheel
  // changes the camera: the ray keeps the unzoomed 6.
  run.game.menu_open = 1, run.game.dx = 100, run.game.wheel = 1;
  run.frame();
  EXPECT_EQ(run.game.free_yaw, 0);
  EXPECT_NEAR(run.game.line_length, 6, 1e-4);
  EXPECT_EQ(run.game.calls[0], "set_captured 0");
}

TEST(ThirdPersonCamera, FollowsAMovingVehicleOnlyOnceTheMouseRests) {
  const struct {
    const char* name;
    bool vehicle;
    float speed;
    int recenter;
    bool mouse_moving;
    bool turns;
  } cases[] = {
      {"normal", true, 20, 1, false, true},   {"quick", true, 20, 2, false, true},
      {"off", true, 20, 0, false, false},     {"slow", true, 1.9f, 1, false, false},
      {"on foot", false, 20, 1, false, false}, {"mouse moving", true, 20, 1, true, false},
  };
  // Set by the "normal" case, which comes before "quick" in the array, so the quick case is
  // compared against it.
  float normal_yaw = 0;
  for (const auto& c : cases) {
    CameraRun run({{"third_person.recenter", (float)c.recenter}});
    if (c.vehicle) in_vehicle(run.game, c.speed, 90);
    else run.game.player.velocity[1] = c.speed;
    run.game.player.heading = 90;
    for (int i = 0; i < 15; ++i) {
      // In the jiggling case the mouse moves by ±0.001 each frame, which is enough to keep the
      // camera from following.
      run.game.dx = c.mouse_moving ? (i % 2 ? 1e-3f : -1e-3f) : 0;
      run.frame();
    }
    if (c.turns) {
      // After 15 frames a following camera has turned more than 10 degrees towards the heading 90;
      // the others stay within 0.01 of 0.
      EXPECT_GT(run.game.yaw_override, 10) << c.name;
    } else {
      EXPECT_NEAR(run.game.yaw_override, 0, 0.01) << c.name;
    }
    if (c.recenter == 1 && c.turns) normal_yaw = run.game.yaw_override;
    if (c.recenter == 2) {
      EXPECT_GT(run.game.yaw_override, normal_yaw) << c.name;
    }
  }
}

TEST(ThirdPersonCamera, LooksBackWithCInAVehicle) {
  CameraRun run;
  in_vehicle(run.game, 0, 30);
  run.frame();
  // C is taken while the camera is on.
  EXPECT_EQ(run.mod->key(kC), 1);
  run.game.c_held = 1;
  run.frame();
  // Half a turn from the heading: 30 - 180 = -150.
  EXPECT_FLOAT_EQ(run.game.free_yaw, -150);
  EXPECT_FLOAT_EQ(run.game.yaw_override, 0);  // the steering yaw is kept
  on_foot(run.game, 0, 0, 0);
  run.frame();
  // On foot, the look-back no longer applies even with C still held.
  EXPECT_FLOAT_EQ(run.game.free_yaw, 0);
}

// Dead, gone, or switched off: every part of the camera goes back, the
// render distance to the game's own; a view distance below the game's never
// lowers it.
TEST(ThirdPersonCamera, GivesTheCameraBack) {
  // The release, in the order expected after each way of losing the camera.
  const std::vector<std::string> released = {"free_cam 0", "camera_yaw_override 0", "set_captured 0",
                                             "set_render_distance 300"};
  const struct {
    const char* name;
    void (*change)(CameraRun&);
  } cases[] = {
      {"dead", [](CameraRun& r) { r.game.player.flags = 0x1; }},
      {"no player", [](CameraRun& r) { r.game.player_ok = 0; }},
      {"V", [](CameraRun& r) { r.mod->key(kV); }},
  };
  for (const auto& c : cases) {
    // A view distance of 120 is below the game's 300, so the first frame still sets 300 (call 1,
    // after the capture).
    CameraRun run({{"third_person.view_distance", 120}});
    run.frame();
    EXPECT_EQ(run.game.calls[1], "set_render_distance 300");
    EXPECT_EQ(run.mod->key(kC), 1);
    run.game.calls.clear();
    c.change(run);
    run.frame();
    // The V case also writes the camera switch; the setting writes are removed so every case
    // compares only the release.
    std::erase_if(run.game.calls, [](const std::string& s) { return s.starts_with("set_setting"); });
    EXPECT_EQ(run.game.calls, released) << c.name;
    // The field of view is handed back as 0.
    EXPECT_EQ(run.game.fov, 0) << c.name;
    // With the camera off, C is no longer taken.
    EXPECT_EQ(run.mod->key(kC), 0) << c.name;
  }
  // A vehicle that cannot be queried frames the player on foot.
  CameraRun run;
  in_vehicle(run.game, 40, 0);
  run.game.vehicle_ok = 0;
  run.frame();
  expect_camera(run.game, {0.3610f, -1.9572f, 2.9202f, 0, -34}, "vehicle lost");
}

// Aiming with the camera off: the cursor, or the nearest person strictly
// within 1.5 units of the world point under it.
TEST(MouseAiming, AimsAtTheCursorAndSnapsToPeople) {
  // A ped at height 2 with the given flags; size 36 is the record length.
  auto ped = [](float x, float y, uint32_t flags) {
    ZoqPedState p{};
    p.size = 36;
    p.position[0] = x, p.position[1] = y, p.position[2] = 2;
    p.flags = flags;
    return p;
  };
  const struct {
    const char* name;
    std::vector<ZoqPedState> peds;
    int assist;
    float aim[3];
    uint32_t arm;
  } cases[] = {
      {"nobody", {}, 1, {10, 20, 0}, 0xF2C230F0u},
      {"exactly 1.5 away", {ped(11.5f, 20, 0)}, 1, {10, 20, 0}, 0xF2C230F0u},
      {"within", {ped(11.4f, 20, 0), ped(10, 21, 0)}, 1, {10, 21, 3}, 0xF04838F0u},
      {"skipped", {ped(10, 21, 0x1)}, 1, {10, 20, 0}, 0xF2C230F0u},
      {"assist off", {ped(10, 21, 0)}, 0, {10, 20, 0}, 0xF2C230F0u},
  };
  for (const auto& c : cases) {
    Game game;
    on_foot(game, 0, 0, 0);
    game.store["pc_aiming"] = 1;
    game.store["pc_aiming_assist"] = (float)c.assist;
    game.mouse_x = 100, game.mouse_y = 200;
    game.world_point[0] = 10, game.world_point[1] = 20;
    game.peds = c.peds;
    Enhancements mod(game);
    mod.frame_at(0.1);
    EXPECT_EQ(game.aim_on, 1) << c.name;
    EXPECT_EQ(std::vector<float>(game.aim, game.aim + 3), std::vector<float>(c.aim, c.aim + 3)) << c.name;
    ASSERT_EQ(game.rects.size(), 9u) << c.name;
    const Rect centre = game.rects[8], left_shadow = game.rects[0];
    // The centre square starts one pixel up and left of the cursor at (100, 200).
    EXPECT_EQ(centre.x, 99) << c.name;
    EXPECT_EQ(centre.y, 199) << c.name;
    EXPECT_EQ(centre.colour, c.arm) << c.name;
    // The left arm's shadow starts 3 + 8 pixels left of the cursor.
    EXPECT_EQ(left_shadow.x, 100 - 3 - 8) << c.name;
    EXPECT_EQ(left_shadow.colour, 0x000000A0u) << c.name;
  }
}

TEST(MouseAiming, GivesTheAimBackWhenItCannotAim) {
  const struct {
    const char* name;
    void (*change)(Game&);
  } cases[] = {
      {"in a vehicle", [](Game& g) { g.player.flags = 0x2; }},
      {"getting in", [](Game& g) { g.player.flags = 0x4; }},
      {"dead", [](Game& g) { g.player.flags = 0x1; }},
      {"menu", [](Game& g) { g.menu_open = 1; }},
      {"sky", [](Game& g) { g.world_ok = 0; }},
  };
  // Each case first aims, then changes one thing and expects the aim released and nothing drawn:
  // flags 0x2 and 0x4 for a vehicle, 0x1 for death, the menu, or no world point under the cursor.
  for (const auto& c : cases) {
    Game game;
    on_foot(game, 0, 0, 0);
    game.store["pc_aiming"] = 1;
    Enhancements mod(game);
    mod.frame_at(0.1);
    EXPECT_EQ(game.aim_on, 1);
    c.change(game);
    mod.frame_at(0.2);
    EXPECT_EQ(game.aim_on, 0) << c.name;
    EXPECT_TRUE(game.rects.empty()) << c.name;
  }
}

// Only less ammunition in the same weapon is a shot.
TEST(MouseAiming, KicksOnlyOnAShot) {
  // Only ammunition falling from 10 to 9 in weapon 2 counts as a shot: a different weapon, ammo -1
  // or more ammunition does not.
  const struct {
    const char* name;
    int type2, ammo2;
    bool kick;
  } cases[] = {
      {"shot", 2, 9, true}, {"switched weapon", 3, 5, false}, {"no ammunition", 2, -1, false}, {"reloaded", 2, 12, false},
  };
  for (const auto& c : cases) {
    Game game;
    on_foot(game, 0, 0, 0);
    game.store["pc_aiming"] = 1;
    game.weapon_ok = 1, game.weapon_type = 2, game.weapon_ammo = 10;
    Enhancements mod(game);
    mod.frame_at(0.1);
    game.weapon_type = c.type2, game.weapon_ammo = c.ammo2;
    mod.frame_at(0.2);
    // The cursor sits at x 0 here, so the right arm's x is the gap itself: 9 after a kick, 3
    // otherwise.
    EXPECT_EQ(game.rects[5].x, c.kick ? 9 : 3) << c.name;
  }
}

// The wheel cycles weapons, unless the third-person camera is on: then it
// zooms and the aim follows the screen centre.
TEST(MouseAiming, WheelCyclesWeaponsOrZoomsTheCamera) {
  // Either way the wheel step is consumed once. Without the camera it becomes a single
  // cycle_weapon -1; with it the step zooms, and the crosshair centre moves from the cursor (99,
  // 199) to the screen centre (399, 299).
  for (const bool camera : {false, true}) {
    Game game;
    on_foot(game, 0, 0, 0);
    game.store["pc_aiming"] = 1;
    game.store["third_person.enabled"] = camera;
    game.mouse_x = 100, game.mouse_y = 200;
    Enhancements mod(game);
    game.wheel = -1;
    mod.frame_at(0.1);
    const bool cycled = std::count(game.calls.begin(), game.calls.end(), "cycle_weapon -1") == 1;
    EXPECT_EQ(cycled, !camera);
    EXPECT_EQ(std::count(game.calls.begin(), game.calls.end(), "consume_wheel"), 1);
    EXPECT_EQ(game.rects[8].x, camera ? 399 : 99);
    EXPECT_EQ(game.rects[8].y, camera ? 299 : 199);
  }
}

// The mod in the game through the stand-in loader, twice over one mods
// folder: V flips the camera switch, and the next run starts from the
// stored value; a damaged settings file gives the defaults.
class SavedAcrossRuns : public testing::Test {
 protected:
  // Lays out the mods folder as the game's loader reads it: the loader at the top, the mod's ini
  // file and library in its own folder.
  SavedAcrossRuns() : mods_("zoq-enh-settings") {
    const fs::path built = testkit::build_dir() / "mods";
    fs::copy_file(built / "testmods/modloader.dll", mods_ / "modloader.dll");
    fs::create_directories(mods_ / "Enhancements");
    fs::copy_file(testkit::source_dir() / "mods/enhancements/mod.ini", mods_ / "Enhancements/mod.ini");
    fs::copy_file(built / "enhancements.dll", mods_ / "Enhancements/enhancements.dll");
  }
  // One run of the game's plug-ins pressing V `presses` times; the stored
  // camera switch afterwards.
  std::string run(int presses) {
    // The plug-ins' printed output is captured and then thrown away, keeping it out of the test
    // log.
    testing::internal::CaptureStdout();
    Plugins_Init(mods_.path().string());
    for (int i = 0; i < presses; ++i) Plugins_Key(kV);
    Plugins_Shutdown();
    testing::internal::GetCapturedStdout();
    const std::string all = testkit::read_text(mods_ / "modsettings.txt");
    const std::string key = "Enhancements\tthird_person.enabled\t";
    const size_t at = all.find(key);
    // Cuts out the value after the key up to the end of its line; "" when the key is not in the
    // file.
    return at == std::string::npos ? "" : all.substr(at + key.size(), all.find('\n', at) - at - key.size());
  }
  testkit::TempDir mods_;
};

TEST_F(SavedAcrossRuns, SettingsSurviveARestart) {
  // The first run starts from the default 0, so V gives 1; the second keeps the stored 1; the
  // third reads 1, so V gives 0.
  EXPECT_EQ(run(1), "1");
  EXPECT_EQ(run(0), "1");
  EXPECT_EQ(run(1), "0");  // read back as 1, so V turned it off
  // No modsettings.txt.tmp is left in the folder after the runs.
  EXPECT_FALSE(fs::exists(mods_ / "modsettings.txt.tmp"));
}

TEST_F(SavedAcrossRuns, ADamagedSettingsFileGivesTheDefaults) {
  // A stray line, a value that is not a number and raw bytes each make the whole file count as
  // damaged: even the first case, whose camera line is valid, starts from the default 0, so one V
  // gives 1 and not 0.
  for (const char* damaged : {"Enhancements\tthird_person.enabled\t1\ngarbage\n",
                              "Enhancements\tthird_person.enabled\t1x\n", "\x01\x02\x03"}) {
    mods_.write("modsettings.txt", damaged);
    EXPECT_EQ(run(1), "1") << damaged;  // started from the default 0
  }
  const auto log = testkit::read_text(mods_ / "log.txt");
  // The loader logs the damage once for each damaged file.
  EXPECT_NE(log.find("modsettings.txt is damaged; the mods start from their defaults"), std::string::npos);
}

// The mod through the stand-in loader and the game's own host table: the
// style the game keeps follows the game clock at four hours, loose props go
// on, and the game's defaults return when the plug-ins shut down.
using InTheGamesHost = SavedAcrossRuns;  // the same mods folder

TEST_F(InTheGamesHost, TheLightingStyleReachesTheGameAndFollowsItsClock) {
  ::Game& game = TheGame();
  const int32_t clock = game.world.cycle.time;  // the process's other tests read the clock
  testing::internal::CaptureStdout();
  // The game's own host table is used here, so the style lands in the game's renderStyle array in
  // the same order as style_values: pools at 0, red at 2, blue at 4, sepia at 5, brightness at 8
  // and vignette at 9.
  Plugins_Init(mods_.path().string());
  const struct {
    float hour, red, blue, sepia, brightness;
  } hours[] = {{1, 0.94f, 1.04f, 0.21f, -0.05f},
               {7, 1.04f, 0.92f, 0.35f, 0},
               {13, 1.04f, 0.92f, 0.35f, 0},
               {19.75f, 0.99f, 0.98f, 0.28f, -0.025f}};
  for (const auto& h : hours) {
    Plugins_HostApi()->set_time(h.hour);
    Plugins_BeginFrame(1280, 720);
    EXPECT_FLOAT_EQ(game.renderStyle[0], 1) << h.hour;  // pools
    EXPECT_NEAR(game.renderStyle[2], h.red, 1e-6) << h.hour;
    EXPECT_NEAR(game.renderStyle[4], h.blue, 1e-6) << h.hour;
    EXPECT_NEAR(game.renderStyle[5], h.sepia, 1e-6) << h.hour;
    EXPECT_NEAR(game.renderStyle[8], h.brightness, 1e-6) << h.hour;
    EXPECT_FLOAT_EQ(game.renderStyle[9], 0.3f) << h.hour;  // vignette
  }
  // Loose props are on while the mod runs, since prop_physics defaults to 1.
  EXPECT_TRUE(game.propDynamics.propPhysics);
  Plugins_Shutdown();
  testing::internal::GetCapturedStdout();
  // The game's own style once the plug-ins shut down.
  const float defaults[10] = {0, 0, 1, 1, 1, 0, 1, 1, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(game.renderStyle[i], defaults[i]) << i;
  EXPECT_FALSE(game.propDynamics.propPhysics);
  // Restores the clock and lets the game recompute from it, so later tests in the process see the
  // time they expect.
  game.world.cycle.time = clock;
  game.world.cycle.evaluate();
}

// ---- handheld lighting and loose props -----------------------------------------

// The record's ten floats after the size, in order.
std::vector<float> style_values(const ZoqRenderStyle& s) {
  // The style's fields in record order, so an index names a field in the comparisons below.
  return {s.light_pools, s.headlight_glow, s.tint[0], s.tint[1], s.tint[2],
          s.sepia,       s.saturation,     s.contrast, s.brightness, s.vignette};
}

// The blend worked out by hand for each hour; day and night give the
// table's constants as written (byte 36 a negative zero by day).
TEST(HandheldLighting, TheStyleFollowsTheClockAndTheSliders) {
  // From 19 to 20.5 the style moves linearly from day to night, and from 5.5 to 7 from night back
  // to day. At 19.75 the fraction is 0.75/1.5 = 0.5, giving half; at 19.5 it is 1/3, so red is
  // 1.04 - 0.1/3 and sepia 0.35 x (1 - 0.4/3); 6.25 is halfway through the dawn.
  const std::vector<float> day = {1, 1, 1.04f, 1.0f, 0.92f, 0.35f, 0.92f, 1.08f, -0.0f, 0.3f};
  const std::vector<float> night = {1, 1, 0.94f, 0.96f, 1.04f, 0.35f * 0.6f, 0.82f, 1.14f, -0.05f, 0.3f};
  const std::vector<float> half = {1, 1, 0.99f, 0.98f, 0.98f, 0.8f * 0.35f, 0.87f, 1.11f, -0.025f, 0.3f};
  const std::vector<float> dusk_third = {1,     1,         1.04f - 0.1f / 3, 1.0f - 0.04f / 3, 0.92f + 0.04f,
                                         0.35f * (1 - 0.4f / 3), 0.92f - 0.1f / 3, 1.08f + 0.02f, -0.05f / 3, 0.3f};
  const struct {
    float hour;
    std::vector<float> want;
  } cases[] = {
      {12, day}, {7, day},       {18.99f, day}, {19, day},   {19.75f, half}, {19.5f, dusk_third},
      {6.25f, half}, {20.5f, night}, {23, night}, {0, night}, {5.49f, night}, {5.5f, night},
  };
  for (const auto& c : cases) {
    Game game;
    game.hour = c.hour;
    Enhancements mod(game);
    mod.frame_at(0.1);
    ASSERT_EQ(game.styles.size(), 1u) << c.hour;
    ASSERT_TRUE(game.styles[0]) << c.hour;
    // 44 bytes: the size field plus the ten 4-byte floats.
    EXPECT_EQ(game.styles[0]->size, 44u);
    const auto got = style_values(*game.styles[0]);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.hour << " field " << i;
    if (c.want == day) {
      // By day the brightness is -0.0, whose sign bit the record keeps.
      EXPECT_TRUE(std::signbit(game.styles[0]->brightness)) << c.hour;
    }
  }

  // Pools and headlights go as the sliders give them; the vignette is kept
  // within [0, 1].
  for (const auto& [vignette, sent] : std::vector<std::pair<float, float>>{{1.7f, 1}, {-0.2f, 0}, {0.55f, 0.55f}}) {
    Game game;
    game.store = {{"handheld_pools", 1.5f}, {"handheld_headlights", 0.4f}, {"handheld_vignette", vignette}};
    Enhancements mod(game);
    mod.frame_at(0.1);
    ASSERT_EQ(game.styles.size(), 1u);
    EXPECT_FLOAT_EQ(game.styles[0]->light_pools, 1.5f);
    EXPECT_FLOAT_EQ(game.styles[0]->headlight_glow, 0.4f);
    EXPECT_FLOAT_EQ(game.styles[0]->vignette, sent) << vignette;
  }
}

TEST(HandheldLighting, SwitchedOffItGivesTheGameItsLookBackOnce) {
  Game game;
  {
    Enhancements mod(game);
    mod.frame_at(0.1);
    mod.frame_at(0.2);
    // The style is sent again on every frame while the feature is on.
    EXPECT_EQ(game.styles.size(), 2u);  // every frame while on
    *game.toggles.at("Handheld lighting") = 0;
    mod.frame_at(0.3);
    mod.frame_at(0.4);
  }
  // Two frames on, then one restore when the toggle goes off, and nothing from the later frame or
  // the shutdown.
  ASSERT_EQ(game.styles.size(), 3u);
  EXPECT_FALSE(game.styles[2].has_value()) << "the defaults at once, then nothing";

  // The whole mod switched off releases it too.
  Game switched;
  Enhancements mod(switched);
  mod.frame_at(0.1);
  // Switching the whole mod off sends the restore at once, without waiting for a frame.
  switched.enabled_fn(0, nullptr);
  ASSERT_EQ(switched.styles.size(), 2u);
  EXPECT_FALSE(switched.styles[1].has_value());
}

// A style the game refuses is sent again next frame; released then, there is
// nothing to restore.
TEST(HandheldLighting, ARefusedStyleIsRetriedAndNeverRestored) {
  // The style is refused on every frame, so each frame sends it again; with nothing accepted, the
  // shutdown sends no restore.
  Game game;
  game.style_ok = 0;
  {
    Enhancements mod(game);
    mod.frame_at(0.1);
    mod.frame_at(0.2);
  }
  ASSERT_EQ(game.styles.size(), 2u);
  EXPECT_TRUE(game.styles[0] && game.styles[1]);
}

TEST(PropPhysics, SendsTheFirstFrameAndThenOnlyChanges) {
  // With the setting unchanged, two frames send it once.
  for (const int setting : {0, 1}) {
    Game game;
    game.store["prop_physics"] = float(setting);
    Enhancements mod(game);
    mod.frame_at(0.1);
    mod.frame_at(0.2);
    EXPECT_EQ(game.props, std::vector<int>{setting}) << setting;
  }
  Game game;
  Enhancements mod(game);
  int& toggle = *game.toggles.at("Props come loose when hit");
  // The expected list traces these steps: 1 on the first frame, 0 when the toggle goes off,
  // nothing on the unchanged frame, 1 when it goes back on, 0 when the mod is switched off,
  // nothing when it is switched back on, 1 on the next frame and 0 at shutdown.
  mod.frame_at(0.1);
  toggle = 0;
  mod.frame_at(0.2);
  mod.frame_at(0.3);
  toggle = 1;
  mod.frame_at(0.4);
  game.enabled_fn(0, nullptr);  // released: the game's props go still
  game.enabled_fn(1, nullptr);
  mod.frame_at(0.5);  // and the next frame sends the setting anew
  mod.shutdown();
  EXPECT_EQ(game.props, (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

// ---- imported sibling-game characters -------------------------------------------

const char* const kCharacterNames[] = {"player",   "cop",      "male01",   "male02", "male03",   "b_man1", "worker1",
                                       "p_man1",   "female01", "female02", "female03", "b_wom1", "shopper1", "p_wom1"};

// An import in a folder of its own; every model loads, with ids 1..14 in
// the order above (player 1, cop 2, men 3..8, women 9..14).
struct Import {
  testkit::TempDir dir{"zoq-wby"};
  // source.txt marks the import as finished; each name loads with an id from 1 upwards in
  // kCharacterNames order.
  explicit Import(Game& game, bool finished = true) {
    if (finished) dir.write("wby/source.txt", "com.example\n2.4.379\n");
    game.mod_dir = dir.path().string() + "/";
    uint32_t id = 1;
    for (const char* name : kCharacterNames) game.models[name] = id++;
  }
};

// The last n rows, or all of them when there are fewer.
std::vector<std::string> last_rows(const Game& game, size_t n) {
  return {game.rows.end() - std::min(n, game.rows.size()), game.rows.end()};
}

TEST(WbyCharacters, SetupNeedsAFinishedAndCompleteImport) {
  const std::vector<std::string> incomplete = {"Imported WBY characters",
                                               "WBY character import is incomplete; using sprites"};
  const std::vector<std::string> ready = {"Imported WBY characters", "3D people in third person (WBY)"};
  const struct {
    const char* what;
    void (*change)(Game&);
    std::vector<std::string> rows;
  } cases[] = {
      {"complete", [](Game&) {}, ready},
      {"no player", [](Game& g) { g.models.erase("player"); }, incomplete},
      {"no cop", [](Game& g) { g.models.erase("cop"); }, incomplete},
      {"no bounds", [](Game& g) { g.bounds_ok = 0; }, incomplete},
      {"0.1 tall", [](Game& g) { g.bounds.max[2] = 0.1f; }, incomplete},
      {"4 tall", [](Game& g) { g.bounds.min[2] = -1, g.bounds.max[2] = 3; }, incomplete},
      {"not a number tall", [](Game& g) { g.bounds.max[2] = NAN; }, incomplete},
      // The height is taken along z, whatever the width.
      {"wide", [](Game& g) { g.bounds.min[0] = -5, g.bounds.max[0] = 5; }, ready},
      {"no men but the first", [](Game& g) { g.models.erase("male02"), g.models.erase("p_man1"); }, ready},
  };
  for (const auto& c : cases) {
    Game game;
    Import import(game);
    c.change(game);
    Enhancements mod(game);
    EXPECT_EQ(last_rows(game, 2), c.rows) << c.what;
    EXPECT_EQ(game.character_fn != nullptr, c.rows == ready) << c.what;
    EXPECT_EQ(game.loads.size(), 14u) << c.what;
  }

  // No source.txt, or no folder to look in: no import.
  for (const bool finished : {false, true}) {
    Game game;
    Import import(game, finished);
    Enhancements mod(game, ZOQ_API_SIZE,
                     finished ? std::vector<size_t>{offsetof(ZoqApi, mod_dir)} : std::vector<size_t>{});
    EXPECT_EQ(last_rows(game, 2), kNoImportRows) << finished;
    EXPECT_TRUE(game.loads.empty()) << finished;
    EXPECT_EQ(game.character_fn, nullptr) << finished;
  }
}

// Every saved setting the features register, under its own key and with its
// own default, in the features' order.
TEST(Enhancements, TheFeaturesRegisterEverySavedSettingWithItsDefault) {
  Game game;
  // The import is made first so the character feature's key is asked for too, last in the list.
  Import import(game);  // the characters' feature registers its key once the import is ready
  Enhancements mod(game);
  const std::vector<std::pair<std::string, float>> registered = {
      {"third_person.enabled", 0},     {"third_person.distance_foot", 6}, {"third_person.distance_vehicle", 10},
      {"third_person.shoulder", 0.8f}, {"third_person.fov", 62},          {"third_person.sensitivity", 0.15f},
      {"third_person.invert_y", 0},    {"third_person.recenter", 1},      {"third_person.view_distance", 240},
      {"pc_aiming", 0},                {"pc_aiming_crosshair", 1},        {"pc_aiming_assist", 1},
      {"pc_aiming_wheel", 1},          {"handheld_lighting", 1},          {"handheld_pools", 1},
      {"handheld_headlights", 1},      {"handheld_sepia", 0.35f},         {"handheld_vignette", 0.3f},
      {"prop_physics", 1},             {"wby.characters", 1},
  };
  EXPECT_EQ(game.asked, registered);
}

// Each model's textures come from the dictionary characters.txt pairs with
// it; without a usable pair, from the folder of its own name.
TEST(WbyCharacters, TexturesComeFromTheDictionaryTheImportPaired) {
  Game game;
  Import import(game);
  import.dir.write("wby/characters.txt",
                   "player,player\r\nfemale01,female\nfemale02,female\nmale02,../../elsewhere\ncop\n" +
                       std::string(300, 'x') + ",long\nmale03,\n");
  Enhancements mod(game);
  const std::string wby = game.mod_dir + "wby/";
  // The loads go player, cop, then men and women alternately, so index 3 is female01 and index 13
  // p_wom1.
  ASSERT_EQ(game.loads.size(), 14u);
  auto load = [&](const char* model, const char* textures) {
    // Each load names the model's .dff, the shared ped.ifp bank and the textures folder.
    return wby + "models/" + model + ".dff " + wby + "ped.ifp " + wby + "textures/" + textures;
  };
  EXPECT_EQ(game.loads[0], load("player", "player"));
  EXPECT_EQ(game.loads[1], load("cop", "cop"));
  EXPECT_EQ(game.loads[2], load("male01", "male01"));
  EXPECT_EQ(game.loads[3], load("female01", "female"));
  EXPECT_EQ(game.loads[4], load("male02", "male02"));
  EXPECT_EQ(game.loads[5], load("female02", "female"));
  EXPECT_EQ(game.loads[6], load("male03", "male03"));
  EXPECT_EQ(game.loads[13], load("p_wom1", "p_wom1"));
}

// A mod whose import is ready and whose third-person camera drives the
// camera, with the player on foot at the origin.
struct CharacterRun {
  Game game;
  std::unique_ptr<Import> import;
  std::unique_ptr<Enhancements> mod;
  explicit CharacterRun(void (*change)(Game&) = nullptr) {
    import = std::make_unique<Import>(game);
    if (change) change(game);
    on_foot(game, 0, 0, 0);
    game.store["third_person.enabled"] = 1;
    mod = std::make_unique<Enhancements>(game);
    mod->frame_at(0.1);
  }
  // The drawing call the hook made for the pose ("" when it left the sprite).
  std::string draw(const ZoqCharacterPose& pose) {
    game.draws.clear();
    // A nonzero return must go with a logged drawing call and 0 with none.
    const int drawn = game.character_fn(&pose, nullptr);
    EXPECT_EQ(drawn != 0, !game.draws.empty());
    return game.draws.empty() ? "" : game.draws.back();
  }
};

// Size 124 is the full record. Every time and phase field gets a distinct value, so the drawn line
// shows which one was used: 0.25 for standing and actions, 0.5 for walking and running, 0.75 for
// dying, 1.25 for a knock and 1.5 for getting up.
ZoqCharacterPose pose(uint32_t flags, uint32_t ped, uint32_t model, uint32_t gait, int action, int32_t type = 1) {
  ZoqCharacterPose p{};
  p.size = 124;
  p.ped = ped, p.flags = flags, p.type = type, p.model = model, p.gait = gait;
  p.anim[0] = action;
  p.phase[0] = 0.25f, p.phase[1] = 0.5f;
  p.anim_time = 0.75f, p.reaction = -1, p.reaction_time = 1.25f, p.reaction_phase_time = 1.5f;
  return p;
}

// A smaller size leaves the fields past it out of the record as the mod reads it.
ZoqCharacterPose sized(ZoqCharacterPose p, uint32_t size) {
  p.size = size;
  return p;
}

ZoqCharacterPose reacting(ZoqCharacterPose p, int reaction) {
  // Flag 0x40 together with a reaction number marks a reaction.
  p.flags |= 0x40;
  p.reaction = reaction;
  return p;
}

TEST(WbyCharacters, TheHookChoosesTheModelAndClipFromThePose) {
  CharacterRun run;
  // The pose flags named by how the cases below use them.
  const uint32_t kPlayer = 1, kSeated = 2, kDying = 4, kBike = 8, kRight = 16, kAttach = 32, kFlagged = 128;
  const struct {
    const char* what;
    ZoqCharacterPose pose;
    std::string want;
  } cases[] = {
      {"player standing", pose(kPlayer, 0, 1, 0, 0, 13), "draw 1 IDLE_stance 0.25 loop 1"},
      {"player walking", pose(kPlayer, 0, 1, 1, 0, 13), "draw 1 WALK_player 0.5 loop 1"},
      {"player running", pose(kPlayer, 0, 1, 2, 0, 13), "draw 1 run_player 0.5 loop 1"},
      {"ped 13, a man, running", pose(0, 13, 1, 2, 0), "draw 4 run_civi 0.5 loop 1"},
      {"ped 6, a man, walking", pose(0, 6, 1, 1, 0), "draw 3 WALK_civi 0.5 loop 1"},
      {"ped 6, a woman, walking", pose(0, 6, 0, 1, 0), "draw 9 WOMAN_walknorm 0.5 loop 1"},
      {"a woman standing", pose(0, 11, 0, 0, 0), "draw 14 woman_idlestance 0.25 loop 1"},
      {"a cop sprinting", pose(0, 4, 1, 3, 0, 10), "draw 2 sprint_civi 0.5 loop 1"},
      {"getting up, flagged", reacting(pose(kFlagged, 1, 1, 0, 0), 1), "at 4 getup_front 1.5 loop 0 grounded 1"},
      {"getting up", reacting(pose(0, 1, 1, 0, 0), 5), "at 4 getup 1.5 loop 0 grounded 1"},
      {"knocked forward", reacting(pose(0, 1, 1, 0, 44), 2), "at 4 KO_skid_front 1.25 loop 0 grounded 1"},
      {"knocked back", reacting(pose(0, 1, 1, 0, 3), 2), "at 4 KO_skid_back 1.25 loop 0 grounded 1"},
      {"a reaction without its fields", sized(reacting(pose(0, 1, 1, 0, 0), 1), 120), "draw 4 IDLE_stance 0.25 loop 1"},
      {"dying", pose(kDying, 1, 1, 0, 0), "at 4 KO_skid_back 0.75 loop 0 grounded 1"},
      {"action 26", pose(0, 1, 1, 0, 26), "at 4 KO_skid_front 0.75 loop 0 grounded 1"},
      {"action 24", pose(0, 1, 1, 0, 24), "at 4 KO_skid_back 0.75 loop 0 grounded 1"},
      {"dying without its time", sized(pose(kDying, 1, 1, 0, 0), 56), ""},
      {"a roll", pose(0, 1, 1, 0, 60), "draw 4 commando_roll 0.25 loop 0"},
      {"out of a car, right", pose(kSeated | kRight | kAttach, 1, 1, 0, 14),
       "attached 4 CAR_getout_RHS 0.25 loop 0 point -1"},
      {"into a car, no placement", pose(kSeated, 1, 1, 0, 12), "draw 4 CAR_getin_LHS 0.25 loop 0"},
      {"placement cut short", sized(pose(kSeated | kAttach, 1, 1, 0, 12), 104), "draw 4 CAR_getin_LHS 0.25 loop 0"},
      {"opening a door", pose(kSeated | kRight | kAttach, 1, 1, 0, 8), "attached 4 CAR_open_RHS 0.25 loop 0 point -1"},
      {"opening a door, action 6", pose(kSeated, 1, 1, 0, 6), "draw 4 CAR_open_LHS 0.25 loop 0"},
      {"off a bike seat", pose(kSeated | kRight | kAttach, 1, 1, 0, 84),
       "attached 4 BIKEv_getoffRHS 0.25 loop 0 point -1"},
      {"onto a bike", pose(kSeated, 1, 1, 0, 90), "draw 4 BIKEv_jumponL 0.25 loop 0"},
      {"seated, other action", pose(kSeated, 1, 1, 0, 3), ""},
      {"riding", pose(kBike | kAttach, 1, 1, 0, 0), "attached 4 BIKEv_Ride 0.25 loop 1 point 1"},
      {"riding, still", pose(kBike | kSeated | kAttach, 1, 1, 0, 166), "attached 4 BIKEv_Still 0.25 loop 1 point 1"},
      {"riding, pushing", pose(kBike | kAttach, 1, 1, 0, 164), "attached 4 BIKEv_pushes 0.25 loop 1 point 1"},
      {"riding without attachment", pose(kBike | kSeated, 1, 1, 0, 0), ""},
      {"a pose too short", sized(pose(kPlayer, 0, 1, 0, 0), 52), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(run.draw(c.pose), c.want) << c.what;
  // The bounds give a height of 1.6, so every drawing is scaled by 1.25 / 1.6.
  EXPECT_FLOAT_EQ(run.game.draw_scale, 1.25f / 1.6f);  // 0.78125
}

TEST(WbyCharacters, ABikesClipsFollowItsModelName) {
  CharacterRun run;
  // Vehicle 25's model 104 has no name; vehicle 99 is not listed and not the player's vehicle, so
  // get_vehicle refuses it.
  run.game.vehicle_models = {{21, 100}, {22, 101}, {23, 102}, {24, 103}, {25, 104}, {26, 105}, {27, 106}};
  run.game.vehicle_names = {{100, "PCJ600.vehicle"}, {101, "pcj600"}, {102, "Sanchez"}, {103, "gang_angel"},
                            {105, "faggio"},         {106, "NRG900.VEHICLE"}};
  const struct {
    uint32_t vehicle, size;
    const char* clip;
  } cases[] = {
      {21, 124, "BIKEs_Ride"}, {22, 124, "BIKEs_Ride"}, {23, 124, "BIKEd_Ride"}, {24, 124, "BIKEh_Ride"},
      {25, 124, "BIKEv_Ride"},  // no name
      {26, 124, "BIKEv_Ride"}, {27, 124, "BIKEs_Ride"}, {99, 124, "BIKEv_Ride"},  // no such vehicle
      {0, 124, "BIKEv_Ride"},  {21, 120, "BIKEv_Ride"},                          // no vehicle field
  };
  for (const auto& c : cases) {
    ZoqCharacterPose p = sized(pose(8 | 32, 1, 1, 0, 0), c.size);
    p.vehicle = c.vehicle;
    EXPECT_EQ(run.draw(p), std::string("attached 4 ") + c.clip + " 0.25 loop 1 point 1") << c.vehicle;
  }
}

TEST(WbyCharacters, MissingVariantsTakeTheFirstOfTheirKindOrKeepTheSprite) {
  // male02 falls back to male01, the first man; with female01 gone, women mapped to female01 or to
  // the missing female03 keep their sprite.
  CharacterRun run([](Game& g) {
    g.models.erase("male02");
    g.models.erase("female01"), g.models.erase("female03");
  });
  EXPECT_EQ(run.draw(pose(0, 1, 1, 0, 0)), "draw 3 IDLE_stance 0.25 loop 1");  // male02 -> male01
  EXPECT_EQ(run.draw(pose(0, 0, 0, 0, 0)), "");                                // female01 missing itself
  EXPECT_EQ(run.draw(pose(0, 2, 0, 0, 0)), "");                                // and so its stand-ins
  EXPECT_EQ(run.draw(pose(0, 1, 0, 0, 0)), "draw 10 woman_idlestance 0.25 loop 1");
}

TEST(WbyCharacters, OnlyTheThirdPersonCameraAndTheToggleLetItDraw) {
  CharacterRun run;
  // Flag 1 with type 13 is the player standing.
  const ZoqCharacterPose standing = pose(1, 0, 1, 0, 0, 13);
  ASSERT_NE(run.draw(standing), "");
  *run.game.toggles.at("3D people in third person (WBY)") = 0;
  EXPECT_EQ(run.draw(standing), "");
  *run.game.toggles.at("3D people in third person (WBY)") = 1;
  // V turns the camera off, and after the next frame the hook no longer draws.
  EXPECT_EQ(run.mod->key(kV), 1);  // the camera off
  run.mod->frame_at(0.2);
  EXPECT_EQ(run.draw(standing), "");
  // A null pose draws nothing and returns 0.
  EXPECT_EQ(run.game.character_fn(nullptr, nullptr), 0);
}

}  // namespace
