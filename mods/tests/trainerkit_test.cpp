// Trainer Kit under tables of the sizes it meets, against a fake game that
// records what the mod asks of it: its rows, the per-tick pushes, the cheat
// buttons, the keys, the spawn panel's list and search, and the free camera.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "testkit/subprocess.h"
#include "zoq_api.h"
#include "zoq_ui.h"

namespace {

// One rectangle as the fake's rect callback recorded it; the defaulted equality lets the
// focus-ring test compare whole vectors of them.
struct Rect {
  float x, y, w, h;
  uint32_t colour;
  bool operator==(const Rect&) const = default;
};
// Lets gtest print a Rect in failure messages; the colour goes out in hex, and the stream is
// switched back to decimal so that later output is not hex.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << r.x << "," << r.y << " " << r.w << "x" << r.h << " #" << std::hex << r.colour << std::dec;
}

// The whole state of the fake game. Every table callback reads or writes it, and reset() replaces
// it wholesale. The toggles and sliders hold pointers into the mod's own variables, so a test can
// change a setting as a user would and then run a tick.
struct Fake {
  // calls holds each side-effecting request as a formatted line, in order; rows holds the menu
  // labels in registration order, with section labels prefixed "# ".
  std::vector<std::string> calls, rows, logged, texts, previews;
  std::map<std::string, ZoqModFn> buttons;
  // Choice rows are stored here too, under their bare label, which is why the weather choice is
  // reached through toggles.
  std::map<std::string, int*> toggles;
  std::map<std::string, float*> sliders;
  ZoqModKeyFn key = nullptr;
  ZoqModFn tick = nullptr, hud = nullptr;
  float hour = 9.5f, speed = 1, game_speed = 1, render = 120;
  int weather = 2, frame = 0, menu_open = 0;
  double seconds = 0;
  // When false, player_state fails and the mod cannot locate the player.
  bool player_ok = true;
  ZoqPlayerState player{};
  // get_vehicle looks ids up in vehicles; world is the list of ids that world_vehicle_id hands out
  // by index.
  std::map<uint32_t, ZoqVehicleState> vehicles;
  std::vector<uint32_t> world;
  std::set<int> keys;
  float mouse_x = 0, mouse_y = 0, wheel = 0, dx = 0, dy = 0;
  // Returned for any mouse button: clicked for a press in this pass, down while held.
  int clicked = 0, down = 0;
  // Text typed since the last pass, handed out by text_input; Panel::pass sets it for one pass
  // only.
  std::string typed;
  std::vector<const char*> vehicle_names;  // null: no name
  std::vector<const char*> weapon_names;
  int screen_w = 1280, screen_h = 720;
  std::vector<float> claim;  // the last rectangle claimed from the game's mouse
  std::vector<Rect> rects;  // every rect drawn
  float camera[3] = {5, 6, 7}, camera_yaw = 30, camera_pitch = -10;
};
// A single global, because the table's callbacks are captureless lambdas turned into plain
// function pointers and cannot carry state of their own.
Fake g;

// What the HUD pass draws, painted with alpha blending inside the clip, so
// that the panel can be saved and looked at: text as a box of its measured
// width, a vehicle preview as a box.
struct Canvas {
  // The canvas is fixed at 1280 × 720 and starts as opaque mid grey.
  int w = 1280, h = 720;
  std::vector<uint8_t> rgba = opaque(0x50);
  // Sets every channel to grey, then every fourth byte (alpha) to 255.
  static std::vector<uint8_t> opaque(uint8_t grey) {
    std::vector<uint8_t> out(1280 * 720 * 4, grey);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
  }
  // A clip of zero width means no clip; set_clip fills it in.
  float clip[4] = {0, 0, 0, 0};
  // Covers the pixels from floor(x) up to, but not including, floor(x + w), cut to the clip and
  // then to the canvas. For example x 10.6 and w 2 give columns 10 and 11.
  void fill(float x, float y, float fw, float fh, uint32_t c) {
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y), x1 = (int)std::floor(x + fw), y1 = (int)std::floor(y + fh);
    if (clip[2] > 0) {
      x0 = std::max(x0, (int)clip[0]), y0 = std::max(y0, (int)clip[1]);
      x1 = std::min(x1, (int)(clip[0] + clip[2])), y1 = std::min(y1, (int)(clip[1] + clip[3]));
    }
    // The colour is packed RRGGBBAA, so alpha is the low byte and channel k sits at shift 24 − 8k
    // (red 24, green 16, blue 8).
    const float a = (c & 0xFF) / 255.f;
    for (int py = std::max(y0, 0); py < std::min(y1, h); ++py)
      for (int px = std::max(x0, 0); px < std::min(x1, w); ++px)
        for (int k = 0; k < 3; ++k) {
          uint8_t& d = rgba[(py * w + px) * 4 + k];
          // The blend is rounded. For example, grey 80 under black at alpha 0x90 (about 0.565)
          // becomes 80 × 0.435 + 0.5, which is 35.3 and is stored as 35.
          d = (uint8_t)(d * (1 - a) + ((c >> (24 - 8 * k)) & 0xFF) * a + 0.5f);
        }
  }
};
// Null except in the card test, which points it at a local Canvas and nulls it again. Only rect,
// draw_vehicle, ui_text and set_clip paint, and only while it is set.
Canvas* g_canvas;

// Formats one request of up to 255 characters into g.calls, so a test can compare the exact order
// of what the mod asked for.
void call(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g.calls.push_back(line);
}

