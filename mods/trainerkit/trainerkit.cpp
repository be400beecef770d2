// Trainer Kit: vehicle and world cheats, a spawn menu and a free camera.
// The mod menu loads this library and calls its two exports; everything the
// mod does goes through the table it is handed. This file holds the entry
// points, the menu, the per-tick pushes, the cheat buttons and the keys.
#include "trainerkit.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

// The one shared state that every callback reads and writes. zoq_mod_init overwrites it with a
// fresh TrainerKit before it does anything else.
TrainerKit tk;

namespace {

// Option names for the weather choice row; menu_choice is given a count of 8, which must match
// this array.
const char* const kWeatherNames[] = {"1", "2", "3", "4", "5", "6", "7", "8"};

// Scancodes that on_key compares against; vehicle_cheats also polls kLeftShift through key_down on
// each tick.
enum Scancode {
  kF1 = 58, kF7 = 64, kF8 = 65, kF12 = 69, kPageUp = 75, kPageDown = 78, kEscape = 41, kReturn = 40,
  kLeftShift = 225,
};

// The oldest table the kit works with.
bool table_usable(const ZoqApi* api) {
  // Init rejects any table older than version 3, smaller than 440 bytes or lacking
  // get_render_distance, so mirror_game and tick can call the base setters and getters unchecked.
  return api && api->version >= 3 && api->size >= 440 && ZOQ_API_OFFERS(api, get_render_distance);
}

// Without menu_label the rows are still added, only without section headings.
bool headings_offered() { return TK_OFFERS(menu_label); }
// Every vehicle row, every vehicle button and the per-tick vehicle cheats need both queries.
bool vehicle_rows_offered() { return TK_OFFERS(player_state) && TK_OFFERS(get_vehicle); }

// The player's state; false when the query fails.
bool player(ZoqPlayerState* out) {
  *out = ZoqPlayerState{};
  // The struct is zeroed and its size filled in before the query; the result is false whenever
  // player_state returns 0.
  out->size = sizeof *out;
  return tk.api->player_state(out) != 0;
}

// The id of the vehicle the player sits in, 0 when on foot.
uint32_t player_vehicle() {
  ZoqPlayerState ps;
  // ps.vehicle is used only when flag bit 0x2 is set; otherwise, or when the query fails, the
  // result is 0, which every caller treats as on foot.
  if (!player(&ps) || !(ps.flags & 0x2)) return 0;
  return ps.vehicle;
}

// Same pattern as player: zero the struct, set its size, query it, and return false on a 0 result.
bool vehicle(uint32_t id, ZoqVehicleState* out) {
  *out = ZoqVehicleState{};
  out->size = sizeof *out;
  return tk.api->get_vehicle(id, out) != 0;
}

void heading(const char* text) {
  if (headings_offered()) tk.api->menu_label(tk.mod, text);
}

void reset_button(void*);
void repair_button(void*);
void flip_button(void*);
void paint_button(void*);
void clear_area_button(void*);
void explode_button(void*);
void tick(void*);
int on_key(int scancode, void*);

// Called once from init. Each row binds a tk field by address, so the menu writes the wanted value
// and tick or push_world sends it later. Rows whose setters the table lacks are left out.
void add_rows() {
  const ZoqApi* a = tk.api;
  ZoqMod* m = tk.mod;
  const bool vehicles = vehicle_rows_offered();
  heading("SPAWN");
  a->menu_button(m, "Spawn menu (F7)", tk_open_spawner_button, nullptr);
  heading("VEHICLES");
  if (vehicles) {
    a->menu_button(m, "Repair vehicle", repair_button, nullptr);
    a->menu_button(m, "Flip vehicle upright", flip_button, nullptr);
    a->menu_button(m, "New paint job", paint_button, nullptr);
    a->menu_toggle(m, "Invincible vehicle", &tk.invincible);
    a->menu_toggle(m, "Nitro (hold Shift)", &tk.nitro);
  }
  heading("WORLD");
  // From 0 to 23.75 in quarter steps, which gives 96 positions.
  a->menu_slider(m, "Time of day", &tk.time_of_day, 0, 23.75f, 0.25f);
  a->menu_toggle(m, "Freeze clock", &tk.freeze_clock);
  if (TK_OFFERS(menu_choice)) a->menu_choice(m, "Weather", &tk.weather, kWeatherNames, 8);
  if (TK_OFFERS(set_traffic_density)) a->menu_slider(m, "Traffic density", &tk.traffic_density, 0, 4, 0.25f);
  if (TK_OFFERS(set_ped_density)) a->menu_slider(m, "Pedestrian density", &tk.ped_density, 0, 4, 0.25f);
  if (vehicles) {
    a->menu_button(m, "Clear all other vehicles", clear_area_button, nullptr);
    a->menu_button(m, "Wreck nearby vehicles", explode_button, nullptr);
  }
  heading("PLAYER AND CAMERA");
  a->menu_toggle(m, "Free camera (F8)", &tk.cam_on);
  a->menu_slider(m, "Speed multiplier", &tk.speed_scale, 0.25f, 10, 0.25f);
  a->menu_slider(m, "Time speed multiplier", &tk.game_speed, 0, 8, 0.25f);
  // Runs 120..720 in steps of 60; PageUp and PageDown move it by 120 and clamp it to the same
  // range.
  a->menu_slider(m, "Render distance", &tk.render_distance, 120, 720, 60);
  a->menu_button(m, "Reset everything", reset_button, nullptr);
}

// Each menu value and its applied twin take the game's current value, so the first tick finds no
// differences and pushes nothing.
void mirror_game() {
  const ZoqApi* a = tk.api;
  tk.speed_scale = tk.applied_speed = a->get_speed();
  tk.render_distance = tk.applied_render_distance = a->get_render_distance();
  tk.game_speed = tk.applied_game_speed = a->get_game_speed();
  tk.weather = tk.applied_weather = a->get_weather();
  tk.time_of_day = tk.applied_time = a->get_time();
}

// Invincibility and nitro for the vehicle the player sits in.
void vehicle_cheats() {
  const uint32_t id = player_vehicle();
  if (id == 0) return;
  ZoqVehicleState v;
  // Repairs whenever health reads 254 or below and flag bit 0x1 is clear, so the check repeats on
  // every tick.
  if (tk.invincible && vehicle(id, &v) && v.health <= 254 && !(v.flags & 0x1)) tk.api->repair_vehicle(id);
  if (tk.nitro && tk.api->key_down(kLeftShift) && vehicle(id, &v)) {
    const float s = sqrtf(v.velocity[0] * v.velocity[0] + v.velocity[1] * v.velocity[1]);
    // Boosts only horizontal speeds between 2 and 60; the lower bound keeps the division in k away
    // from zero.
    if (s > 2 && s < 60) {
      // 1.2 units per second more horizontal speed each tick.
      const float k = (s + 1.2f) / s;
      // For example, a velocity of (6, 8) gives s = 10 and k = 1.12, so it becomes (6.72, 8.96)
      // with speed 11.2; the vertical part stays unchanged.
      const float boosted[3] = {v.velocity[0] * k, v.velocity[1] * k, v.velocity[2]};
      tk.api->set_vehicle_velocity(id, boosted);
    }
  }
}

// Each setting is pushed only when the menu value differs from its twin, and the twin is updated
// afterwards, so each change reaches the game once.
void push_world() {
  const ZoqApi* a = tk.api;
  if (tk.time_of_day != tk.applied_time) {
    a->set_time(tk.time_of_day);
    tk.applied_time = tk.time_of_day;
  }
  if (tk.freeze_clock != tk.applied_freeze) {
    // set_clock receives the inverse of the toggle: 1 when freeze_clock is 0, and 0 otherwise.
    a->set_clock(tk.freeze_clock == 0 ? 1 : 0);
    tk.applied_freeze = tk.freeze_clock;
  }
  // A running clock moves the slider along with the game's time.
  if (tk.applied_freeze == 0) tk.time_of_day = tk.applied_time = a->get_time();
  if (tk.weather != tk.applied_weather) {
    a->set_weather(tk.weather);
    tk.applied_weather = tk.weather;
  }
  // The twin is updated only when the setter exists, so without it the difference stays and the
  // call is never made.
  if (tk.traffic_density != tk.applied_traffic && TK_OFFERS(set_traffic_density)) {
    a->set_traffic_density(tk.traffic_density);
    tk.applied_traffic = tk.traffic_density;
  }
}

// Registered from init. Speed and game speed are pushed for any accepted table; the later steps
// need a table of at least 560 bytes.
void tick(void*) {
  const ZoqApi* a = tk.api;
  if (tk.speed_scale != tk.applied_speed) {
    a->set_speed(tk.speed_scale);
    tk.applied_speed = tk.speed_scale;
  }
  if (tk.game_speed != tk.applied_game_speed) {
    a->set_game_speed(tk.game_speed);
    tk.applied_game_speed = tk.game_speed;
  }
  if (a->size < 560) return;
  // push_world runs only together with the vehicle cheats, so time, clock, weather and traffic are
  // pushed only when both vehicle queries are offered.
  if (vehicle_rows_offered()) {
    vehicle_cheats();
    push_world();
  }
  if (tk.ped_density != tk.applied_ped_density && TK_OFFERS(set_ped_density)) {
    a->set_ped_density(tk.ped_density);
    tk.applied_ped_density = tk.ped_density;
  }
}

const char kInVehicleFirst[] = "Get in a vehicle first";

void repair_button(void*) {
  if (!vehicle_rows_offered()) return;
  const uint32_t id = player_vehicle();
  // The success text appears only when the player is in a vehicle and repair_vehicle returns
  // nonzero; a failed repair also shows kInVehicleFirst.
  tk_message("%s", id != 0 && tk.api->repair_vehicle(id) ? "Vehicle repaired" : kInVehicleFirst);
}

void flip_button(void*) {
  if (!vehicle_rows_offered()) return;
  const uint32_t id = player_vehicle();
  ZoqVehicleState v;
  if (id == 0 || !vehicle(id, &v)) return tk_message("%s", kInVehicleFirst);
  // Puts the vehicle 1 unit higher at its current heading; only the position and the heading are
  // passed.
  const float raised[3] = {v.position[0], v.position[1], v.position[2] + 1};
  tk.api->set_vehicle_transform(id, raised, v.heading);
  tk_message("Back on its wheels");
}

// The mathematical remainder, also for a negative value.
int modulo(int64_t value, int n) { return (int)(((value % n) + n) % n); }

void paint_button(void*) {
  if (!vehicle_rows_offered()) return;
  const uint32_t id = player_vehicle();
  ZoqVehicleState v;
  if (id == 0 || !vehicle(id, &v)) return tk_message("%s", kInVehicleFirst);
  // A step of 1..25 within 27 colours always changes the colour.
  const int step = modulo(tk.api->frame(), 25) + 1;
  // Example: frame 60 gives a step of 60 mod 25 + 1 = 11, so colour 20 becomes (20 + 11) mod 27 =
  // 4.
  tk.api->set_vehicle_colour(id, modulo((int64_t)v.colour + step, 27));
  tk_message("Fresh paint");
}

void clear_area_button(void*) {
  if (!vehicle_rows_offered()) return;
  const ZoqApi* a = tk.api;
  const uint32_t keep = player_vehicle();
  int cleared = 0;
  // Indices run from last to first, so if a removal shifts later entries, the indices still to
  // visit are unaffected. Id 0 and the player's vehicle are skipped.
  for (int index = a->world_vehicle_count() - 1; index >= 0; --index) {
    const uint32_t id = a->world_vehicle_id(index);
    if (id != 0 && id != keep && a->remove_vehicle(id)) ++cleared;
  }
  tk_message("Cleared %d vehicles", cleared);
}

void explode_button(void*) {
  if (!vehicle_rows_offered()) return;
  const ZoqApi* a = tk.api;
  ZoqPlayerState ps;
  if (!player(&ps)) return;
  int wrecked = 0;
  // The count is asked every round: wrecking may change the list.
  for (int index = 0; index < a->world_vehicle_count(); ++index) {
    const uint32_t id = a->world_vehicle_id(index);
    ZoqVehicleState v;
    // Skips id 0, the player's own vehicle, failed queries and vehicles with flag bit 0x1 set.
    if (id == 0 || id == ps.vehicle || !vehicle(id, &v) || (v.flags & 0x1)) continue;
    const float dx = v.position[0] - ps.position[0], dy = v.position[1] - ps.position[1];
    // 1600 is 40 squared, so only vehicles within 40 units horizontally take damage_vehicle with
    // 255.
    if (dx * dx + dy * dy < 1600 && a->damage_vehicle(id, 255)) ++wrecked;
  }
  tk_message("Boom: %d vehicles", wrecked);
}

// Writes menu values only; tick and push_world send the changed ones on the next tick. Time of day
// and weather keep their values.
void reset_button(void*) {
  tk.render_distance = 120;
  tk.freeze_clock = tk.nitro = tk.invincible = tk.cam_on = 0;
  tk.speed_scale = tk.game_speed = tk.ped_density = tk.traffic_density = 1;
}

// For example, 660 plus PageUp's 120 is 780, which becomes 720.
float clamp_render_distance(float units) { return units < 120 ? 120 : units > 720 ? 720 : units; }

// Returns 1 for keys it handles.
int on_key(int scancode, void*) {
  switch (scancode) {
    case kF7:
      tk_toggle_spawner();
      return 1;
    case kF8:
      tk.cam_on = !tk.cam_on;
      return 1;
    case kPageUp:
    case kPageDown:
      // Outside the free camera these keys fall through to the search-box check below.
      if (!tk.cam_on) break;
      tk.render_distance = clamp_render_distance(tk.render_distance + (scancode == kPageUp ? 120 : -120));
      return 1;
    case kEscape:
      if (!tk_spawner_open()) break;
      tk_close_spawner();
      return 1;
    case kReturn:
      if (!tk_spawner_open() || !tk_search_focused()) break;
      tk_spawn_first_match();
      return 1;
  }
  // The search box keeps every key but the function keys.
  if (tk_spawner_open() && tk_search_focused()) return scancode < kF1 || scancode > kF12;
  return 0;
}

// A byte of the form 10xxxxxx continues a UTF-8 sequence.
bool is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

}  // namespace