// Fills every field of the table. Kit then cuts it to the size under test.
ZoqApi full_table() {
  ZoqApi t{};
  t.version = ZOQ_API_VERSION;
  t.size = ZOQ_API_SIZE;
  t.log = [](ZoqMod*, const char* s) { g.logged.push_back(s); };
  t.frame = [] { return g.frame; };
  t.get_time = [] { return g.hour; };
  // Also stores the hour, so a later get_time reads back the value that was set.
  t.set_time = [](float h) { call("set_time %g", h), g.hour = h; };
  t.set_clock = [](int on) { call("set_clock %d", on); };
  t.get_weather = [] { return g.weather; };
  t.set_weather = [](int w) { call("set_weather %d", w); };
  t.menu_toggle = [](ZoqMod*, const char* l, int* v) { g.rows.push_back(l), g.toggles[l] = v; };
  t.menu_slider = [](ZoqMod*, const char* l, float* v, float, float, float) { g.rows.push_back(l), g.sliders[l] = v; };
  t.menu_button = [](ZoqMod*, const char* l, ZoqModFn fn, void*) { g.rows.push_back(l), g.buttons[l] = fn; };
  // The row text is the label plus the first and last names, as in "Weather 1..8"; names must hold
  // at least one entry.
  t.menu_choice = [](ZoqMod*, const char* l, int* v, const char* const* names, int n) {
    g.toggles[l] = v;
    g.rows.push_back(std::string(l) + " " + names[0] + ".." + names[n - 1]);
  };
  t.menu_label = [](ZoqMod*, const char* l) { g.rows.push_back(std::string("# ") + l); };
  t.on_tick = [](ZoqMod*, ZoqModFn fn, void*) { g.tick = fn; };
  t.on_hud = [](ZoqMod*, ZoqModFn fn, void*) { g.hud = fn; };
  t.on_key = [](ZoqMod*, ZoqModKeyFn fn, void*) { g.key = fn; };
  t.text = [](float, float, float, uint32_t, const char* s) { g.texts.push_back(s); };
  t.rect = [](float x, float y, float w, float h, uint32_t c) {
    g.rects.push_back({x, y, w, h, c});
    if (g_canvas) g_canvas->fill(x, y, w, h, c);
  };
  t.screen_width = [] { return g.screen_w; };
  t.screen_height = [] { return g.screen_h; };
  t.key_down = [](int k) { return (int)g.keys.count(k); };
  t.set_game_input = [](int on) { call("set_game_input %d", on); };
  // Fixed metrics, 6 px per byte and 14 px per line at scale 1, so the layout numbers in the tests
  // come out exactly.
  t.text_width = [](float scale, const char* s) { return 6 * scale * (float)strlen(s); };
  t.line_height = [](float scale) { return 14 * scale; };
  t.vehicle_count = [] { return (int)g.vehicle_names.size(); };
  t.vehicle_name = [](int m) { return g.vehicle_names.at(m); };
  // Models 9, 19, 29 and so on are refused, which the list tests rely on.
  t.vehicle_spawnable = [](int m) { return (int)(m % 10 != 9); };  // every model ending in 9 is not
  // Records the request; the spawn fails only for model 3, which is how the Return test sees
  // "Could not spawn".
  t.spawn_vehicle = [](int m) { return call("spawn_vehicle %d", m), (int)(m != 3); };
  t.set_speed = [](float f) { call("set_speed %g", f); };
  t.get_speed = [] { return g.speed; };
  t.set_game_speed = [](float f) { call("set_game_speed %g", f); };
  t.get_game_speed = [] { return g.game_speed; };
  // With a position, all five numbers are printed, and camera() parses them back; without one,
  // only the on flag is printed.
  t.free_cam = [](int on, const float* p, float yaw, float pitch) {
    if (p) call("free_cam %d %g %g %g %g %g", on, p[0], p[1], p[2], yaw, pitch);
    else call("free_cam %d", on);
  };
  t.get_mouse = [](float* x, float* y) { *x = g.mouse_x, *y = g.mouse_y; };
  t.mouse_down = [](int) { return g.down; };
  t.mouse_clicked = [](int) { return g.clicked; };
  t.mouse_wheel = [] { return g.wheel; };
  t.set_captured = [](int on) { call("set_captured %d", on); };
  t.mouse_delta = [](float* x, float* y) { *x = g.dx, *y = g.dy; };
  t.text_input = [] { return g.typed.c_str(); };
  // Records the model and yaw truncated to whole degrees, and paints a red box over the middle of
  // the card.
  t.draw_vehicle = [](int m, float x, float y, float w, float h, float yaw) {
    g.previews.push_back(std::to_string(m) + " at " + std::to_string((int)yaw));
    if (g_canvas) g_canvas->fill(x + w / 4, y + h / 3, w / 2, h / 3, 0xC04040FFu);
  };
  t.set_clip = [](float x, float y, float w, float h) {
    if (g_canvas) g_canvas->clip[0] = x, g_canvas->clip[1] = y, g_canvas->clip[2] = w, g_canvas->clip[3] = h;
  };
  t.get_camera = [](float* p, float* yaw, float* pitch) {
    std::memcpy(p, g.camera, sizeof g.camera), *yaw = g.camera_yaw, *pitch = g.camera_pitch;
  };
  t.menu_is_open = [] { return g.menu_open; };
  t.time_seconds = [] { return g.seconds; };
  // The stored distance is capped at 600, so a later read returns at most 600 whatever was set.
  t.set_render_distance = [](float u) { call("set_render_distance %g", u), g.render = std::min(u, 600.f); };
  t.get_render_distance = [] { return g.render; };
  t.world_vehicle_count = [] { return (int)g.world.size(); };
  t.world_vehicle_id = [](int i) { return g.world.at(i); };
  // Succeeds only for a known id and a caller whose size field is 56; the copy includes the size
  // field.
  t.get_vehicle = [](uint32_t id, ZoqVehicleState* out) {
    auto it = g.vehicles.find(id);
    if (it == g.vehicles.end() || out->size != 56) return 0;
    return *out = it->second, 1;
  };
  // Fails for id 13 only; the clearing test shows the mod goes on after that failure.
  t.remove_vehicle = [](uint32_t id) { return call("remove_vehicle %u", id), (int)(id != 13); };
  t.set_vehicle_transform = [](uint32_t id, const float* p, float h) {
    call("set_vehicle_transform %u %g %g %g %g", id, p[0], p[1], p[2], h);
  };
  t.set_vehicle_velocity = [](uint32_t id, const float* v) {
    call("set_vehicle_velocity %u %.4f %.4f %g", id, v[0], v[1], v[2]);
  };
  t.set_vehicle_colour = [](uint32_t id, int c) { call("set_vehicle_colour %u %d", id, c); };
  t.damage_vehicle = [](uint32_t id, int a) { return call("damage_vehicle %u %d", id, a), 1; };
  t.repair_vehicle = [](uint32_t id) { return call("repair_vehicle %u", id), 1; };
  // Requires the caller's size to be 52 and player_ok. The size is written back after the copy,
  // because g.player's own size is zero.
  t.player_state = [](ZoqPlayerState* out) {
    if (!g.player_ok || out->size != 52) return 0;
    return *out = g.player, out->size = 52, 1;
  };
  t.set_traffic_density = [](float d) { call("set_traffic_density %g", d); };
  t.consume_wheel = [] { call("consume_wheel"); };
  t.menu_label = t.menu_label;
  t.set_ped_density = [](float d) { call("set_ped_density %g", d); };
  t.weapon_count = [] { return (int)g.weapon_names.size(); };
  t.weapon_name = [](int id) { return g.weapon_names.at(id); };
  t.weapon_valid = [](int) { return 1; };
  t.give_weapon = [](int id, int ammo) { return call("give_weapon %d %d", id, ammo), 1; };
  t.draw_weapon_icon = [](int, float, float, float, float) { return 0; };
  // Only the most recent claim is kept.
  t.claim_mouse_rect = [](float x, float y, float w, float h) { g.claim = {x, y, w, h}; };
  // Paints text as a box size/2 wide per byte, from 0.2 × size below y and 0.7 × size tall, with
  // alpha forced to 0x90; ui_text_width uses the same width.
  t.ui_text = [](float x, float y, float size, float, int, uint32_t c, const char* s) {
    g.texts.push_back(s);
    if (g_canvas) g_canvas->fill(x, y + size * 0.2f, size / 2 * (float)strlen(s), size * 0.7f, (c & ~0xFFu) | 0x90u);
  };
  t.ui_text_width = [](float size, float, int, const char* s) { return size / 2 * (float)strlen(s); };
  return t;
}

// trainerkit.dll loaded and handed a table of `size` bytes: the full table
// cut there, on the heap so that a read past it is caught.
class Kit {
 public:
  // The buffer is zeroed and exactly size bytes long. Only the first min(size, sizeof full) bytes
  // of the full table are copied in, so a small size leaves later callbacks absent. The version
  // can also be overridden, as the 440-byte cases do with version 3.
  explicit Kit(uint32_t size, uint32_t version = ZOQ_API_VERSION) : table_(new unsigned char[size]()) {
    ZoqApi full = full_table();
    full.version = version;
    full.size = size;
    std::memcpy(table_.get(), &full, std::min<size_t>(size, sizeof full));
    dll_ = dlopen((testkit::build_dir() / "mods" / "trainerkit.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(dll_, nullptr) << dlerror();
    init_ = reinterpret_cast<ZoqModInitFn>(dlsym(dll_, "zoq_mod_init"));
    shutdown_ = reinterpret_cast<ZoqModShutdownFn>(dlsym(dll_, "zoq_mod_shutdown"));
    // The mod gets a null mod handle; 0 means it started.
    result = init_(nullptr, reinterpret_cast<const ZoqApi*>(table_.get()));
  }
  // Shutdown runs only after a successful init, so the shutdown test sees its restoring calls when
  // a Kit goes out of scope.
  ~Kit() {
    if (result == 0) shutdown_();
    dlclose(dll_);
  }
  int result;

 private:
  std::unique_ptr<unsigned char[]> table_;
  void* dll_;
  ZoqModInitFn init_;
  ZoqModShutdownFn shutdown_;
};

// This also clears the callbacks the mod registered, so every case builds a new Kit after
// resetting. g_canvas is left as it is.
void reset() { g = Fake{}; }
// Returns the recorded calls and leaves the record empty.
std::vector<std::string> take_calls() { return std::exchange(g.calls, {}); }
// Returns the key callback's answer; these tests read 1 as the key kept from the game and 0 as
// passed on.
int press(int scancode) { return g.key(scancode, nullptr); }
// Sets the clock first, so the HUD pass measures time from this value.
void hud(double seconds) {
  g.seconds = seconds;
  g.hud(nullptr);
}

// The player sits in vehicle 7, at the origin.
void in_vehicle(ZoqVehicleState v = {}) {
  // Flag 0x2 is what these tests use to mark the player as inside the vehicle; the clearing test
  // treats the player as on foot without it.
  g.player.flags = 0x2;
  g.player.vehicle = 7;
  v.size = 56, v.id = 7;
  g.vehicles[7] = v;
}

// Each table size must yield exactly the listed rows, in order. 760 bytes lack only the pedestrian
// row, while 1344 and 1352 yield everything.
TEST(TrainerKit, OffersTheRowsItsTableCanServe) {
  const std::vector<std::string> base = {"Spawn menu (F7)", "Time of day", "Freeze clock", "Free camera (F8)",
                                         "Speed multiplier", "Time speed multiplier", "Render distance",
                                         "Reset everything"};
  const std::vector<std::string> vehicles = {"Spawn menu (F7)", "Repair vehicle", "Flip vehicle upright",
                                             "New paint job", "Invincible vehicle", "Nitro (hold Shift)",
                                             "Time of day", "Freeze clock", "Clear all other vehicles",
                                             "Wreck nearby vehicles", "Free camera (F8)", "Speed multiplier",
                                             "Time speed multiplier", "Render distance", "Reset everything"};
  std::vector<std::string> all = {"# SPAWN", "Spawn menu (F7)", "# VEHICLES", "Repair vehicle",
                                  "Flip vehicle upright", "New paint job", "Invincible vehicle",
                                  "Nitro (hold Shift)", "# WORLD", "Time of day", "Freeze clock", "Weather 1..8",
                                  "Traffic density", "Pedestrian density", "Clear all other vehicles",
                                  "Wreck nearby vehicles", "# PLAYER AND CAMERA", "Free camera (F8)",
                                  "Speed multiplier", "Time speed multiplier", "Render distance",
                                  "Reset everything"};
  std::vector<std::string> no_peds = all;
  std::erase(no_peds, "Pedestrian density");
  const struct {
    uint32_t size;
    std::vector<std::string> rows;
  } cases[] = {{440, base}, {560, vehicles}, {760, no_peds}, {1344, all}, {1352, all}};
  for (const auto& c : cases) {
    reset();
    // The 440-byte table is paired with version 3 and the larger ones with version 16.
    Kit kit(c.size, c.size == 440 ? 3 : 16);
    ASSERT_EQ(kit.result, 0) << c.size;
    EXPECT_EQ(g.rows, c.rows) << c.size;
    EXPECT_TRUE(g.key && g.tick && g.hud) << c.size;
  }
}

// At init the sliders take the game's current values, so the first tick pushes nothing. After
// that, each changed setting is pushed once, in the order listed.
TEST(TrainerKit, TickPushesWhatChangedAndMirrorsTheGameAtInit) {
  struct Step {
    uint32_t size;
    std::vector<std::string> expected;
  };
  // The 440-byte table has no world rows, so only the two speed pushes are expected.
  for (const Step& c : {Step{440, {"set_speed 2", "set_game_speed 0.5"}},
                        Step{1352, {"set_speed 2", "set_game_speed 0.5", "set_time 6", "set_weather 5",
                                    "set_traffic_density 3", "set_ped_density 0"}}}) {
    reset();
    g.speed = 1.5f, g.game_speed = 2;
    Kit kit(c.size, 3);
    // Mirrored: nothing differs, so nothing but the running clock is read.
    EXPECT_EQ(*g.sliders.at("Speed multiplier"), 1.5f);
    EXPECT_EQ(*g.sliders.at("Time of day"), 9.5f);
    g.tick(nullptr);
    EXPECT_EQ(take_calls(), std::vector<std::string>{}) << c.size;
    *g.sliders.at("Speed multiplier") = 2;
    *g.sliders.at("Time speed multiplier") = 0.5f;
    *g.sliders.at("Time of day") = 6;
    // The traffic, pedestrian and weather rows exist only from 760 bytes up.
    if (c.size >= 760) {
      *g.sliders.at("Traffic density") = 3;
      *g.sliders.at("Pedestrian density") = 0;
      *g.toggles.at("Weather") = 5;
    }
    g.tick(nullptr);
    EXPECT_EQ(take_calls(), c.expected) << c.size;
  }
}

TEST(TrainerKit, FrozenClockStopsFollowingTheGameAndSetsTheSliderOnce) {
  reset();
  Kit kit(1352);
  float& hour = *g.sliders.at("Time of day");
  g.hour = 10;
  // Unfrozen, the slider follows get_time on each tick.
  g.tick(nullptr);
  EXPECT_EQ(hour, 10);  // follows the running clock
  *g.toggles.at("Freeze clock") = 1;
  // Freezing stops the game clock with a single set_clock 0.
  g.tick(nullptr);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"set_clock 0"});
  g.hour = 11;
  g.tick(nullptr);
  // While frozen, the slider no longer follows the game's hour.
  EXPECT_EQ(hour, 10);
  hour = 20;
  g.tick(nullptr);
  // A user-set hour is pushed once; the second tick finds nothing new to push.
  g.tick(nullptr);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"set_time 20"});
  *g.toggles.at("Freeze clock") = 0;
  g.hour = 20.5f;
  // Unfreezing sends set_clock 1, and the slider follows the game again.
  g.tick(nullptr);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"set_clock 1"});
  EXPECT_EQ(hour, 20.5f);
}