void tk_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length it wanted to write, so an n at or above the buffer size means the
  // text was cut.
  const int n = vsnprintf(tk.message, sizeof tk.message, format, args);
  va_end(args);
  // A cut message ends on a whole character.
  if (n >= (int)sizeof tk.message) {
    // Starts at the terminator's slot and backs over continuation bytes, so the terminator lands
    // on the lead byte of the cut character and drops all of it.
    size_t len = sizeof tk.message - 1;
    while (len > 0 && is_continuation(tk.message[len])) --len;
    tk.message[len] = 0;
  }
  // The message expires 75 frames after it was set.
  tk.message_until = (uint32_t)tk.api->frame() + 75;
}

ZOQ_MOD_EXPORT int zoq_mod_init(ZoqMod* mod, const ZoqApi* api) {
  // State is reset before the table check, so even a rejected load starts fresh. The function
  // returns 1 on rejection and 0 on success.
  tk = TrainerKit{};
  tk_reset_hud_state();
  if (!table_usable(api)) {
    // log is checked on its own because an old table may not offer it.
    if (ZOQ_API_OFFERS(api, log)) api->log(mod, "needs a newer game");
    return 1;
  }
  tk.mod = mod;
  tk.api = api;
  mirror_game();
  add_rows();
  api->on_key(mod, on_key, nullptr);
  // Callbacks are registered last, after the values are mirrored and the rows are built.
  api->on_tick(mod, tick, nullptr);
  api->on_hud(mod, tk_hud, nullptr);
  return 0;
}

ZOQ_MOD_EXPORT void zoq_mod_shutdown(void) {
  const ZoqApi* a = tk.api;
  // Does nothing if init never accepted a table; clearing api at the end makes a second call do
  // nothing too.
  if (!a) return;
  a->set_speed(1);
  a->set_game_speed(1);
  a->set_render_distance(120);
  if (TK_OFFERS(set_ped_density)) a->set_ped_density(1);
  // Turns the free camera off, releases capture and hands input back to the game, alongside the
  // default speeds, render distance and density.
  a->free_cam(0, nullptr, 0, 0);
  a->set_captured(0);
  a->set_game_input(1);
  tk.api = nullptr;
}