// Only the horizontal speed is scaled; the vertical −1 passes through. For (0, −59), s is 59, and
// −59 × 60.2 / 59 gives −60.2. The cases show that speeds of 2 and 60 get no push, and the bound
// applies to the speed before the boost.
TEST(TrainerKit, NitroAddsSpeedOnlyBetweenTwoAndSixty) {
  // vx, vy: horizontal speed s = 5 gives a factor (5 + 1.2) / 5 = 1.24.
  const struct {
    float vx, vy;
    const char* expected;  // null: no push
  } cases[] = {{3, 4, "set_vehicle_velocity 7 3.7200 4.9600 -1"},
               {2, 0, nullptr},
               {1.5f, 0, nullptr},
               {60, 0, nullptr},
               {0, -59, "set_vehicle_velocity 7 0.0000 -60.2000 -1"}};
  for (const auto& c : cases) {
    reset();
    Kit kit(1352);
    ZoqVehicleState v{};
    v.velocity[0] = c.vx, v.velocity[1] = c.vy, v.velocity[2] = -1, v.health = 255;
    in_vehicle(v);
    *g.toggles.at("Nitro (hold Shift)") = 1;
    g.tick(nullptr);
    // The toggle alone does nothing; the boost needs the key held.
    EXPECT_EQ(take_calls(), std::vector<std::string>{}) << "without Shift";
    g.keys = {225};
    g.tick(nullptr);
    EXPECT_EQ(take_calls(), c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
        << c.vx << "," << c.vy;
  }
}

TEST(TrainerKit, InvincibilityRepairsADamagedUnwreckedVehicle) {
  const struct {
    uint32_t health, flags;
    bool repaired;
  } cases[] = {{255, 0, false}, {254, 0, true}, {10, 1, false}};
  for (const auto& c : cases) {
    reset();
    Kit kit(1352);
    ZoqVehicleState v{};
    v.health = c.health, v.flags = c.flags;
    in_vehicle(v);
    *g.toggles.at("Invincible vehicle") = 1;
    g.tick(nullptr);
    EXPECT_EQ(take_calls().size(), c.repaired ? 1u : 0u) << c.health;
  }
}

TEST(TrainerKit, VehicleButtonsActOnThePlayersVehicleOnly) {
  reset();
  Kit kit(1352);
  g.buttons.at("Repair vehicle")(nullptr);
  g.buttons.at("Flip vehicle upright")(nullptr);
  g.buttons.at("New paint job")(nullptr);
  // With no vehicle to act on, none of the three buttons sends anything.
  EXPECT_EQ(take_calls(), std::vector<std::string>{}) << "on foot";
  ZoqVehicleState v{};
  v.position[0] = 1, v.position[1] = 2, v.position[2] = 3, v.heading = 90, v.colour = 26;
  in_vehicle(v);
  g.frame = 49;  // 49 mod 25 = 24: colour (26 + 25) mod 27 = 24
  g.buttons.at("Repair vehicle")(nullptr);
  // The flip keeps x, y and the heading, and raises z by 1.
  g.buttons.at("Flip vehicle upright")(nullptr);
  g.buttons.at("New paint job")(nullptr);
  // 50 mod 25 is 0, giving step 1, and (26 + 1) mod 27 is 0; in both cases the new colour differs
  // from the old one.
  g.frame = 50;  // step 1
  g.buttons.at("New paint job")(nullptr);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"repair_vehicle 7", "set_vehicle_transform 7 1 2 4 90",
                                                    "set_vehicle_colour 7 24", "set_vehicle_colour 7 0"}));
}

TEST(TrainerKit, ClearingKeepsOnlyTheDrivenVehicleAndWreckingSparesTheWreckedAndFar) {
  auto vehicle = [](uint32_t id, float x, float y, uint32_t flags) {
    ZoqVehicleState v{};
    v.size = 56, v.id = id, v.position[0] = x, v.position[1] = y, v.flags = flags;
    g.vehicles[id] = v;
  };
  reset();
  Kit kit(1352);
  g.player.position[0] = 100, g.player.position[1] = 100;
  g.player.vehicle = 7;  // named but on foot: nothing is kept back from clearing
  g.world = {7, 0, 13, 21};
  g.buttons.at("Clear all other vehicles")(nullptr);
  // Removal runs from the last id to the first and skips id 0; the failure on 13 does not stop the
  // loop.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"remove_vehicle 21", "remove_vehicle 13", "remove_vehicle 7"}));
  g.player.flags = 0x2;
  g.buttons.at("Clear all other vehicles")(nullptr);
  // Once the player is flagged as inside, the driven vehicle 7 is kept.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"remove_vehicle 21", "remove_vehicle 13"}));

  // 21 at 39.9 units, 22 at exactly 40, 23 wrecked, 7 the player's, 24 unknown.
  vehicle(7, 100, 100, 0), vehicle(21, 100, 139.9f, 0), vehicle(22, 140, 100, 0), vehicle(23, 101, 100, 1);
  g.world = {7, 21, 22, 23, 24};
  g.buttons.at("Wreck nearby vehicles")(nullptr);
  // Only 21 is damaged. 22 at exactly 40 is out of range, 23 is already wrecked, 7 is the
  // player's, and 24 has no state to read.
  EXPECT_EQ(take_calls(), std::vector<std::string>{"damage_vehicle 21 255"});
  g.player_ok = false;
  g.buttons.at("Wreck nearby vehicles")(nullptr);
  // Without the player's position, nothing is wrecked.
  EXPECT_EQ(take_calls(), std::vector<std::string>{});
}

TEST(TrainerKit, KeysFollowTheirConditions) {
  reset();
  Kit kit(1352);
  float& distance = *g.sliders.at("Render distance");
  int& cam = *g.toggles.at("Free camera (F8)");
  // Camera off: Page Up and Down pass to the game and change nothing.
  EXPECT_EQ(press(75), 0);
  EXPECT_EQ(press(78), 0);
  EXPECT_EQ(distance, 120);
  EXPECT_EQ(press(41), 0);  // Escape with the panel closed
  EXPECT_EQ(press(26), 0);
  EXPECT_EQ(press(65), 1);  // F8
  EXPECT_EQ(cam, 1);
  distance = 660;
  // With the camera on, Page Up raises the distance: from 660 one press reaches 720, and the next
  // leaves it there.
  EXPECT_EQ(press(75), 1);
  EXPECT_EQ(distance, 720);
  EXPECT_EQ(press(75), 1);
  EXPECT_EQ(distance, 720);
  distance = 120;
  // Page Down does not take the distance below 120.
  EXPECT_EQ(press(78), 1);
  EXPECT_EQ(distance, 120);
  take_calls();
  // F7 opens the panel with the search focused: every key but F1..F12 is kept.
  EXPECT_EQ(press(64), 1);
  EXPECT_EQ(take_calls(), std::vector<std::string>{"set_game_input 0"});
  // While the search is focused, letters, space and modifiers are swallowed.
  for (int k : {4, 26, 44, 224}) EXPECT_EQ(press(k), 1) << k;
  // The function keys still reach the game.
  for (int k : {58, 63, 69}) EXPECT_EQ(press(k), 0) << k;
  EXPECT_EQ(press(41), 1);  // Escape closes it; the free camera keeps the input
  // Escape gives input back only if the free camera does not still need it, so here it sends
  // set_game_input 0 again.
  EXPECT_EQ(take_calls(), std::vector<std::string>{"set_game_input 0"});
  EXPECT_EQ(press(26), 0);
  EXPECT_EQ(press(65), 1);  // camera off
  EXPECT_EQ(press(64), 1);
  EXPECT_EQ(press(64), 1);  // F7 again closes it
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"set_game_input 0", "set_game_input 1"}));
}

TEST(TrainerKit, ResetButtonRestoresDefaultsButKeepsTimeAndWeather) {
  reset();
  Kit kit(1352);
  *g.sliders.at("Render distance") = 600;
  *g.sliders.at("Speed multiplier") = 4;
  *g.sliders.at("Time of day") = 3;
  *g.toggles.at("Nitro (hold Shift)") = 1;
  *g.toggles.at("Free camera (F8)") = 1;
  g.buttons.at("Reset everything")(nullptr);
  EXPECT_EQ(*g.sliders.at("Render distance"), 120);
  EXPECT_EQ(*g.sliders.at("Speed multiplier"), 1);
  EXPECT_EQ(*g.sliders.at("Time of day"), 3);
  EXPECT_EQ(*g.toggles.at("Nitro (hold Shift)"), 0);
  EXPECT_EQ(*g.toggles.at("Free camera (F8)"), 0);
}

// A 760-byte table gives speeds, render distance, camera, capture and input back in this order
// when the mod is destroyed.
TEST(TrainerKit, ShutdownGivesBackWhatItChanged) {
  reset();
  {
    Kit kit(760);
    take_calls();
  }
  EXPECT_EQ(g.calls, (std::vector<std::string>{"set_speed 1", "set_game_speed 1", "set_render_distance 120",
                                               "free_cam 0", "set_captured 0", "set_game_input 1"}));
}

// The panel's list: the entries of the cards drawn, read from their captions.
std::vector<std::string> captions() {
  std::vector<std::string> out;
  for (const auto& t : g.texts)
    if (t.rfind("Vehicle ", 0) == 0 || t.rfind("Weapon ", 0) == 0) out.push_back(t);
  return out;
}

bool drew(const std::string& text) { return std::find(g.texts.begin(), g.texts.end(), text) != g.texts.end(); }

// A fresh kit with the spawn panel open on a tall screen, its list drawn.
struct Panel {
  // A full table; the constructor opens the panel with F7 and drops the input call that opening
  // makes.
  Kit kit{1352};
  Panel() {
    press(64);
    take_calls();
  }
  // Clears the drawn texts first, so drew and captions see this pass alone; the typed text is
  // offered for this pass only.
  void pass(const std::string& typed = "") {
    g.typed = typed;
    g.texts.clear();
    g.hud(nullptr);
    g.typed.clear();
  }
};

TEST(SpawnPanel, ListsMatchesVehiclesFirst) {
  std::vector<std::string> everything;
  for (int m : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}) everything.push_back("Vehicle " + std::to_string(m));
  everything.insert(everything.end(), {"Weapon 0", "Weapon 1"});
  const struct {
    const char* filter;
    std::vector<std::string> shown;
  } cases[] = {
      {"", everything},
      {"12", {"Vehicle 1", "Vehicle 12"}},  // in a name, or the model number itself
      {"WEAP", {"Weapon 0", "Weapon 1"}},
      {"pis", {"Weapon 0"}},
      {"9", {}},  // model 9 cannot be spawned
      {"xyz", {}},
  };
  for (const auto& c : cases) {
    reset();
    // A tall screen lets all fourteen cards fit in the list, so every entry is drawn.
    g.screen_h = 4000;
    g.vehicle_names = {"Cab", "Van 120", nullptr, "Bus", "Car", "Car", "Car", "Car", "Car", "Tank", "Car", "Car",
                       "Coupe"};
    g.weapon_names = {"Pistol", nullptr};
    Panel panel;
    panel.pass(c.filter);
    EXPECT_EQ(captions(), c.shown) << c.filter;
    // Matching is case-insensitive ("WEAP", "pis"), and "12" matches model 1 through "Van 120" as
    // well as model 12 by number. A weapon with no name is still listed.
    EXPECT_EQ(drew("Nothing matches."), c.shown.empty()) << c.filter;
    if (!c.filter[0]) { EXPECT_TRUE(drew("?")); }  // the nameless model 2
  }
}

TEST(SpawnPanel, NeverListsMoreThan560AndWithoutWeaponSlotsOnlyVehicles) {
  reset();
  g.vehicle_names.assign(700, "Car");
  g.weapon_names = {"Pistol"};
  {
    Panel panel;
    panel.pass();
    // 700 models, none refused except every tenth, are shown as 560.
    EXPECT_TRUE(drew("560"));  // the count in the header's pill
    panel.pass("weapon");
    panel.pass();
    // The empty pass types nothing, so the filter is still "weapon" and the pill counts its single
    // match.
    EXPECT_TRUE(drew("1"));
  }
  reset();
  g.vehicle_names = {"Car"};
  g.weapon_names = {"Pistol"};
  // At 896 bytes the weapon callbacks are absent, so the weapons are left out of the list.
  Kit kit(896);  // give_weapon is not covered
  press(64);
  g.typed = "weapon";
  g.hud(nullptr);
  EXPECT_TRUE(drew("Nothing matches."));
}

TEST(SpawnPanel, ClickSpawnsTheHoveredCardAndTheWheelScrollsTheList) {
  reset();
  for (int m = 0; m < 30; ++m) g.vehicle_names.push_back(m % 3 ? "Sedan" : "A rather long vehicle name");
  g.weapon_names = {"Pistol", "Shotgun", nullptr};
  Canvas canvas;
  g_canvas = &canvas;
  Panel panel;
  // Panel x 640, top 49; list x 664, top 165, 580 x 461: three cards of
  // 183.33 x 158.83, rows 166.83 apart. Card 4 spans 855.3..1038.7 and
  // 331.8..490.7.
  g.mouse_x = 950, g.mouse_y = 400;
  g.seconds = 1;
  panel.pass();
  g.seconds = 1.05;
  g.previews.clear();
  panel.pass();
  // The hovered car turns at 90° a second; the others stand at 35°.
  EXPECT_EQ(g.previews.at(4), "4 at 13");  // 90 × (0.1 + 0.05)
  EXPECT_EQ(g.previews.at(3), "3 at 35");
  const auto path = testkit::build_dir() / "mods" / "trainerkit_cards.png";
  EXPECT_TRUE(stbi_write_png(path.c_str(), canvas.w, canvas.h, 4, canvas.rgba.data(), canvas.w * 4));
  take_calls();
  g.clicked = 1;
  panel.pass();
  g.clicked = 0;
  // The click also took the focus from the search box.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"set_game_input 0", "set_game_input 1", "spawn_vehicle 4"}));
  panel.pass();
  EXPECT_TRUE(drew("Spawned Sedan"));

  // Two steps towards the user: 180 px down, eased in at 35 % a pass.
  g.wheel = -2;
  panel.pass();
  g.wheel = 0;
  // The mod consumes the wheel so the game does not also act on it.
  EXPECT_EQ(take_calls().back(), "consume_wheel");
  for (int i = 0; i < 30; ++i) panel.pass();
  const auto shown = captions();
  ASSERT_FALSE(shown.empty());
  // The 180 px scroll exceeds the first row's height of 158.83, so that row is wholly hidden and
  // the list starts at model 3.
  EXPECT_EQ(shown.front(), "Vehicle 3");  // the first row lies wholly above the list
  g_canvas = nullptr;
}

TEST(SpawnPanel, SitsBesideTheMenuAndClaimsItsRectangle) {
  const struct {
    int width, menu;
    float x, w;
  } cases[] = {
      {1280, 0, 640, 628},    // half the screen less 12
      {1920, 0, 1268, 640},   // at most 640
      {1280, 1, 792, 476},    // beside a menu of 0.6 × 1280
      {1024, 1, 638.4f, 373.6f},
      {800, 1, 488, 300},     // under 300 becomes 300
      {310, 0, 12, 286},      // but never wider than the screen less 24
  };
  for (const auto& c : cases) {
    reset();
    g.screen_w = c.width, g.menu_open = c.menu;
    Panel panel;
    panel.pass();
    // For 1280 with the menu open, the panel starts at 768 + 24 = 792 and is 1280 − 792 − 12 = 476
    // wide. At 800, the width 284 is raised to 300 and x moves left to 800 − 12 − 300 = 488.
    const std::vector<float> expected = {c.x, 49, c.w, 720 - 42 - 49};  // top: line height 21 + 28
    ASSERT_EQ(g.claim.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(g.claim[i], expected[i], 1e-3) << c.width << " " << i;
  }
}

TEST(SpawnPanel, DraggingTheScrollBarMovesTheListWithinItsEnds) {
  reset();
  g.vehicle_names.assign(30, "Car");
  g.weapon_names = {"Pistol", "Shotgun", "Rifle"};
  Panel panel;
  // 30 entries: 10 rows of 166.83 px in a list of 461 px; the bar is x
  // 1234..1244.
  // A press below the thumb grabs its middle; the bottom end clamps.
  g.mouse_x = 1239, g.mouse_y = 625, g.clicked = g.down = 1;
  panel.pass();
  g.clicked = 0;
  for (int i = 0; i < 30; ++i) panel.pass();
  EXPECT_EQ(captions().back(), "Weapon 2");
  // Spawnable models 0–8, 10–18 and 20–23 put model 23 at list index 21, the start of the eighth
  // row.
  EXPECT_EQ(captions().front(), "Vehicle 23");  // entry 21: models 9, 19 and 29 cannot be spawned
  g.mouse_y = 100;  // dragged above the list: back at the top
  for (int i = 0; i < 30; ++i) panel.pass();
  // Dragging above the list clamps the scroll at the top.
  EXPECT_EQ(captions().front(), "Vehicle 0");
  // Released: moving the mouse no longer scrolls.
  g.down = 0;
  panel.pass();
  g.mouse_y = 625;
  for (int i = 0; i < 5; ++i) panel.pass();
  EXPECT_EQ(captions().front(), "Vehicle 0");
}

// The focused search box (x 664, y 113, 580 × 36) wears a 2-px ring 4 px
// outside it, rounded with radius 22.
TEST(SpawnPanel, TheFocusRingStandsFourPixelsOutsideTheSearchBox) {
  reset();
  g.vehicle_names = {"Car"};
  Panel panel;
  panel.pass();
  auto ring = [] {
    std::vector<Rect> out;
    for (const Rect& r : g.rects)
      if (r.colour >> 8 == 0x9E9E9Eu) out.push_back(r);
    return out;
  };
  const std::vector<Rect> drawn = ring();
  g.rects.clear();
  const ZoqApi table = full_table();
  // Box 664, 113, 580 × 36 grown by 4 on each side gives 660, 109, 588 × 44. The reference ring
  // goes through the same fake rect, so both are recorded alike.
  zoq_ui_round_frame(&table, 660, 109, 588, 44, 22, 2, 0x9E9E9EFFu);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn, ring());
}

TEST(SpawnPanel, SearchTextKeeps31BytesAndBackspaceTakesAWholeCharacter) {
  reset();
  g.vehicle_names = {"Car"};
  Panel panel;
  const std::string a29(29, 'a');
  const struct {
    const char* typed;
    std::string filter;
  } steps[] = {
      {"aabc", a29 + "ab"},  // after 28 bytes: the 32nd byte is ignored
      {"\b\b\xC3\xA9", a29 + "\xC3\xA9"},
      {"\b", a29},  // both bytes of the é
      {"x\x01\n", a29 + "x"},
      {"\xE2\x82\xAC", a29 + "x"},  // a character that does not fit whole is not added
      {"\b\b\b", std::string(27, 'a')},
  };
  panel.pass(std::string(28, 'a'));
  for (const auto& s : steps) {
    panel.pass(s.typed);
    EXPECT_TRUE(drew(s.filter)) << s.filter;
  }
}

TEST(SpawnPanel, ReturnSpawnsTheFirstMatchAndTheFooterShowsTheResult) {
  reset();
  g.vehicle_names = {"Cab", "Van", "Bus", "Jeep"};
  g.weapon_names = {nullptr};
  Panel panel;
  // "jeep" matches Jeep, model 3, which the fake refuses to spawn.
  panel.pass("jeep");
  take_calls();
  EXPECT_EQ(press(40), 1);
  // Return spawns the first match and then gives input back to the game.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"spawn_vehicle 3", "set_game_input 1"}));
  panel.pass();
  EXPECT_TRUE(drew("Could not spawn Jeep"));
  // Unfocused: keys reach the game, Return does nothing.
  EXPECT_EQ(press(26), 0);
  EXPECT_EQ(press(40), 0);
  g.frame = 75;
  panel.pass();
  // By frame 75 the failure message has been taken off the footer.
  EXPECT_FALSE(drew("Could not spawn Jeep"));
  press(64), press(64);  // reopened: the filter is cleared
  panel.pass("weap");
  take_calls();
  // Weapon 0 has no name but still matches "weap"; it is given with 0 ammo.
  press(40);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"give_weapon 0 0", "set_game_input 1"}));
  panel.pass();
  EXPECT_TRUE(drew("Got weapon (Q / E to switch)"));
}

// The position, yaw and pitch of the last free_cam call that placed the camera.
std::vector<double> camera() {
  // Searches from the newest call, skipping "free_cam 0" and anything without five numbers;
  // returns nothing if no call placed the camera.
  for (auto it = g.calls.rbegin(); it != g.calls.rend(); ++it) {
    double v[5];
    if (sscanf(it->c_str(), "free_cam 1 %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5)
      return {v, v + 5};
  }
  return {};
}

void expect_camera(const std::vector<double>& expected, const char* what) {
  const auto got = camera();
  ASSERT_EQ(got.size(), 5u) << what;
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << what << " " << i;
}

TEST(FreeCamera, StartsAtTheGameCameraFliesAndGivesEverythingBack) {
  reset();
  Kit kit(1352);
  hud(1);
  take_calls();
  press(65);
  g.keys = {26};  // W: the first pass takes the game camera's place instead
  hud(1.05);
  // F8 alone only sets the toggle. The next pass takes over the game camera at its own position
  // and angles, with no movement yet.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"set_game_input 0", "set_captured 1",
                                                    "free_cam 1 5 6 7 30 -10"}));
  g.keys.clear();
  g.dx = 200, g.dy = -10;  // yaw 30 - 0.15 × 200 = 0, pitch -10 + 1.5
  hud(0.5);
  expect_camera({5, 6, 7, 0, -8.5}, "look");
  g.dx = g.dy = 0;
  g.keys = {26};
  hud(10);  // time ran backwards and then jumped: 0.1 s each, 3 units at 30 per second
  const double p = -8.5 * M_PI / 180;
  // With yaw 0, moving forward changes only y and z, split by the pitch.
  expect_camera({5, 6 + 3 * std::cos(p), 7 + 3 * std::sin(p), 0, -8.5}, "forward");
  // Down with Ctrl and Q at four times the speed: never below height 1;
  // pitch stops at -89.
  g.keys = {224, 20, 225};
  g.dy = 1000;
  for (int i = 1; i <= 5; ++i) hud(10 + i * 0.05);
  EXPECT_EQ(camera()[2], 1);
  EXPECT_EQ(camera()[4], -89);
  take_calls();
  press(65);
  hud(11);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"free_cam 0", "set_captured 0", "set_game_input 1"}));
}

TEST(FreeCamera, WheelSpeedStaysWithinItsBoundsAndThePanelSuspendsTheLook) {
  reset();
  Kit kit(1352);
  press(65);
  hud(0);
  g.wheel = 1;
  for (int i = 0; i < 20; ++i) hud(0);
  g.wheel = 0;
  g.texts.clear();
  hud(0);
  // Twenty wheel steps up leave the speed at its ceiling of 400.
  EXPECT_TRUE(drew("Wheel: speed 400      Page Up / Page Down: render distance 120"));
  g.wheel = -1;
  for (int i = 0; i < 30; ++i) hud(0);
  g.texts.clear();
  hud(0);
  // Thirty steps down leave it at its floor of 2.
  EXPECT_TRUE(drew("Wheel: speed 2      Page Up / Page Down: render distance 120"));
  g.wheel = 0;
  // The panel open and unfocused: no capture, but WASD still flies.
  press(64);
  // A click outside the search box takes focus from it.
  g.clicked = 1, g.mouse_x = 10, g.mouse_y = 10;  // a click outside the search box
  hud(0);
  g.clicked = 0;
  take_calls();
  g.keys = {26};
  hud(0.1);
  const auto calls = take_calls();
  // With the panel open, the mouse stays uncaptured while the camera holds the game's input.
  EXPECT_EQ(calls[0], "set_game_input 0");
  EXPECT_EQ(calls[1], "set_captured 0");
  // Unfocused, a W press reaches the game, yet the camera still flies on held W.
  EXPECT_EQ(press(26), 0);
}

}  // namespace
